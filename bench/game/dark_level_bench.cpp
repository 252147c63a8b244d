// A whole play-field frame of the dark level (level 2, the study) on the
// software path, with the player's torch following the mouse: objects, the
// darkness with its lamp, the torch's light cut in, and the interface. The
// counter memcpy_frames is the frame's time over a memcpy of the frame
// (target: at most 9).
//
// DARK_FRAME_PNG=<file> writes the measured frame to look at.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/play_field/play_field_drawing.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tests/support/game_driver.h"
#include "bench/game/bench_level.h"
#include "tovik/config_store.h"

using namespace tovik::game;

namespace {

constexpr int width = 1024, height = 768;

// Level 2 pushed over the loaded level once (every player holds the torch).
gui::GameScreen& dark_level() {
    static gui::GameScreen* screen = [] {
        bench_level_screen();
        kiln_test::GameDriver& driver = bench_level_driver();
        gui::SessionControllerBase& controller = *driver.screens().session_controller();
        tovik::kiln::user_config().set("screen/@acceleration_3d", false);
        auto level = std::make_shared<gui::LevelInfo>(tovik::StrDup(std::string("0_1")), "level2");
        auto made = std::make_shared<gui::GameScreen>(driver.screens(), level);
        gui::GameScreen* game = made.get();
        controller.push_screen(made);
        made.reset();
        driver.step_until([&] { return game->started() && game->desktop().enabled(); }, 400);
        driver.steps(2);
        driver.mouse_move(300, 420);
        driver.steps(2);
        return game;
    }();
    return *screen;
}

void BM_dark_level_frame_software_torch(benchmark::State& state) {
    gui::GameDesktop& desktop = dark_level().desktop();
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(width, height);
    Kiln::Graphics g(&frame);
    const auto hooks = gui::make_desktop_draw_hooks(desktop);
    float last = desktop.game_time();
    gui::PlayFieldDrawing drawing(const_cast<gui::RendererList&>(desktop.renderers()), *hooks, last);
    gui::begin_object_drawing_frame();
    drawing.draw(g);
    const double memcpy_s = memcpy_seconds();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        drawing.draw(g);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["memcpy_frames"] = total / double(state.iterations()) / memcpy_s;
    if (const char* png = std::getenv("DARK_FRAME_PNG")) {
        ImageLib::Image image;
        image.width = width;
        image.height = height;
        image.pixels = std::make_unique<std::uint32_t[]>(std::size_t(width) * height);
        std::memcpy(image.pixels.get(), frame.pixels(), std::size_t(width) * height * sizeof(std::uint32_t));
        ImageLib::write_png_image(png, image);
    }
}

}  // namespace

BENCHMARK(BM_dark_level_frame_software_torch)->Unit(benchmark::kMillisecond);
