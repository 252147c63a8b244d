// One frame of the bundled gears screen with its chain complete: the
// campaign's clockwork with the three gears of its chain seated, every
// seated gear turning (the start gear at its speed, 1/60 s a frame), the two
// loose gears left in their column, drawn by the host screen (background,
// pins, shadows, gears, the plate's border, the screen's frame and its
// controls, as the draw pass draws the screen) into a 1024 x 768 memory
// frame. main prints it with the other screens' rows in memcpy-frames
// (target <= 8).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/game/bench_level.h"
#include "gears/gears.h"
#include "gui/screens/mini_game_screen.h"
#include "tests/support/game_driver.h"
#include "tests/support/gears_chain.h"

using namespace tovik;

namespace {

void BM_gears_frame(benchmark::State& state) {
    kiln_test::GameDriver& driver = bench_level_driver();
    std::shared_ptr<game::gui::MiniGameScreen> host =
        game::gui::create_minigame_screen(driver.screens(), "gears", "gears_clockwork");
    auto* game = dynamic_cast<gears::Gears*>(host->mini_game());
    if (!game || !kiln_test::seat_clockwork_chain(*game) || !game->is_complete()) {
        state.SkipWithError("the clockwork's chain could not be seated");
        return;
    }
    // Every seated gear engaged and turning.
    for (int i = 0; i < 120; ++i) game->calculate(1.0f / 60.0f);
    measure_screen_frame(state, 6, "gears screen, chain complete, every seated gear turning", *host,
                         [&] { game->calculate(1.0f / 60.0f); });
    int turning = 0;
    for (const auto& gear : game->gears()) turning += gear->is_attached() && game->is_driven(*gear);
    state.counters["turning_gears"] = double(turning);
    state.counters["gears"] = double(game->gears().size());
}

}  // namespace

BENCHMARK(BM_gears_frame)->Unit(benchmark::kMillisecond);
