#!/usr/bin/env bash
# The README's commands run as written: every indented or fenced shell line that starts with
# scripts/, zolktool, cmake or cpack, in order, in a temporary clone of the checkout.
#   - The lines scripts/fresh-root.sh runs in a fresh Debian root (the two commands and the
#     web page's) are not run here, where they would build everything again and run this very
#     suite; the test checks that fresh-root.sh runs each of them. What scripts/demo.sh leaves
#     behind stands in for it: build-release/ is the tested build, demo/ the demo set it wrote.
#   - A line that needs a display (the window, zolk) is skipped.
# HOME is a folder of the test's own, so `--prefix ~/.local` installs there. The lines come
# from the README as it is in the working tree; they run in a clone of the committed tree.
# Usage: readme_commands.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The shell lines of the README: indented by four spaces outside a fence, or inside a sh fence.
awk '
  /^```/ { if (fence) { fence = 0 } else { fence = ($0 ~ /^```(sh|bash|console)?$/) ? 1 : 2 }; next }
  fence == 1 { print; next }
  fence == 0 && /^    [^ ]/ { sub(/^    /, ""); print }
' "$repo/README.md" | grep -E '^(scripts/|zolktool |cmake |cpack )' > "$work/lines.txt"
[ -s "$work/lines.txt" ] || { echo "FAIL: no commands found in README.md"; exit 1; }

if git -C "$repo" rev-parse --git-dir > /dev/null 2>&1; then
  git clone -q "$repo" "$work/clone" || { echo "FAIL: cannot clone $repo"; exit 1; }
else   # a source tree without git: its files, without build folders or the demo set
  mkdir "$work/clone" && tar -C "$repo" --exclude='./build*' --exclude=./demo -cf - . | tar -C "$work/clone" -xf -
fi
cd "$work/clone"
mkdir -p "$work/home"
export HOME=$work/home
unset DISPLAY WAYLAND_DISPLAY
ln -s "$build" build-release
rm -f "$build"/zolk_*.deb   # so that the package found below is the one the README's line made
"$build/src/zolktool" demo demo > /dev/null || { echo "FAIL: zolktool demo"; exit 1; }
export PATH="$PWD/build-release/src:$PATH"

failures=0 ran=0
while IFS= read -r line; do
  cmd=${line%%#*}
  cmd=${cmd%"${cmd##*[! ]}"}
  case "$cmd" in
    scripts/*)
      if grep -qF "\"$cmd\"" "$repo/scripts/fresh-root.sh"; then
        echo "= $cmd   (run by scripts/fresh-root.sh)"
        continue
      fi ;;
  esac
  case " $cmd " in
    *" zolk "*|*"/zolk "*) echo "- $cmd   (needs a display)"; continue ;;
  esac
  echo "+ $cmd"
  if ! eval "$cmd" > "$work/out.txt" 2>&1; then
    tail -20 "$work/out.txt"
    echo "FAIL: $cmd"
    failures=$((failures + 1))
  fi
  ran=$((ran + 1))
done < "$work/lines.txt"

[ "$ran" -gt 0 ] || { echo "FAIL: no README command was run"; exit 1; }
# What the commands say they make.
if grep -q '^cmake --install .*~/.local' "$work/lines.txt" && ! [ -x "$HOME/.local/bin/zolk" ]; then
  echo "FAIL: cmake --install put no bin/zolk below ~/.local"; failures=$((failures + 1))
fi
if grep -q '^cpack .*-G DEB' "$work/lines.txt" && ! ls build-release/zolk_*.deb > /dev/null 2>&1; then
  echo "FAIL: cpack made no build-release/zolk_*.deb"; failures=$((failures + 1))
fi
for video in $(grep -oE -- '--video [^ ]+' "$work/lines.txt" | cut -d' ' -f2); do
  [ -s "$video" ] || { echo "FAIL: no $video recorded"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || exit 1
echo "README commands: $ran ran, all passed"
