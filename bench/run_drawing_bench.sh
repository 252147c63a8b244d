#!/usr/bin/env bash
# Runs the drawing benchmark (ours, pixman and memcpy in one process run) and
# prints, per operation, our throughput over pixman's and over memcpy's.
#
#   bench/run_drawing_bench.sh [build-dir] [-- extra benchmark options]
#
# Ratios compare runs of the same process on the same machine; the absolute
# times are not meaningful on shared machines. Each figure is the median of
# KILN_BENCH_REPETITIONS runs (default 5) of at least KILN_BENCH_MIN_TIME
# seconds (default 0.3). Each row's ratio is printed beside its goal. A row
# with a goal times ours and its yardstick (pixman's operation, or a memcpy
# of a frame) in one benchmark, in alternating slices (BM_pair_*, see
# bench/interleaved.h): its ratio is the median of the rounds' ratios, so it
# does not depend on the machine's memory state changing between rows.
# Options given after -- go to every benchmark run (a --benchmark_filter
# there replaces the table's choice of rows).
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
# order, so rows without a yardstick of their own meet a busy neighbour or
# a clock change alike rather than one of them taking it whole.
run_csv() {
  "$@" --benchmark_format=csv \
    --benchmark_repetitions="${KILN_BENCH_REPETITIONS:-5}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time="${KILN_BENCH_MIN_TIME:-0.3}" 2>/dev/null
}

# label | ours | yardstick (pixman, or as named) | goal | ratio digits (default 2)
# A goal ">= x" is on ours/yardstick; "<= x memcpy-frames" on the row's time
# in frames of memcpy. A yardstick `row@yardstick_rate` was timed in the row's
# own benchmark, and the ratio is then the row's x_yardstick counter;
# memcpy-frames come from x_memcpy where the row has it.
pair() { echo "BM_pair_$1/manual_time|BM_pair_$1/manual_time@yardstick_rate"; }
sprite_kinds=("alpha, opaque dest" "alpha, translucent dest" "additive" "tinted, opaque dest" "tinted, translucent dest")
table="opaque blit|BM_ours_opaque_blit|BM_pixman_src|
alpha blit, opaque dest|$(pair alpha_blit_runs)|>= 1.0
alpha blit, translucent dest|$(pair alpha_blit_per_pixel)|>= 1.0
additive blit|$(pair additive_blit)|>= 1.0
tinted blit|$(pair tinted_blit)|>= 1.0
palettised source|BM_ours_palette_blit|BM_pixman_palette_over|
changed source vs unchanged|BM_ours_changed_source/manual_time|BM_ours_changed_source/manual_time@yardstick_rate|>= 1.0|3
changed source vs unchanged, additive|BM_ours_changed_source_additive/manual_time|BM_ours_changed_source_additive/manual_time@yardstick_rate|>= 1.0|3
nearest stretch 2x up|BM_ours_stretch_nearest/2|BM_pixman_scaled_nearest/2|
nearest stretch 0.5x down|BM_ours_stretch_nearest/-2|BM_pixman_scaled_nearest/-2|
filtered stretch 2x up|$(pair stretch_filtered/2)|>= 0.8
filtered stretch 0.5x down|$(pair stretch_filtered/-2)|>= 0.8
rotated bilinear 30 deg|$(pair rotated_bilinear)|>= 0.8
filtered triangles|BM_ours_triangles_filtered|BM_pixman_triangles_bilinear|
fill, opaque|BM_ours_fill/1|BM_pixman_fill/1|
fill, translucent|BM_ours_fill/0|BM_pixman_fill/0|
lines (1000)|BM_ours_lines||
image-font string|$(pair font_string)|>= 1.0
system-font string|BM_ours_sys_font_string||"
for size in 16 32 64 128; do
  for kind in 0 1 2 3 4; do
    row="$(pair sprites/$size/$kind)|>= 1.0"
    [ $size -lt 32 ] && row="BM_ours_sprites/$size/$kind|BM_pixman_sprites/$size/$kind|"
    table+=$'\n'"${size}x${size} sprites, ${sprite_kinds[$kind]}|$row"
  done
done
layouts=("XRGB 32-bit" "5-6-5" "5-5-5")
for layout in 0 1 2; do
  for kind in 0 2 3; do
    table+=$'\n'"surface ${layouts[$layout]}, 64x64 ${sprite_kinds[$kind]}|$(pair surface_sprites/$layout/$kind)|>= 0.8"
  done
done
table+=$'\n'"whole frame|$(pair whole_frame)|<= 6 memcpy-frames"
table+=$'\n''3D filtered full-screen quad|BM_pair_FrameLinear/manual_time||<= 4 memcpy-frames'
table+=$'\n''3D filtered quad, per-pixel rule|BM_FrameLinearRule||'
table+=$'\n''3D filtered quad, 1/4 px off texels|BM_FrameLinearOffset||'
table+=$'\n''3D light map multiplied (other: rule)|BM_FrameMultiply/1|BM_FrameMultiply/0|'
table+=$'\n''3D untextured XRGB (other: rule)|BM_ColouredFrame/0/1|BM_ColouredFrame/0/0|'
table+=$'\n''3D untextured 5-6-5 (other: rule)|BM_ColouredFrame/1/1|BM_ColouredFrame/1/0|'
# The SSE2 figures: their goals are informative (the goals hold with AVX2).
for row in "alpha blit, opaque dest|alpha_blit_runs|>= 1.0" "alpha blit, translucent dest|alpha_blit_per_pixel|>= 1.0" \
           "additive blit|additive_blit|>= 1.0" "tinted blit|tinted_blit|>= 1.0" \
           "64x64 sprites, alpha, translucent dest|sprites/64/1|>= 1.0" \
           "64x64 sprites, tinted, opaque dest|sprites/64/3|>= 1.0" \
           "image-font string|font_string|>= 1.0" "whole frame|whole_frame|<= 6 memcpy-frames"; do
  IFS='|' read -r label ours goal <<<"$row"
  IFS='|' read -r ours other <<<"$(pair "$ours")"
  table+=$'\n'"SSE2: $label|base:$ours|base:$other|$goal"
done
table+=$'\n''SSE2: 3D filtered full-screen quad|base:BM_pair_FrameLinear/manual_time||<= 4 memcpy-frames'

# The benchmarks the table names, run per program: the interleaved rows
# (/manual_time, which carry counters) apart from the plain ones, since a
# CSV's columns are those of its first rows. `names base:` picks the rows of
# the run with the kernels' AVX2 forms off.
names() {
  local prefix=$1 row field name
  while IFS='|' read -r _ ours other _; do
    for field in "$ours" "$other"; do
      name=${field%@*}
      if [ -n "$prefix" ]; then [[ $name == "$prefix"* ]] || continue; name=${name#"$prefix"}
      else [[ $name == base:* ]] && continue; fi
      [ -z "$name" ] || echo "$name"
    done
  done <<<"$table" | sort -u
}
# run_rows OUT ROWS PROGRAM: ROWS' benchmarks that PROGRAM has, plain and
# interleaved in runs of their own, appended to OUT.
run_rows() {
  local out=$1 rows=$2 program=$3 listed kind picked
  [ -x "$program" ] || return 0
  listed=$("$program" --benchmark_list_tests 2>/dev/null)
  for kind in plain interleaved; do
    if [ $kind = plain ]; then picked=$(grep -Fxf <(echo "$listed") <<<"$rows" | grep -v '/manual_time$' || true)
    else picked=$(grep -Fxf <(echo "$listed") <<<"$rows" | grep '/manual_time$' || true); fi
    [ -n "$picked" ] || continue
    run_csv "$program" --benchmark_filter="^($(paste -sd'|' <<<"$picked"))\$" "${extra[@]}" >>"$out" || true
  done
}
extra=("$@")
: >"$csv"
: >"$base_csv"
rows=$(names ""; echo BM_memcpy_frame)
run_rows "$csv" "$rows" "$program"
run_rows "$csv" "$rows" "$device_program"
# The main blits and the 3D quad again with the kernels' AVX2 forms off (their four-pixel
# SSE2 forms); KILN_BENCH_BASELINE=0 leaves this out.
if [ "${KILN_BENCH_BASELINE:-1}" != 0 ]; then
  rows=$(names base:)
  KILN_BENCH_NO_AVX2=1 run_rows "$base_csv" "$rows" "$program"
  KILN_BENCH_NO_AVX2=1 run_rows "$base_csv" "$rows" "$device_program"
fi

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
      if (ours == "" || ours == 0) continue
      ratio = other != "" && other > 0 ? ours / other : -1
      # A yardstick timed in the same benchmark: the ratio of its rounds.
      if (f[3] ~ /@yardstick_rate$/ && ratio >= 0) ratio = rate_of(f[2] "@x_yardstick")
      digits = f[5] != "" ? f[5] : 2
      shown = ratio >= 0 ? sprintf("%." digits "f", ratio) : "-"
      verdict = ""
      if (f[4] ~ /memcpy-frames/) {
        by_memcpy = rate_of(f[2] "@x_memcpy")
        frames = by_memcpy != "" && by_memcpy > 0 ? 1 / by_memcpy : memcpy / ours
        split(f[4], g, " ")
        shown = sprintf("%.2f fr", frames)
        verdict = frames <= g[2] + 0 ? "met" : "NOT MET"
        if (ratio > 0) verdict = verdict sprintf(" (yardstick %.2f fr)", ratio * frames)
      } else if (f[4] != "" && ratio >= 0) {
        split(f[4], g, " ")
        verdict = ratio >= g[2] + 0 ? "met" : "NOT MET"
      }
      printf "%-40s %10.1f %10s %9s %9.3f  %-20s %s\n", f[1], ours / 1e6, other != "" ? sprintf("%.1f", other / 1e6) : "-",
             shown, ours / memcpy, f[4], verdict
    }
    printf "memcpy of one 1024x768 frame: %.1f Mpx/s\n", memcpy / 1e6
  }' "$csv" "$base_csv"
