#!/usr/bin/env bash
# CI: the Windows programs cross-built with mingw-w64 (scripts/windows.sh) and tested under wine
# against the native build in build/ (scripts/windows-test.sh). Needs the native build first.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -o DPkg::Lock::Timeout=900 --no-install-recommends xvfb xdotool unzip python3 > /dev/null
start=$SECONDS
scripts/windows.sh
echo "ci-windows: built the zip in $((SECONDS - start)) s"
scripts/windows-test.sh build/src/zolktool
echo "ci-windows: done in $((SECONDS - start)) s"
