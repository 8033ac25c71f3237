#!/usr/bin/env bash
# Lands the current worktree's branch on main: rebases it onto main, checks the format, builds the dev preset
# (warnings are errors, benchmarks too), runs every test, then fast-forwards main to it.
# One landing at a time (a lock beside the repository), so main only ever moves to a tested
# commit. Run from a worktree made with `git worktree add ../wt/NAME -b NAME main`.
#
#   scripts/land.sh [--web]     (the page is always built; --web also runs the browser tests)
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  --web|"") ;;
  *) echo "land.sh: unknown option $1 (try --help)" >&2; exit 64 ;;
esac
cd "$(git rev-parse --show-toplevel)"
branch=$(git symbolic-ref --short HEAD)
if [ "$branch" = main ]; then
  echo "land.sh: run it on a worktree's own branch, not on main" >&2; exit 64
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "land.sh: commit first (uncommitted changes to tracked files)" >&2; exit 1
fi
main_tree=$(git worktree list --porcelain | awk '/^worktree /{w=substr($0,10)} /^branch refs\/heads\/main$/{print w}')
[ -n "$main_tree" ] || { echo "land.sh: no worktree has main checked out" >&2; exit 1; }
exec 9>"$(git rev-parse --git-common-dir)/land.lock"
echo "land.sh: waiting for the landing lock"
flock 9
git rebase main
scripts/check-format.sh   # CI's first check
cmake --preset dev > /dev/null
cmake --build --preset dev
# clang-tidy as CI runs it, on the src/ files this branch changes that the native build compiles
# (not the page's, nor the Windows twins *_win.cpp).
mapfile -t changed < <(git diff --name-only --diff-filter=AM main...HEAD -- 'src/*.cpp' |
                       grep -v -e '^src/host/web/' -e '_win\.cpp$' || true)
if [ ${#changed[@]} -gt 0 ]; then
  clang-tidy-14 -p build --quiet --extra-arg=-Wno-unknown-warning-option "${changed[@]}" 2>/dev/null | tee build/land-tidy.txt
  if grep -qE '^[^ ].*: (warning|error): ' build/land-tidy.txt; then
    echo "land.sh: clang-tidy findings above (scripts/check-tidy.sh runs it on the whole tree)" >&2
    exit 1
  fi
fi
ctest --preset dev -j"$(nproc)"
# The page compiles the host core and the program with another C++ library: always built.
ZOLKTOOL=$PWD/build/src/zolktool scripts/web.sh --build > /dev/null
if [ "${1:-}" = --web ]; then
  (cd tests/web && npm install --no-audit --no-fund --no-package-lock > /dev/null)
  ZOLKTOOL=$PWD/build/src/zolktool node --test tests/web/
fi
git -C "$main_tree" merge --ff-only "$branch"
echo "land.sh: main is now $(git rev-parse --short HEAD)"
