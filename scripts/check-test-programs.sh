#!/usr/bin/env bash
# Fails when a test runs a program that no package our scripts install provides: each program
# below is looked up with dpkg -S, and its package must be installed by scripts/install-deps.sh
# or the CI script that needs it (scripts/ci-web.sh, .ci/run), be a direct dependency of such
# a package, or belong to the base system: Essential or Priority required, what debootstrap's
# minbase root holds (scripts/fresh-root.sh). On a fresh machine nothing else is there.
#   scripts/check-test-programs.sh                     check the list against dpkg
#   scripts/check-test-programs.sh --trace BUILD_DIR   run BUILD_DIR's tests under strace and
#                                                      name the programs they start that the
#                                                      list lacks (keeps the list complete)
#   scripts/check-test-programs.sh --help
set -euo pipefail
cd "$(dirname "$0")/.."
me=check-test-programs.sh

# The programs the tests start themselves (test scripts, test code through a shell, CTest),
# not those that these programs start in turn (cc1plus, troff, objdump …): those are their
# packages' dependencies. --trace finds any that is missing here.
programs=(
  # the build and the tests' own compiles, CTest, the package, the clone of the README test
  cmake ctest cpack c++ dpkg dpkg-deb dpkg-shlibdeps git
  # audio and video checks
  adplay sox ffmpeg ffprobe pulseaudio
  # the window under an X server of its own
  Xvfb xdotool
  # the installation: manual pages, desktop entry, file types, the package and its binaries
  man desktop-file-validate file gzip lintian readelf
  # the file-system tests: a small tmpfs, a file swapped under a running program, nobody
  mount umount python3 setpriv mkfifo timeout
  # the shell's tools the test scripts use
  bash sh awk sed grep cmp od sha256sum stat realpath readlink mktemp cat cp mv ln ls mkdir rm
  head tail cut tr sort uniq wc seq sleep env id basename dirname find xargs test tar
  # the page's tests (scripts/ci-web.sh)
  node npm chromium
)
# The callers whose children the tests start themselves: shells, CTest and wrappers that
# exec what they are given (anything below the checkout or a temporary folder counts too).
wrappers='^(bash|sh|dash|ctest|env|timeout|setpriv|xargs|nice|taskset|node)$'

case "${1:-}" in
  -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  --trace)
    build=${2:-}
    [ -f "$build/CTestTestfile.cmake" ] || { echo "$me: --trace needs a configured, built folder" >&2; exit 64; }
    command -v strace > /dev/null || { echo "$me: --trace needs strace" >&2; exit 1; }
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    repo=$PWD build=$(realpath "$build")
    echo "$me: running the tests of $build under strace" >&2
    strace -f -qq -e trace=execve,fork,vfork,clone,clone3 -e signal=none -o "$log" \
      ctest --test-dir "$build" -j"${ZOLK_TRACE_JOBS:-4}" > /dev/null || echo "$me: some tests failed (the trace still counts)" >&2
    # A process started by the tests' side (a shell, CTest, a wrapper, a file of ours) starts
    # a program directly; what that program starts in turn is not the tests' to list.
    started=$(awk -v wrappers="$wrappers" -v repo="$repo" -v build="$build" '
      function ours(path) { return index(path, repo "/") == 1 || index(path, build "/") == 1 || path ~ /^\/tmp\// }
      function base(path) { sub(/.*\//, "", path); return path }
      function child(parent, pid) { side[pid] = (parent in side) ? side[parent] : 0 }
      function exec_done(pid, path) {
        if (!(pid in side)) side[pid] = first++ == 0   # the first process is CTest itself
        if (side[pid] && !ours(path)) print base(path)
        side[pid] = side[pid] && (ours(path) || base(path) ~ wrappers)
      }
      { pid = $1 }
      /execve\("/ { p = $0; sub(/^[0-9]+ +execve\("/, "", p); sub(/".*/, "", p); pending[pid] = p }
      /execve\(.*\) = 0$/ || /<\.\.\. execve resumed>.* = 0$/ { if (pid in pending) exec_done(pid, pending[pid]) }
      /(clone3?|v?fork)(\(| resumed>).* = [0-9]+$/ { n = $NF; child(pid, n) }
    ' "$log" | sort -u)
    missing=$(comm -13 <(printf '%s\n' "${programs[@]}" | sort -u) <(printf '%s\n' "$started"))
    if [ -n "$missing" ]; then
      echo "$me: the tests start programs the list in $0 lacks:" >&2
      printf '  %s\n' $missing >&2
      exit 1
    fi
    echo "$me: the list covers the $(wc -w <<< "$started") programs the tests started:" $started
    exit 0 ;;
  "") ;;
  *) echo "$me: unknown option '$1' ($me --help)" >&2; exit 64 ;;
esac

# The packages our scripts install: install-deps.sh's list, ci-web.sh's, .ci/run's apt line.
installed=$(
  sed -n '/^packages=(/,/^)/p' scripts/install-deps.sh | sed 's/#.*//; s/packages=(//; s/)//'
  sed -n 's/^packages=(\(.*\))/\1/p; s/.*packages+=(\([^)]*\)).*/\1/p' scripts/ci-web.sh
  sed -n 's/^apt-get install .*--no-install-recommends //p' .ci/run
)
listed() { grep -qxF "$1" <(tr -s ' \t' '\n\n' <<< "$installed"); }
# What the listed packages depend on directly comes with them (g++ brings g++-12, c++'s package).
depended=$(for p in $installed; do dpkg-query -W -f='${Pre-Depends},${Depends}\n' "$p" 2>/dev/null || true; done |
  tr ',|' '\n\n' | sed 's/(.*//; s/:any//; s/^ *//; s/ *$//' | sort -u)
brought() { grep -qxF "$1" <<< "$depended"; }
base_system() {
  local fields
  fields=$(dpkg-query -W -f='${Essential} ${Priority}' "$1" 2>/dev/null) || return 1
  [[ "$fields" =~ ^yes\ |\ required$ ]]
}
# The package that holds a program, found where the program is (merged /usr: also /bin and /usr/bin).
package_of() {
  local path=$1 p
  for p in "$path" "$(realpath "$path")" "/usr${path#/usr}" "${path#/usr}"; do
    dpkg -S "$p" 2>/dev/null | grep -v '^diversion by' | sed -n '1s/:.*//p' | sed 's/,.*//' | grep . && return 0
  done
  return 1
}

failed=0
for prog in "${programs[@]}"; do
  # node and npm may come from elsewhere than Debian: ci-web.sh installs nodejs and npm when missing.
  if { [ "$prog" = node ] && listed nodejs; } || { [ "$prog" = npm ] && listed npm; }; then continue; fi
  # Only the system's own folders: a program in /usr/local or a home folder is no package's.
  path=$(PATH=/usr/sbin:/usr/bin:/sbin:/bin type -P "$prog" || true)
  if [ -z "$path" ]; then
    echo "$me: $prog is not installed from a package here: add its package to scripts/install-deps.sh" >&2
    failed=1; continue
  fi
  if ! pkg=$(package_of "$path"); then
    echo "$me: $prog ($path) belongs to no Debian package: the tests must not need it" >&2
    failed=1; continue
  fi
  pkg=${pkg%%:*}
  if listed "$pkg" || brought "$pkg" || base_system "$pkg"; then continue; fi
  echo "$me: the tests run $prog ($path, package $pkg), which neither scripts/install-deps.sh nor a CI script installs and the base system lacks" >&2
  failed=1
done
[ "$failed" -eq 0 ] && echo "$me: every program the tests run comes from a package our scripts install or the base system"
exit "$failed"
