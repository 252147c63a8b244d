// The hidden-object rules on the widest bundled level (level 1, a 1280-wide
// hall), played headless over the real objects data. Two ratios, each
// against a measurement of the same run:
//   one Game::update with the cursor over an object (every object asks for
//   its cursor hint, the query under the cursor is made once) as a multiple
//   of copying one 1024 x 768 32-bit frame ("x_frame_copy", meant to stay at
//   or below 1);
//   Game::init (level file, marking, generation, objects, index) as a
//   multiple of decoding the level's background picture ("x_decode", meant
//   to stay at or below 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "platform/clock.h"
#include "tests/support/headless_game.h"

namespace {

namespace gl = tovik::game::logic;

template <class F>
double best_seconds(int rounds, int repeats, F&& f) {
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; ++i) f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats);
    }
    return best;
}

struct Scene {
    headless::BundledData data{"by_title"};
    gl::GamePacketSender sender;
    std::unique_ptr<headless::HeadlessCreator> creator;
    double frame_copy_seconds = 0;
    double decode_seconds = 0;

    Scene() {
        const std::string level = headless::BundledData::level_path("level1");
        data.reader().read_level_objs(level);
        creator = std::make_unique<headless::HeadlessCreator>(data.reader(), sender, level, nullptr);
        std::vector<std::uint32_t> from(1024 * 768, 0x12345678u);
        std::vector<std::uint32_t> to(1024 * 768);
        frame_copy_seconds = best_seconds(5, 50, [&] {
            std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        });
        const std::string background = tovik::game::core::ObjsDataReader::objects_images_folder() + "/bg_hall.jpg";
        decode_seconds = best_seconds(5, 5, [&] { benchmark::DoNotOptimize(ImageLib::load_jpeg_file(background)); });
    }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

void BM_UpdateWithTheCursorOverAnObject(benchmark::State& state) {
    Scene& s = scene();
    gl::Game game;
    game.reset();
    game.init(*s.creator);
    game.update(0.033f);  // the index
    for (const auto& o : game.objs()) {
        if (const auto m = boost::dynamic_pointer_cast<gl::MaterialObj>(o); m && m->position().m_plane == 0) {
            s.creator->cursor = headless::level_point(game, m->position());
            break;
        }
    }
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        game.update(0.033f);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["x_frame_copy"] = best / s.frame_copy_seconds;
}

void BM_Init(benchmark::State& state) {
    Scene& s = scene();
    double best = 1e9;
    for (auto _ : state) {
        gl::Game game;
        const auto start = std::chrono::steady_clock::now();
        game.reset();
        game.init(*s.creator);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["x_decode"] = best / s.decode_seconds;
}

BENCHMARK(BM_UpdateWithTheCursorOverAnObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Init)->Unit(benchmark::kMicrosecond);

}  // namespace
