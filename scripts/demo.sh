#!/usr/bin/env bash
# Installs what is needed, builds the program, writes the demo media set and runs it in a window.
# Without a display it runs the sequence headless and writes a contact sheet and the sound.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
# demo/ is written once; from then on it is yours: edits made there are kept and shown.
if [ -e demo/ZOLKVAR.DAT ]; then
  echo "Using the media set in demo/ as it is (remove demo/ for a fresh one)." >&2
else
  build-release/src/zolktool demo demo --force
fi
cd demo
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ../build-release/src/zolk "$@" || status=$?
  [ "$status" -ne 69 ] && exit "$status"   # 69: the window could not be opened
fi
echo "No display: running the sequence headless instead." >&2
../build-release/src/zolktool run . --contact-sheet sequence.png:150 --wav sequence.wav --summary run.json
echo "Wrote $(pwd)/sequence.png (a frame every 150 retraces) and $(pwd)/sequence.wav (its sound)." >&2
