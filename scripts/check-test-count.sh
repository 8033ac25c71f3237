#!/usr/bin/env bash
# Fails when CTest registers a different number of tests for a GoogleTest executable than the
# executable itself lists (--gtest_list_tests): a test name that CTest splits or merges (a
# parameter printed with a trailing backslash escapes CTest's list separator) means a test
# that never runs.
#
#   scripts/check-test-count.sh [BUILD_DIR]     (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
commands=$(ctest --test-dir "$build" -N -V | sed -n -E 's/^[0-9]+: Test command: ([^ ]+).*--gtest_filter=.*/\1/p')
[ -n "$commands" ] || { echo "check-test-count: no GoogleTest tests registered in $build" >&2; exit 1; }
failed=0
total_ctest=0
total_listed=0
while read -r count exe; do
  # Test lines of --gtest_list_tests are indented; suite lines are not.
  listed=$("$exe" --gtest_list_tests | grep -c '^  ' || true)
  total_ctest=$((total_ctest + count))
  total_listed=$((total_listed + listed))
  if [ "$count" -ne "$listed" ]; then
    echo "check-test-count: $(basename "$exe") lists $listed tests, CTest registers $count" >&2
    failed=1
  fi
done < <(sort <<<"$commands" | uniq -c)
echo "check-test-count: CTest registers $total_ctest GoogleTest tests, the executables list $total_listed"
exit $failed
