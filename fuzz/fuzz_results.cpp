// The results file: the bytes are written to results.bin and loaded by
// ResultsManager (a damaged file is kept aside and the tables start empty).
// A best entry and a level result are added (each add saves), every level's
// score results are asked for with their ranks, then the file is loaded
// into a second manager: saving that one must give the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/make_shared.hpp>

#include "Core/results.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace tovik::game::core;

const std::string key = "5F0C2A91-7B3E-4D68-9A14-C3E8B0D6F257";

tovik::StrDup id(const char* text) { return tovik::StrDup(std::string(text)); }

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string path = kiln_fuzz::work_dir() + "seed_results.bin";
    {
        ResultsManager results(path, 10);
        for (int i = 0; i < 4; ++i)
            results.add_entry(key, ResultEntry("p" + std::to_string(i), boost::make_shared<GameScoreResult>(i * 10)));
        results.add_entry("times", ResultEntry("t", boost::make_shared<GameTimeResult>(30)));
        results.add_result(boost::make_shared<ScoreLevelResult>(id("Ann"), id("0;0"), 120));
        results.add_result(boost::make_shared<ScoreLevelResult>(id("Bob"), id("0;0"), 90));
        results.add_result(boost::make_shared<ScoreLevelResult>(id("Ann"), id("1;2"), -5));
    }
    seeds.add("results.bin", kiln_fuzz::read_whole(path));
    {
        ResultsManager empty(path + ".empty", 10);
        empty.flush();
    }
    seeds.add("empty_results.bin", kiln_fuzz::read_whole(path + ".empty"));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reset_score_tampered_for_tests();
    const std::string path = kiln_fuzz::put_file("results.bin", data, size);
    kiln_fuzz::expect_answer([&] {
        ResultsManager results(path, 10);
        for (const auto& [name, list] : results.entries()) {
            for (const ResultEntry& entry : results.best_entries(name, 20)) {
                const std::int32_t rank = results.entry_rank(name, entry);
                if (rank < 1 || rank > static_cast<std::int32_t>(list.size())) std::abort();
            }
        }
        results.add_entry(key, ResultEntry("new", boost::make_shared<GameScoreResult>(55)));
        if (results.best_entries(key, 100).size() > 10 && !score_tampered()) std::abort();
        const auto added = boost::make_shared<ScoreLevelResult>(id("new"), id("0;0"), 77);
        results.add_result(added);
        if (results.result_rank(added) < 0) std::abort();
        for (const auto& [level, list] : results.level_results()) {
            // A forged file may list a result under another level than its
            // own; only those under their own level have a rank.
            for (const auto& result : results.score_results(level, 10))
                if (result->level_key() == level && results.result_rank(result) < 0) std::abort();
        }
        const std::string first = kiln_fuzz::read_whole(path);
        ResultsManager again(path, 10);
        again.flush();
        if (kiln_fuzz::read_whole(path) != first) std::abort();
    });
    return 0;
}
