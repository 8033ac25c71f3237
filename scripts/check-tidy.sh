#!/usr/bin/env bash
# Runs clang-tidy 14 (.clang-tidy) over every src/ file in a build's compile_commands.json, eight
# files at a time, and fails if it reports any warning.
#
#   scripts/check-tidy.sh [BUILD_DIR]    default build/ (configure it first: cmake --preset dev)
#   scripts/check-tidy.sh --help
#
# Files the build does not compile (the Emscripten-only src/host/web) are not checked.
set -euo pipefail
case ${1:-} in
  -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build}
tidy=${CLANG_TIDY:-clang-tidy-14}
command -v "$tidy" >/dev/null || { echo "check-tidy: $tidy not found (apt-get install clang-tidy-14)" >&2; exit 2; }
db=$build/compile_commands.json
[ -f "$db" ] || { echo "check-tidy: $db not found; configure the build first (cmake --preset dev)" >&2; exit 2; }

mapfile -t files < <(sed -n 's/^ *"file": *"\(.*\)",\{0,1\}$/\1/p' "$db" | grep "^$top/src/.*\.cpp$" | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "check-tidy: no src/ files in $db" >&2; exit 2; }
echo "check-tidy: ${#files[@]} files" >&2

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# GCC-only warning options in the compile flags are unknown to clang; they are not findings.
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P 8 "$tidy" -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option >"$out" 2>/dev/null ||
  status=$?
count=$(grep -cE '^[^ ].*: (warning|error): ' "$out" || true)
if [ "$count" -gt 0 ] || [ "$status" -ne 0 ]; then
  grep -E -A3 '^[^ ].*: (warning|error): ' "$out" || cat "$out"
  echo "check-tidy: $count finding(s) (clang-tidy exit $status)" >&2
  exit 1
fi
echo "check-tidy: clean" >&2
