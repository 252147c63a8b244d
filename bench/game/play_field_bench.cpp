// The play field of the biggest bundled level (level 1) on the real game:
// one frame of its objects and shadows from the built caches (no interface
// yet), in memcpy-frames of a 1024 x 768 32-bit frame; and the building of
// every object cache of the level, which the loading screen's minimum time
// should hide.
//
// Run headless: SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy bench_game
// [--frame_png=<file>] (writes the measured frame, with the interface
// slot drawn, to look at).
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/app/widget_manager.h"
#include "framework/display/dd_image.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/play_field/play_field_drawing.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "bench/framework/graphics/whole_frame_scene.h"
#include "bench/game/bench_level.h"

namespace {

using namespace tovik::game;
constexpr int frame_w = 1024, frame_h = 768;

// The game with level 1 loaded, made once.
struct LoadedLevel {
    kiln_test::GameDriver driver{options()};
    gui::GameScreen* game = nullptr;

    static kiln_test::GameDriver::Options options() {
        kiln_test::GameDriver::Options o;
        o.app_config["debug/@fast_game_loading"] = "true";
        o.app_config["debug/@fast_level_loading"] = "true";
        return o;
    }
    LoadedLevel() {
        driver.start();
        driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3);
        driver.click(500, 400);
        kiln_test::name_first_player(driver, "Ann");
        gui::SessionControllerBase& controller = *driver.screens().session_controller();
        core::Session& session = *controller.session();
        // The field is measured, not the tutor: the player knows every lesson.
        auto ann = session.current_profile();
        for (std::size_t kind = 0; kind < 24; ++kind)
            ann->find_property<core::CampaignPlayer>()->mark_lesson_taught(kind);
        auto level = std::make_shared<gui::LevelInfo>(tovik::StrDup(std::string("0_0")), "level1");
        auto screen = std::make_shared<gui::GameScreen>(driver.screens(), level);
        game = screen.get();
        controller.push_screen(screen);
        screen.reset();
        driver.step_until([&] { return game->started() && game->desktop().enabled(); }, 400);
        driver.steps(2);
    }
};

LoadedLevel& loaded() {
    static LoadedLevel level;
    return level;
}


void BM_memcpy_frame(benchmark::State& state) {
    std::vector<std::uint32_t> from(std::size_t(frame_w) * frame_h, 0xFF336699u), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frame_w * frame_h);
}

// The play field's renderer pass into a frame (main prints its ratio to a
// memcpy of the frame; the target is at most 7).
void BM_play_field_frame(benchmark::State& state) {
    gui::GameDesktop& desktop = loaded().game->desktop();
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(frame_w, frame_h);
    Kiln::Graphics g(&frame);
    const auto hooks = gui::make_desktop_draw_hooks(desktop);
    float last = desktop.game_time();
    auto& renderers = const_cast<gui::RendererList&>(desktop.renderers());
    gui::PlayFieldDrawing drawing(renderers, *hooks, last);
    gui::begin_object_drawing_frame();
    drawing.draw_renderers(g, false);  // the caches are built
    for (auto _ : state) drawing.draw_renderers(g, false);
    state.SetItemsProcessed(state.iterations() * frame_w * frame_h);
    state.counters["renderers"] = double(renderers.size());
}

// Every object cache of the level built anew (target: at most 1.5 s).
void BM_build_level_caches(benchmark::State& state) {
    gui::GameDesktop& desktop = loaded().game->desktop();
    std::vector<gui::ObjRenderer*> objects;
    for (const gui::RendererPtr& r : desktop.renderers())
        if (auto* o = dynamic_cast<gui::ObjRenderer*>(r.get())) objects.push_back(o);
    for (auto _ : state) {
        for (gui::ObjRenderer* o : objects) {
            o->drawer().clear();
            o->create_image_cache();
        }
    }
    state.counters["objects"] = double(objects.size());
}

}  // namespace

// The loaded level for the other benchmark files of this program.
double memcpy_seconds() {
    std::vector<std::uint32_t> from(std::size_t(frame_w) * frame_h, 0xFF336699u), to(from.size());
    const auto start = std::chrono::steady_clock::now();
    constexpr int runs = 200;
    for (int i = 0; i < runs; ++i) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

gui::GameScreen& bench_level_screen() { return *loaded().game; }
kiln_test::GameDriver& bench_level_driver() { return loaded().driver; }

Kiln::Image* bench_target(benchmark::State& state, Kiln::MemoryImage& frame, Kiln::DDImage** screen) {
    *screen = nullptr;
    if (state.range(0) != 1) return &frame;
    auto* manager = dynamic_cast<Kiln::WidgetManager*>(bench_level_driver().app().widget_manager());
    *screen = manager ? dynamic_cast<Kiln::DDImage*>(manager->screen_image()) : nullptr;
    if (!*screen) state.SkipWithError("no screen picture");
    return *screen;
}

BENCHMARK(BM_memcpy_frame);
BENCHMARK(BM_play_field_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_level_caches)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    std::string frame_png;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--frame_png=", 12) == 0) frame_png = argv[i] + 12;
    benchmark::Initialize(&argc, argv);
    loaded();
    const double memcpy_s = memcpy_seconds();
    benchmark::RunSpecifiedBenchmarks();
    // The ratio of one run: the frame's time over memcpy's.
    gui::GameDesktop& desktop = loaded().game->desktop();
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(frame_w, frame_h);
    Kiln::Graphics g(&frame);
    const auto hooks = gui::make_desktop_draw_hooks(desktop);
    float last = desktop.game_time();
    gui::PlayFieldDrawing drawing(const_cast<gui::RendererList&>(desktop.renderers()), *hooks, last);
    drawing.draw_renderers(g, false);
    constexpr int runs = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) drawing.draw_renderers(g, false);
    const double frame_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    std::printf("play-field frame: %.3f ms = %.2f memcpy-frames (target <= 7)\n", frame_s * 1e3, frame_s / memcpy_s);
    print_full_frame_figures(memcpy_s);
    print_screen_frame_figures(memcpy_s);
    bench::WholeFrameScene scene;
    scene.draw();
    const auto scene_start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) scene.draw();
    const double scene_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - scene_start).count() / runs;
    std::printf("framework whole-frame scene: %.3f ms = %.2f memcpy-frames\n", scene_s * 1e3, scene_s / memcpy_s);
    if (!frame_png.empty()) {
        ImageLib::Image image;
        image.width = frame_w;
        image.height = frame_h;
        image.pixels = std::make_unique<std::uint32_t[]>(std::size_t(frame_w) * frame_h);
        std::memcpy(image.pixels.get(), frame.pixels(), std::size_t(frame_w) * frame_h * sizeof(std::uint32_t));
        ImageLib::write_png_image(frame_png, image);
    }
    benchmark::Shutdown();
    return 0;
}
