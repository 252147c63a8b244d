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

using namespace tovik;

namespace {

// The chain seated: large, small, large on pins 2, 3 and 4.
bool seat_chain(gears::Gears& game) {
    const unsigned types[] = {2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        gears::Gear* loose = nullptr;
        for (const auto& g : game.gears())
            if (!loose && g->is_free() && g->type() == types[i]) loose = g.get();
        if (!loose) return false;
        loose->set_position(game.axis_position(2 + i));
        if (!game.can_attach(*loose)) return false;
        game.attach(*loose);
        for (int step = 0; step < 200 && !loose->is_attached(); ++step) game.calculate(1.0f / 60.0f);
        if (!loose->is_attached()) return false;
    }
    return game.is_complete();
}

void BM_gears_frame(benchmark::State& state) {
    kiln_test::GameDriver& driver = bench_level_driver();
    std::shared_ptr<game::gui::MiniGameScreen> host =
        game::gui::create_minigame_screen(driver.screens(), "gears", "gears_clockwork");
    auto* game = dynamic_cast<gears::Gears*>(host->mini_game());
    if (!game || !seat_chain(*game)) {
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
