#!/usr/bin/env bash
# Pictures of the game for the README: the end-to-end tests that open every
# screen and play the whole game run the real game in a real window on a
# virtual X server; the driver saves what it shows at each screen, and the
# pictures the README shows are copied to docs/screenshots/.
#
#   tools/screenshots.sh [BUILD_FOLDER]     (default: build)
#
# Needs xvfb (xvfb-run, installed by setup.sh); the build must have its
# tests (test_gui_screens, test_main).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out="$PWD/docs/screenshots"
for program in gui/screens/test_gui_screens main/test_main; do
  [ -x "$build/tests/$program" ] || { echo "no $build/tests/$program: build first"; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb)"; exit 1; }
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# Every screen opened once (tests/gui/screens), the whole game played (tests/main).
for run in "gui/screens/test_gui_screens EveryScreen.TheMenusAndDialogsFindEverythingTheyShow" \
           "main/test_main WholeGame.ANewPlayer*"; do
  read -r program filter <<<"$run"
  xvfb-run -a -s "-screen 0 1024x768x24" \
    env KILN_TEST_REAL_VIDEO=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy KILN_SCREENSHOTS_DIR="$shots" \
    "$build/tests/$program" --gtest_filter="$filter"
done
# The README's pictures, in its order.
pictures=(logos main_menu map level_1 level_2 level_3 tutor_lesson level_complete
          mini_game_pipes mini_game_gears_solved mini_game_shifter mini_game_jigsaw
          trophy_room gallery credits)
mkdir -p "$out"
for p in "${pictures[@]}"; do
  [ -f "$shots/$p.png" ] || { echo "the run showed no $p"; exit 1; }
  cp "$shots/$p.png" "$out/$p.png"
done
echo "pictures in $out:"
ls "$out"
