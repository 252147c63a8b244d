// The colouring canvas's part of a main-menu frame while a paint stroke is
// held: one step's stroke segment, then the canvas, the stroke layer, the
// lighting multiplied over them and the tube cursor, in memcpy-frames of a
// 1024 x 768 32-bit frame (target <= 2). Argument 0 draws into a memory
// frame, 1 onto the game's screen picture, where the lighting multiplies.
// The menu lies below the bench's level, so the cursor (drawn by the menu
// only while it is on top) is drawn here as the menu would.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/game/bench_level.h"
#include "framework/display/dd_image.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/painter.h"
#include "tests/support/game_driver.h"

using namespace tovik::game;

namespace {

// One frame of a held stroke: the next segment of a fast zigzag over the
// board, then the drawing.
struct HeldStroke {
    gui::Painter& painter;
    int step = 0;

    void frame(Kiln::Graphics& g) {
        const int lx = painter.box()[2] - painter.box()[0], ly = painter.box()[3] - painter.box()[1];
        const int x0 = (step * 23) % lx, y0 = (step * 7) % ly;
        painter.stroke({x0, y0}, {(x0 + 23) % lx, (y0 + 7) % ly});
        ++step;
        painter.draw(g);
        const gui::ColourTube& tube = painter.tubes()[painter.tube_index()];
        if (tube.cursor_image)
            g.draw_image(tube.cursor_image.get(), painter.box()[0] + x0 - tube.cursor_shift.x,
                         painter.box()[1] + y0 - tube.cursor_shift.y);
    }
};

void BM_painter_frame(benchmark::State& state) {
    gui::MainMenuScreen* menu = bench_main_menu();
    if (!menu) {
        state.SkipWithError("no main menu");
        return;
    }
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(1024, 768);
    Kiln::DDImage* screen = nullptr;
    Kiln::Image* target = bench_target(state, frame, &screen);
    if (!target) return;
    const bool locked = screen && screen->lock_surface();
    Kiln::Graphics g(target);
    gui::Painter& painter = menu->painter();
    painter.select_tube(0);
    painter.press();
    HeldStroke stroke{painter};
    for (int i = 0; i < 20; ++i) stroke.frame(g);
    for (auto _ : state) stroke.frame(g);

    const double memcpy_s = memcpy_seconds();
    constexpr int runs = 100;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) stroke.frame(g);
    const double frame_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    // Where the time goes: each part alone, in memcpy-frames.
    auto part = [&](auto&& body) {
        const auto from = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i) body();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count() / runs / memcpy_s;
    };
    const int left = painter.box()[0], top = painter.box()[1];
    state.counters["part_stroke"] = part([&] { painter.stroke({20, 40}, {43, 47}); });
    state.counters["part_canvas"] = part([&] { g.draw_image(&painter.painting(), left, top); });
    const std::array<int, 4> b = painter.layer_bounds();
    state.counters["part_layer"] = part([&] {
        painter.stroke_layer().bits_changed();
        g.draw_image(&painter.stroke_layer(), left + b[0], top + b[1], Kiln::Rect(b[0], b[1], b[2] - b[0], b[3] - b[1]));
    });
    state.counters["part_lighting"] = part([&] {
        g.set_draw_mode(2);
        g.draw_image(painter.lighting().get(), left, top);
        g.set_draw_mode(0);
    });
    painter.release();
    painter.clear();
    if (locked) screen->unlock_surface();
    state.counters["memcpy_frames"] = frame_s / memcpy_s;  // target <= 2
    state.counters["canvas_pixels"] = double(painter.painting().width) * double(painter.painting().height);
}

}  // namespace

BENCHMARK(BM_painter_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
