#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs the game or its tests.
#
#   ./setup.sh run     install what is needed, build, run the game
#   ./setup.sh test    install what is needed, build, run every test
#                      (a normal build, then one with AddressSanitizer and
#                      UndefinedBehaviorSanitizer; KILN_SKIP_SANITIZE=1 skips it),
#                      then every fuzz target for a short while (clang;
#                      KILN_SKIP_FUZZ=1 skips it; the targets share
#                      KILN_FUZZ_TOTAL_SECONDS, default 400, equally;
#                      KILN_FUZZ_SECONDS gives each target that time instead)
#   ./setup.sh build   install what is needed and build
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libvorbisidec-dev libboost-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libopenjp2-7-dev
  libpixman-1-dev libmpg123-dev libopenmpt-dev libunwind-dev
  clang-14 libclang-rt-14-dev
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

build() {  # build <dir> [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

run_tests() {  # run_tests <dir>
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    ctest --test-dir "$1" --output-on-failure -j "$(jobs)" --timeout 600
}

cmd=${1:-test}
install_packages
case "$cmd" in
  build)
    build build
    ;;
  test)
    build build
    run_tests build
    if [ "${KILN_SKIP_SANITIZE:-0}" != 1 ]; then
      build build-asan -DCMAKE_BUILD_TYPE=Debug -DKILN_SANITIZE=ON
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
    fi
    if [ "${KILN_SKIP_FUZZ:-0}" != 1 ] && [ -x fuzz/run_fuzz.sh ]; then
      # A fixed seed: every run walks the same inputs from the targets' own
      # seeds, so what it finds can be found again.
      # The targets share one fixed budget, so adding targets keeps the run's
      # length.
      if [ -n "${KILN_FUZZ_SECONDS:-}" ]; then
        KILN_FUZZ_SEED=${KILN_FUZZ_SEED:-1} fuzz/run_fuzz.sh "$KILN_FUZZ_SECONDS"
      else
        KILN_FUZZ_SEED=${KILN_FUZZ_SEED:-1} KILN_FUZZ_TOTAL_SECONDS=${KILN_FUZZ_TOTAL_SECONDS:-400} fuzz/run_fuzz.sh
      fi
    fi
    ;;
  run)
    build build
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
