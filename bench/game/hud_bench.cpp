// One drawing of the in-game interface over level 1: the full tasks list,
// the bonus task panel shown with its entries and three fouls ghosts, in
// memcpy-frames of a 1024 x 768 32-bit frame (target <= 1). Argument 0
// draws into a fresh memory picture (a translucent target: every blend
// keeps the target's alpha), 1 onto the game's screen picture, the opaque
// target the game itself draws the interface on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "framework/display/dd_image.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "logic/game.h"
#include "logic/tasks_list.h"
#include "bench/game/bench_level.h"

using namespace tovik::game;


namespace {

void BM_hud_frame(benchmark::State& state) {
    gui::GameDesktop& desktop = bench_level_screen().desktop();
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(1024, 768);
    Kiln::DDImage* screen = nullptr;
    Kiln::Image* target = bench_target(state, frame, &screen);
    if (!target) return;
    const bool locked = screen && screen->lock_surface();
    Kiln::Graphics g(target);
    gui::Interface& hud = desktop.interface();
    settle_bench_hud(desktop, g);
    for (auto _ : state) hud.draw(g, 0.01f, 0.01f);

    const double memcpy_s = memcpy_seconds();
    const auto hud_start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) hud.draw(g, 0.01f, 0.01f);
    const double hud_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - hud_start).count() / 50;
    if (locked) screen->unlock_surface();
    state.counters["memcpy_frames"] = hud_s / memcpy_s;  // target <= 1
    state.counters["task_elements"] = hud.task_element_count();
    state.counters["ghosts"] = hud.fouls_ghost_count();
    state.counters["bonus_shown"] = hud.is_bonus_task_shown() ? 1 : 0;
}

}  // namespace

void settle_bench_hud(gui::GameDesktop& desktop, Kiln::Graphics& g) {
    logic::TasksList* list = desktop.game().tasks_list();
    if (list && list->output_group_1_cur().empty()) list->choose_output_group_1(2);
    for (int i = 0; i < 400; ++i) desktop.interface().draw(g, 0.01f, 0.01f);
}

BENCHMARK(BM_hud_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
