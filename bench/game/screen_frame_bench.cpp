// One drawn frame of each main screen on the bundled data, as the draw pass
// draws a screen: its root control's tree (background, the screen's own
// drawing, every control) into a 1024 x 768 memory frame. main prints each
// row in memcpy-frames of a 1024 x 768 32-bit frame (target <= 8):
//
//   main menu     the menu with a painting on its colouring canvas (the menu
//                 lies below the bench's level; it is drawn as it draws
//                 when it is the top screen); its corner logos come at
//                 their drawn size (a screen-sized logo shrunk every frame
//                 cost some 25 memcpy-frames)
//   campaign map  the map of the first chapter with its level buttons
//   trophy room   the room in view mode with the player's trophies
//   pipes, shifter, puzzle
//                 the host screens of the campaign's games as they start
//
// The map, the room and the mini-games are pushed over the level, stepped
// past their transition and popped again after their row. The gears row
// (gears_frame_bench.cpp) and the play field's rows (full_frame_bench.cpp)
// measure the other main screens. Every row keeps its best repetition
// (--benchmark_repetitions=3 gives the best of three).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/game/bench_level.h"
#include "framework/app/widget.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/painter.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/screens/trophy_screen.h"
#include "tests/support/game_driver.h"
#include "tovik/kiln/gui/screen_control.h"

using namespace tovik::game;

namespace {

// The best seconds of each row's frame, by the row's name in print order.
std::map<int, std::pair<std::string, double>>& screen_frame_seconds() {
    static std::map<int, std::pair<std::string, double>> seconds;
    return seconds;
}

// A screen pushed over the bench's level for one row, popped again after it.
class ScreenOnTop {
public:
    template <class PushIt>
    explicit ScreenOnTop(PushIt push) : m_driver(bench_level_driver()) {
        push();
        m_driver.steps(2);
        if (auto* top = dynamic_cast<tovik::kiln::BasicScreen*>(m_driver.screens().top_screen()))
            m_driver.step_past_push_effect(*top);
    }
    ~ScreenOnTop() {
        tovik::screens::Screen* level = &bench_level_screen();
        for (int i = 0; i < 8 && m_driver.screens().top_screen() != level; ++i) {
            m_driver.screens().queue_pop_screen();
            m_driver.steps(2);
        }
    }
    ScreenOnTop(const ScreenOnTop&) = delete;
    ScreenOnTop& operator=(const ScreenOnTop&) = delete;

private:
    kiln_test::GameDriver& m_driver;
};

void menu_frame(benchmark::State& state) {
    gui::MainMenuScreen* menu = bench_main_menu();
    if (!menu) {
        state.SkipWithError("no main menu");
        return;
    }
    // A painting on the canvas: a zigzag in each of the first tubes.
    gui::Painter& painter = menu->painter();
    for (std::size_t tube = 0; tube < std::min<std::size_t>(3, painter.tubes().size()); ++tube) {
        painter.select_tube(int(tube));
        painter.press();
        const int lx = painter.box()[2] - painter.box()[0], ly = painter.box()[3] - painter.box()[1];
        for (int step = 0; step < 40; ++step) {
            const int x0 = (step * 23 + int(tube) * 40) % lx, y0 = (step * 11 + int(tube) * 60) % ly;
            painter.stroke({x0, y0}, {(x0 + 23) % lx, (y0 + 11) % ly});
        }
        painter.release();
    }
    measure_screen_frame(state, 0, "main menu with a painting", *menu);
    painter.clear();
}

void map_frame(benchmark::State& state) {
    gui::SessionControllerBase& controller = *bench_level_driver().screens().session_controller();
    gui::CampaignScreen* map = controller.create_campaign_screen(false);
    ScreenOnTop on_top([&] { bench_level_driver().screens().queue_push_screen(map); });
    state.counters["level_buttons"] = double(map->level_buttons().size());
    measure_screen_frame(state, 1, "campaign map", *map);
}

void trophy_room_frame(benchmark::State& state) {
    auto room = gui::create_trophy_view_screen(bench_level_driver().screens(), false);
    ScreenOnTop on_top([&] { bench_level_driver().screens().session_controller()->push_screen(room); });
    measure_screen_frame(state, 2, "trophy room", *room);
}

void mini_game_frame(benchmark::State& state, int order, const char* row, const char* type, const char* id) {
    auto host = gui::create_minigame_screen(bench_level_driver().screens(), type, id);
    ScreenOnTop on_top([&] { bench_level_driver().screens().session_controller()->push_screen(host); });
    measure_screen_frame(state, order, row, *host);
}

void BM_main_menu_frame(benchmark::State& state) { menu_frame(state); }
void BM_campaign_map_frame(benchmark::State& state) { map_frame(state); }
void BM_trophy_room_frame(benchmark::State& state) { trophy_room_frame(state); }
void BM_pipes_frame(benchmark::State& state) { mini_game_frame(state, 3, "pipes screen", "pipe", "pipes_valve"); }
void BM_shifter_frame(benchmark::State& state) {
    mini_game_frame(state, 4, "shifter screen", "shifter", "shifter_amber");
}
void BM_puzzle_frame(benchmark::State& state) {
    mini_game_frame(state, 5, "puzzle screen", "puzzle", "puzzle_landscape");
}

}  // namespace

gui::MainMenuScreen* bench_main_menu() {
    for (tovik::screens::Screen* screen : bench_level_driver().screens().stack())
        if (auto* menu = dynamic_cast<gui::MainMenuScreen*>(screen)) return menu;
    return nullptr;
}

void draw_screen_frame(tovik::kiln::BasicScreen& screen, Kiln::Graphics& g) {
    Kiln::Widget* root = screen.control().widget();
    // A screen below the top has its flags taken away; it draws here as it
    // draws on top.
    const Kiln::WidgetFlagChanges changes = root->m_flag_changes;
    root->m_flag_changes = {};
    Kiln::ModalFlagState flags;
    flags.above_flags = Kiln::WIDGETFLAGS_DRAW | Kiln::WIDGETFLAGS_CLIP;
    Kiln::Graphics top(g);
    top.translate(root->x, root->y);
    root->draw_all(flags, top);
    root->m_flag_changes = changes;
}

void measure_screen_frame(benchmark::State& state, int order, const std::string& row, tovik::kiln::BasicScreen& screen,
                          const std::function<void()>& step) {
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(1024, 768);
    Kiln::Graphics g(&frame);
    draw_screen_frame(screen, g);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (step) step();
        draw_screen_frame(screen, g);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    auto& kept = screen_frame_seconds()[order];
    if (kept.first.empty() || seconds < kept.second) kept = {row, seconds};
}

void print_screen_frame_figures(double memcpy_seconds) {
    for (const auto& [order, row] : screen_frame_seconds())
        std::printf("%s frame: %.3f ms = %.2f memcpy-frames (target <= 8)\n", row.first.c_str(), row.second * 1e3,
                    row.second / memcpy_seconds);
}

BENCHMARK(BM_main_menu_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_campaign_map_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_trophy_room_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pipes_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_shifter_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_puzzle_frame)->Unit(benchmark::kMicrosecond);
