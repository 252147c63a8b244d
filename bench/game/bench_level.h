// What the benchmarks of this program share: the biggest bundled level
// loaded once on the real game (play_field_bench.cpp), the picture a row
// draws on, the settled interface and an effects host of the bench's own.
#pragma once

#include <benchmark/benchmark.h>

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

namespace tovik::game::gui {
class GameDesktop;
class GameScreen;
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
// Prints the gears screen's frame measured by this run, in memcpy-frames.
void print_gears_frame_figure(double memcpy_seconds);
