#!/usr/bin/env bash
# How much of each reader the fuzz corpora reach: builds the targets with
# source-based coverage, replays each target's corpus and seeds once, and
# prints the share of lines and branches covered in the reader's own files.
#
#   fuzz/coverage.sh [target...]
#
# Environment:
#   KILN_FUZZ_BUILD     where the corpora are (default build-fuzz), as run_fuzz.sh
#   KILN_FUZZ_COV_BUILD the coverage build folder (default build-fuzz-cov)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${KILN_FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cov=${KILN_FUZZ_COV_BUILD:-build-fuzz-cov}
case "$cov" in /*) ;; *) cov="$root/$cov" ;; esac
cores=$(nproc 2>/dev/null || echo 2)

# The files each target is there to read (globs from the source root).
declare -A reader_files=(
  [fuzz_pak_archive]="framework/foundation/pak_archive.cpp framework/foundation/pak_interface.cpp"
  [fuzz_image_tga]="framework/foundation/image_lib_tga.cpp"
  [fuzz_image_gif]="framework/foundation/image_lib_gif.cpp"
  [fuzz_image_png]="framework/foundation/image_lib_png.cpp"
  [fuzz_image_jpeg]="framework/foundation/image_lib_jpeg.cpp"
  [fuzz_xml_parser]="framework/foundation/xml_parser.cpp"
  [fuzz_resource_manifest]="framework/foundation/resource_manager.cpp"
  [fuzz_font_bytes]="framework/graphics/descriptor_parser.cpp framework/graphics/font_data.cpp"
  [fuzz_font_utf16]="framework/graphics/descriptor_parser.cpp framework/graphics/font_data.cpp"
  [fuzz_config_store]="tovik/config_store.cpp"
  [fuzz_tovik_xml]="tovik/xml_reader.cpp tovik/xml_node_reader.cpp"
  [fuzz_property_file]="tovik/kiln/property_kiln.cpp tovik/kiln/property_updaters.cpp tovik/property.cpp"
  [fuzz_object_stream]="tovik/stream.cpp tovik/stream_buf.cpp tovik/file_stream.cpp tovik/ptr_refs.cpp"
  [fuzz_bit_buffer]="framework/foundation/bit_buffer.cpp"
  [fuzz_registry]="platform/registry.cpp"
  [fuzz_sound]="framework/app/sound_decode.cpp framework/app/sound_cache.cpp"
  [fuzz_demo_file]="framework/app/demo_file.cpp framework/app/demo_recorder.cpp"
  [fuzz_http_response]="framework/foundation/http_response_reader.cpp"
  [fuzz_skin]="tovik/kiln/skin.cpp tovik/kiln/skin_value.cpp tovik/kiln/skin_animation.cpp"
)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$cov" -G Ninja -DKILN_FUZZ=ON -DKILN_FUZZ_COVERAGE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  targets=("$@")
  cmake --build "$cov" --target "${targets[@]}" -j "$cores"
else
  cmake --build "$cov" --target kiln_fuzz -j "$cores"
  targets=()
  for t in "$cov"/fuzz/fuzz_*; do
    [ -x "$t" ] && targets+=("$(basename "$t")")
  done
fi

scratch_base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_base=/dev/shm
scratch=$(mktemp -d "$scratch_base/kiln-fuzz-cov-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# "covered/total (percent)" of one kind from llvm-cov's TOTAL line.
share() {  # share <covered> <total>
  if [ "$2" -gt 0 ]; then
    printf '%s/%s (%s%%)' "$1" "$2" "$(( (1000 * $1 / $2 + 5) / 10 ))"
  else
    printf -- '-'
  fi
}

printf '%-24s %8s  %-22s %-22s  %s\n' target inputs lines branches files
for t in "${targets[@]}"; do
  bin="$cov/fuzz/$t"
  work="$scratch/$t"
  mkdir -p "$work/seeds"
  (cd "$work" && TMPDIR="$work" KILN_FUZZ_SEEDS="$work/seeds" "$bin" >/dev/null 2>&1) || true
  inputs=("$work/seeds")
  [ -d "$build/corpus/$t" ] && inputs+=("$build/corpus/$t")
  count=$(find "${inputs[@]}" -type f | wc -l)
  (cd "$work" && TMPDIR="$work" LLVM_PROFILE_FILE="$work/run.profraw" ASAN_OPTIONS=detect_leaks=0 \
    "$bin" -runs=0 -rss_limit_mb=2048 -timeout=60 "${inputs[@]}" >"$work/log" 2>&1) || true
  llvm-profdata-14 merge -sparse "$work/run.profraw" -o "$work/run.profdata"
  files=()
  for f in ${reader_files[$t]:-}; do [ -f "$f" ] && files+=("$root/$f"); done
  if [ ${#files[@]} -eq 0 ]; then
    printf '%-24s %8s  %s\n' "$t" "$count" "(no reader files listed)"
    continue
  fi
  # TOTAL regions missed cover functions missed cover lines missed cover branches missed cover
  read -r -a total < <(llvm-cov-14 report "$bin" -instr-profile="$work/run.profdata" "${files[@]}" | grep '^TOTAL')
  lines=$(share $(( total[7] - total[8] )) "${total[7]}")
  branches=$(share $(( total[10] - total[11] )) "${total[10]}")
  printf '%-24s %8s  %-22s %-22s  %s\n' "$t" "$count" "$lines" "$branches" "${reader_files[$t]}"
done
