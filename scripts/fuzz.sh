#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang, ASan + UBSan) and runs each for a given time.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [TARGET...]
#
# Every target first replays its regression inputs (fuzz/regressions/<target>/), then fuzzes
# from its seeds (made by our encoders) and its working corpus (build-fuzz/fuzz/work/<target>/,
# kept between runs). Inputs that fail are written to build-fuzz/fuzz/findings/<target>/.
# Prints one line per target: executions, executions per second, result. Exits non-zero when a
# target found something or a regression input fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
jobs=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j PARALLEL] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

build=build-fuzz   # the fuzz preset's folder
[ -f "$build/CMakeCache.txt" ] || cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

read -r -a all_targets < <(tr ";" " " < "$build/fuzz/targets.txt") || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

dict_of() {
  case $1 in
    decode_frame|draw_sprite|sheet) echo fuzz/dict/pksc.dict ;;
    pack|pack_reader) echo fuzz/dict/pack.dict ;;
    voc_decode) echo fuzz/dict/voc.dict ;;
    *) if [ -f "fuzz/dict/$1.dict" ]; then echo "fuzz/dict/$1.dict"; fi ;;
  esac
}
max_len_of() {
  case $1 in
    ani|check) echo 196608 ;;
    pic|sheet|pack|pack_reader|cmf|song_export|voc|config|voc_decode|voice_encode|png) echo 65535 ;;
    *) echo 16384 ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local t=$1 bin="$build/fuzz/fuzz_$t"
  local work="$build/fuzz/work/$t" findings="$build/fuzz/findings/$t" log="$build/fuzz/logs/$t.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    if ! "$bin" -runs=0 fuzz/regressions/"$t"/* >"$log.regressions" 2>&1; then
      echo "$t: a regression input fails (see $log.regressions)"
      return 1
    fi
  fi
  local dict args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 -detect_leaks=0
                   -max_len="$(max_len_of "$t")" -artifact_prefix="$findings/")
  dict=$(dict_of "$t")
  [ -n "$dict" ] && args+=(-dict="$dict")
  local status=0
  "$bin" "${args[@]}" "$work" "$build/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ $status -eq 0 ]; then
    printf '%-12s %12s executions %8s per second  clean\n' "$t" "${runs:-?}" "${rate:-?}"
  else
    printf '%-12s %12s executions %8s per second  FOUND (see %s)\n' "$t" "${runs:-?}" "${rate:-?}" "$log"
  fi
  return $status
}

failed=0
pids=()
names=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
done
exit $failed
