#!/usr/bin/env bash
# Runs the README's two commands (scripts/demo.sh, headless there, and scripts/test.sh), its
# web page's (scripts/web.sh --build, then scripts/web.sh until it serves the page) in a fresh
# minimal Debian root of this machine's own release, as a new user on a fresh machine would,
# and prints each command's exit code and time.
#   scripts/fresh-root.sh [--cache DIR] [--cpus N] [--keep]
#   scripts/fresh-root.sh --help
# The root is made once with debootstrap --variant=minbase and kept as a tarball in the cache
# (default /var/cache/zolk-fresh-root as root, else $XDG_CACHE_HOME/zolk-fresh-root); every run
# unpacks it afresh, so nothing one run installed hides a package missing from the scripts.
# The checkout's committed HEAD is cloned into /home/zolk there (a user's folder, not root's). Needs root (sudo otherwise), debootstrap and
# network to the Debian mirror. --cpus N runs the commands on N processors (default: all);
# --keep leaves the root unpacked after the run for a look inside.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
args=("$@")
usage() { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; }

if [ "$(id -u)" -eq 0 ]; then
  cache=${ZOLK_FRESH_ROOT_CACHE:-/var/cache/zolk-fresh-root}
else
  cache=${ZOLK_FRESH_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zolk-fresh-root}
fi
cpus="" keep=no
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --cache) [ $# -ge 2 ] || { echo "fresh-root.sh: --cache needs a folder" >&2; exit 64; }; cache=$2; shift ;;
    --cpus) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "fresh-root.sh: --cpus needs a count" >&2; exit 64; }
            cpus=$2; shift ;;
    --keep) keep=yes ;;
    *) echo "fresh-root.sh: unknown option '$1' (fresh-root.sh --help)" >&2; exit 64 ;;
  esac
  shift
done
if [ "$(id -u)" -ne 0 ]; then
  exec sudo ZOLK_FRESH_ROOT_CACHE="$cache" "$0" "${args[@]}"
fi
# A mount namespace of its own: the root's mounts never reach the host's tree and go with it.
if [ -z "${ZOLK_FRESH_ROOT_NS:-}" ]; then
  ZOLK_FRESH_ROOT_NS=1 ZOLK_FRESH_ROOT_CACHE="$cache" exec unshare --mount --propagation private "$0" "${args[@]}"
fi
command -v debootstrap > /dev/null || { echo "fresh-root.sh: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }
head=$(git -C "$repo" rev-parse HEAD)
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "fresh-root.sh: uncommitted changes are left out: the root gets the committed HEAD ($head)" >&2

release=$(. /etc/os-release && echo "$VERSION_CODENAME")
arch=$(dpkg --print-architecture)
mirror=$(grep -hs -m1 -E '^URIs:.*debian/?$' /etc/apt/sources.list.d/*.sources | awk '{print $2}' || true)
[ -n "$mirror" ] || mirror=$(grep -hs -m1 -E '^deb +[^ ]*debian/? ' /etc/apt/sources.list | awk '{print $2}' || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
mkdir -p "$cache"
pristine=$cache/$release-$arch-minbase.tar
root=$cache/root

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2> /dev/null || true; done
  mounted=()
  if [ $keep = no ]; then rm -rf "$root"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ ! -s "$pristine" ]; then
  echo "fresh-root.sh: making a minimal $release root ($arch, $mirror) with debootstrap, once" >&2
  rm -rf "$cache/debootstrap"
  debootstrap --variant=minbase "$release" "$cache/debootstrap" "$mirror" > "$cache/debootstrap.log" 2>&1 ||
    { tail -20 "$cache/debootstrap.log" >&2; echo "fresh-root.sh: debootstrap failed (log: $cache/debootstrap.log)" >&2; exit 1; }
  tar -C "$cache/debootstrap" -cf "$pristine.part" . && mv "$pristine.part" "$pristine"
  rm -rf "$cache/debootstrap"
fi

echo "fresh-root.sh: unpacking the pristine root into $root" >&2
rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$pristine"
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-checkout "$repo" "$root/home/zolk"
git -C "$root/home/zolk" checkout -q --detach "$head"

bind() {  # bind TYPE SOURCE TARGET [OPTIONS]
  mount -t "$1" ${4:+-o "$4"} "$2" "$root$3"
  mounted+=("$root$3")
}
bind proc proc /proc
bind sysfs sysfs /sys ro
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
bind devpts devpts /dev/pts newinstance,ptmxmode=0666
bind tmpfs tmpfs /dev/shm mode=1777
bind tmpfs tmpfs /run mode=755

pin=()
if [ -n "$cpus" ]; then pin=(taskset -c "0-$((cpus - 1))"); fi
status=0
results=()
# The page served: web.sh (on a port of its own here) answers with the page, then is stopped.
port=$((20000 + $$ % 10000))
# setsid makes the server's shell a session leader, so its session is stopped as a whole.
serve="ZOLK_WEB_PORT=$port setsid bash -c 'echo \$\$ > /tmp/web.pid; exec scripts/web.sh' > /tmp/web.log 2>&1 &
  for i in \$(seq 50); do [ -s /tmp/web.pid ] && break; sleep 0.1; done; pid=\$(cat /tmp/web.pid)
  for i in \$(seq 300); do
    (exec 3<> /dev/tcp/127.0.0.1/$port && printf 'GET / HTTP/1.0\\r\\nHost: 127.0.0.1:$port\\r\\n\\r\\n' >&3 && head -1 <&3) \\
      > /tmp/web.status 2> /dev/null && break
    kill -0 \$pid 2> /dev/null || break
    sleep 1
  done
  kill -- -\$pid 2> /dev/null; wait
  cat /tmp/web.status 2> /dev/null; grep -q ' 200' /tmp/web.status 2> /dev/null || { tail /tmp/web.log; false; }"
for cmd in "scripts/demo.sh" "scripts/test.sh" "scripts/web.sh --build" "scripts/web.sh"; do
  echo "fresh-root.sh: == $cmd ==" >&2
  run=$cmd
  [ "$cmd" = scripts/web.sh ] && run=$serve
  start=$(date +%s)
  rc=0
  "${pin[@]}" chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /home/zolk && $run" < /dev/null || rc=$?
  secs=$(($(date +%s) - start))
  results+=("$(printf '%-24s exit %3d  %4d min %02d s' "$cmd" "$rc" $((secs / 60)) $((secs % 60)))")
  [ "$rc" -eq 0 ] || status=1
done
echo "fresh-root.sh: $release $arch minbase root, HEAD $head:"
printf '  %s\n' "${results[@]}"
exit $status
