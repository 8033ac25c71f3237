#!/usr/bin/env bash
# zolktool against unlucky and hostile files: inputs that are directories, FIFOs or endless
# devices, outputs that cannot be written (/dev/full, a missing directory), and symbolic links
# planted where outputs go. Every case ends with a message, the right exit code (64 for usage,
# 1 for runtime failures), never an abort, and no file left behind.
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect CODE DESCRIPTION COMMAND...: exit code CODE and a message on standard error.
expect() {
  local want=$1 what=$2
  shift 2
  local err
  err=$(timeout 20 "$@" 2>&1 >/dev/null </dev/null)
  local got=$?
  if [ "$got" != "$want" ]; then fail "$what: exit $got, want $want ($err)"; return; fi
  if [ -z "$err" ]; then fail "$what: no message"; fi
}

"$tool" demo "$work/demo" >/dev/null 2>&1 || { echo "FAIL: demo"; exit 1; }
d=$work/demo
"$tool" gra unpack "$d/introgra/introptr.gra" "$work/ptr" >/dev/null
"$tool" image encode "$work/ptr/image_000.png" "$work/img.pksc" >/dev/null
mkdir "$work/dir"
mkfifo "$work/fifo"

# Inputs that are not regular files.
for bad in "$work/dir" "$work/fifo" /dev/zero; do
  expect 1 "pack list $bad" "$tool" pack list "$bad"
  expect 1 "pack extract $bad" "$tool" pack extract "$bad" "$work/x"
  expect 1 "gra unpack $bad" "$tool" gra unpack "$bad" "$work/x"
  expect 1 "ani unpack $bad" "$tool" ani unpack "$bad" "$work/x"
  expect 1 "vars list $bad" "$tool" vars list "$bad"
  expect 1 "pic decode $bad" "$tool" pic decode "$bad" --raw "$work/o.raw" --palette "$work/o.pal"
  expect 1 "pic unpack $bad" "$tool" pic unpack "$bad" --raw "$work/o.raw"
  expect 1 "image draw $bad" "$tool" image draw "$bad" --at 0,0 --scale 1/1 --raw "$work/o.raw"
  expect 1 "image encode $bad" "$tool" image encode "$bad" "$work/o.pksc"
  expect 1 "gra build $bad" "$tool" gra build "$work/o.gra" "$bad"
  expect 1 "--palette $bad" "$tool" gra unpack "$d/introgra/introptr.gra" "$work/x" --palette "$bad"
  expect 1 "run --keys $bad" "$tool" run --keys "$bad" "$d"
  expect 1 "song render $bad" "$tool" song render "$bad" "$work/o.wav"
done
# A file the FX driver refuses, and an empty one, play nothing: said, and no WAV is written.
: >"$work/empty.cmf"
for bad in "$d/ZOLKVAR.DAT" "$work/empty.cmf"; do
  expect 1 "song render $bad" "$tool" song render "$bad" "$work/o.wav"
done
[ -e "$work/o.wav" ] && fail "song render left a WAV of no song"
expect 1 "gra unpack into a file" "$tool" gra unpack "$d/introgra/introptr.gra" "$d/ZOLKVAR.DAT"
expect 1 "ani unpack under /proc" "$tool" ani unpack "$d/introgra/v2intro1.ani" /proc/zolk/x

# Outputs that cannot be written: each command fails with a message naming the file.
full=/dev/full
expect 1 "vars write $full" "$tool" vars write "$full" MUSIK=1
expect 1 "image encode $full" "$tool" image encode "$work/ptr/image_000.png" "$full"
expect 1 "gra build $full" "$tool" gra build "$full" "$work/ptr/image_000.png"
expect 1 "pic encode $full" "$tool" pic encode "$work/ptr/image_000.png" "$full"
expect 1 "pic decode --palette $full" "$tool" pic decode "$d/introgra/intropic.pic" --raw "$work/o.raw" --palette "$full"
expect 1 "pack create $full" "$tool" pack create "$full" "$d/introgra"
expect 1 "image draw $full" "$tool" image draw "$work/img.pksc" --at 0,0 --scale 1/1 --raw "$full"
expect 1 "song render $full" "$tool" song render "$d/songs/v2intro.cmf" "$full"
for opt in --summary --text --hashes; do
  expect 1 "run $opt $full" "$tool" run --no-sb --max-retraces 20 "$opt" "$full" "$d"
done
# A full disk, where a small file system can be mounted (as root): every writing command fails
# with a message and leaves no file behind.
if mkdir "$work/small" && mount -t tmpfs -o size=64k tmpfs "$work/small" 2>/dev/null; then
  s=$work/small
  head -c 65536 /dev/zero >"$s/fill" 2>/dev/null || true
  expect 1 "full: vars write" "$tool" vars write "$s/v.dat" MUSIK=1
  expect 1 "full: image encode" "$tool" image encode "$work/ptr/image_000.png" "$s/i.pksc"
  expect 1 "full: gra build" "$tool" gra build "$s/g.gra" "$work/ptr/image_000.png"
  expect 1 "full: pic decode" "$tool" pic decode "$d/introgra/intropic.pic" --raw "$s/p.raw" --palette "$s/p.pal"
  expect 1 "full: pack create" "$tool" pack create "$s/z.PC" "$d/introgra"
  expect 1 "full: pack extract" "$tool" pack extract "$d/zolkdata.PC" "$s/x"
  expect 1 "full: run --summary" "$tool" run --no-sb --max-retraces 20 --summary "$s/s.json" "$d"
  expect 1 "full: run --shot" "$tool" run --no-sb --max-retraces 20 --shot 10:"$s/s.png" "$d"
  left=$(find "$s" -type f ! -name fill)
  [ -z "$left" ] || fail "files left on the full disk: $left"
  umount "$s"
else
  echo "zolktool refusals: no tmpfs can be mounted here; the full-disk cases are skipped"
fi
expect 1 "vars write into a missing directory" "$tool" vars write "$work/missing/ZOLKVAR.DAT" MUSIK=1
[ -e "$work/missing" ] && fail "a missing directory was created"

# Usage errors exit 64 in every command.
expect 64 "no command" "$tool"
expect 64 "unknown command" "$tool" nosuch
for c in run vars pack image gra ani pic demo; do expect 64 "$c without arguments" "$tool" "$c"; done
expect 64 "unknown sub-command" "$tool" gra nosuch
expect 64 "unknown option" "$tool" image encode a b --nosuch 1
expect 64 "value out of range" "$tool" vars write "$work/v.dat" SB_IO=70000
expect 64 "bad number" "$tool" run --max-retraces x "$d"
expect 64 "a dash word that is no option" "$tool" run -x "$d"
expect 64 "an option written NAME=VALUE" "$tool" gra build "$work/o.gra" --exact=1 "$work/ptr/image_000.png"
for cwd in 'D:\' 'C:\*' 'GAME'; do expect 64 "run --cwd $cwd" "$tool" run --cwd "$cwd" "$d"; done
# A recording past 3840 x 2160, or of a size or mix it cannot make, is refused before any work.
for v in "--video-size 7680x4320" "--video-size 3841x2160" "--video-size 1081p" "--video-size 1001x720" \
         "--video-fps 0" "--video-fps 60 --frame-mix soft"; do
  # shellcheck disable=SC2086
  expect 64 "run $v" "$tool" run --video "$work/big.mp4" $v "$d"
done
expect 64 "run --video-fps with a GIF" "$tool" run --video "$work/big.gif" --video-fps 60 "$d"
[ ! -e "$work/big.mp4" ] && [ ! -e "$work/big.gif" ] || fail "a refused recording left a file"
expect 64 "a prefix over 125 characters" "$tool" run "$d" -- "$(printf 'A%.0s' $(seq 126))\\"

# Planted symbolic links are not written through.
echo precious >"$work/precious"
mkdir -p "$work/planted/introgra" "$work/gra_out" "$work/ani_out"
ln -s "$work/precious" "$work/gra_out/image_000.png"
ln -s "$work/precious" "$work/ani_out/palette.pal"
ln -s "$work/precious" "$work/planted/introgra/intropic.pic"
mkdir "$work/outside"
ln -s "$work/outside" "$work/planted/songs"
expect 1 "gra unpack over a link" "$tool" gra unpack "$d/introgra/introptr.gra" "$work/gra_out"
expect 1 "ani unpack over a link" "$tool" ani unpack "$d/introgra/v2intro1.ani" "$work/ani_out"
expect 1 "pack extract over a link" "$tool" pack extract "$d/zolkdata.PC" "$work/planted"
rm "$work/planted/introgra/intropic.pic"
expect 1 "pack extract through a linked directory" "$tool" pack extract "$d/zolkdata.PC" "$work/planted"
[ "$(cat "$work/precious")" = precious ] || fail "a planted link was written through"
[ -z "$(ls -A "$work/outside")" ] || fail "extraction wrote through a linked directory"

# A link where an output goes is refused whatever it leads to: a FIFO (nobody reads it, so
# writing through it would wait for ever), a device, a file. /dev/null named as it is works.
ln -s "$work/fifo" "$work/to_fifo"
ln -s /dev/null "$work/to_null"
for link in to_fifo to_null; do expect 1 "vars write through $link" "$tool" vars write "$work/$link" MUSIK=1; done
"$tool" vars write /dev/null MUSIK=1 || fail "vars write /dev/null"

# Inputs that would expand without bound: refused at once, before the work.
{
  printf 'Creative Voice File\x1a\x1a\x00\x0a\x01\x29\x11\x01\x66\x00\x00\xa5\x00'
  head -c 100 /dev/zero | tr '\0' '\200'
  for _ in $(seq 1000); do printf '\x03\x03\x00\x00\xff\xff\xa5'; done  # 1000 silences of 65536
  printf '\x00'
} >"$work/silences.voc"
expect 1 "voice decode of 100 minutes of silences" "$tool" voice decode "$work/silences.voc" "$work/s.wav"
{
  printf 'RIFF\x64\x42\x0f\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x2c\x00\x00\x00\x58\x00\x00\x00'
  printf '\x02\x00\x10\x00data\x40\x42\x0f\x00'
  head -c 1000000 /dev/zero
} >"$work/slow.wav"  # 500000 samples at 44 Hz: over three hours
expect 1 "voice encode of a long sound at 44 Hz" "$tool" voice encode "$work/slow.wav" "$work/s.voc"

# Names and keys from files are printed with their control characters escaped.
mkdir -p "$work/named/sub"
echo sound >"$work/named/sub/aqqqqq"
"$tool" pack create "$work/named.PC" "$work/named" >/dev/null
LC_ALL=C sed 's/qqqqq/\x1b]0;T/' "$work/named.PC" >"$work/escape.PC"
listed=$("$tool" pack list "$work/escape.PC")
case $listed in
  *$'\e'*) fail "pack list printed a raw ESC" ;;
  *'a\x1b]0;T'*) ;;
  *) fail "pack list: no escaped name in '$listed'" ;;
esac

# No temporary file is left anywhere.
leftovers=$(find "$work" -name '.*.tmp')
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

if [ "$failures" -ne 0 ]; then echo "zolktool refusals: $failures failed" >&2; exit 1; fi
echo "zolktool refusals: all passed"
