#!/usr/bin/env bash
# What the window costs: starts virtual X servers (Xvfb) of its own, plays the demo in the
# window for N seconds and prints the share of one core taken by zolk, by the X server and by
# the sound server, read from /proc/PID/stat (user + system time over the measured seconds,
# after a second of start-up). Sound goes to SDL's dummy driver and, when pulseaudio is
# installed, to a PulseAudio null sink. With --dosbox, DOSBox's default configuration idles at
# its own prompt under a second X server of the same kind at the same time, for comparison.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
usage: scripts/window-cost.sh [--seconds N] [--scale S] [--fullscreen] [--dosbox] [--no-pulse]
                              [--zolk PATH] [--stats]

Plays the demo in a zolk window under an Xvfb of its own and prints the CPU share of zolk, of
the X server and (with PulseAudio) of the sound server.

  --seconds N    how long to measure (default 20; the sequence itself is 68 s)
  --scale S      window scale (default 2); --fullscreen: full screen on a 1920 x 1080 server
  --dosbox       also DOSBox (Debian package dosbox), default configuration, idle at its
                 prompt under a second Xvfb, measured over the same seconds
  --no-pulse     only the dummy audio driver, even when pulseaudio is installed
  --zolk PATH    the zolk to measure (default build/src/zolk)
  --stats        pass --stats to zolk and show its pacing and audio queue figures
EOF
}

seconds=20
scale=2
fullscreen=0
dosbox=0
pulse=1
stats=0
zolk=build/src/zolk
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?--seconds needs a number}; shift ;;
    --scale) scale=${2:?--scale needs a number}; shift ;;
    --fullscreen) fullscreen=1 ;;
    --dosbox) dosbox=1 ;;
    --no-pulse) pulse=0 ;;
    --stats) stats=1 ;;
    --zolk) zolk=${2:?--zolk needs a path}; shift ;;
    --help|-h) usage; exit 0 ;;
    *) echo "window-cost: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -ge 1 ]] || { echo "window-cost: --seconds wants a whole number" >&2; exit 2; }
[ -x "$zolk" ] || { echo "window-cost: no $zolk (build first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "window-cost: needs Xvfb (apt-get install xvfb)" >&2; exit 1; }
[ "$dosbox" = 1 ] && ! command -v dosbox >/dev/null && { echo "window-cost: --dosbox needs dosbox (apt-get install dosbox)" >&2; exit 1; }
command -v pulseaudio >/dev/null || pulse=0

zolk=$(realpath "$zolk")
work=$(mktemp -d /tmp/window-cost.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The demo media, by the zolktool beside the zolk measured (or the build's).
zolktool="$(dirname "$zolk")/zolktool"
[ -x "$zolktool" ] || zolktool=build/src/zolktool
[ -x "$zolktool" ] || { echo "window-cost: no zolktool beside $zolk nor in build/src" >&2; exit 1; }
"$zolktool" demo "$work/demo" >/dev/null

hz=$(getconf CLK_TCK)
# User + system clock ticks of a process (all its threads).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Starts an Xvfb on a display it picks itself (-displayfd: claimed atomically and written once
# it takes clients, so two measurements at once never share a server); -noreset keeps it from
# resetting between two clients. Prints "display pid".
start_x() {
  local file
  file=$(mktemp -p "$work" display.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
  local pid=$! d=
  for _ in $(seq 100); do
    read -r d <"$file" && { echo "$d $pid"; return; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  echo "window-cost: cannot start Xvfb" >&2
  exit 1
}

# Starts a PulseAudio daemon of its own with a null sink, its socket at $work/$1/native;
# prints its pid.
start_pulse() {
  local dir="$work/$1"
  mkdir -p "$dir"
  HOME=$dir XDG_RUNTIME_DIR=$dir PULSE_RUNTIME_PATH=$dir pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disable-shm=no --log-target=file:"$dir/log" \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    -L "module-null-sink sink_name=null" -L "module-always-sink" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 50); do
    [ -S "$dir/native" ] && { echo "$pid"; return; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "window-cost: pulseaudio did not start (see $dir/log)" >&2
  return 1
}

dosbox_x=""
ddisp=""
dosbox_pid=""
if [ "$dosbox" = 1 ]; then
  read -r ddisp dxpid < <(start_x)
  pids+=("$dxpid")
  dosbox_x=$dxpid
  mkdir -p "$work/dosbox-home"
fi

# One measured run: $1 = audio (dummy or pulse). Prints one line per process.
measure() {
  local audio=$1 disp xpid spid="" extra=()
  read -r disp xpid < <(start_x)
  pids+=("$xpid")
  local env=(DISPLAY=":$disp" SDL_AUDIODRIVER=dummy)
  if [ "$audio" = pulse ]; then
    spid=$(start_pulse pulse) || return 1
    pids+=("$spid")
    env=(DISPLAY=":$disp" SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$work/pulse/native")
  fi
  local denv=(HOME="$work/dosbox-home" DISPLAY=":$ddisp" SDL_AUDIODRIVER=dummy) dspid=""
  if [ "$dosbox" = 1 ] && [ "$audio" = pulse ]; then
    dspid=$(start_pulse dosbox-pulse) || return 1
    pids+=("$dspid")
    denv=(HOME="$work/dosbox-home" DISPLAY=":$ddisp" SDL_AUDIODRIVER=pulse PULSE_SERVER="unix:$work/dosbox-pulse/native")
  fi
  [ "$fullscreen" = 1 ] && extra+=(--fullscreen) || extra+=(--scale "$scale")
  [ "$stats" = 1 ] && extra+=(--stats)
  (cd "$work/demo" && exec env "${env[@]}" "$zolk" "${extra[@]}") 2>"$work/zolk-$audio.err" &
  local zpid=$!
  pids+=("$zpid")
  if [ "$dosbox" = 1 ]; then
    (cd "$work/dosbox-home" && exec env "${denv[@]}" dosbox) \
      >/dev/null 2>&1 &
    dosbox_pid=$!
    pids+=("$dosbox_pid")
  fi
  # A second of start-up; with PulseAudio up to two more, in which zolk waits for the stream to
  # start: a fresh null sink, idle, renders two seconds at a time, and a new stream is not read
  # until that block is over.
  [ "$audio" = pulse ] && sleep 2
  sleep 1
  kill -0 "$zpid" 2>/dev/null || { echo "window-cost: zolk ended at once:" >&2; cat "$work/zolk-$audio.err" >&2; return 1; }
  local t0 z0 x0 s0=0 d0=0 dx0=0 ds0=0
  t0=$(date +%s.%N); z0=$(ticks "$zpid"); x0=$(ticks "$xpid")
  [ -n "$spid" ] && s0=$(ticks "$spid")
  [ -n "$dspid" ] && ds0=$(ticks "$dspid")
  [ -n "$dosbox_pid" ] && { d0=$(ticks "$dosbox_pid"); dx0=$(ticks "$dosbox_x"); }
  sleep "$seconds"
  local t1 z1 x1 s1=0 d1=0 dx1=0 ds1=0
  t1=$(date +%s.%N); z1=$(ticks "$zpid"); x1=$(ticks "$xpid")
  [ -n "$spid" ] && s1=$(ticks "$spid")
  [ -n "$dspid" ] && ds1=$(ticks "$dspid")
  [ -n "$dosbox_pid" ] && { d1=$(ticks "$dosbox_pid"); dx1=$(ticks "$dosbox_x"); }
  kill -0 "$zpid" 2>/dev/null || echo "window-cost: zolk ended before the end of the measurement" >&2
  share() { awk -v a="$1" -v b="$2" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN { printf "%5.1f %%", (b - a) / hz / (t1 - t0) * 100 }'; }
  local what="scale $scale"
  [ "$fullscreen" = 1 ] && what="full screen 1920x1080"
  echo "audio $audio, $what, ${seconds} s:"
  echo "  zolk          $(share "$z0" "$z1")"
  echo "  X server      $(share "$x0" "$x1")"
  [ -n "$spid" ] && echo "  sound server  $(share "$s0" "$s1")"
  if [ -n "$dosbox_pid" ]; then
    if ! kill -0 "$dosbox_pid" 2>/dev/null || [ "$d1" = "$d0" ]; then
      echo "  dosbox        did not run (no processor time in the measured seconds)"
    else
      echo "  dosbox        $(share "$d0" "$d1")   (idle at its prompt, default configuration, audio $audio)"
    fi
    echo "  its X server  $(share "$dx0" "$dx1")"
    [ -n "$dspid" ] && echo "  its sound server $(share "$ds0" "$ds1")"
    kill "$dosbox_pid" 2>/dev/null || true
    wait "$dosbox_pid" 2>/dev/null || true
    dosbox_pid=""
  fi
  kill -TERM "$zpid" 2>/dev/null || true
  wait "$zpid" 2>/dev/null || true
  [ "$stats" = 1 ] && sed 's/^/  /' "$work/zolk-$audio.err" | grep 'zolk:' || true
  kill "$xpid" 2>/dev/null || true
  for p in "$spid" "$dspid"; do [ -n "$p" ] && kill "$p" 2>/dev/null; done
  wait "$xpid" 2>/dev/null || true
  for p in "$spid" "$dspid"; do [ -n "$p" ] && { wait "$p" 2>/dev/null || true; }; done
  return 0
}

measure dummy
[ "$pulse" = 1 ] && measure pulse
exit 0
