#!/usr/bin/env bash
# Pictures of the game for the README: the end-to-end tests that open every
# screen run the real game in a real window on a virtual X server, and save
# what it shows at each screen to docs/screenshots/.
#
#   tools/screenshots.sh [BUILD_FOLDER]     (default: build)
#
# Needs xvfb (xvfb-run); the build must have its tests (test_main).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out="$PWD/docs/screenshots"
[ -x "$build/tests/main/test_main" ] || { echo "no $build/tests/main/test_main: build first"; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb)"; exit 1; }
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1024x768x24" \
  env KILN_TEST_REAL_VIDEO=1 SDL_VIDEODRIVER=x11 KILN_SCREENSHOTS_DIR="$out" \
  "$build/tests/main/test_main" --gtest_filter='EveryScreen.*'
echo "pictures in $out:"
ls "$out"
