// The whole frame of the biggest bundled level as the play field draws it
// each frame: planes, every object but the one just taken, the interface
// and the take effect of that object (its star outline and fading
// silhouette), the renderers moved on by 1/60 s a frame and the effect
// begun anew when it ends. Argument 0 draws into a memory frame, 1 onto
// the game's own screen picture; main prints each in memcpy-frames of a
// 1024 x 768 32-bit frame (target <= 8).
//
// The same frame under the tutor's overlay: the darkness with the tasks
// list cut out (cut once, when the tooltip was added) blitted over the
// field, and a pointer tooltip on it, as a lesson shows over a level.
//
// The same frame with a dialog coming in over it: a question dialog's wave
// half way (3D on, so its strips sway at fractional positions), drawing the
// darkening over the whole window and the dialog's picture strip by strip
// after the play field, as a dialog pushed over a running level does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "framework/display/dd_image.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/play_field/play_field_drawing.h"
#include "gui/renderers/star_effects.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/tasks_list.h"
#include "bench/game/bench_level.h"
#include "tests/support/game_driver.h"
#include "tovik/config_store.h"
#include "tovik/kiln/skin.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor.h"
#include "tutor/tutor_lessons.h"
#include "tutor/tutor_tooltip.h"

using namespace tovik::game;

namespace {

// Seconds of one full frame by row and argument, from the last run of each.
std::map<std::pair<int, long>, double>& full_frame_seconds() {
    static std::map<std::pair<int, long>, double> seconds;
    return seconds;
}
enum Row { plain_frame = 0, with_wave = 1, with_tutor = 2 };

// The renderer of the object the player takes: the first task object of
// the level, else the first object drawn from a picture.
gui::ObjRenderer* taken_object(gui::GameDesktop& desktop) {
    logic::TasksList* list = desktop.game().tasks_list();
    gui::ObjRenderer* first = nullptr;
    for (const gui::RendererPtr& r : desktop.renderers()) {
        auto* o = dynamic_cast<gui::ObjRenderer*>(r.get());
        const auto obj = o ? o->drawn_object().lock() : nullptr;
        if (!obj || !o->drawer().cached_image()) continue;
        if (list && list->is_task_obj(*obj)) return o;
        if (!first) first = o;
    }
    return first;
}

// A question dialog's wave half way through, over the window.
struct WaveOverlay {
    WaveOverlay() {
        tovik::kiln::user_config().set<bool>("screen/@acceleration_3d", true);
        gui::SessionControllerBase& controller = *bench_level_driver().screens().session_controller();
        dialog = controller.create_continue_saved_game_screen();
        if (!dialog) return;
        wave = std::make_unique<gui::WavePushScreenEffect>(*dialog);
        wave->start();
        for (int i = 0; i < 6; ++i) wave->update();
    }
    gui::ContinueSavedGameScreen* dialog = nullptr;
    std::unique_ptr<gui::WavePushScreenEffect> wave;
};

// The owner of a tutor that teaches nothing by itself.
class BenchTutorView : public TutorOwnerView {
public:
    float play_time() const override { return 0.0f; }
    void pause_play() override {}
    void resume_play() override {}
    tovik::kiln::Control* root_control() const override { return nullptr; }
    tovik::screens::Screen* own_screen() const override { return nullptr; }
};

// The tutor's overlay with the tasks-list lesson's tooltip.
struct TutorOverlay {
    TutorOverlay() {
        gui::SessionControllerBase& controller = *bench_level_driver().screens().session_controller();
        tutor = std::make_unique<Tutor>(controller, std::make_unique<BenchTutorView>(), std::vector<TutorLessonPtr>{});
        screen = std::make_unique<gui::EmptyScreen>(bench_level_driver().screens(), *tutor);
        const auto region = read_hud_region({"menu/game/interface/tasks_list/region_without_dark",
                                             "data\\Gui\\Images\\tasks_list_region_without_dark"});
        tip = gui::make_pointer_tooltip(tovik::kiln::skin().text("menu/tutor/search_by_title"), {512, 710}, region);
        screen->add_tooltip(tip);
    }
    void draw(Kiln::Graphics& g) {
        screen->on_screen_control_draw(&g);
        tip->draw_at(g, tip->position().x, tip->position().y);
    }
    std::unique_ptr<Tutor> tutor;
    std::unique_ptr<gui::EmptyScreen> screen;
    gui::TutorTooltipPtr tip;
};

void full_play_field_frame(benchmark::State& state, Row row) {
    gui::GameDesktop& desktop = bench_level_screen().desktop();
    BenchEffectsHost host(desktop);
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(1024, 768);
    Kiln::DDImage* screen = nullptr;
    Kiln::Image* target = bench_target(state, frame, &screen);
    if (!target) return;
    gui::ObjRenderer* taken = taken_object(desktop);
    if (!taken) {
        state.SkipWithError("no object to take");
        return;
    }
    WaveOverlay overlay;
    std::unique_ptr<TutorOverlay> tutor;
    if (row == with_tutor) tutor = std::make_unique<TutorOverlay>();
    if (row == with_wave && !overlay.wave) {
        state.SkipWithError("no dialog with a wave");
        return;
    }
    const bool locked = screen && screen->lock_surface();
    Kiln::Graphics g(target);
    settle_bench_hud(desktop, g);

    // The level's list without the taken object, the effect in its place.
    gui::RendererList field;
    for (const gui::RendererPtr& r : desktop.renderers())
        if (r.get() != taken) field.push_back(r);
    const auto take = [&] {
        auto effect = gui::create_take_obj_effect(host, taken->drawer().cached_image(), taken->drawer().position(),
                                                  taken->drawn_object().lock()->position());
        field.push_back(effect);
        return effect;
    };
    auto effect = take();
    const auto hooks = gui::make_desktop_draw_hooks(desktop);
    const float now = desktop.game_time();
    float last = now;
    gui::PlayFieldDrawing drawing(field, *hooks, last);
    std::size_t restarts = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        gui::begin_object_drawing_frame();
        last = now - 1.0f / 60.0f;
        drawing.draw(g);
        if (row == with_wave) overlay.wave->on_draw(&g);
        if (tutor) tutor->draw(g);
        if (effect->is_finished()) {
            effect = take();
            ++restarts;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    if (locked) screen->unlock_surface();
    full_frame_seconds()[{row, long(state.range(0))}] = seconds;
    state.counters["renderers"] = double(field.size());
    state.counters["effect_restarts"] = double(restarts);
    state.counters["taken_w"] = double(taken->drawer().cached_image()->get_width());
    state.counters["taken_h"] = double(taken->drawer().cached_image()->get_height());
    if (row == with_wave) {
        state.counters["wave_strips"] = double(overlay.wave->strips(1024, 768).size());
        state.counters["wave_progress"] = double(overlay.wave->progress());
    }
}

void BM_full_play_field_frame(benchmark::State& state) { full_play_field_frame(state, plain_frame); }
void BM_full_play_field_frame_with_wave(benchmark::State& state) { full_play_field_frame(state, with_wave); }
void BM_full_play_field_frame_with_tutor(benchmark::State& state) { full_play_field_frame(state, with_tutor); }

}  // namespace

void print_full_frame_figures(double memcpy_seconds) {
    static const char* const targets[] = {"memory frame", "screen picture"};
    static const char* const rows[] = {"", " and a dialog's wave", " under a tutor overlay"};
    for (const auto& [key, seconds] : full_frame_seconds())
        std::printf("full play-field frame with HUD and a take effect%s (%s): %.3f ms = %.2f memcpy-frames (target <= 8)\n",
                    rows[key.first], targets[key.second == 1], seconds * 1e3, seconds / memcpy_seconds);
}

BENCHMARK(BM_full_play_field_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_full_play_field_frame_with_wave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_full_play_field_frame_with_tutor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
