#!/usr/bin/env bash
# CI: builds the web page and runs its tests in Debian's chromium, driven headless by
# playwright-core from the npm registry (no browser download).
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get install -y --no-install-recommends emscripten chromium nodejs npm dpkg-dev
scripts/web.sh --build
(cd tests/web && npm install --no-audit --no-fund --no-package-lock)
node --test tests/web/
