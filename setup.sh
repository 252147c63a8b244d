#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs the game or its tests.
#
#   ./setup.sh run     install what is needed, build, run the game
#   ./setup.sh test    install what is needed, build, run every test
#                      in an optimised build (build/), then in the checked
#                      build (build-fuzz/: clang, AddressSanitizer and
#                      UndefinedBehaviorSanitizer; KILN_SKIP_SANITIZE=1 skips
#                      its tests), then every fuzz target of that same build
#                      for a short while (KILN_SKIP_FUZZ=1 skips it; the
#                      targets share KILN_FUZZ_TOTAL_SECONDS, default 400,
#                      equally; KILN_FUZZ_SECONDS gives each target that time
#                      instead). The wall time of every stage is printed at
#                      the end.
#   ./setup.sh build   install what is needed and build
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libvorbisidec-dev libboost-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libopenjp2-7-dev
  libpixman-1-dev libmpg123-dev libopenmpt-dev libunwind-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 2; }

# Stage times, printed when the script ends (also when a stage fails).
stage_names=()
stage_times=()
script_start=$SECONDS
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
stage() {  # stage <name> <command...>: runs the command as one timed stage
  local name=$1 start=$SECONDS rc=0
  shift
  echo "== $name"
  "$@" || rc=$?
  stage_names+=("$name$([ $rc -eq 0 ] || echo " (failed)")")
  stage_times+=($((SECONDS - start)))
  return $rc
}
print_stage_times() {
  [ ${#stage_names[@]} -gt 0 ] || return 0
  echo
  echo "Stage times (wall):"
  for i in "${!stage_names[@]}"; do
    printf '  %-34s %8s\n' "${stage_names[$i]}" "$(minutes "${stage_times[$i]}")"
  done
  printf '  %-34s %8s\n' total "$(minutes $((SECONDS - script_start)))"
}
trap print_stage_times EXIT

build() {  # build <dir> [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

# The checked build: clang with AddressSanitizer and UndefinedBehaviorSanitizer.
# Its libraries are also instrumented for libFuzzer, so one build runs the
# tests under the sanitizers and links the fuzz targets (fuzz/run_fuzz.sh
# configures the same folder the same way).
CHECKED_BUILD=build-fuzz
build_checked() {
  CC=clang-14 CXX=clang++-14 build "$CHECKED_BUILD" -DCMAKE_BUILD_TYPE=Debug -DKILN_SANITIZE=ON \
    -DKILN_FUZZ=ON -DKILN_BUILD_BENCHMARKS=OFF
}

build_program() {  # only the game and what it needs, not the tests and benchmarks
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j "$(jobs)" --target amber_vale
}

run_tests() {  # run_tests <dir>
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    ctest --test-dir "$1" --output-on-failure -j "$(jobs)" --timeout 600
}

run_fuzz() {
  # A fixed seed: every run walks the same inputs from the targets' own
  # seeds, so what it finds can be found again.
  # The targets share one fixed budget, so adding targets keeps the run's
  # length.
  if [ -n "${KILN_FUZZ_SECONDS:-}" ]; then
    KILN_FUZZ_BUILD=$CHECKED_BUILD KILN_FUZZ_SEED=${KILN_FUZZ_SEED:-1} fuzz/run_fuzz.sh "$KILN_FUZZ_SECONDS"
  else
    KILN_FUZZ_BUILD=$CHECKED_BUILD KILN_FUZZ_SEED=${KILN_FUZZ_SEED:-1} \
      KILN_FUZZ_TOTAL_SECONDS=${KILN_FUZZ_TOTAL_SECONDS:-400} fuzz/run_fuzz.sh
  fi
}

cmd=${1:-test}
stage install install_packages
case "$cmd" in
  build)
    stage "build (optimised)" build build
    ;;
  test)
    stage "build (optimised)" build build
    stage "tests (optimised)" run_tests build
    skip_sanitize=${KILN_SKIP_SANITIZE:-0}
    skip_fuzz=${KILN_SKIP_FUZZ:-0}
    [ -x fuzz/run_fuzz.sh ] || skip_fuzz=1
    if [ "$skip_sanitize" != 1 ] || [ "$skip_fuzz" != 1 ]; then
      stage "build (checked, clang)" build_checked
    fi
    if [ "$skip_sanitize" != 1 ]; then
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        stage "tests (checked)" run_tests "$CHECKED_BUILD"
    fi
    if [ "$skip_fuzz" != 1 ]; then
      stage fuzz run_fuzz
    fi
    ;;
  run)
    build_program
    if [ -x build/main/amber_vale ]; then
      exec build/main/amber_vale "${@:2}"
    else
      echo "The game program is not built yet."
    fi
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac
