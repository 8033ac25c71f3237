#!/usr/bin/env bash
# zolktool as a user calls it: every command's help, bad input refused, and the media round
# trip demo -> pack -> unpack/draw -> run.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for c in run check inspect song voice vars pack image gra ani pic demo; do
  "$tool" "$c" --help >/dev/null || fail "$c --help"
done
if "$tool" nosuch 2>/dev/null; then fail "an unknown command was accepted"; fi
if "$tool" vars write "$work/x.dat" SB_IO=70000 2>/dev/null; then fail "a value over 65535 was accepted"; fi
if "$tool" run "$work/missing" 2>/dev/null; then fail "a missing GAMEDIR was accepted"; fi

"$tool" vars write "$work/ZOLKVAR.DAT" SB_IO=0x220 SB_INT=7 MUSIK=1
"$tool" vars list "$work/ZOLKVAR.DAT" | grep -qx 'SB_IO=544 (0x0220)' || fail "vars list"

"$tool" demo "$work/demo" >/dev/null 2>&1 || fail "demo"
# A directory that holds files is not written over without --force.
echo mine > "$work/demo/notes.txt"
if "$tool" demo "$work/demo" >/dev/null 2>&1; then fail "demo wrote over a directory with files"; fi
[ -f "$work/demo/notes.txt" ] || fail "demo lost a file"
"$tool" demo "$work/demo" --force >/dev/null 2>&1 || fail "demo --force"
"$tool" pack list "$work/demo/zolkdata.PC" | grep -q 'introgra/v2intro1.ani' || fail "pack list"
"$tool" pack extract "$work/demo/zolkdata.PC" "$work/extracted" >/dev/null
cmp "$work/demo/introgra/intropic.pic" "$work/extracted/introgra/intropic.pic" || fail "pack extract"

# The picture decodes to 64000 pixels and 768 palette bytes, and re-encodes to the same.
"$tool" pic decode "$work/demo/introgra/intropic.pic" --raw "$work/pic.raw" --palette "$work/pic.pal" \
  --png "$work/pic.png" >/dev/null
[ "$(stat -c %s "$work/pic.raw")" = 64000 ] || fail "pic decode size"
[ "$(stat -c %s "$work/pic.pal")" = 768 ] || fail "pic palette size"
"$tool" pic encode "$work/pic.png" "$work/again.pic" >/dev/null
"$tool" pic decode "$work/again.pic" --raw "$work/again.raw" --palette "$work/again.pal" >/dev/null
# Only what is asked is written.
"$tool" pic decode "$work/again.pic" --png "$work/only.png" >/dev/null
[ -f "$work/only.png" ] || fail "pic decode --png alone"
cmp "$work/pic.raw" "$work/again.raw" || fail "pic round trip pixels"
cmp "$work/pic.pal" "$work/again.pal" || fail "pic round trip palette"

# A sheet unpacks to PNGs; one of them encodes as an image that draws clipped and mirrored.
"$tool" gra unpack "$work/demo/introgra/introptr.gra" "$work/ptr" >/dev/null
"$tool" image encode "$work/ptr/image_000.png" "$work/ptr0.pksc" >/dev/null
"$tool" image draw "$work/ptr0.pksc" --at -5,-3 --scale 1/-1 --clip 0,319,0,199 --raw "$work/ptr.raw"
[ "$(stat -c %s "$work/ptr.raw")" = 64000 ] || fail "image draw size"

# The demo runs to a normal end from the pack alone.
mkdir "$work/packed"
cp "$work/demo/zolkdata.PC" "$work/demo/ZOLKVAR.DAT" "$work/packed/"
"$tool" run "$work/packed" --summary "$work/run.json" --max-retraces 20000 || fail "run exit code"
grep -q '"video_mode": 3' "$work/run.json" || fail "run summary"
# A video of an unknown kind or into a directory that does not exist is refused before the run
# (which would have written the summary); a short GIF is recorded.
for bad in "$work/out.txt" "$work/no/such/dir/out.mp4"; do
  if "$tool" run "$work/packed" --video "$bad" --summary "$work/refused.json" 2>/dev/null; then fail "--video $bad accepted"; fi
  [ ! -e "$work/refused.json" ] || fail "--video $bad refused only after the run"
done
if "$tool" run "$work/packed" --video "$work/a.mp4" --rate 44100 2>/dev/null; then fail "an MP4 at 44100 Hz accepted"; fi
rc=0
"$tool" run "$work/packed" --video "$work/short.gif" --max-retraces 100 2>"$work/video.err" || rc=$?
[ "$rc" = 124 ] || fail "video run exit code $rc"
grep -q "short.gif: 1.43 s" "$work/video.err" || fail "video summary line: $(cat "$work/video.err")"
[ "$(head -c 6 "$work/short.gif")" = GIF89a ] || fail "not a GIF"
# Key names in any case; a shot past the end of the run is reported.
printf '1 key ESC\n2 key space\n3 key Enter\n' > "$work/keys.txt"
"$tool" run "$work/packed" --keys "$work/keys.txt" --max-retraces 20000 >/dev/null || fail "key names in capitals"
if "$tool" run "$work/packed" --shot 900000:"$work/late.png" --max-retraces 20000 2>"$work/late.err"; then
  fail "a shot past the end was not reported"
fi
grep -q "before it" "$work/late.err" || fail "shot past the end: $(cat "$work/late.err")"
# A run that ends on the program's message says what it means, naming the file.
mkdir "$work/broken" && cp "$work/packed/ZOLKVAR.DAT" "$work/broken/"
rc=0
"$tool" run "$work/broken" --video "$work/broken.gif" 2>"$work/broken.err" || rc=$?
[ "$rc" = 3 ] || fail "broken set exit code $rc"
grep -q "Datei nicht gefunden" "$work/broken.err" && grep -q "is missing: neither the pack" "$work/broken.err" ||
  fail "broken set: $(cat "$work/broken.err")"
echo "zolktool smoke: all passed"
