#!/usr/bin/env bash
# Runs the drawing benchmark (ours, pixman and memcpy in one process run) and
# prints, per operation, our throughput over pixman's and over memcpy's.
#
#   bench/run_drawing_bench.sh [build-dir] [-- extra benchmark options]
#
# Ratios compare runs of the same process on the same machine; the absolute
# times are not meaningful on shared machines. Each figure is the median of
# KILN_BENCH_REPETITIONS runs (default 5) of at least KILN_BENCH_MIN_TIME
# seconds (default 0.3). Each row's ratio is printed beside its goal.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build_dir=$1; shift; fi
[ "${1:-}" = "--" ] && shift

cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target bench_graphics bench_platform >/dev/null
program="$build_dir/bench/framework/graphics/bench_graphics"
device_program="$build_dir/bench/platform/bench_platform"

csv=$(mktemp)
base_csv=$(mktemp)
trap 'rm -f "$csv" "$base_csv"' EXIT
# With one repetition the library prints the runs themselves and no
# aggregates; the table below takes a median row where there is one and
# the plain row otherwise. The repetitions of all rows run in a shuffled
# order, so ours and pixman's rows of an operation meet a busy neighbour or
# a clock change alike rather than one of them taking it whole.
run_csv() {
  "$@" --benchmark_format=csv \
    --benchmark_repetitions="${KILN_BENCH_REPETITIONS:-5}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time="${KILN_BENCH_MIN_TIME:-0.3}" 2>/dev/null
}
# The changed-source rows carry a counter, which the CSV of the other rows
# has no column for: they run on their own (a filter given to this script still
# picks the rows of the first run).
run_csv "$program" --benchmark_filter=-BM_ours_changed_source "$@" >"$csv"
run_csv "$program" --benchmark_filter=BM_ours_changed_source >>"$csv" || true
# The 3D device's filtered full-screen quad (row kernel, per-pixel rule, and
# off the texel centres), in the same run.
# Its light map and untextured drawing, beside the per-pixel rule.
[ -x "$device_program" ] && run_csv "$device_program" --benchmark_filter='BM_FrameLinear|BM_FrameMultiply|BM_ColouredFrame' >>"$csv" || true
# The main blits and the 3D quad again with the kernels' AVX2 forms off (their four-pixel
# SSE2 forms); KILN_BENCH_BASELINE=0 leaves this out.
if [ "${KILN_BENCH_BASELINE:-1}" != 0 ]; then
  KILN_BENCH_NO_AVX2=1 run_csv "$program" \
    --benchmark_filter='BM_memcpy_frame|BM_ours_(alpha_blit|additive_blit|tinted_blit|font_string|whole_frame|sprites/(32|64)/)' \
    >"$base_csv" || true
  [ -x "$device_program" ] && KILN_BENCH_NO_AVX2=1 run_csv "$device_program" --benchmark_filter='BM_FrameLinear$' \
    >>"$base_csv" || true
fi

# label | ours | yardstick (pixman, or as named) | goal
# A goal ">= x" is on ours/yardstick; "<= x memcpy-frames" on the row's time
# in frames of memcpy.
sprite_kinds=("alpha, opaque dest" "alpha, translucent dest" "additive" "tinted, opaque dest" "tinted, translucent dest")
table='opaque blit|BM_ours_opaque_blit|BM_pixman_src|
alpha blit, opaque dest|BM_ours_alpha_blit_runs|BM_pixman_over|>= 1.0
alpha blit, translucent dest|BM_ours_alpha_blit_per_pixel|BM_pixman_over_translucent|>= 1.0
additive blit|BM_ours_additive_blit|BM_pixman_add|>= 1.0
tinted blit|BM_ours_tinted_blit|BM_pixman_over_tinted|>= 1.0
palettised source|BM_ours_palette_blit|BM_pixman_palette_over|
changed source vs unchanged|BM_ours_changed_source/manual_time|BM_ours_changed_source/manual_time@unchanged_rate|>= 1.0
changed source vs unchanged, additive|BM_ours_changed_source_additive/manual_time|BM_ours_changed_source_additive/manual_time@unchanged_rate|>= 1.0
nearest stretch 2x up|BM_ours_stretch_nearest/2|BM_pixman_scaled_nearest/2|
nearest stretch 0.5x down|BM_ours_stretch_nearest/-2|BM_pixman_scaled_nearest/-2|
filtered stretch 2x up|BM_ours_stretch_filtered/2|BM_pixman_scaled_bilinear/2|>= 0.8
filtered stretch 0.5x down|BM_ours_stretch_filtered/-2|BM_pixman_scaled_bilinear/-2|>= 0.8
rotated bilinear 30 deg|BM_ours_rotated_bilinear|BM_pixman_rotated_bilinear|>= 0.8
filtered triangles|BM_ours_triangles_filtered|BM_pixman_triangles_bilinear|
fill, opaque|BM_ours_fill/1|BM_pixman_fill/1|
fill, translucent|BM_ours_fill/0|BM_pixman_fill/0|
lines (1000)|BM_ours_lines||
image-font string|BM_ours_font_string|BM_pixman_font_string|>= 1.0
system-font string|BM_ours_sys_font_string||'
for size in 16 32 64 128; do
  for kind in 0 1 2 3 4; do
    goal=">= 1.0"; [ $size -lt 32 ] && goal=""
    table+=$'\n'"${size}x${size} sprites, ${sprite_kinds[$kind]}|BM_ours_sprites/$size/$kind|BM_pixman_sprites/$size/$kind|$goal"
  done
done
layouts=("XRGB 32-bit" "5-6-5" "5-5-5")
for layout in 0 1 2; do
  for kind in 0 2 3; do
    table+=$'\n'"surface ${layouts[$layout]}, 64x64 ${sprite_kinds[$kind]}|BM_ours_surface_sprites/$layout/$kind|BM_pixman_surface_sprites/$layout/$kind|>= 0.8"
  done
done
table+=$'\n''whole frame|BM_ours_whole_frame|BM_pixman_whole_frame|<= 6 memcpy-frames'
table+=$'\n''3D filtered full-screen quad|BM_FrameLinear||<= 4 memcpy-frames'
table+=$'\n''3D filtered quad, per-pixel rule|BM_FrameLinearRule||'
table+=$'\n''3D filtered quad, 1/4 px off texels|BM_FrameLinearOffset||'
table+=$'\n''3D light map multiplied (other: rule)|BM_FrameMultiply/1|BM_FrameMultiply/0|'
table+=$'\n''3D untextured XRGB (other: rule)|BM_ColouredFrame/0/1|BM_ColouredFrame/0/0|'
table+=$'\n''3D untextured 5-6-5 (other: rule)|BM_ColouredFrame/1/1|BM_ColouredFrame/1/0|'
for row in "alpha blit, opaque dest|alpha_blit_runs|BM_pixman_over|>= 1.0" \
           "alpha blit, translucent dest|alpha_blit_per_pixel|BM_pixman_over_translucent|>= 1.0" \
           "additive blit|additive_blit|BM_pixman_add|>= 1.0" "tinted blit|tinted_blit|BM_pixman_over_tinted|>= 1.0" \
           "64x64 sprites, alpha, translucent dest|sprites/64/1|BM_pixman_sprites/64/1|>= 1.0" \
           "64x64 sprites, tinted, opaque dest|sprites/64/3|BM_pixman_sprites/64/3|>= 1.0" \
           "image-font string|font_string|BM_pixman_font_string|>= 1.0" \
           "whole frame|whole_frame|BM_pixman_whole_frame|<= 6 memcpy-frames"; do
  IFS='|' read -r label ours other goal <<<"$row"
  table+=$'\n'"SSE2: $label|base:BM_ours_$ours|$other|$goal"
done
table+=$'\n''SSE2: 3D filtered full-screen quad|base:BM_FrameLinear||<= 4 memcpy-frames'

awk -F, -v table="$table" -v base="$base_csv" '
  # "BM_x/arg_median",iterations,real,cpu,unit,bytes/s,items/s,...; with one
  # repetition "BM_x/arg",... and no aggregates. A header line names the
  # columns of the lines after it: user counters follow error_message, and
  # counter c of row BM_x is looked up as "BM_x@c".
  $1 == "name" {
    delete counter_column
    for (i = 11; i <= NF; ++i) { c = $i; gsub(/"/, "", c); counter_column[c] = i }
    next
  }
  $1 ~ /^"?BM_/ {
    name = $1; gsub(/"/, "", name)
    if (FILENAME == base) name = "base:" name
    if (name ~ /_(mean|stddev|cv)$/) next
    is_median = sub(/_median$/, "", name)
    if (is_median) median[name] = $7; else plain[name] = $7
    for (c in counter_column)
      if (is_median) median[name "@" c] = $(counter_column[c]); else plain[name "@" c] = $(counter_column[c])
  }
  function rate_of(n) { return n == "" ? "" : (n in median ? median[n] : plain[n]) }
  END {
    memcpy = rate_of("BM_memcpy_frame")
    if (memcpy == "") { print "no results: did the benchmark run?"; exit 1 }
    printf "%-40s %10s %10s %9s %9s  %-20s %s\n", "operation", "ours Mpx/s", "other", "ratio", "ours/mcpy", "goal", ""
    n = split(table, rows, "\n")
    for (i = 1; i <= n; ++i) {
      split(rows[i], f, "|")
      ours = rate_of(f[2]); other = rate_of(f[3])
      # A baseline row counts its frames in the memcpy of the baseline run.
      frame_ref = f[2] ~ /^base:/ && rate_of("base:BM_memcpy_frame") != "" ? rate_of("base:BM_memcpy_frame") : memcpy
      if (ours == "" || ours == 0) continue
      ratio = other != "" && other > 0 ? ours / other : -1
      shown = ratio >= 0 ? sprintf("%.2f", ratio) : "-"
      verdict = ""
      if (f[4] ~ /memcpy-frames/) {
        frames = frame_ref / ours
        split(f[4], g, " ")
        shown = sprintf("%.2f fr", frames)
        verdict = frames <= g[2] + 0 ? "met" : "NOT MET"
        if (other != "" && other > 0) verdict = verdict sprintf(" (yardstick %.2f fr)", memcpy / other)
      } else if (f[4] != "" && ratio >= 0) {
        split(f[4], g, " ")
        verdict = ratio >= g[2] + 0 ? "met" : "NOT MET"
      }
      printf "%-40s %10.1f %10s %9s %9.3f  %-20s %s\n", f[1], ours / 1e6, other != "" ? sprintf("%.1f", other / 1e6) : "-",
             shown, ours / memcpy, f[4], verdict
    }
    printf "memcpy of one 1024x768 frame: %.1f Mpx/s\n", memcpy / 1e6
  }' "$csv" "$base_csv"
