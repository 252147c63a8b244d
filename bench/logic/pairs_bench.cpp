// A level start in the pairs mode should cost no more than reading a
// picture or two: NecessaryObjectsPairs::generate_objs with 500 object
// descriptions on a 40-place marking against ImageLib decoding the bundled
// 1024 x 768 background of the study. The generation reports its time as a
// multiple of the decode time measured in the same run ("x_decode"), meant
// to stay at or below 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "logic/game.h"
#include "logic/necessary_objects_pairs.h"
#include "logic/obj_data.h"
#include "logic/presentation_data.h"
#include "platform/crt_rand.h"
#include "tests/logic/test_creator.h"

namespace {

namespace gl = tovik::game::logic;

constexpr int descriptions = 500;
constexpr int places_num = 40;

const char* const kKeys[] = {"metal", "round", "glass", "paper", "plant", "shiny"};

// 500 randomable objects in 125 titles of four, each picture with one or two
// keys; 40 places, every third asking for a key and four pre-marked.
struct Scene {
    logic_test::TestCreator creator;
    gl::Game game;
    std::vector<gl::Place> places;
    gl::NecessaryObjectsPairs kind{gl::TaskMode::t_titles};
    std::string background = std::string(KILN_GAME_DATA_DIR) + "/gui/objects/bg_study.jpg";
    double decode_seconds = 0.0;

    Scene() {
        for (int i = 0; i < descriptions; ++i) {
            const std::string name = "obj" + std::to_string(1000 + i);
            auto data = boost::make_shared<gl::StaticObjData>();
            data->set(name, name + ".png");
            data->set_randomable(true);
            creator.objs.data().objects[name] = data;
            auto presentation = boost::make_shared<gl::PresentationData>();
            presentation->file_name = name + ".png";
            presentation->title_key = "title" + std::to_string(i / 4);
            presentation->keys.add(kKeys[i % 6]);
            if (i % 3 == 0) presentation->keys.add(kKeys[(i / 6) % 6]);
            creator.objs.data().presentations[presentation->file_name] = presentation;
        }
        game.take_creator(creator);
        for (int i = 0; i < places_num; ++i) {
            gl::Place place(i, gl::Position(0, 1, {float(i % 8) * 120.0f, float(i / 8) * 140.0f}, i + 3, true));
            if (i % 3 == 0) place.m_keys.add(kKeys[i % 6]);
            if (i % 10 == 5) place.m_obj_name = "obj" + std::to_string(1000 + i * 7);
            place.m_edit_flag_1 = i % 2 == 0;
            places.push_back(place);
        }
        kind.m_num = 8;
        kind.m_output_group = 5;
        kind.title_keys = {"title3", "title50", "title99"};

        // The decode time: the best of a few rounds of several decodes.
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 5; ++i) benchmark::DoNotOptimize(ImageLib::load_jpeg_file(background));
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 5);
        }
        decode_seconds = best;
    }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

void BM_DecodeBackground(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) benchmark::DoNotOptimize(ImageLib::load_jpeg_file(s.background));
}

void BM_PairsGenerateObjs(benchmark::State& state) {
    Scene& s = scene();
    double best = 1e9;
    std::uint32_t seed = 1;
    std::size_t pairs = 0;
    for (auto _ : state) {
        platform::crt_srand(seed++);
        const auto start = std::chrono::steady_clock::now();
        const gl::LevelFilling filling = s.kind.generate_objs(s.game, s.places, 75.0f, 40.0f);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        pairs = filling.tasks_list->size();
        benchmark::DoNotOptimize(filling.objs.data());
    }
    state.counters["pairs"] = double(pairs);
    state.counters["x_decode"] = best / s.decode_seconds;
}

BENCHMARK(BM_DecodeBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairsGenerateObjs)->Unit(benchmark::kMillisecond);

}  // namespace
