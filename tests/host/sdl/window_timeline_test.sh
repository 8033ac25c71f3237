#!/usr/bin/env bash
# The window's timeline under an X server of its own (Xvfb) driven by xdotool: zolk --start
# pauses at a retrace; a step back and forward again shows the same frame, and the frames there
# are a fresh run's; a seek back across the title screen by scenes, then playing on with a click
# on a showcase button, gives the same frames as a fresh headless run with the input the window
# logged; the scene bar seeks where it is clicked.
# Usage: window_timeline_test.sh ZOLK ZOLKTOOL. Exits 77 (skipped) without Xvfb or xdotool.
set -uo pipefail
zolk=$(realpath "$1") tool=$(realpath "$2")
for t in Xvfb xdotool python3; do
  command -v "$t" >/dev/null || { echo "window_timeline_test: $t is not installed; skipped"; exit 77; }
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
start_xvfb window_timeline_test
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config SDL_AUDIODRIVER=dummy
mkdir -p "$XDG_CONFIG_HOME/zolk"
echo "scale = 2" >"$XDG_CONFIG_HOME/zolk/zolk.conf"
"$tool" demo "$work/game" >/dev/null || { echo "FAIL: zolktool demo"; exit 1; }
"$tool" run "$work/game" --hashes "$work/fresh.txt" --summary "$work/fresh.json" >/dev/null

zolk_pid= window=
start() {
  (cd "$work/game" && exec "$zolk" --capture-dir "$work/shots" "$@") >"$work/zolk.log" 2>&1 &
  zolk_pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$zolk_pid" --name '^zolk' 2>/dev/null | tail -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 1
  window=$(xdotool search --pid "$zolk_pid" --name '^zolk' 2>/dev/null | tail -1)
  [ -n "$window" ] || fail "no window (log: $(cat "$work/zolk.log"))"
}
finish() {  # closes the window with Ctrl+Q and waits for zolk to end
  xdotool keydown --window "$window" ctrl+q
  for _ in $(seq 100); do kill -0 "$zolk_pid" 2>/dev/null || break; sleep 0.1; done
  xdotool keyup ctrl+q 2>/dev/null
  kill -9 "$zolk_pid" 2>/dev/null && fail "zolk did not end"
  wait "$zolk_pid" 2>/dev/null
}
key() { xdotool key --window "$window" "$@"; sleep 0.4; }
paused_at() { xdotool getwindowname "$window" 2>/dev/null | sed -n 's/^zolk (paused at \([0-9]*\):.*/\1/p'; }
scene() { python3 -c 'import json,sys; print([x["retrace"] for x in json.load(open(sys.argv[1]))["scenes"] if x["name"]==sys.argv[2]][int(sys.argv[3])-1])' "$@"; }
newest_shot() { ls -t "$work/shots" | head -1; }

# 1. A retrace in the intro whose frame differs from the one before it.
r=$(awk 'NR > 600 && $0 != prev { print NR; exit } { prev = $0 }' "$work/fresh.txt")
start --start "$r" --hashes "$work/step.txt"
[ "$(paused_at)" = "$r" ] || fail "--start $r: the title says '$(xdotool getwindowname "$window")'"
key F12; at=$(newest_shot)
key comma; [ "$(paused_at)" = $((r - 1)) ] || fail ", did not step back to $((r - 1))"
key F12; before=$(newest_shot)
key period; [ "$(paused_at)" = "$r" ] || fail ". did not step forward to $r"
key F12; again=$(newest_shot)
cmp -s "$work/shots/$at" "$work/shots/$again" || fail "a step back and forward again shows another frame"
cmp -s "$work/shots/$at" "$work/shots/$before" && fail "retraces $r and $((r - 1)) look alike in the window"
finish
head -n "$r" "$work/fresh.txt" | cmp -s - "$work/step.txt" || fail "the stepped run's frames are not a fresh run's"

# 2. Paused in the title screen, back by scenes across its start, then playing on with a click
#    on the middle button: the frames are those of a fresh run with the input the window logged.
title=$(scene "$work/fresh.json" title 1)
start --start $((title + 100)) --hashes "$work/seek.txt" --keys-out "$work/seek.keys"
key shift+comma; [ "$(paused_at)" = "$title" ] || fail "Shift+, did not go to the title's start"
key shift+comma; [ "$(paused_at)" = "$(scene "$work/fresh.json" 'intro animation 4' 1)" ] ||
  fail "Shift+, did not go to the scene before the title"
key space   # plays on (the key is not passed on)
sleep 4
size() { xdotool getwindowgeometry --shell "$window" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | tr '\n' ' '; }
read -r ww wh < <(size)
xdotool mousemove --window "$window" $((ww * 180 / 320)) $((wh * 150 / 200)); sleep 0.3
xdotool click --window "$window" 1; sleep 3
finish
grep -q buttons "$work/seek.keys" || fail "the click is not in the window's input log"
"$tool" run "$work/game" --keys "$work/seek.keys" --hashes "$work/replayed.txt" --summary "$work/replayed.json" >/dev/null
scene "$work/replayed.json" "showcase 1" 1 >/dev/null 2>&1 || fail "the logged click did not start the showcase"
n=$(wc -l <"$work/seek.txt")
[ "$n" -gt $((title + 200)) ] || fail "the window's run ended at $n"
head -n "$n" "$work/replayed.txt" | cmp -s - "$work/seek.txt" || fail "seek back and play on: other frames than a fresh run's"

# 3. The scene bar: a click at its middle seeks to the middle of the run.
start --start 100
key Tab
read -r ww wh < <(size)
xdotool mousemove --window "$window" $((ww / 2)) $((wh * 195 / 200)); sleep 0.3
xdotool click --window "$window" 1; sleep 0.5
middle=$(( $(wc -l <"$work/fresh.txt") / 2 ))
at=$(paused_at)
[ -n "$at" ] && [ $((at - middle)) -lt 40 ] && [ $((middle - at)) -lt 40 ] ||
  fail "a click on the bar's middle went to '$at', not near $middle"
key Home; [ "$(paused_at)" = 1 ] || fail "Home did not go to the start"
finish

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo ok
