#!/usr/bin/env bash
# The FM core's source pin: the fetched source passes, a changed nukedopl.c or another version
# fails and names the command that updates the pin, and that command pins the new source.
# Usage: adplug_pin_test.sh ADPLUG_SOURCE_DIR
set -uo pipefail
src=$(realpath "$1")
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/fetch-adplug-source.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$script" --check "$src" || fail "the build's own adplug source does not pass the pin"

cp -r "$src" "$work/changed"
echo "/* changed */" >> "$work/changed/src/nukedopl.c"
if "$script" --check "$work/changed" 2> "$work/err"; then
  fail "a changed nukedopl.c passes the pin"
else
  grep -q -- "--pin $work/changed" "$work/err" || fail "the refusal does not name the command that updates the pin: $(cat "$work/err")"
fi

cp -r "$src" "$work/other"
sed -i '1s/(\([^)]*\))/(\1+new1)/' "$work/other/debian/changelog"
"$script" --check "$work/other" 2> /dev/null && fail "another version passes the pin"

# --pin rewrites only its own copy of the script here.
cp "$script" "$work/fetch.sh"
"$work/fetch.sh" --pin "$work/changed" 2> /dev/null || fail "--pin failed"
"$work/fetch.sh" --check "$work/changed" || fail "the newly pinned source does not pass"
"$work/fetch.sh" --check "$src" 2> /dev/null && fail "the old source still passes after the pin moved"

[ "$failures" -eq 0 ] || exit 1
echo "adplug pin: all passed"
