#!/usr/bin/env bash
# CI beyond the normal tests: the test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (gcc), and every fuzz target (clang, libFuzzer) smoke-run for a
# short time after replaying its regression inputs. Needs the Debian packages clang-14,
# libclang-rt-14-dev, libbenchmark-dev and zlib1g-dev besides the project's usual ones.
#
#   scripts/ci-extra.sh [FUZZ_SECONDS]     (default 20 seconds per target)
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${1:-20}

echo "== test suite under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLK_SANITIZE=ON \
  -DZOLK_BUILD_SDL=OFF -DZOLK_BENCH=OFF >/dev/null
cmake --build build-asan
# A division by zero ends the program through the processor's trap, which abandons the
# frames between the fault and the trap (siglongjmp): what they held is not freed, by design.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

echo "== fuzz targets, ${fuzz_seconds} s each"
scripts/fuzz.sh -t "$fuzz_seconds" -j "$(nproc)"
