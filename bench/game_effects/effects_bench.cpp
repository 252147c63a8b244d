// What the effects that follow a take add to a frame of the play field: a
// take effect on a 200 x 200 object, an open effect of a 300 x 300 object
// (about 900 inner stars), a purse and five coins with their trails, each
// frame updated by 1/60 s and drawn into a 1024 x 768 frame. The effects are
// meant to add at most 0.3 of a frame of the biggest level, whose drawing is
// held to 7 copies of a whole 32-bit frame: BM_EffectsFrame should stay at
// or below 0.3 x 7 = 2.1 times BM_FrameCopy of the same run. bench_game
// draws the same effects over the level itself.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/game_effects/effect_pictures.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/matrix_draw_memo.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "framework/graphics/transformed_drawing.h"
#include "framework/foundation/matrix.h"
#include "framework/rasteriser/triangle_fillers.h"
#include "gui/renderers/coin_renderer.h"
#include "gui/renderers/effects_host.h"
#include "gui/base/image_cache.h"
#include "gui/renderers/purse_renderer.h"
#include "gui/renderers/star_effects.h"
#include "logic/campaign_progress_data.h"
#include "logic/game_packet_sender.h"
#include "platform/paths.h"
#include "tovik/config_store.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::game;
using namespace tovik::game::gui;

class Progress : public logic::CampaignProgressData {
public:
    const std::vector<logic::KeyRecord>& key_records(std::int32_t) const override { return keys; }
    void add_key(std::int32_t, const std::string&) override {}
    bool remove_key(std::int32_t, const std::string&) override { return false; }
    std::int32_t counter_a(std::int32_t) const override { return 0; }
    void add_counter_a(std::int32_t, std::int32_t) override {}
    void reduce_counter_a(std::int32_t, std::int32_t) override {}
    std::int32_t fouls_left(std::int32_t) const override { return 0; }
    void add_fouls_left(std::int32_t, std::int32_t) override {}
    void reduce_fouls_left(std::int32_t, std::int32_t) override {}
    std::int32_t score(std::int32_t) const override { return points; }
    void inc_score(std::int32_t amount, std::int32_t) override { points += amount; }
    void dec_score(std::int32_t, std::int32_t) override {}
    std::vector<logic::KeyRecord> keys;
    int points = 0;
};

class Host : public EffectsHost {
public:
    void add_renderer(const RendererPtr& r) override { renderers.push_back(r); }
    ImageCache& image_cache() override { return images; }
    logic::GamePacketSender* packet_sender() override { return &sender; }
    void on_game_action(logic::GameAction& action) override { sender.send(action); }
    PointF mouse_position_f() const override { return {500, 400}; }
    tovik::math::Point2<int> mouse_position() const override { return {500, 400}; }
    Rect visible_field_rect() const override { return {0, 0, 1024, 640}; }
    PointF position_on_field(const logic::Position& p) const override { return p.m_point; }
    float step_seconds() const override { return 0.01f; }
    float game_time() const override { return 0; }
    float tip_charge() const override { return 0.5f; }
    void add_tip_charge(float) override {}
    bool search_pairs_mode() const override { return false; }
    boost::shared_ptr<logic::PresentationData> presentation(const std::string&) const override { return {}; }
    logic::CampaignProgressData* campaign_progress() override { return &progress; }
    void add_play_time(float) override {}
    bool credits_blocked() const override { return false; }
    Area coins_area() const override { return make_area({960, 20}, {1000, 20}, {1000, 50}, {960, 50}); }
    Rect tip_button_rect() const override { return {20, 700, 100, 760}; }
    void set_no_ghosts(bool) override {}
    void note_ghost_kick(float) override {}
    void play_sound(const std::string&) override {}

    ImageCache images;
    logic::GamePacketSender sender;
    RendererList renderers;
    Progress progress;
};

struct Scene {
    Kiln::StandaloneResourceHost resource_host;
    Kiln::ResourceLoader resources{&resource_host};
    std::unique_ptr<Kiln::MemoryImage> frame;
    std::unique_ptr<Kiln::MemoryImage> copy;

    Scene() {
        platform::set_current_folder(KILN_PROGRAM_DIR);
        tovik::kiln::app_config().bind_all();
        const std::string data = KILN_GAME_DATA_DIR;
        tovik::kiln::set_language_skin_file(data + "/skin_en.xml");
        tovik::kiln::set_skin_language("en");
        tovik::kiln::set_text_table_file(data + "/en.xml");
        tovik::kiln::set_resources_file(data + "/resources.xml");
        tovik::kiln::set_data_root("data/");
        tovik::kiln::create_language_skin(resources);
        tovik::kiln::set_common_skin_file(data + "/common_skin.xml");
        tovik::kiln::create_common_skin(resources);
        tovik::kiln::skin().load_resources("Common");
        frame = blank();
        copy = blank();
    }
    static std::unique_ptr<Kiln::MemoryImage> blank() {
        auto image = std::make_unique<Kiln::MemoryImage>(nullptr);
        std::vector<std::uint32_t> pixels(1024 * 768, 0xFF203040u);
        image->set_pixels(pixels.data(), 1024, 768, false);
        return image;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

// The effects' frames: a fresh set whenever the last one has ended.
void BM_EffectsFrame(benchmark::State& state) {
    Scene& s = scene();
    auto host = std::make_unique<Host>();
    Kiln::Graphics g(s.frame.get());
    const auto take_image = effects_bench::disc(200);
    const auto open_image = effects_bench::disc(300);
    auto start = [&] {
        host->renderers.clear();
        logic::Position at;
        at.m_point = {100, 100};
        host->add_renderer(create_take_obj_effect(*host, take_image, {100, 100}, at));
        at.m_point = {500, 200};
        host->add_renderer(create_open_obj_renderer(*host, open_image, {500, 200}, at, {}));
        host->add_renderer(boost::make_shared<PurseRenderer>(*host, 50));
    };
    start();
    std::size_t stars = 0;
    for (auto _ : state) {
        update_renderer_list(host->renderers, 1.0f / 60.0f);
        std::vector<BasicRenderer*> all;
        for (const RendererPtr& r : host->renderers) all.push_back(r.get());
        const auto order = drawing_order(all);
        for (BasicRenderer* r : order) r->draw_under(g);
        for (BasicRenderer* r : order) r->draw(g);
        for (const RendererPtr& r : host->renderers)
            if (auto effect = boost::dynamic_pointer_cast<EffectRendererSimple>(r)) stars += effect->children().entries.size();
        if (host->renderers.size() < 2) start();
    }
    state.counters["stars_per_frame"] = benchmark::Counter(double(stars) / double(state.iterations()));
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMicrosecond);

// The stars alone: 900 sparkles of 10 x 10 texels (the open effect's inner
// stars' alpha pattern: a glow under a four-ray star, the rays reaching the
// edges), each turned by its own angle and drawn as a quad of two triangles
// into the opaque frame, as the effects draw them, the frame and the
// caches as a frame's drawing leaves them.
struct Sparkles {
    struct Placed {
        float x, y;
        Matrix3x3 matrix;
    };
    std::vector<std::uint32_t> texels;
    Kiln::MemoryImage star{nullptr};
    std::vector<Placed> stars;
    // Where the stars are drawn, what of the star, and its tint.
    const Kiln::Rect clip{0, 0, 1024, 768};
    const Kiln::Rect source{0, 0, 10, 10};
    const Kiln::Color white{255, 255, 255, 255};

    Sparkles() : texels(100), stars(900) {
        static const std::uint8_t alpha[10][10] = {
            {0, 0, 0, 0, 49, 49, 0, 0, 0, 0},         {0, 0, 3, 10, 210, 210, 10, 3, 0, 0},
            {0, 3, 15, 31, 255, 255, 31, 15, 3, 0},   {0, 10, 31, 59, 223, 223, 59, 31, 10, 0},
            {49, 210, 255, 223, 255, 255, 223, 255, 210, 49}, {49, 210, 255, 223, 255, 255, 223, 255, 210, 49},
            {0, 10, 31, 59, 223, 223, 59, 31, 10, 0}, {0, 3, 15, 31, 255, 255, 31, 15, 3, 0},
            {0, 0, 3, 10, 210, 210, 10, 3, 0, 0},     {0, 0, 0, 0, 49, 49, 0, 0, 0, 0}};
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) texels[std::size_t(y * 10 + x)] = std::uint32_t(alpha[y][x]) << 24 | 0xE6BFFFu;
        star.set_pixels(texels.data(), 10, 10, false);
        std::mt19937 rng(54);
        std::uniform_real_distribution<float> along(0.0f, 1.0f);
        for (Placed& p : stars) {
            p.x = 200 + 300 * along(rng);
            p.y = 50 + 300 * along(rng);
            p.matrix.rotate(6.2831853f * along(rng));
            const float k = 0.9f + 0.2f * along(rng);
            p.matrix.scale(k, k);
        }
    }

    // The frame written whole before the stars, as the level's drawing
    // leaves it: the stars' rows meet it out of the nearest caches.
    static void fresh_frame(benchmark::State& state, Scene& s) {
        state.PauseTiming();
        std::memcpy(s.frame->pixels(), s.copy->pixels(), 1024u * 768u * 4u);
        std::vector<std::uint8_t> other(8u << 20, 1);
        benchmark::DoNotOptimize(other.data());
        state.ResumeTiming();
    }

    // Every star drawn onto `frame` by its matrix draw with its own memo,
    // `shift` pixels to the right of its place.
    void draw_with_memos(Kiln::MemoryImage& frame, std::vector<Kiln::MatrixDrawMemo>& memos, float shift = 0.0f) {
        for (std::size_t k = 0; k < stars.size(); ++k) {
            const Placed& p = stars[k];
            frame.draw_with_matrix_memo(&star, p.x + shift, p.y, p.matrix, clip, white, 0, source, false, &memos[k]);
        }
    }
};

// range(0): 1 keeps the fillers built for AVX2 out of the table.
void BM_StarQuads(benchmark::State& state) {
    Scene& s = scene();
    const bool wide = Kiln::allow_avx2_triangle_fillers(state.range(0) == 0);
    Sparkles sparkles;
    for (auto _ : state) {
        Sparkles::fresh_frame(state, s);
        for (const Sparkles::Placed& p : sparkles.stars)
            Kiln::draw_quad_transformed_software(&sparkles.star, p.x, p.y, p.matrix, sparkles.clip, sparkles.white, 0,
                                                 sparkles.source, s.frame->pixels(), 1024 * 4,
                                                 Kiln::PIXEL_FORMAT_ARGB8888, false);
        benchmark::ClobberMemory();
    }
    state.counters["avx2_fillers"] = wide ? 1 : 0;
    Kiln::allow_avx2_triangle_fillers(true);
}
BENCHMARK(BM_StarQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same stars staying put, each with its own memo as a particle keeps
// it, drawn by the frame's matrix draw: after the first two frames every
// star is replayed from its memo. range(0) as for BM_StarQuads.
void BM_StarQuadsReplayed(benchmark::State& state) {
    Scene& s = scene();
    const bool wide = Kiln::allow_avx2_triangle_fillers(state.range(0) == 0);
    Sparkles sparkles;
    std::vector<Kiln::MatrixDrawMemo> memos(sparkles.stars.size());
    for (auto _ : state) {
        Sparkles::fresh_frame(state, s);
        sparkles.draw_with_memos(*s.frame, memos);
        benchmark::ClobberMemory();
    }
    state.counters["avx2_fillers"] = wide ? 1 : 0;
    Kiln::allow_avx2_triangle_fillers(true);
}
BENCHMARK(BM_StarQuadsReplayed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same stars as particles that do not stay put, each with its own memo,
// drawn by the frame's matrix draw. range(0): 0, each frame a new particle
// of every star (a fresh memo: the star is resolved at its first draw, as a
// particle that is born to stay is); 1, every star moved by whole pixels
// each frame (as spots, placed at whole pixels, move on a memory frame).
void BM_StarQuadsNotStaying(benchmark::State& state) {
    Scene& s = scene();
    Kiln::allow_avx2_triangle_fillers(true);
    const bool born = state.range(0) == 0;
    Sparkles sparkles;
    std::vector<Kiln::MatrixDrawMemo> memos(sparkles.stars.size());
    int frame = 0;
    for (auto _ : state) {
        Sparkles::fresh_frame(state, s);
        if (born) {
            state.PauseTiming();
            for (Kiln::MatrixDrawMemo& m : memos) m = Kiln::MatrixDrawMemo();
            state.ResumeTiming();
        }
        const float shift = born ? 0.0f : float(++frame % 8);
        sparkles.draw_with_memos(*s.frame, memos, shift);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StarQuadsNotStaying)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One copy of a whole 32-bit 1024 x 768 frame; the level's frame is held
// to seven of these.
void BM_FrameCopy(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        std::memcpy(s.copy->pixels(), s.frame->pixels(), 1024u * 768u * 4u);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
