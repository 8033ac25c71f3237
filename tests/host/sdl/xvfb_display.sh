# Sourced by the window's test scripts: start_xvfb NAME starts an X server of its own for the
# test NAME under $work, sets xvfb_pid and exports DISPLAY, or exits 77 (skipped) when none
# starts. The caller's cleanup kills $xvfb_pid.
#
# Xvfb chooses the display number itself: it claims a free one atomically and writes it once it
# takes clients. (Choosing a number by its lock file races with another test doing the same;
# both then use one server, and lose it when the other test ends.) -noreset: by default the
# server resets whenever its last client leaves, between two runs of zolk, and a zolk connecting
# during that reset on a loaded machine finds no display.
start_xvfb() {
  local name=$1 display=
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    read -r display <"$work/display" && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "$name: no X server could be started; skipped ($(cat "$work/xvfb.log"))"
    exit 77
  fi
  export DISPLAY=":$display"
}
