#!/usr/bin/env bash
# zolktool run --from/--until: a run that begins or ends at a moment gives, from there on,
# exactly the frames and sound of the uninterrupted run, on the demo and on a media set made here
# with other pictures (a title of stripes, the showcases showing credit images), with input that
# visits both showcases.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" demo "$work/demo" >/dev/null 2>&1 || fail "demo"

# The other set: loose files only, a new title picture and new showcase sheets.
mkdir "$work/other"
cp -r "$work/demo/introgra" "$work/demo/samples" "$work/demo/songs" "$work/demo/ZOLKVAR.DAT" "$work/other/"
python3 - "$work/stripes.png" <<'PY'
import struct, sys, zlib
w, h = 320, 200
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes(((x // 20 + y // 25) % 8) * 3 + 10 for x in range(w)) for y in range(h))
palette = bytes(v for i in range(256) for v in ((i * 7) % 256, (i * 13) % 256, 255 - i))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0))
png += chunk(b"PLTE", palette) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
"$tool" pic encode "$work/stripes.png" "$work/other/introgra/intropic.pic" >/dev/null
"$tool" gra unpack "$work/demo/introgra/introtxt.gra" "$work/txt" >/dev/null
"$tool" gra build "$work/other/introgra/introlbs.gra" "$work/txt/image_003.png" "$work/txt/image_005.png" >/dev/null
"$tool" gra build "$work/other/introgra/introadg.gra" "$work/txt/image_006.png" >/dev/null

scene() {  # scene SUMMARY NAME N: the retrace of the N-th scene of that name
  python3 -c 'import json,sys; s=[x["retrace"] for x in json.load(open(sys.argv[1]))["scenes"] if x["name"]==sys.argv[2]]; print(s[int(sys.argv[3])-1])' "$@"
}

for set in demo other; do
  dir=$work/$set
  # Click the middle button on the first title screen and the right one on the second.
  "$tool" run "$dir" --summary "$work/plain.json"
  t1=$(scene "$work/plain.json" title 1)
  printf '%s mouse 180 150\n%s buttons 1\n%s buttons 0\n' $((t1 + 40)) $((t1 + 41)) $((t1 + 50)) > "$work/keys"
  "$tool" run "$dir" --keys "$work/keys" --summary "$work/one.json"
  t2=$(scene "$work/one.json" title 2)
  printf '%s mouse 270 150\n%s buttons 1\n%s buttons 0\n' $((t2 + 40)) $((t2 + 41)) $((t2 + 50)) >> "$work/keys"

  "$tool" run "$dir" --keys "$work/keys" --summary "$work/all.json" --hashes "$work/all.txt" --wav "$work/all.wav"
  s1=$(scene "$work/all.json" "showcase 1" 1)
  s2=$(scene "$work/all.json" "showcase 2" 1)
  end=$(wc -l < "$work/all.txt")
  for n in 1 2 $((s1 + 3)) "$t2" "$s2" $((s2 + 200)) "$end"; do
    "$tool" run "$dir" --keys "$work/keys" --from "$n" --hashes "$work/from.txt"
    tail -n +"$n" "$work/all.txt" | cmp -s - "$work/from.txt" || fail "$set: --from $n gives other frames"
  done
  # A clip: retraces from s1 up to the one before s2, and its sound exactly the whole run's there.
  rc=0
  "$tool" run "$dir" --keys "$work/keys" --from "$s1" --until "$s2" --hashes "$work/clip.txt" \
    --wav "$work/clip.wav" || rc=$?
  [ "$rc" = 124 ] || fail "$set: --until ended with $rc"
  sed -n "${s1},$((s2 - 1))p" "$work/all.txt" | cmp -s - "$work/clip.txt" || fail "$set: --from/--until frames"
  python3 - "$work/all.wav" "$work/clip.wav" "$s1" "$s2" <<'PY' || fail "$set: --from/--until sound"
import sys, wave
whole = wave.open(sys.argv[1]).readframes(1 << 30)
clip = wave.open(sys.argv[2]).readframes(1 << 30)
def frame(k):  # the first sound frame of retrace k (44100 Hz)
    tick = k * 1193182 * 800 * 449 // 25175000
    return (tick * 44100 + 1193182 - 1) // 1193182
a, b = frame(int(sys.argv[3])), frame(int(sys.argv[4]))
sys.exit(0 if clip == whole[4 * a:4 * b] else 1)
PY
done

# Seconds name the retrace on screen then; bad moments are refused.
"$tool" run "$work/demo" --from 10s --until 12.5s --hashes "$work/secs.txt" || [ $? = 124 ] || fail "seconds"
[ "$(wc -l < "$work/secs.txt")" = 176 ] || fail "10s..12.5s is not retraces 700..875"
for bad in "--from x" "--from 1.5" "--from -3" "--until 0" "--from 50 --until 40" "--until 9 --max-retraces 9"; do
  # shellcheck disable=SC2086
  if "$tool" run "$work/demo" $bad 2>/dev/null; then fail "accepted $bad"; fi
done
echo ok
