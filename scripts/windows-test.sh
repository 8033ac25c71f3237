#!/usr/bin/env bash
# Tests the Windows programs of build-windows/zolk-win64.zip under wine, unzipped into an empty
# folder, against the native zolktool: the same exit codes and frame hashes for the demo, a media
# set made by the Windows tools (and byte for byte what the native tools make of the same
# steps), key scripts, a GIF recording, a speech sample encoded, Cyrillic folder names, links
# inside and outside the game folder; MP4 refused as not in this build; the divide trap's exit
# code 10 and message; an output refused through a link; and the window under Xvfb, opened by
# zolk-demo.bat from the Cyrillic folder the zip went to, whose F12 screenshot lands in the
# prefix's Pictures folder and is not black.
#   scripts/windows-test.sh NATIVE_ZOLKTOOL     (after scripts/windows.sh)
set -euo pipefail
case "${1:-}" in
  --help|-h) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  "") echo "windows-test.sh: no native zolktool given (windows-test.sh --help)" >&2; exit 64 ;;
esac
native=$(realpath "$1")
cd "$(dirname "$0")/.."
out=$PWD/build-windows
[ -f "$out/zolk-win64.zip" ] || { echo "windows-test.sh: no $out/zolk-win64.zip (run scripts/windows.sh)" >&2; exit 1; }
for t in wine unzip Xvfb xdotool python3; do
  command -v "$t" > /dev/null || { echo "windows-test.sh: needs $t" >&2; exit 1; }
done
export WINEPREFIX=$out/wine WINEDEBUG=-all
work=$out/test
rm -rf "$work"
mkdir -p "$work/home"
# Unzipped into an empty folder named in Cyrillic, as a user may.
unzip -q "$out/zolk-win64.zip" -d "$work/Распаковано"
app=$work/Распаковано/zolk-win64
# Wine with a home of its own: the prefix's Pictures folder is then inside it. One wine server
# for the whole test, so that no run meets one that is shutting down.
w() { HOME=$out/wine-home wine "$@"; }
HOME=$out/wine-home wineserver -k 2> /dev/null || true  # one left by an earlier run may be ending
HOME=$out/wine-home wineserver -p
trap 'wineserver -k 2> /dev/null || true' EXIT
wtool() { w "$app/zolktool.exe" "$@"; }
passed=0 failed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }

# run_both NAME DIR [OPTIONS...]: the same run natively and under wine, compared: exit code,
# frame hashes, summary, last text screen and sound.
run_both() {
  local name=$1 dir=$2
  shift 2
  local n=0 v=0 f
  "$native" run "$dir" --hashes "$work/$name.native.txt" --summary "$work/$name.native.json" \
    --text "$work/$name.native.screen" --wav "$work/$name.native.wav" "$@" > "$work/$name.native.log" 2>&1 || n=$?
  wtool run "$dir" --hashes "$work/$name.wine.txt" --summary "$work/$name.wine.json" \
    --text "$work/$name.wine.screen" --wav "$work/$name.wine.wav" "$@" > "$work/$name.wine.log" 2>&1 || v=$?
  echo "$v" > "$work/$name.code"
  for f in json screen wav; do
    cmp -s "$work/$name.native.$f" "$work/$name.wine.$f" || { bad "$name: the .$f files differ"; return; }
  done
  rm -f "$work/$name".*.wav
  if [ "$n" != "$v" ]; then
    bad "$name: exit code $v under wine, $n natively"
  elif ! cmp -s "$work/$name.native.txt" "$work/$name.wine.txt"; then
    bad "$name: frame hashes differ"
  else
    ok "$name: exit code $v, $(wc -l < "$work/$name.wine.txt") frame hashes, summary, text screen and sound the same"
  fi
}

cd "$work"
cp -r "$app/demo" demo
printf '60 key Space\n300 mouse 250 150\n302 buttons 1\n306 buttons 0\n900 key Esc\n' > keys.txt
run_both demo demo
run_both demo-keys demo --keys keys.txt --max-retraces 2000
run_both demo-mono-no-fx demo --mono --no-fx --rate 22050
run_both demo-cwd demo --cwd 'C:\SPIEL'
run_both demo-cwd-prefix demo --cwd 'C:\SPIEL' -- 'C:\SPIEL\'
run_both demo-200-kib demo --memory 200
# Music off (the program's own variable) and a damaged pack with no loose files beside it.
cp -r demo nomusic
"$native" vars write nomusic/ZOLKVAR.DAT SB_IO=0x220 SB_INT=7 MUSIK=0 > /dev/null
run_both musik-0 nomusic
mkdir damaged
cp demo/ZOLKVAR.DAT damaged/
head -c 30000 demo/zolkdata.PC > damaged/zolkdata.PC
run_both damaged-pack damaged

# A media set the demo is not: the first animation's frames in reverse, a sheet rebuilt from its
# images in reverse, packed again, each step by the Windows tools and by the native ones.
make_set() {  # make_set TOOL... : builds ./other with the tool given
  rm -rf other frames sheet packed
  cp -r demo other
  "$@" ani unpack other/introgra/v2intro1.ani frames > /dev/null
  "$@" ani build other/introgra/v2intro1.ani $(ls frames/*.png | sort -r) > /dev/null
  "$@" gra unpack other/introgra/introlbs.gra sheet > /dev/null
  "$@" gra build other/introgra/introlbs.gra $(ls sheet/*.png | sort -r) > /dev/null
  mkdir packed
  cp -r other/introgra other/samples other/songs packed/
  "$@" pack create other/zolkdata.PC packed > /dev/null
}
make_set "$native"
mv other other.native
make_set wtool
if diff -r other.native other > /dev/null; then ok "the tools made the same set under wine"; else bad "the sets differ"; fi
if cmp -s demo/introgra/v2intro1.ani other/introgra/v2intro1.ani; then bad "the other set is the demo"; fi
run_both other other
run_both other-keys other --keys keys.txt --max-retraces 2000

# A GIF recording and a sound encoded as the speech sample, byte for byte, and MP4 refused as
# not in this build.
"$native" run demo --video rec.native.gif --max-retraces 400 > /dev/null 2>&1 || true  # 124: stopped there
wtool run demo --video rec.wine.gif --max-retraces 400 > /dev/null 2>&1 || true
cmp -s rec.native.gif rec.wine.gif && ok "GIF recording: the same file" || bad "GIF recording differs"
"$native" run demo --wav speech.wav --max-retraces 300 > /dev/null 2>&1 || true
"$native" voice encode speech.wav speech.native.voc > /dev/null 2>&1 || true
wtool voice encode speech.wav speech.wine.voc > /dev/null 2>&1 || true
cmp -s speech.native.voc speech.wine.voc && ok "voice encode: the same VOC" || bad "voice encode differs"
code=0
wtool run demo --video rec.mp4 --max-retraces 10 > mp4.log 2>&1 || code=$?
[ "$code" != 0 ] && grep -q "not in this build" mp4.log && [ ! -e rec.mp4 ] && ok "MP4: $(head -1 mp4.log)" ||
  bad "MP4 in a build without it (exit $code): $(head -1 mp4.log)"

# Folders named in Cyrillic: a game folder, the demo set and a pack's members written into one.
cp -r demo "Игра"
run_both cyrillic "Игра"
cmp -s demo.native.txt cyrillic.wine.txt && ok "cyrillic: the demo's hashes" || bad "cyrillic: not the demo's hashes"
wtool demo "Демо" > /dev/null 2>&1 && diff -r demo "Демо" > /dev/null && ok "cyrillic: zolktool demo wrote the demo set" ||
  bad "cyrillic: zolktool demo"
"$native" pack extract demo/zolkdata.PC unpacked.native > /dev/null 2>&1
wtool pack extract demo/zolkdata.PC "Члены" > /dev/null 2>&1 && diff -r unpacked.native "Члены" > /dev/null &&
  ok "cyrillic: pack extract wrote the members" || bad "cyrillic: pack extract"

# Links: followed while they stay inside the game folder, refused when they leave it.
# (Loose files only, so that the pack does not stand in for what a link leads to.)
cp -r demo inside
rm inside/zolkdata.PC
mv inside/introgra inside/introgra.real
ln -s introgra.real inside/introgra
mv inside/ZOLKVAR.DAT inside/vars.real
ln -s "$work/inside/vars.real" inside/ZOLKVAR.DAT
run_both link-inside inside
cmp -s demo.native.txt link-inside.wine.txt && ok "link-inside: the demo's hashes" || bad "link-inside: not the demo's"
mkdir -p elsewhere
for what in introgra ZOLKVAR.DAT; do
  cp -r demo "out-$what"
  rm "out-$what/zolkdata.PC"
  mv "out-$what/$what" "elsewhere/$what"
  ln -s "../elsewhere/$what" "out-$what/$what"
  run_both "link-outside-$what" "out-$what"
  [ "$(cat "link-outside-$what.code")" != 0 ] && ok "link-outside-$what: refused, exit code $(cat "link-outside-$what.code")" ||
    bad "link-outside-$what: was followed"
done

# The divide trap.
code=0
(cd "$work/home" && w "$out/zolk/src/zolk_divide_check.exe" > "$work/divide.txt" 2>&1) || code=$?
tr -d '\r' < divide.txt > divide.lf && mv divide.lf divide.txt
if grep -q '^exit 10$' divide.txt && grep -q '^Division durch 0 bei ' divide.txt; then
  ok "divide trap: $(tr '\n' ' ' < divide.txt)"
else
  bad "divide trap: $(tr '\n' ' ' < divide.txt) (exit $code)"
fi

# An output is never written through a link.
echo keep > target.txt
ln -s "$work/target.txt" through.txt
code=0
wtool run demo --hashes through.txt > through.log 2>&1 || code=$?
if [ "$code" != 0 ] && grep -q "link" through.log && [ "$(cat target.txt)" = keep ]; then
  ok "output through a link refused: $(head -1 through.log)"
else
  bad "output through a link (exit $code): $(head -1 through.log)"
fi

# The window under Xvfb, started by zolk-demo.bat as a double click does (in the Cyrillic
# folder the zip went to): the intro plays, F12 writes into the prefix's Pictures folder.
find -L "$WINEPREFIX/drive_c/users" -path '*/Pictures/zolk' -prune -exec rm -rf {} + 2> /dev/null || true
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null || true; wineserver -k 2> /dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
(cd "$app" && w cmd /c zolk-demo.bat --mute > "$work/window.log" 2>&1; echo $? > "$work/window.code") &
window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^zolk' 2> /dev/null | tail -1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
if [ -z "$window" ]; then
  bad "window: none opened ($(tail -1 "$work/window.log"))"
else
  sleep 3
  xdotool key --window "$window" F12 2> /dev/null
  sleep 1
  xdotool key --window "$window" ctrl+F9 2> /dev/null
  for _ in $(seq 50); do [ -f "$work/window.code" ] && break; sleep 0.2; done
  shot=$(find -L "$WINEPREFIX/drive_c/users" -path '*/Pictures/zolk/zolk0001.png' 2> /dev/null | head -1)
  if [ "$(cat "$work/window.code" 2> /dev/null)" != 0 ]; then
    bad "window: ended with $(cat "$work/window.code" 2> /dev/null || echo nothing)"
  elif [ -z "$shot" ]; then
    bad "window: no screenshot in the prefix's Pictures folder ($(grep screenshot "$work/window.log"))"
  elif python3 - "$shot" << 'EOF'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
width, height, depth, colour = struct.unpack('>IIBB', data[16:26])
at, idat = 8, b''
while at < len(data):
    n, kind = struct.unpack('>I4s', data[at:at + 8])
    if kind == b'IDAT': idat += data[at + 8:at + 8 + n]
    at += 12 + n
pixels = zlib.decompress(idat)
row = len(pixels) // height  # a filter byte, then the row's samples
sys.exit(0 if any(any(pixels[y * row + 1:(y + 1) * row]) for y in range(height)) else 1)
EOF
  then
    ok "window: opened, F12 wrote ${shot#$WINEPREFIX/}, not black"
  else
    bad "window: the screenshot is black"
  fi
fi
kill $xvfb 2> /dev/null || true

echo "windows-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
