#!/usr/bin/env bash
# Builds zolk.exe and zolktool.exe for 64-bit Windows with mingw-w64 and packs them with the
# demo media set into build-windows/zolk-win64.zip. Installs the cross compiler and wine,
# fetches SDL2, libpng, libsndfile and libsamplerate from Debian's source packages into
# build-windows/deps/ (with an apt setup of its own, the system's untouched) and builds them
# there as static libraries. A second run reuses what is already built.
#   scripts/windows.sh            everything, ending with the zip
#   scripts/windows.sh --deps     only the packages and the libraries
#   scripts/windows.sh --help
set -euo pipefail
case "${1:-}" in
  --help|-h) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  --deps|"") ;;
  *) echo "windows.sh: unknown option $1 (windows.sh --help)" >&2; exit 64 ;;
esac
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
deps=$out/deps
prefix=$deps/prefix
jobs=${ZOLK_JOBS:-8}
host=x86_64-w64-mingw32
say() { echo "windows.sh: $*" >&2; }

# The packages: the cross compiler, zlib for it, wine to run the results, and the host tools.
packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 cmake ninja-build pkg-config
          dpkg-dev zip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  say "installing ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -o DPkg::Lock::Timeout=900 --no-install-recommends \
    "${missing[@]}"
fi

# Debian's source packages, fetched once into deps/src through an apt setup of their own.
sources=(libsdl2 libpng1.6 libsndfile libsamplerate)
mkdir -p "$deps/src" "$prefix"
fetch() {  # fetch PACKAGE: prints the unpacked folder
  local dir
  dir=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -1)
  if [ -z "$dir" ]; then
    local apt=$deps/apt
    if [ ! -f "$apt/updated" ]; then
      rm -rf "$apt"
      mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
      local uri suite
      uri=$(grep -hs -m1 -E '^URIs:.*debian/?$' /etc/apt/sources.list.d/*.sources | awk '{print $2}' || true)
      [ -n "$uri" ] || uri=$(grep -hs -m1 -E '^deb +[^ ]*debian/? ' /etc/apt/sources.list | awk '{print $2}' || true)
      [ -n "$uri" ] || uri=http://deb.debian.org/debian
      suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
      echo "deb-src $uri $suite main" > "$apt/sources.list"
      apt-get -q "${apt_opts[@]}" update >&2
      touch "$apt/updated"
    fi
    say "fetching the $1 source package"
    (cd "$deps/src" && apt-get -q "${apt_opts[@]}" source "$1" >&2)
    dir=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -1)
    [ -n "$dir" ] || { say "no $1-* folder in what apt-get source $1 fetched"; exit 1; }
  fi
  echo "$dir"
}
apt_opts=(-o "Dir::Etc::sourcelist=$deps/apt/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$deps/apt/lists" -o "Dir::Cache=$deps/apt/cache")

build_dep() {  # build_dep NAME SOURCE-FOLDER CMAKE-OPTIONS...
  local name=$1 src=$2
  shift 2
  [ -f "$deps/$name.done" ] && return 0
  say "building $name for Windows"
  local start=$SECONDS
  rm -rf "$deps/build-$name"
  cmake -S "$src" -B "$deps/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DZOLK_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" > "$deps/build-$name.log"
  cmake --build "$deps/build-$name" -j"$jobs" >> "$deps/build-$name.log"
  cmake --install "$deps/build-$name" >> "$deps/build-$name.log"
  touch "$deps/$name.done"
  say "built $name in $((SECONDS - start)) s"
}

for s in "${sources[@]}"; do fetch "$s" > /dev/null; done
build_dep sdl2 "$(fetch libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build_dep libpng "$(fetch libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF
build_dep samplerate "$(fetch libsamplerate)" -DLIBSAMPLERATE_EXAMPLES=OFF \
  -DLIBSAMPLERATE_INSTALL=ON
build_dep sndfile "$(fetch libsndfile)" -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
  -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=ON
[ "${1:-}" = --deps ] && exit 0

# The programs, then the zip: both programs, the demo set written by the Windows zolktool itself
# (under wine), the README, the licence and a batch file that plays the demo.
say "building zolk.exe and zolktool.exe"
start=$SECONDS
cmake --preset windows > "$out/configure.log"
cmake --build --preset windows -j"$jobs"
say "built the programs in $((SECONDS - start)) s"
bin=$out/zolk/src
export WINEPREFIX=$out/wine WINEDEBUG=-all
# A home of its own, so that the prefix's Pictures and AppData are folders inside it.
mkdir -p "$out/wine-home"
stage=$out/stage/zolk-win64
rm -rf "$out/stage" "$out/zolk-win64.zip"
mkdir -p "$stage"
cp "$bin/zolk.exe" "$bin/zolktool.exe" "$stage/"
HOME=$out/wine-home wine "$stage/zolktool.exe" demo "$stage/demo" > /dev/null
cp README.md LICENSE "$stage/"
printf '@echo off\r\nrem Plays the demo media set in a window; the window'"'"'s keys are in README.md.\r\ncd /d "%%~dp0demo"\r\n"%%~dp0zolk.exe" %%*\r\n' \
  > "$stage/zolk-demo.bat"
(cd "$out/stage" && zip -q -r -X "$out/zolk-win64.zip" zolk-win64)
say "wrote $out/zolk-win64.zip ($(du -k "$out/zolk-win64.zip" | cut -f1) KiB)"
