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
#include <optional>
#include <vector>

#include "framework/display/dd_image.h"
#include "bench/game_effects/effect_pictures.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/rasteriser/triangle_fillers.h"
#include "gui/renderers/coin_renderer.h"
#include "gui/play_field/desktop_effects_host.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/play_field/play_field_drawing.h"
#include "gui/renderers/purse_renderer.h"
#include "gui/renderers/star_effects.h"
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

void update_effects(gui::RendererList& effects) { gui::update_renderer_list(effects, 1.0f / 60.0f); }

void draw_effect_list(gui::RendererList& effects, Kiln::Graphics& g) {
    std::vector<gui::BasicRenderer*> all;
    for (const gui::RendererPtr& r : effects) all.push_back(r.get());
    const auto order = gui::drawing_order(all);
    for (gui::BasicRenderer* r : order) r->draw_under(g);
    for (gui::BasicRenderer* r : order) r->draw(g);
}

void draw_effects(gui::RendererList& effects, Kiln::Graphics& g) {
    update_effects(effects);
    draw_effect_list(effects, g);
}

// What the rows below share: the level's frame on the row's target (range(0):
// 0 a memory frame, 1 the game's own screen picture, the display surface the
// program draws on, through 3D when the display has it, locked for the run
// as the screen's drawing locks it) and the effects over it. range(1): 1
// keeps the triangle fillers built for AVX2 out of the table, for comparison
// with the default 0.
class EffectsScene {
public:
    explicit EffectsScene(benchmark::State& state)
        : m_state(state),
          m_avx2_fillers(Kiln::allow_avx2_triangle_fillers(state.range(1) == 0)),
          m_desktop(bench_level_screen().desktop()),
          m_host(m_desktop),
          m_frame(nullptr),
          m_hooks(gui::make_desktop_draw_hooks(m_desktop)),
          m_last(m_desktop.game_time()),
          m_drawing(const_cast<gui::RendererList&>(m_desktop.renderers()), *m_hooks, m_last),
          m_take_image(effects_bench::disc(200)),
          m_open_image(effects_bench::disc(300)) {
        m_frame.allocate(frame_w, frame_h);
        Kiln::Image* target = bench_target(state, m_frame, &m_screen);
        if (!target) return;
        m_locked = m_screen && m_screen->lock_surface();
        m_g.emplace(target);
        gui::begin_object_drawing_frame();
        draw_plain();
        begin_effects();
    }
    EffectsScene(const EffectsScene&) = delete;
    EffectsScene& operator=(const EffectsScene&) = delete;
    ~EffectsScene() {
        m_host.renderers.clear();
        if (m_locked) m_screen->unlock_surface();
        Kiln::allow_avx2_triangle_fillers(true);
    }

    // False when the row has no target (it is skipped).
    bool ready() const { return m_g.has_value(); }
    Kiln::Graphics& g() { return *m_g; }
    gui::RendererList& effects() { return m_host.renderers; }

    void draw_plain() { m_drawing.draw_renderers(*m_g, false); }
    // A take effect, an open effect and a purse, started anew.
    void begin_effects() {
        m_host.renderers.clear();
        logic::Position at;
        at.m_point = {200, 200};
        m_host.add_renderer(gui::create_take_obj_effect(m_host, m_take_image, {100, 100}, at));
        at.m_point = {500, 200};
        m_host.add_renderer(gui::create_open_obj_renderer(m_host, m_open_image, {350, 50}, at, {}));
        m_host.add_renderer(boost::make_shared<gui::PurseRenderer>(m_host, 50));
    }
    // Counts this frame's stars and coins; the effects begin anew once
    // fewer than two renderers are left.
    void end_frame() {
        for (const gui::RendererPtr& r : m_host.renderers) {
            if (auto effect = boost::dynamic_pointer_cast<gui::EffectRendererSimple>(r))
                m_stars += effect->children().entries.size();
            if (boost::dynamic_pointer_cast<gui::CoinRenderer>(r)) ++m_coins;
        }
        if (m_host.renderers.size() < 2) begin_effects();
    }
    // The counters every row shows: stars and coins per frame, the fillers.
    void report() {
        const double n = double(m_state.iterations());
        m_state.counters["stars_per_frame"] = double(m_stars) / n;
        m_state.counters["coins_per_frame"] = double(m_coins) / n;
        m_state.counters["avx2_fillers"] = m_avx2_fillers ? 1 : 0;
    }

private:
    benchmark::State& m_state;
    bool m_avx2_fillers;
    gui::GameDesktop& m_desktop;
    BenchEffectsHost m_host;
    Kiln::MemoryImage m_frame;
    Kiln::DDImage* m_screen = nullptr;
    bool m_locked = false;
    std::optional<Kiln::Graphics> m_g;
    std::unique_ptr<gui::PlayFieldDrawHooks> m_hooks;
    float m_last;
    gui::PlayFieldDrawing m_drawing;
    std::shared_ptr<Kiln::MemoryImage> m_take_image, m_open_image;
    std::size_t m_stars = 0, m_coins = 0;
};

// The frame with the effects against the frame without them.
void BM_play_field_effects_frame(benchmark::State& state) {
    EffectsScene scene(state);
    if (!scene.ready()) return;
    // Every iteration draws two frames without effects and then two with
    // them, timing the second of each pair: both kinds meet the same machine
    // (a busy neighbour, a clock change) in the same proportion, and each
    // timed frame follows one of its own kind, as it would frame after frame.
    double plain_s = 0, with_s = 0;
    const auto effects_frame = [&] {
        scene.draw_plain();
        draw_effects(scene.effects(), scene.g());
    };
    for (auto _ : state) {
        scene.draw_plain();
        double start = cpu_seconds();
        scene.draw_plain();
        plain_s += cpu_seconds() - start;
        effects_frame();
        start = cpu_seconds();
        effects_frame();
        with_s += cpu_seconds() - start;
        scene.end_frame();
    }
    plain_s /= double(state.iterations());
    with_s /= double(state.iterations());
    state.counters["plain_frame_ms"] = plain_s * 1e3;
    state.counters["x_plain_frame"] = with_s / plain_s;
    state.counters["effects_ms"] = (with_s - plain_s) * 1e3;
    scene.report();
}

// The effects' own work split in two, each frame drawn over the level's
// frame: the update of their list (update_us) and their drawing (draw_us),
// in processor time per frame. No subtraction of two frames: the small
// parts of the effects show here above the machine's noise.
void BM_play_field_effects_parts(benchmark::State& state) {
    EffectsScene scene(state);
    if (!scene.ready()) return;
    double update_s = 0, draw_s = 0;
    for (auto _ : state) {
        scene.draw_plain();
        double start = cpu_seconds();
        update_effects(scene.effects());
        const double updated = cpu_seconds();
        draw_effect_list(scene.effects(), scene.g());
        draw_s += cpu_seconds() - updated;
        update_s += updated - start;
        scene.end_frame();
    }
    state.counters["update_us"] = update_s / double(state.iterations()) * 1e6;
    state.counters["draw_us"] = draw_s / double(state.iterations()) * 1e6;
    scene.report();
}

// The pop-up score text ("+50!", the scaled font of the common skin, drawn
// in its colour as it fades) over the level's frame: an iteration is its
// whole life of 180 frames, each an update by 1/60 s (a few sums) and a
// drawing, timed together so that the clock's own cost stays out of the
// drawing per frame (text_us, in processor time). The effects' draw_us
// above holds such texts.
void BM_pop_up_score_text(benchmark::State& state) {
    EffectsScene scene(state);
    if (!scene.ready()) return;
    BenchEffectsHost host(bench_level_screen().desktop());
    double draw_s = 0;
    long long frames = 0;
    for (auto _ : state) {
        const boost::shared_ptr<gui::TextRenderer> text = gui::create_pop_up_score_text(host, 50, {400, 300});
        const double start = cpu_seconds();
        while (!text->is_finished()) {
            text->update(1.0f / 60.0f);
            text->draw(scene.g());
            ++frames;
        }
        draw_s += cpu_seconds() - start;
    }
    state.counters["text_us"] = draw_s / double(frames) * 1e6;
}

}  // namespace

BENCHMARK(BM_pop_up_score_text)->Args({0, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_play_field_effects_frame)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_play_field_effects_parts)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond);
