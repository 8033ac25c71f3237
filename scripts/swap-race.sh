#!/usr/bin/env bash
# The swap race against the DOS layer: while one process swaps the game directory's sub_in
# back and forth between a real directory and a link to a directory outside the mount, many
# short runs read SUB_IN\ZOLKVAR.DAT. The outside file lacks SB_IO, so a run that read it ends
# with exit code 5; one that read the real file runs to --max-retraces (124).
# usage: scripts/swap-race.sh ZOLKTOOL [RUNS] [PARALLEL]   (exit 1 if any run read outside)
set -euo pipefail
tool=$(realpath "$1")
runs=${2:-3000}
parallel=${3:-4}
work=$(mktemp -d)
trap 'kill "$swapper" 2>/dev/null || true; rm -rf "$work"' EXIT
"$tool" demo "$work/game" >/dev/null 2>&1
mkdir "$work/game/sub_in" "$work/outside"
"$tool" vars write "$work/game/sub_in/ZOLKVAR.DAT" SB_IO=0x220 SB_INT=7 MUSIK=0
"$tool" vars write "$work/outside/ZOLKVAR.DAT" MUSIK=0
ln -s ../outside "$work/game/x_link"
# Exchange the directory and the link atomically, as fast as the machine allows.
python3 - "$work/game/sub_in" "$work/game/x_link" <<'PY' &
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
a, b = (p.encode() for p in sys.argv[1:3])
while True:
    libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE)
PY
swapper=$!
sleep 0.2
seq "$runs" | xargs -P "$parallel" -I{} sh -c \
  '"$1" run --no-sb --max-retraces 20 "$2" -- "SUB_IN\\" >/dev/null 2>&1; echo $?' _ "$tool" "$work/game" \
  >"$work/codes"
kill "$swapper"
sort "$work/codes" | uniq -c | awk '{printf "exit %s: %s runs\n", $2, $1}'
outside=$(grep -cx 5 "$work/codes" || true)
echo "runs that read the outside file: $outside of $runs"
[ "$outside" -eq 0 ]
