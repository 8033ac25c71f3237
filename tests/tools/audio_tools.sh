#!/usr/bin/env bash
# song build and voice encode checked against Debian's own players: adplay plays the song,
# sox reads the speech with the same length, and the program plays it as the intro's speech.
# Skips (exit 77) where sox or adplay is not installed.
set -euo pipefail
tool=$1
example=$2
for p in sox adplay; do
  command -v "$p" >/dev/null || { echo "skipped: $p is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
near() { awk -v a="$1" -v b="$2" -v tol="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= tol * b) }'; }

# The example tune: 8 seconds of music, heard by adplay.
"$tool" song build "$example/tune.mid" "$work/tune.cmf" >/dev/null
adplay -O disk -d "$work/adplay.wav" -o "$work/tune.cmf" >/dev/null 2>&1
len=$(sox "$work/adplay.wav" -n stat 2>&1 | awk '/^Length/ { print $3 }')
near "$len" 8.0 0.02 || fail "adplay played $len s of the 8 s tune"
rms=$(sox "$work/adplay.wav" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }')
awk -v r="$rms" 'BEGIN { exit !(r > 0.02) }' || fail "adplay's rendering is silent (RMS $rms)"

# Speech: the same length through sox at several rates and channel counts.
for input in "44100 2 2.5" "22050 1 0.7" "8000 1 3.1"; do
  set -- $input  # rate, channels, seconds
  sox -n -r "$1" -c "$2" "$work/in.wav" synth "$3" sine 200-1200
  for rate in 11025 8000 22050; do
    "$tool" voice encode "$work/in.wav" "$work/out.voc" --rate "$rate" >/dev/null
    got=$(sox "$work/out.voc" -n stat 2>&1 | awk '/^Length/ { print $3 }')
    near "$got" "$3" 0.01 || fail "$1 Hz x $2 at --rate $rate: sox reads $got s, not $3 s"
  done
done
"$tool" voice decode "$work/out.voc" "$work/back.wav" >/dev/null
near "$(sox --i -D "$work/back.wav")" 3.1 0.01 || fail "voice decode length"

# The program plays it as the intro's speech: past the 224 retraces (3.2 s) of the fade-in that
# the speech starts with, 2.5 s more speech make the intro 2.5 s longer.
"$tool" demo "$work/game" >/dev/null 2>&1
rm "$work/game/zolkdata.PC"
retraces() {
  sox -n -r 16000 -c 1 "$work/speech.wav" synth "$1" sine 440
  "$tool" voice encode "$work/speech.wav" "$work/game/samples/intro.voc" >/dev/null
  "$tool" run "$work/game" --summary "$work/run.json" --max-retraces 20000 >/dev/null || fail "run with $1 s of speech"
  sed -n 's/.*"retraces": \([0-9]*\).*/\1/p' "$work/run.json"
}
short=$(retraces 4.0)
long=$(retraces 6.5)
near "$((long - short))" 175 0.02 || fail "2.5 s more speech made the intro $((long - short)) retraces longer, not 175"
echo "audio tools: all passed"
