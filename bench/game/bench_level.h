// What the benchmarks of this program share: the biggest bundled level
// loaded once on the real game (play_field_bench.cpp), the picture a row
// draws on, the settled interface and an effects host of the bench's own.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "gui/play_field/desktop_effects_host.h"
#include "gui/renderers/renderer.h"

namespace Kiln {
class DDImage;
class Graphics;
class Image;
class MemoryImage;
}  // namespace Kiln

namespace kiln_test {
class GameDriver;
}

namespace tovik::kiln {
class BasicScreen;
}

namespace tovik::game::gui {
class GameDesktop;
class GameScreen;
class MainMenuScreen;
}  // namespace tovik::game::gui

// One memcpy of a 1024 x 768 32-bit frame, in seconds: the unit of the
// benchmarks' memcpy-frames.
double memcpy_seconds();

tovik::game::gui::GameScreen& bench_level_screen();
kiln_test::GameDriver& bench_level_driver();

// What a benchmark draws on: the memory frame for argument 0, the game's
// screen picture for 1 (null, the benchmark skipped, when there is none).
Kiln::Image* bench_target(benchmark::State& state, Kiln::MemoryImage& frame, Kiln::DDImage** screen);

// The interface of the level settled on `g`: the tasks list filled, its
// elements shown, the bonus panel in and the fouls ghosts made.
void settle_bench_hud(tovik::game::gui::GameDesktop& desktop, Kiln::Graphics& g);

// The desktop's effects host, keeping the effects in a list of its own so
// that the level's list stays as loaded for the other rows.
class BenchEffectsHost : public tovik::game::gui::DesktopEffectsHost {
public:
    using DesktopEffectsHost::DesktopEffectsHost;
    void add_renderer(const tovik::game::gui::RendererPtr& renderer) override { renderers.push_back(renderer); }
    // Nothing reaches the player's progress from the bench.
    bool credits_blocked() const override { return true; }
    tovik::game::gui::RendererList renderers;
};

// Prints the full frames measured by this run, in memcpy-frames.
void print_full_frame_figures(double memcpy_seconds);
// The main menu below the bench's level, or null.
tovik::game::gui::MainMenuScreen* bench_main_menu();

// One frame of `screen` as the draw pass draws it: its root control's
// widget tree, also while the screen lies below the top (screen_frame_bench.cpp).
void draw_screen_frame(tovik::kiln::BasicScreen& screen, Kiln::Graphics& g);
// Times `step` (when given) and the screen's frame into a 1024 x 768 memory
// frame over the benchmark's iterations, keeping the best run of the row
// for main's table (rows printed by `order`).
void measure_screen_frame(benchmark::State& state, int order, const std::string& row,
                          tovik::kiln::BasicScreen& screen, const std::function<void()>& step = {});
// Prints the screens' frames measured by this run, in memcpy-frames.
void print_screen_frame_figures(double memcpy_seconds);
