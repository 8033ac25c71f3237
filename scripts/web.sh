#!/usr/bin/env bash
# Builds the web page into build-web/site/ and serves it on http://127.0.0.1:8080/.
#   scripts/web.sh            build, then serve (Ctrl+C stops the server)
#   scripts/web.sh --build    build only
#   scripts/web.sh --help
# Installs what is missing first: Debian's emscripten and nodejs, the native build's packages
# (the demo media are made by the native zolktool), and the adplug source package, fetched with
# apt-get source into build-web/ through an apt setup of its own there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-web
port=${ZOLK_WEB_PORT:-8080}

case "${1:-}" in
  --help|-h)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 0 ;;
  --build|"") ;;
  *) echo "web.sh: unknown option '$1' (web.sh --help)" >&2; exit 64 ;;
esac

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
missing=()
for p in emscripten dpkg-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v node > /dev/null || missing+=(nodejs)
if [ ${#missing[@]} -gt 0 ]; then
  echo "web.sh: installing ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
scripts/install-deps.sh

# The adplug source package, for its Nuked OPL3 core: a deb-src entry for the system's own
# Debian archive and release, in an apt setup of build-web/'s own (the system's is untouched).
fetch_adplug_source() {
  local apt=$out/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$out/adplug"
  local uri suite
  uri=$(grep -hs -m1 -E '^URIs:.*debian/?$' /etc/apt/sources.list.d/*.sources | awk '{print $2}' || true)
  [ -n "$uri" ] || uri=$(grep -hs -m1 -E '^deb +[^ ]*debian/? ' /etc/apt/sources.list | awk '{print $2}' || true)
  [ -n "$uri" ] || uri=http://deb.debian.org/debian
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "deb-src $uri $suite main" > "$apt/sources.list"
  local opts=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=-"
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
  echo "web.sh: fetching the adplug source package ($uri $suite)"
  apt-get -q "${opts[@]}" update
  (cd "$out/adplug" && apt-get -q "${opts[@]}" source adplug)
}
adplug_src=$(ls -d "$out"/adplug/adplug-*/ 2>/dev/null | head -1 || true)
if [ -z "$adplug_src" ] || [ ! -f "$adplug_src/src/nukedopl.c" ]; then
  rm -rf "$out/adplug"
  fetch_adplug_source
  adplug_src=$(ls -d "$out"/adplug/adplug-*/ | head -1)
fi

# The demo media, made by the native zolktool.
echo "web.sh: building zolktool"
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLK_WERROR=OFF \
  -DZOLK_BUILD_SDL=OFF -DZOLK_BUILD_TESTS=OFF -DZOLK_BENCH=OFF > /dev/null
cmake --build "$out/native" --target zolktool -j"${ZOLK_JOBS:-$(nproc)}"

# Debian's emscripten runs its tools under the machine's node, which does not look in
# /usr/share/nodejs for acorn by itself.
export NODE_PATH=/usr/share/nodejs
echo "web.sh: building the page"
emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOLK_WERROR=OFF \
  -DZOLK_BUILD_SDL=OFF -DZOLK_BUILD_TESTS=OFF -DZOLK_BENCH=OFF \
  -DZOLK_ADPLUG_SOURCE="${adplug_src%/}" -DZOLK_SITE_DIR="$out/site" > /dev/null
cmake --build "$out/wasm" -j"${ZOLK_JOBS:-$(nproc)}"

site=$out/site
rm -rf "$site/demo" "$site/demo.tmp"
"$out/native/src/zolktool" demo "$site/demo.tmp" > /dev/null
mkdir -p "$site/demo"
cp "$site/demo.tmp/ZOLKVAR.DAT" "$site/demo.tmp/zolkdata.PC" "$site/demo/"
rm -rf "$site/demo.tmp"
echo "web.sh: built $out/site/"

[ "${1:-}" = "--build" ] && exit 0
exec node src/host/web/serve.mjs "$out/site" "$port"
