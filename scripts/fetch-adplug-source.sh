#!/usr/bin/env bash
# Fetches Debian's adplug source package (for its Nuked OPL3 core) into DIR with apt-get source,
# through an apt setup of DIR's own (the system's is untouched): a deb-src entry for the
# system's own Debian archive and release. Prints the unpacked folder on standard output.
# Does nothing but check and print it when DIR already holds it. Every build compiles the same
# core: the source must be the pinned version, its nukedopl.c the pinned SHA-256.
#   scripts/fetch-adplug-source.sh DIR
#   scripts/fetch-adplug-source.sh --check SRC    (SRC: an unpacked adplug source folder)
#   scripts/fetch-adplug-source.sh --pin SRC      (pins SRC's version and nukedopl.c)
#   scripts/fetch-adplug-source.sh --help
set -euo pipefail
pin_version=2.3.3+dfsg-2
pin_sha256=5072efa948253c3592f32d6fbcc3b3485abd10b180e5fe45bbf36a08cb92b2d9
me=fetch-adplug-source.sh

version_of() { sed -n '1s/^adplug (\([^)]*\)).*/\1/p' "$1/debian/changelog" 2>/dev/null || true; }
sha_of() { sha256sum "$1/src/nukedopl.c" | cut -d' ' -f1; }
# Fails loudly unless SRC is the pinned source.
check() {
  local src=$1 version sha
  [ -f "$src/src/nukedopl.c" ] || { echo "$me: no src/nukedopl.c in $src" >&2; return 1; }
  version=$(version_of "$src") sha=$(sha_of "$src")
  if [ "$version" != "$pin_version" ] || [ "$sha" != "$pin_sha256" ]; then
    {
      echo "$me: the FM core's source is not the pinned one:"
      echo "  pinned:  adplug $pin_version, nukedopl.c SHA-256 $pin_sha256"
      echo "  found:   adplug ${version:-(no version in debian/changelog)}, nukedopl.c SHA-256 $sha"
      echo "  in:      $src"
      echo "To build with this core, run the FM core's tests against it (tests/pc/opl_core_test.cpp,"
      echo "configured with -DZOLK_ADPLUG_SOURCE=$src after pinning), then pin it:"
      echo "  scripts/$me --pin $src"
    } >&2
    return 1
  fi
}
case "${1:-}" in
  --help|-h) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  "") echo "$me: no folder given ($me --help)" >&2; exit 64 ;;
  --check)
    [ -n "${2:-}" ] || { echo "$me: --check needs a source folder" >&2; exit 64; }
    check "$2"; exit 0 ;;
  --pin)
    [ -f "${2:-}/src/nukedopl.c" ] || { echo "$me: --pin needs an adplug source folder with src/nukedopl.c" >&2; exit 64; }
    version=$(version_of "$2")
    [ -n "$version" ] || { echo "$me: no version in $2/debian/changelog" >&2; exit 1; }
    sed -i -e "s/^pin_version=.*/pin_version=$version/" -e "s/^pin_sha256=.*/pin_sha256=$(sha_of "$2")/" "$0"
    echo "$me: pinned adplug $version, nukedopl.c SHA-256 $(sha_of "$2")" >&2
    exit 0 ;;
  -*) echo "$me: unknown option '$1' ($me --help)" >&2; exit 64 ;;
esac
out=$1
found() { ls -d "$out"/adplug-*/ 2>/dev/null | head -1 || true; }
src=$(found)
if [ -n "$src" ] && [ -f "$src/src/nukedopl.c" ]; then
  check "${src%/}"
  echo "${src%/}"
  exit 0
fi
command -v apt-get > /dev/null || { echo "$me: needs apt-get (Debian)" >&2; exit 1; }
command -v dpkg-source > /dev/null || { echo "$me: needs dpkg-source (package dpkg-dev)" >&2; exit 1; }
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
echo "$me: fetching the adplug source package ($uri $suite) into $out" >&2
apt-get -q "${opts[@]}" update >&2
(cd "$out" && apt-get -q "${opts[@]}" source adplug >&2)
rm -rf "$apt"   # the package lists are not needed any more
src=$(found)
[ -n "$src" ] && [ -f "$src/src/nukedopl.c" ] || { echo "$me: no src/nukedopl.c in what was fetched" >&2; exit 1; }
check "${src%/}"
echo "${src%/}"
