#!/usr/bin/env bash
# Builds the web page into build-web/site/, and as one file that opens from disk into
# build-web/zolk.html, and serves the site on http://127.0.0.1:8080/.
#   scripts/web.sh            build, then serve (Ctrl+C stops the server)
#   scripts/web.sh --plain    build, then serve without the cross-origin isolation headers, as
#                             a plain static host does (the page then runs over messages)
#   scripts/web.sh --build    build only
#   scripts/web.sh --help
# Installs what is missing first: Debian's emscripten, zopfli and node-terser (they pack the one
# file) and nodejs, the native build's packages (the demo media are made by the native
# zolktool), and the adplug source package, fetched with apt-get source into build-web/adplug/
# through an apt setup of its own there.
# ZOLKTOOL=PATH uses an already built zolktool for the demo media instead of building one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-web
port=${ZOLK_WEB_PORT:-8080}

case "${1:-}" in
  --help|-h)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 0 ;;
  --build|--plain|"") ;;
  *) echo "web.sh: unknown option '$1' (web.sh --help)" >&2; exit 64 ;;
esac

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
missing=()
for p in emscripten dpkg-dev zopfli node-terser; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v node > /dev/null || missing+=(nodejs)
if [ ${#missing[@]} -gt 0 ]; then
  echo "web.sh: installing ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
scripts/install-deps.sh

# The adplug source package, for its Nuked OPL3 core, fetched once for both builds below.
adplug_src=$(scripts/fetch-adplug-source.sh "$out/adplug")

# The demo media, made by the native zolktool.
tool=${ZOLKTOOL:-}
if [ -n "$tool" ]; then
  [ -x "$tool" ] || { echo "web.sh: ZOLKTOOL=$tool is not an executable" >&2; exit 1; }
  tool=$(realpath "$tool")
else
  echo "web.sh: building zolktool"
  cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLK_WERROR=OFF \
    -DZOLK_BUILD_SDL=OFF -DZOLK_BUILD_TESTS=OFF -DZOLK_BENCH=OFF -DZOLK_ADPLUG_SOURCE="$adplug_src" > /dev/null
  cmake --build "$out/native" --target zolktool -j"${ZOLK_JOBS:-$(nproc)}"
  tool=$out/native/src/zolktool
fi

# Debian's emscripten runs its tools under the machine's node, which does not look in
# /usr/share/nodejs for acorn by itself.
export NODE_PATH=/usr/share/nodejs
echo "web.sh: building the page"
emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOLK_WERROR=OFF \
  -DZOLK_BUILD_SDL=OFF -DZOLK_BUILD_TESTS=OFF -DZOLK_BENCH=OFF \
  -DZOLK_ADPLUG_SOURCE="$adplug_src" -DZOLK_SITE_DIR="$out/site" > /dev/null
cmake --build "$out/wasm" -j"${ZOLK_JOBS:-$(nproc)}"

site=$out/site
# A page file removed from the source goes from the site too (the build only copies).
for f in "$site"/*; do
  name=${f##*/}
  [ -f "$f" ] || continue
  case $name in zolk.js | zolk.wasm | offline-files.json) continue ;; esac
  [ -e "src/host/web/site/$name" ] || rm -f "$f"
done
rm -rf "$site/demo" "$site/demo.tmp"
"$tool" demo "$site/demo.tmp" > /dev/null
mkdir -p "$site/demo"
cp "$site/demo.tmp/ZOLKVAR.DAT" "$site/demo.tmp/zolkdata.PC" "$site/demo/"
rm -rf "$site/demo.tmp"
# The icons of the web app manifest, from the program's own icon.
rm -rf "$site/icons" "$site/icons.tmp"
"$tool" icon "$site/icons.tmp" > /dev/null
mkdir -p "$site/icons"
for n in 48 128 256; do cp "$site/icons.tmp/${n}x${n}/apps/zolk.png" "$site/icons/zolk-$n.png"; done
rm -rf "$site/icons.tmp"
# What the service worker keeps for offline visits: every file of the site.
(cd "$site" && find . -type f ! -name sw.js ! -name offline-files.json | sed 's|^\./||' | sort) |
  node -e 'const l = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean);
           process.stdout.write(JSON.stringify(["./", ...l], null, 1) + "\n")' > "$site/offline-files.json"
node src/host/web/bundle.mjs "$site" "$out/zolk.html"
echo "web.sh: built $out/site/ and $out/zolk.html"

[ "${1:-}" = "--build" ] && exit 0
plain=()
[ "${1:-}" = "--plain" ] && plain=(--plain)
exec node src/host/web/serve.mjs "${plain[@]}" "$out/site" "$port"
