#!/usr/bin/env bash
# The installation as a packager and a user meet it: `cmake --install` into a prefix of its
# own, the files it must hold, both programs' --version, the manual pages (they render, and
# name every option of every --help and every window key), the desktop entry, the icon's
# sizes, the installed demo set running, Debian's hardening in the programs, and the Debian
# package cpack makes (lintian finds no error in it).
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

for f in bin/zolk bin/zolktool share/man/man6/zolk.6.gz share/man/man1/zolktool.1.gz \
         share/applications/zolk.desktop share/doc/zolk/README.md share/doc/zolk/copyright \
         share/doc/zolk/docs/authoring.md share/doc/zolk/changelog.Debian.gz \
         share/zolk/demo/zolkdata.PC share/zolk/demo/ZOLKVAR.DAT; do
  [ -s "$prefix/$f" ] || fail "$f not installed"
done
# Every relative link of the installed docs leads to an installed file.
while IFS= read -r doc; do
  for target in $(grep -o '\]([^)#:]*[)#]' "$doc" | sed 's/^](//; s/[)#]$//'); do
    [ -e "$(dirname "$doc")/$target" ] || fail "${doc#"$prefix"/}: link to $target, which is not installed"
  done
done < <(find "$prefix/share/doc/zolk" -name '*.md')
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/zolk.png
  if [ -s "$png" ]; then
    # IHDR: width and height, big-endian, at bytes 16..23.
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$w x $h" = "$size x $size" ] || fail "icon ${size}x${size} is $w x $h"
  else
    fail "icon ${size}x${size} not installed"
  fi
done

# Debian's hardening, as hardening-check reads it: read-only relocations bound at start in
# every file, and in the programs the stack protector and fortified libc calls.
for f in bin/zolk bin/zolktool lib/zolk/video/zolk-video.so; do
  [ -e "$prefix/$f" ] || continue
  readelf -lW "$prefix/$f" | grep -q GNU_RELRO || fail "$f: no read-only relocations (relro)"
  readelf -dW "$prefix/$f" | grep -Eq 'BIND_NOW|FLAGS.* NOW' || fail "$f: not bound at start (BIND_NOW)"
  case $f in bin/*)
    symbols=$(readelf --dyn-syms -W "$prefix/$f")
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$f: no stack protector"
    grep -Eq ' __[a-z0-9_]+_chk(@| )' <<<"$symbols" || fail "$f: no fortified call" ;;
  esac
done

v1=$("$prefix/bin/zolk" --version) v2=$("$prefix/bin/zolktool" --version)
[ "${v1#zolk }" = "${v2#zolktool }" ] || fail "versions differ: '$v1' and '$v2'"
case $v1 in "zolk "[0-9]*.[0-9]*.[0-9]*) ;; *) fail "zolk --version: '$v1'" ;; esac
# The pages as Debian keeps them: gzip -9n, so the same page always compresses to the same bytes.
for page in man6/zolk.6 man1/zolktool.1; do
  gzip -9nc "$build/dist/${page#*/}" | cmp -s - "$prefix/share/man/$page.gz" || fail "$page.gz is not gzip -9n of the page"
  mkdir -p "$work/pages" && gzip -dc "$prefix/share/man/$page.gz" >"$work/pages/${page#*/}"
done
grep -q -- "${v1#zolk }" "$work/pages/zolk.6" || fail "zolk.6 does not carry the version"

# Every option a --help names is in the manual page (written there as \-\-name).
in_page() { grep -qF -- "$(printf '%s' "$1" | sed 's/-/\\-/g')" "$2"; }
for option in $("$prefix/bin/zolk" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  in_page "$option" "$work/pages/zolk.6" || fail "zolk.6 lacks $option"
done
for key in F12 Ctrl+F5 Pause Alt+Enter Ctrl+F9 Ctrl+Q Ctrl+F11 Ctrl+F12 Esc; do
  grep -qF "$key" "$work/pages/zolk.6" || fail "zolk.6 lacks the key $key"
  "$prefix/bin/zolk" --help | grep -qF "$key" || fail "zolk --help lacks the key $key"
done
for setting in scale fullscreen volume capture-dir mute; do
  "$prefix/bin/zolk" --help | grep -q "^  $setting = " || fail "zolk --help shows no '$setting =' line"
done
commands=$("$prefix/bin/zolktool" --help | awk '/^  [a-z]+ /{print $1}')
[ -n "$commands" ] || fail "zolktool --help lists no command"
for c in $commands; do
  grep -qF "zolktool $c" "$work/pages/zolktool.1" || fail "zolktool.1 lacks the command $c"
  for option in $("$prefix/bin/zolktool" "$c" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    in_page "$option" "$work/pages/zolktool.1" || fail "zolktool.1 lacks $c $option"
  done
done

if command -v man >/dev/null; then
  for page in man6/zolk.6 man1/zolktool.1; do
    MANWIDTH=80 man --warnings -l "$prefix/share/man/$page.gz" >"$work/page.txt" 2>"$work/warnings.txt" ||
      fail "man -l $page failed"
    [ -s "$work/warnings.txt" ] && fail "man -l $page warns: $(head -3 "$work/warnings.txt")"
    [ "$(wc -l <"$work/page.txt")" -gt 40 ] || fail "man -l $page rendered $(wc -l <"$work/page.txt") lines"
  done
else
  echo "install_test: man is not installed; the pages' rendering is not checked"
fi

grep -qx "Path=$prefix/share/zolk/demo" "$prefix/share/applications/zolk.desktop" ||
  fail "the desktop entry does not start in the installed demo set"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/zolk.desktop" || fail "desktop-file-validate"
else
  echo "install_test: desktop-file-validate is not installed; the desktop entry is not validated"
fi

"$prefix/bin/zolktool" run "$prefix/share/zolk/demo" --summary "$work/run.json" >/dev/null 2>&1
code=$?
[ "$code" = 0 ] || fail "the installed demo set ends with $code"
# A recording loads the encoders' module from lib/zolk/video; without it, a clear refusal before the run.
"$prefix/bin/zolktool" run "$prefix/share/zolk/demo" --max-retraces 70 --video "$work/short.mp4" >/dev/null 2>&1
[ -s "$work/short.mp4" ] || fail "the installed zolktool records no video"
mv "$prefix/lib/zolk/video/zolk-video.so" "$work/"
"$prefix/bin/zolktool" run "$prefix/share/zolk/demo" --video "$work/none.mp4" >/dev/null 2>"$work/none.err"
code=$?
{ [ "$code" = 1 ] && grep -q "video recording not available: " "$work/none.err"; } ||
  fail "without the module: exit $code, $(cat "$work/none.err")"
[ ! -e "$work/none.mp4" ] || fail "without the module a video file is left behind"
mv "$work/zolk-video.so" "$prefix/lib/zolk/video/"

# The Debian package: its name, its dependencies from dpkg-shlibdeps, its files under /usr.
if command -v dpkg-shlibdeps >/dev/null && command -v cpack >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || { tail "$work/cpack.log"; fail "cpack"; }
  deb=$(ls "$work"/package/zolk_*.deb 2>/dev/null | head -1)
  if [ -n "$deb" ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    case $depends in *libsdl2-2.0-0*libstdc++6*) ;; *) fail "package depends on: $depends" ;; esac
    dpkg-deb -c "$deb" >"$work/contents.txt"
    # The video module is private to zolktool (lib/zolk/video): no ldconfig scripts for it.
    if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q 'post'; then fail "the package has maintainer scripts"; fi
    for f in usr/bin/zolk usr/lib/zolk/video/zolk-video.so usr/share/man/man6/zolk.6.gz usr/share/doc/zolk/copyright; do
      grep -q " ./$f\$" "$work/contents.txt" || fail "no /$f in the package"
    done
    dpkg-deb -x "$deb" "$work/unpacked"
    grep -qx "Path=/usr/share/zolk/demo" "$work/unpacked/usr/share/applications/zolk.desktop" ||
      fail "the package's desktop entry: $(grep Path "$work/unpacked/usr/share/applications/zolk.desktop")"
    if command -v lintian >/dev/null; then
      lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(grep '^E:' "$work/lintian.log")"
    fi
  else
    fail "cpack made no zolk_*.deb"
  fi
else
  echo "install_test: dpkg-shlibdeps is not installed; the Debian package is not made"
fi

if [ "$failures" -ne 0 ]; then
  echo "install_test: $failures failed"
  exit 1
fi
echo "install_test: all passed"
