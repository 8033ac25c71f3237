#!/usr/bin/env bash
# CI: builds the web page and runs its tests in Debian's chromium, driven headless by
# playwright-core from the npm registry (no browser download).
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# node and npm may come from elsewhere than Debian (whose npm then conflicts): only when missing.
packages=(emscripten chromium dpkg-dev zopfli node-terser)
command -v node > /dev/null || packages+=(nodejs)
command -v npm > /dev/null || packages+=(npm)
$sudo apt-get install -y --no-install-recommends "${packages[@]}"
# The tested build's zolktool makes the demo media and the tests' reference runs (no second
# native build).
export ZOLKTOOL=$PWD/build/src/zolktool
scripts/web.sh --build
(cd tests/web && npm install --no-audit --no-fund --no-package-lock)
node --test tests/web/
