#!/usr/bin/env bash
# Fetches Debian's adplug source package (for its Nuked OPL3 core) into DIR with apt-get source,
# through an apt setup of DIR's own (the system's is untouched): a deb-src entry for the
# system's own Debian archive and release. Prints the unpacked folder on standard output.
# Does nothing but print it when DIR already holds it.
#   scripts/fetch-adplug-source.sh DIR
#   scripts/fetch-adplug-source.sh --help
set -euo pipefail
case "${1:-}" in
  --help|-h) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  "") echo "fetch-adplug-source.sh: no folder given (fetch-adplug-source.sh --help)" >&2; exit 64 ;;
esac
out=$1
found() { ls -d "$out"/adplug-*/ 2>/dev/null | head -1 || true; }
src=$(found)
if [ -n "$src" ] && [ -f "$src/src/nukedopl.c" ]; then
  echo "${src%/}"
  exit 0
fi
command -v apt-get > /dev/null || { echo "fetch-adplug-source.sh: needs apt-get (Debian)" >&2; exit 1; }
command -v dpkg-source > /dev/null || { echo "fetch-adplug-source.sh: needs dpkg-source (package dpkg-dev)" >&2; exit 1; }
apt=$out/apt
rm -rf "$apt" "$out"/adplug-*/ "$out"/adplug_*
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
uri=$(grep -hs -m1 -E '^URIs:.*debian/?$' /etc/apt/sources.list.d/*.sources | awk '{print $2}' || true)
[ -n "$uri" ] || uri=$(grep -hs -m1 -E '^deb +[^ ]*debian/? ' /etc/apt/sources.list | awk '{print $2}' || true)
[ -n "$uri" ] || uri=http://deb.debian.org/debian
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
echo "deb-src $uri $suite main" > "$apt/sources.list"
opts=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=-"
      -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
echo "fetch-adplug-source.sh: fetching the adplug source package ($uri $suite) into $out" >&2
apt-get -q "${opts[@]}" update >&2
(cd "$out" && apt-get -q "${opts[@]}" source adplug >&2)
rm -rf "$apt"   # the package lists are not needed any more
src=$(found)
[ -n "$src" ] && [ -f "$src/src/nukedopl.c" ] || { echo "fetch-adplug-source.sh: no src/nukedopl.c in what was fetched" >&2; exit 1; }
echo "${src%/}"
