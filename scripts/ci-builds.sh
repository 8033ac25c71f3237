#!/usr/bin/env bash
# CI: the builds users and developers make besides the tested one, each with warnings as errors
# so that a new warning fails CI: the release preset with GCC (as users build it) and the dev
# preset with clang 14. Needs clang-14 besides the project's usual packages.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== release preset, GCC, warnings as errors"
cmake --preset release -DZOLK_WERROR=ON >/dev/null
cmake --build --preset release
echo "== dev preset, clang 14"
cmake --preset dev-clang >/dev/null
cmake --build --preset dev-clang
