#!/usr/bin/env bash
# Runs the drawing benchmark (ours, pixman and memcpy in one process run) and
# prints, per operation, our throughput over pixman's and over memcpy's.
#
#   bench/run_drawing_bench.sh [build-dir] [-- extra benchmark options]
#
# Ratios compare runs of the same process on the same machine; the absolute
# times are not meaningful on shared machines. Each figure is the median of
# KILN_BENCH_REPETITIONS runs (default 5) of at least KILN_BENCH_MIN_TIME
# seconds (default 0.3).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build_dir=$1; shift; fi
[ "${1:-}" = "--" ] && shift

cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target bench_graphics >/dev/null
program="$build_dir/bench/framework/graphics/bench_graphics"

csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"$program" --benchmark_format=csv \
  --benchmark_repetitions="${KILN_BENCH_REPETITIONS:-5}" \
  --benchmark_report_aggregates_only=true \
  --benchmark_min_time="${KILN_BENCH_MIN_TIME:-0.3}" "$@" >"$csv" 2>/dev/null

# label | ours | pixman | target
table='opaque blit|BM_ours_opaque_blit|BM_pixman_src|
alpha blit, run table|BM_ours_alpha_blit_runs|BM_pixman_over|>= 1.0
alpha blit, per pixel|BM_ours_alpha_blit_per_pixel|BM_pixman_over_translucent|>= 1.0
additive blit|BM_ours_additive_blit|BM_pixman_add|>= 1.0
tinted blit|BM_ours_tinted_blit|BM_pixman_over_tinted|
nearest stretch 2x up|BM_ours_stretch_nearest/2|BM_pixman_scaled_nearest/2|
nearest stretch 0.5x down|BM_ours_stretch_nearest/-2|BM_pixman_scaled_nearest/-2|
filtered stretch 2x up|BM_ours_stretch_filtered/2|BM_pixman_scaled_bilinear/2|>= 0.8
filtered stretch 0.5x down|BM_ours_stretch_filtered/-2|BM_pixman_scaled_bilinear/-2|>= 0.8
rotated bilinear 30 deg|BM_ours_rotated_bilinear|BM_pixman_rotated_bilinear|>= 0.8
filtered triangles|BM_ours_triangles_filtered|BM_pixman_affine_bilinear|
image-font string|BM_ours_font_string|BM_pixman_font_string|
whole frame|BM_ours_whole_frame|BM_pixman_whole_frame|<= 6 memcpy-frames'

awk -F, -v table="$table" '
  # Median rows: "BM_x/arg_median",iterations,real,cpu,unit,bytes/s,items/s,...
  # A single repetition has no aggregates: its one row stands for itself.
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    rate[name] = $7
    next
  }
  $1 ~ /^"?BM_/ && $1 !~ /_(mean|stddev|cv)"?$/ {
    name = $1; gsub(/"/, "", name)
    single[name] = $7
  }
  END {
    for (name in single) if (!(name in rate)) rate[name] = single[name]
    memcpy = rate["BM_memcpy_frame"]
    if (memcpy == "") { print "no results: did the benchmark run?"; exit 1 }
    printf "%-28s %12s %12s %10s %10s  %s\n", "operation", "ours Mpx/s", "pixman", "ours/pix", "ours/mcpy", "target"
    n = split(table, rows, "\n")
    for (i = 1; i <= n; ++i) {
      split(rows[i], f, "|")
      ours = rate[f[2]]; pix = rate[f[3]]
      if (ours == "") continue
      ratio = pix != "" ? sprintf("%.2f", ours / pix) : "-"
      extra = ""
      if (f[2] == "BM_ours_whole_frame") {
        extra = sprintf("  (%.2f memcpy-frames; pixman %.2f)", memcpy / ours, pix != "" ? memcpy / pix : 0)
      }
      printf "%-28s %12.1f %12s %10s %10.3f  %s%s\n", f[1], ours / 1e6, pix != "" ? sprintf("%.1f", pix / 1e6) : "-",
             ratio, ours / memcpy, f[4], extra
    }
    printf "memcpy of one 1024x768 frame: %.1f Mpx/s\n", memcpy / 1e6
  }' "$csv"
