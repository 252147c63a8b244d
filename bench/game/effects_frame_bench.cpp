// The effects that follow game actions on the frame of the biggest bundled
// level (loaded by play_field_bench.cpp): a take effect, an open effect of a
// 300 x 300 object (about 900 inner stars), a purse and the five coins it
// pours, with their trails, each frame updated by 1/60 s and drawn over the
// level's frame. The frame with them is held to 1.3 times the frame without
// (counter x_plain_frame of this run, in processor time; the wall time
// Google Benchmark prints covers both frames and the set-up between).
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <ctime>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/display/dd_image.h"
#include "bench/game_effects/effect_pictures.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/rasteriser/triangle_fillers.h"
#include "gui/coin_renderer.h"
#include "gui/desktop_effects_host.h"
#include "gui/game_desktop.h"
#include "gui/game_screen.h"
#include "gui/obj_renderer.h"
#include "gui/play_field_drawing.h"
#include "gui/purse_renderer.h"
#include "gui/star_effects.h"
#include "logic/position.h"
#include "bench/game/bench_level.h"

using namespace tovik::game;


namespace {

constexpr int frame_w = 1024, frame_h = 768;

// The thread's processor time: the ratio stays a ratio on a busy machine.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void draw_effects(gui::RendererList& effects, Kiln::Graphics& g) {
    gui::update_renderer_list(effects, 1.0f / 60.0f);
    std::vector<gui::BasicRenderer*> all;
    for (const gui::RendererPtr& r : effects) all.push_back(r.get());
    const auto order = gui::drawing_order(all);
    for (gui::BasicRenderer* r : order) r->draw_under(g);
    for (gui::BasicRenderer* r : order) r->draw(g);
}

// range(0): 0 draws into a memory frame, 1 into the game's own screen
// picture (the display surface the program draws on, through 3D when the
// display has it), locked for the frame as the screen's drawing locks it.
// range(1): 1 keeps the triangle fillers built for AVX2 out of the table,
// for comparison with the default 0.
void BM_play_field_effects_frame(benchmark::State& state) {
    const bool avx2_fillers = Kiln::allow_avx2_triangle_fillers(state.range(1) == 0);
    gui::GameDesktop& desktop = bench_level_screen().desktop();
    BenchEffectsHost host(desktop);
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(frame_w, frame_h);
    Kiln::DDImage* screen = nullptr;
    Kiln::Image* target = bench_target(state, frame, &screen);
    if (!target) return;
    const bool locked = screen && screen->lock_surface();
    Kiln::Graphics g(target);
    const auto hooks = gui::make_desktop_draw_hooks(desktop);
    float last = desktop.game_time();
    gui::PlayFieldDrawing drawing(const_cast<gui::RendererList&>(desktop.renderers()), *hooks, last);
    gui::begin_object_drawing_frame();
    drawing.draw_renderers(g, false);

    const auto take_image = effects_bench::disc(200);
    const auto open_image = effects_bench::disc(300);
    auto begin_effects = [&] {
        host.renderers.clear();
        logic::Position at;
        at.m_point = {200, 200};
        host.add_renderer(gui::create_take_obj_effect(host, take_image, {100, 100}, at));
        at.m_point = {500, 200};
        host.add_renderer(gui::create_open_obj_renderer(host, open_image, {350, 50}, at, {}));
        host.add_renderer(boost::make_shared<gui::PurseRenderer>(host, 50));
    };
    begin_effects();
    std::size_t stars = 0, coins = 0;
    // Every iteration draws two frames without effects and then two with
    // them, timing the second of each pair: both kinds meet the same machine
    // (a busy neighbour, a clock change) in the same proportion, and each
    // timed frame follows one of its own kind, as it would frame after frame.
    double plain_s = 0, with_s = 0;
    const auto effects_frame = [&] {
        drawing.draw_renderers(g, false);
        draw_effects(host.renderers, g);
    };
    for (auto _ : state) {
        drawing.draw_renderers(g, false);
        double start = cpu_seconds();
        drawing.draw_renderers(g, false);
        plain_s += cpu_seconds() - start;
        effects_frame();
        start = cpu_seconds();
        effects_frame();
        with_s += cpu_seconds() - start;
        for (const gui::RendererPtr& r : host.renderers) {
            if (auto effect = boost::dynamic_pointer_cast<gui::EffectRendererSimple>(r))
                stars += effect->children().entries.size();
            if (boost::dynamic_pointer_cast<gui::CoinRenderer>(r)) ++coins;
        }
        if (host.renderers.size() < 2) begin_effects();
    }
    plain_s /= double(state.iterations());
    with_s /= double(state.iterations());
    host.renderers.clear();
    if (locked) screen->unlock_surface();
    state.counters["plain_frame_ms"] = plain_s * 1e3;
    state.counters["x_plain_frame"] = with_s / plain_s;
    state.counters["effects_ms"] = (with_s - plain_s) * 1e3;
    state.counters["stars_per_frame"] = double(stars) / double(state.iterations());
    state.counters["coins_per_frame"] = double(coins) / double(state.iterations());
    state.counters["avx2_fillers"] = avx2_fillers ? 1 : 0;
    Kiln::allow_avx2_triangle_fillers(true);
}

}  // namespace

BENCHMARK(BM_play_field_effects_frame)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
