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
cmake --preset asan >/dev/null
cmake --build --preset asan
# The asan test preset sets LSAN_OPTIONS to scripts/lsan.supp: a division by zero ends the
# program through the processor's trap, which abandons the frames between the fault and the
# trap (siglongjmp); what they held is not freed, by design.
ctest --preset asan -j"$(nproc)"

echo "== fuzz targets, ${fuzz_seconds} s each"
scripts/fuzz.sh -t "$fuzz_seconds" -j "$(nproc)"
