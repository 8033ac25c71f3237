#!/bin/sh
# app/program.h includes only the modules' state headers (<module>_state.h), never a module's
# function header, so a change to one module's functions rebuilds only that module's users.
# Lists every header the compiler opens for program.h and fails on a module function header.
# usage: program_state_only.sh COMPILER -IDIR...
set -eu
cxx=$1
shift
if ! opened=$(echo '#include "app/program.h"' | "$cxx" -std=c++20 -fsyntax-only -H "$@" -x c++ - 2>&1 >/dev/null); then
  echo "app/program.h does not compile on its own:"
  printf '%s\n' "$opened"
  exit 1
fi
# Headers of the program's own folders, under one of the include roots given.
ours=""
for flag in "$@"; do
  root=${flag#-I}
  ours="$ours$(printf '%s\n' "$opened" | grep -E "^\.+ $root/(sys|data|gfx|anim|input|sound|app)/" || true)
"
done
modules=$(printf '%s' "$ours" | grep -v -E '_state\.h$|/app/program\.h$' | grep . || true)
if [ -n "$modules" ]; then
  echo "app/program.h reaches module function headers (include the module's _state.h instead):"
  printf '%s\n' "$modules"
  exit 1
fi
states=$(printf '%s' "$ours" | grep -c -E '_state\.h$' || true)
if [ "$states" -eq 0 ]; then
  echo "app/program.h opened no state header: the probe did not see the program's headers"
  printf '%s\n' "$opened"
  exit 1
fi
echo "app/program.h opens $states state headers and no module function header"
