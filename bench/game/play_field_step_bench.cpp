// The play field's fixed step and a click on the biggest bundled level
// (level 1, loaded by play_field_bench.cpp): one step of the desktop (the
// game's update, the camera, the cursor, the tip lookup under the mouse,
// the ambient sounds and the fairies), target at most 1 ms; one click on
// empty field with its reactions (action 24, the rules' bad click, the
// sound, every third a foul), target at most 1 ms.
#include <benchmark/benchmark.h>

#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "logic/game.h"
#include "tests/support/game_driver.h"

using namespace tovik::game;

gui::GameScreen& bench_level_screen();
kiln_test::GameDriver& bench_level_driver();

namespace {

void BM_play_field_step(benchmark::State& state) {
    gui::GameDesktop& desktop = bench_level_screen().desktop();
    bench_level_driver().mouse_move(512, 300);
    bench_level_driver().step();
    for (auto _ : state) desktop.calculate();
    state.counters["game_seconds"] = double(desktop.game_time());
}

void BM_play_field_click(benchmark::State& state) {
    gui::GameDesktop& desktop = bench_level_screen().desktop();
    // A point of the field without objects.
    tovik::math::Point2<int> empty{512, 300};
    for (int y = 700; y >= 40; y -= 7)
        for (int x = 240; x < 780; x += 7)
            if (desktop.game().objs_at({float(x), float(y)}).empty()) empty = {x, y};
    bench_level_driver().mouse_move(empty.x, empty.y);
    bench_level_driver().step();
    for (auto _ : state) desktop.on_click();
}

}  // namespace

BENCHMARK(BM_play_field_step)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_play_field_click)->Unit(benchmark::kMicrosecond);
