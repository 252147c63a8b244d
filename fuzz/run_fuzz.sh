#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while.
#
#   fuzz/run_fuzz.sh [seconds] [target...]
#
# seconds: how long each target runs (default 60). Targets are the names of
# the programs (fuzz_xml_parser, ...); none means all of them.
#
# Environment:
#   KILN_FUZZ_JOBS   targets run side by side (default: the number of cores, at most 3)
#   KILN_FUZZ_BUILD  build folder (default build-fuzz)
#   KILN_FUZZ_SEED   libFuzzer's random seed (default: a new one each run);
#                    a fixed seed makes a run from the same corpus explore the
#                    same inputs in the same order, so a slower machine only
#                    gets less far along the same way
#   KILN_FUZZ_ARGS   further libFuzzer options for every target, e.g.
#                    -runs=N to stop after N executions
#   KILN_FUZZ_TOTAL_SECONDS
#                    when set, the time of all targets together: each target
#                    gets an equal share (at least one second) instead of
#                    [seconds], so adding targets does not lengthen the run
#
# Each target starts from the seeds it makes itself (rewritten on every run)
# and its working corpus in <build>/corpus/<target>, which grows from run to
# run. Crashing inputs land in <build>/artifacts/<target>/, the logs in
# <build>/logs/. The summary gives executions and coverage (edges reached)
# per target; the exit status is 1 when any target found a crash, a leak or
# a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
shift || true
build=${KILN_FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cores=$(nproc 2>/dev/null || echo 2)
jobs=${KILN_FUZZ_JOBS:-$((cores < 3 ? cores : 3))}

# The same checked build as ./setup.sh test's: its tests run in it too.
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKILN_SANITIZE=ON \
  -DKILN_FUZZ=ON -DKILN_BUILD_BENCHMARKS=OFF >/dev/null
# Named targets are built alone; none builds them all.
if [ $# -gt 0 ]; then
  cmake --build "$build" --target "$@" -j "$jobs"
else
  cmake --build "$build" --target kiln_fuzz -j "$jobs"
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for t in "$build"/fuzz/fuzz_*; do
    [ -x "$t" ] && targets+=("$(basename "$t")")
  done
fi

if [ -n "${KILN_FUZZ_TOTAL_SECONDS:-}" ]; then
  seconds=$(( KILN_FUZZ_TOTAL_SECONDS / ${#targets[@]} ))
  [ "$seconds" -ge 1 ] || seconds=1
  echo "${#targets[@]} fuzz targets, $seconds s each"
fi

# The targets write every input to a file: a memory file system is many
# times faster than a disk.
scratch_base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_base=/dev/shm
scratch=$(mktemp -d "$scratch_base/kiln-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/logs"

run_one() {  # run_one <target>
  local t=$1
  local bin="$build/fuzz/$t" seeds="$build/seeds/$t" corpus="$build/corpus/$t" art="$build/artifacts/$t"
  local work="$scratch/$t"
  rm -rf "$seeds"
  mkdir -p "$corpus" "$art" "$work"
  (cd "$work" && TMPDIR="$work" KILN_FUZZ_SEEDS="$seeds" "$bin" >/dev/null 2>&1) || true
  mkdir -p "$seeds"
  # Image sizes are capped by the targets themselves; memory by libFuzzer.
  (cd "$work" && TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1 "$bin" -max_total_time="$seconds" ${KILN_FUZZ_SEED:+-seed="$KILN_FUZZ_SEED"} \
    -rss_limit_mb=2048 -timeout=20 \
    -print_final_stats=1 ${KILN_FUZZ_ARGS:-} -artifact_prefix="$art/" "$corpus" "$seeds" </dev/null >"$build/logs/$t.log" 2>&1)
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done

printf '%-26s %12s %10s %8s  %s\n' target executions exec/s edges result
for i in "${!pids[@]}"; do
  t=${names[$i]}
  result=ok
  wait "${pids[$i]}" || { result="FAILED (see $build/logs/$t.log)"; status=1; }
  log="$build/logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-26s %12s %10s %8s  %s\n' "$t" "${execs:-?}" "${speed:-?}" "${edges:-?}" "$result"
done
exit $status
