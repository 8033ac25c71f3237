#!/usr/bin/env bash
# Installs what is needed, builds the program, writes the demo media set and runs it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
build/src/zolktool demo demo
cd demo && exec ../build/src/zolk "$@"
