#!/usr/bin/env bash
# Runs a test program as an unprivileged user, for tests of file permissions, which root
# passes through: as root through setpriv as nobody, otherwise as it is.
# Usage: as_nobody.sh PROGRAM [ARGS...]. Exits 77 (skipped) when nobody cannot run it.
set -uo pipefail
[ "$(id -u)" -ne 0 ] && exec "$@"
command -v setpriv >/dev/null || { echo "as_nobody: setpriv is not installed; skipped"; exit 77; }
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp)
"${as_nobody[@]}" test -x "$1" || { echo "as_nobody: nobody cannot run $1; skipped"; exit 77; }
exec "${as_nobody[@]}" "$@"
