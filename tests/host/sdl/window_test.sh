#!/usr/bin/env bash
# The window as a person uses it, on an X server of its own (Xvfb) driven by xdotool: the
# settings file's scale, a quick click on a button, screenshots into the capture folder, the
# quit key, the volume keys, and the error screen's title and exit codes.
# Usage: window_test.sh ZOLK ZOLKTOOL CLOSE_WINDOW. Exits 77 (skipped) without Xvfb or xdotool.
set -uo pipefail
zolk=$(realpath "$1") tool=$(realpath "$2") close_window=${3:+$(realpath "$3")}
for t in Xvfb xdotool; do
  command -v "$t" >/dev/null || { echo "window_test: $t is not installed; skipped"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

. "$(dirname "$0")/xvfb_display.sh"
start_xvfb window_test

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config SDL_AUDIODRIVER=dummy
unset XDG_PICTURES_DIR
mkdir -p "$XDG_CONFIG_HOME/zolk"
"$tool" demo "$work/game" >/dev/null || { echo "FAIL: zolktool demo"; exit 1; }
mkdir -p "$work/nomusik"
cp -r "$work/game/." "$work/nomusik/"
"$tool" vars write "$work/nomusik/ZOLKVAR.DAT" SB_IO=0x220 SB_INT=7 >/dev/null

zolk_pid= window=
# Starts zolk in game folder $1 with options "${@:2}" and waits for its window to settle.
start() {
  local dir=$1
  shift
  (cd "$dir" && exec "$zolk" "$@") >"$work/zolk.log" 2>&1 &
  zolk_pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$zolk_pid" --name '^zolk' 2>/dev/null | tail -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 1  # the renderer may open the window anew once
  window=$(xdotool search --pid "$zolk_pid" --name '^zolk' 2>/dev/null | tail -1)
  [ -n "$window" ] || fail "no window (log: $(cat "$work/zolk.log"))"
}
# Waits up to $1 seconds for zolk to end; code= its exit code, or "running" (then killed).
finish() {
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$zolk_pid" 2>/dev/null; then
      wait "$zolk_pid"
      code=$?
      return
    fi
    sleep 0.1
  done
  kill -9 "$zolk_pid" 2>/dev/null
  wait "$zolk_pid" 2>/dev/null
  code=running
}
key() { xdotool key --window "$window" "$@"; }
title() { xdotool getwindowname "$window" 2>/dev/null; }

# 1. The settings file's scale opens a 320 x 240 window; a quick click on the gallery button
#    starts the gallery; screenshots land in the capture folder under fresh names; Ctrl+F9 ends.
echo "scale = 1" >"$XDG_CONFIG_HOME/zolk/zolk.conf"
shots=$HOME/Pictures/zolk
start "$work/game"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 320x240 ] || fail "settings file scale = 1 gave a window of $geometry"
key space                                   # skip the intro
sleep 2
xdotool mousemove --window "$window" 10 10; sleep 0.3
xdotool mousemove --window "$window" 270 180; sleep 0.5   # over the gallery button
key F12; sleep 0.5
key F12; sleep 0.5
xdotool click --window "$window" 1          # press and release at once
sleep 1.5
key F12; sleep 0.5
key ctrl+F12; sleep 0.3
case $(title) in *"volume 100 %"*) ;; *) fail "Ctrl+F12 title: '$(title)'" ;; esac
key ctrl+F11; key ctrl+F11; sleep 0.3
case $(title) in *"volume 80 %"*) ;; *) fail "Ctrl+F11 title: '$(title)'" ;; esac
xdotool keydown --window "$window" ctrl+F9  # no key-up to the window: it is gone by then
finish 5
xdotool keyup ctrl+F9                       # the server keeps its key state (-noreset)
[ "$code" = 0 ] || fail "Ctrl+F9 on the title screen ended with $code"
ls "$shots" >"$work/shots.txt" 2>/dev/null
[ "$(tr '\n' ' ' <"$work/shots.txt")" = "zolk0001.png zolk0002.png zolk0003.png " ] ||
  fail "screenshots in $shots: $(tr '\n' ' ' <"$work/shots.txt")"
if [ -f "$shots/zolk0003.png" ]; then
  cmp -s "$shots/zolk0001.png" "$shots/zolk0002.png" || fail "the title screen changed by itself"
  cmp -s "$shots/zolk0002.png" "$shots/zolk0003.png" && fail "the quick click did not start the gallery"
fi

# 2. --capture-dir over the settings file; a taken name is never written over. A scale the
#    desktop (1024 x 768) cannot show is lowered to one it can, and the window is on screen.
#    --stats reports the pacing, the CPU and the machine thread's wake-ups at the end.
echo "capture-dir = ~/elsewhere" >>"$XDG_CONFIG_HOME/zolk/zolk.conf"
mkdir -p "$work/mine"
echo keep >"$work/mine/zolk0001.png"
start "$work/game" --capture-dir "$work/mine" --scale 8 --stats
geometry=$(xdotool getwindowgeometry "$window")
case $geometry in *"Geometry: 960x720"*) ;; *) fail "--scale 8 on 1024 x 768: $geometry" ;; esac
read -r x y < <(sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\1 \2/p' <<<"$geometry")
[ "${x:--1}" -ge 0 ] && [ "${y:--1}" -ge 0 ] || fail "window off screen: $geometry"
grep -q "does not fit the desktop" "$work/zolk.log" || fail "the lowered scale was not said"
key F12; sleep 0.5
xdotool keydown --window "$window" ctrl+q
finish 5
xdotool keyup ctrl+q
[ "$code" = 0 ] || fail "Ctrl+Q ended with $code"
[ "$(cat "$work/mine/zolk0001.png")" = keep ] || fail "zolk0001.png was written over"
[ -s "$work/mine/zolk0002.png" ] || fail "no zolk0002.png in --capture-dir"
[ -e "$HOME/elsewhere" ] && fail "the settings file's capture-dir won over --capture-dir"
grep -Eq '^zolk: [0-9]+ retraces in ' "$work/zolk.log" || fail "--stats: no pacing line ($(cat "$work/zolk.log"))"
grep -Eq '^zolk: CPU .* [0-9]+ wake-ups a second$' "$work/zolk.log" || fail "--stats: no CPU and wake-ups line"

# 3. The error screen: its title asks for a key; closing the window ends with the program's
#    code (5, a variable missing); SIGTERM there ends with 143.
start "$work/nomusik"
sleep 0.5
case $(title) in *"press a key to end"*) ;; *) fail "error screen title: '$(title)'" ;; esac
if [ -x "$close_window" ]; then
  "$close_window" "$window"
  finish 5
  [ "$code" = 5 ] || fail "closing the window on the error screen ended with $code"
fi
start "$work/nomusik"
sleep 0.5
kill -TERM "$zolk_pid"
finish 5
[ "$code" = 143 ] || fail "SIGTERM on the error screen ended with $code"
start "$work/game"
kill -INT "$zolk_pid"
finish 5
[ "$code" = 130 ] || fail "SIGINT during the intro ended with $code"

if [ "$failures" -ne 0 ]; then
  echo "window_test: $failures failed"
  exit 1
fi
echo "window_test: all passed"
