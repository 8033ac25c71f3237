#!/usr/bin/env bash
# Runs the authoring guide's worked example line by line, as a newcomer would, with the zolktool just
# built; it must end with a normal run of the new set.
set -euo pipefail
tool_dir=$(cd "$(dirname "$1")" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The example's commands: the fenced sh block after the "A worked example" heading.
awk '/^## A worked example/ { on = 1 } on && /^```sh/ { code = 1; next } code && /^```/ { exit } code { print }' \
  "$repo/docs/authoring.md" > "$work/example.sh"
[ -s "$work/example.sh" ] || { echo "FAIL: no worked example in docs/authoring.md" >&2; exit 1; }
mkdir "$work/repo"
ln -s "$repo/docs" "$work/repo/docs"
cd "$work/repo"
export PATH="$tool_dir:$PATH"
while IFS= read -r line; do
  case "$line" in export\ PATH=*) continue ;; esac   # the tools built for this test stand in
  echo "+ $line"
  eval "$line" > "$work/out.txt" 2>&1 || { cat "$work/out.txt"; echo "FAIL: $line" >&2; exit 1; }
done < "$work/example.sh"
grep -q "OK: 0 error(s), 0 warning(s)" <<< "$(zolktool check mygame)" || { echo "FAIL: the set does not check clean" >&2; exit 1; }
[ -s mygame.png ] && [ -s mygame.wav ] || { echo "FAIL: the run wrote no contact sheet or sound" >&2; exit 1; }
echo "authoring guide example: all passed"
