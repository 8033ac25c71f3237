#!/usr/bin/env bash
# Checks C++ files against .clang-format (clang-format 14) and lists those that differ.
#
#   scripts/check-format.sh              every tracked C++ file
#   scripts/check-format.sh --changed REF  only lines changed since REF (git clang-format)
#   scripts/check-format.sh --fix        rewrites the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
command -v "$format" >/dev/null || { echo "check-format: $format not found (apt-get install clang-format-14)" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
case ${1:-} in
  --fix)
    "$format" -i --style=file "${files[@]}"
    exit 0 ;;
  --changed)
    ref=${2:?usage: $0 --changed REF}
    out=$(git clang-format-14 --binary "$format" --diff "$ref" -- "${files[@]}" 2>&1) || true
    if [ -n "$out" ] && ! grep -q "^no modified files\|^clang-format did not modify" <<<"$out"; then
      echo "$out"
      echo "check-format: lines changed since $ref differ from .clang-format (scripts/check-format.sh --fix)" >&2
      exit 1
    fi
    exit 0 ;;
  "") ;;
  *) echo "usage: $0 [--changed REF | --fix]" >&2; exit 2 ;;
esac
bad=0
for f in "${files[@]}"; do
  n=$("$format" --style=file "$f" | diff "$f" - | grep -c '^<' || true)
  if [ "$n" -ne 0 ]; then
    echo "$f: $n lines differ"
    bad=$((bad + n))
  fi
done
if [ "$bad" -ne 0 ]; then
  echo "check-format: $bad lines differ from .clang-format (scripts/check-format.sh --fix)" >&2
  exit 1
fi
echo "check-format: every file matches .clang-format"
