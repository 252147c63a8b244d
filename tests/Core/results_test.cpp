/*
 * Checks the manager that keeps two tables in one file: best entries ranked per key and cut to a
 * limit, and level results listed per level. Building a manager loads the file, and adding to
 * either table saves it, so the tests build a second manager on the same path to see what was
 * stored. A save goes through a temporary file beside the target, and a file that fails to load is
 * set aside under the name .damaged. The tamper flag of ProtectedInt also decides what a save
 * writes.
 */
#include "Core/results.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>

#include "tests/logic/stream_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/boost_io.h"
#include "tovik/file_stream.h"
#include "tovik/log.h"

namespace fs = std::filesystem;

namespace {

using namespace tovik::game::core;
using tovik::StrDup;

tovik::StrDup sd(const char* text) { return tovik::StrDup(std::string(text)); }

const std::string key = "A1B2C3D4-0000-4000-8000-00000000ABCD";

ResultEntry entry(const std::string& name, int score) {
    return ResultEntry(name, boost::make_shared<GameScoreResult>(score));
}

boost::shared_ptr<LevelResultBase> level_score(const std::string& player, const std::string& level, int score) {
    return boost::make_shared<ScoreLevelResult>(sd(player.c_str()), sd(level.c_str()), score);
}

std::vector<std::string> names(const std::vector<ResultEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries) result.push_back(e.entry_name());
    return result;
}

// The cast is unchecked, so the list must hold scores alone; score_results leaves out results of
// other classes.
std::vector<int> scores(const ResultsManager::LevelResults& results) {
    std::vector<int> result;
    for (const auto& r : results) result.push_back(static_cast<const ScoreLevelResult&>(*r).score());
    return result;
}

// A level result that is no score.
class OtherLevelResult : public LevelResultBase {
public:
    using LevelResultBase::LevelResultBase;
    bool equal(const PlayResultI&) const override { return false; }
    bool less(const PlayResultI&) const override { return false; }
};

// A raised tamper flag makes saves drop the best entries, so it must not leak from one test into
// the next.
class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override { reset_score_tampered_for_tests(); }
    void TearDown() override { reset_score_tampered_for_tests(); }

    // dir must be declared before file, whose initializer calls it.
    kiln_test::TempDir dir;
    std::string file = dir.file("saves/results.bin");
};

TEST(ResultClassesTest, OrderAndEquality) {
    const GameScoreResult low(5), high(9), same(9);
    EXPECT_TRUE(low.less(high));
    EXPECT_FALSE(high.less(low));
    EXPECT_TRUE(high.equal(same));
    EXPECT_FALSE(high.less(same));
    // A shorter time is better.
    const GameTimeResult fast(10), slow(20);
    EXPECT_TRUE(slow.less(fast));
    EXPECT_FALSE(fast.less(slow));
    EXPECT_TRUE(ScoreLevelResult(sd("a"), sd("0;1"), 3).less(ScoreLevelResult(sd("b"), sd("0;1"), 4)));
    // Classes that differ are ordered one way only.
    EXPECT_NE(low.less(fast), fast.less(low));
    EXPECT_FALSE(low.equal(fast));
    // An entry without a result is worse than any other.
    EXPECT_TRUE(ResultEntry().less(entry("x", -100)));
    EXPECT_FALSE(entry("x", -100).less(ResultEntry()));
}

// add_entry returns a rank counted from 1, or 0 when the entry is worse than all ten kept. An
// equal entry goes behind those already there, so in a full list a tie with the last one costs the
// newcomer its place.
TEST_F(ResultsTest, ElevenEntriesKeepTheTenBestAndEqualOnesQueueBehind) {
    ResultsManager results(file, 10);
    EXPECT_EQ(results.add_entry(key, entry("p100", 100)), 1);
    for (int i = 1; i < 10; ++i) results.add_entry(key, entry("p" + std::to_string(100 - i * 10), 100 - i * 10));
    ASSERT_EQ(results.best_entries(key, 100).size(), 10u);  // scores 100 ... 10
    // Eleventh: better than some.
    EXPECT_EQ(results.add_entry(key, entry("new", 55)), 6);
    auto best = results.best_entries(key, 100);
    ASSERT_EQ(best.size(), 10u);
    EXPECT_EQ(best[5].entry_name(), "new");
    EXPECT_EQ(best.back().entry_name(), "p20");  // p10 fell off
    // Equal to the tenth and to no earlier one: it falls off itself, and
    // reports the rank of the remaining equal entry.
    EXPECT_EQ(results.add_entry(key, entry("late", 20)), 10);
    EXPECT_EQ(results.best_entries(key, 10).back().entry_name(), "p20");
    // Worse than all: rank 0.
    EXPECT_EQ(results.add_entry(key, entry("worst", 1)), 0);
    EXPECT_EQ(names(results.best_entries(key, 3)), (std::vector<std::string>{"p100", "p90", "p80"}));
    EXPECT_TRUE(results.best_entries("other", 3).empty());
    EXPECT_EQ(results.entry_rank("other", entry("x", 100)), 0);
    EXPECT_TRUE(results.best_entries(key, 0).empty());

    // The file holds what the manager holds.
    ResultsManager again(file, 10);
    EXPECT_EQ(names(again.best_entries(key, 100)), names(results.best_entries(key, 100)));
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

// The limit is applied when an entry is added, and then just to the list of that key; loading
// keeps what the file holds.
TEST_F(ResultsTest, MoreEntriesFromTheFileStayUntilTheNextAdd) {
    {
        ResultsManager wide(file, 20);
        for (int i = 0; i < 15; ++i) wide.add_entry(key, entry("p" + std::to_string(i), i));
        wide.add_entry("second", entry("s", 1));
    }
    ResultsManager results(file, 10);
    EXPECT_EQ(results.best_entries(key, 100).size(), 15u);
    results.add_entry("second", entry("t", 2));
    EXPECT_EQ(results.best_entries(key, 100).size(), 15u);
    results.add_entry(key, entry("q", 100));
    EXPECT_EQ(results.best_entries(key, 100).size(), 10u);
}

// score_results selects one level and sorts it with the highest score first; equal scores stay in
// the order they were added, so a comes before c.
TEST_F(ResultsTest, ScoreResultsAreBestFirstStableAndCut) {
    ResultsManager results(file, 10);
    const auto a = level_score("a", "0;1", 50);
    const auto b = level_score("b", "0;1", 70);
    const auto c = level_score("c", "0;1", 50);
    const auto other_level = level_score("d", "0;2", 90);
    for (const auto& r : {a, b, c, other_level}) EXPECT_TRUE(results.add_result(r));
    const auto list = results.score_results(sd("0;1"), 10);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], b);
    EXPECT_EQ(list[1], a);
    EXPECT_EQ(list[2], c);
    EXPECT_EQ(results.score_results(sd("0;1"), 1).size(), 1u);
    EXPECT_TRUE(results.score_results(sd("9;9"), 10).empty());
    // This rank counts from 0 within the result's own level, unlike that of add_entry: the 90 of
    // the other level does not push b from 0.
    EXPECT_EQ(results.result_rank(c), 2);
    EXPECT_EQ(results.result_rank(b), 0);
    // Equal contents, another object: not in the manager.
    EXPECT_EQ(results.result_rank(level_score("c", "0;1", 50)), -1);
    EXPECT_EQ(results.result_rank(nullptr), -1);

    // Results that are no scores are not listed.
    results.add_result(boost::make_shared<OtherLevelResult>(sd("e"), sd("1;0")));
    EXPECT_TRUE(results.score_results(sd("1;0"), 10).empty());
}

// Besides the contents, this fixes the layout at the start of the file, so a change in the order
// of those fields fails here even when write and read still agree.
TEST_F(ResultsTest, LevelResultsRoundTripThroughTheFile) {
    {
        ResultsManager results(file, 10);
        results.add_result(level_score("Ann", "0;1", 30));
        results.add_result(level_score("Bob", "0;1", 40));
        results.add_result(level_score("Ann", "", 5));
        results.add_entry(key, entry("Ann", 1000));
        results.add_entry("times", ResultEntry("Bob", boost::make_shared<GameTimeResult>(95)));
    }
    const std::string bytes = kiln_test::read_file(file);
    // After the stream header: the version, one key with its one entry.
    const std::string start =
        logic_test::Bytes().u32(0).u32(2).text(key).u32(1).i32(0).text("Ann").str();
    // After the version 0, the 2 counts the keys, key and "times", and the 1 counts the entries of
    // key.
    EXPECT_EQ(bytes.substr(tovik::io::Stream::signature.size() + 4, start.size()), start);
    ResultsManager read(file, 10);
    EXPECT_EQ(scores(read.score_results(sd("0;1"), 10)), (std::vector<int>{40, 30}));
    EXPECT_EQ(read.score_results(sd("0;1"), 10)[1]->player_name(), sd("Ann"));
    // An empty level name is a level of its own and does not match every result.
    EXPECT_EQ(scores(read.score_results(sd(""), 10)), (std::vector<int>{5}));
    ASSERT_EQ(read.best_entries(key, 10).size(), 1u);
    EXPECT_EQ(static_cast<const GameScoreResult&>(*read.best_entries(key, 10)[0].result()).score(), 1000);
    ASSERT_EQ(read.best_entries("times", 10).size(), 1u);
    const auto* time = dynamic_cast<const GameTimeResult*>(read.best_entries("times", 10)[0].result().get());
    ASSERT_TRUE(time);
    EXPECT_EQ(time->time(), 95);
    EXPECT_TRUE(read.flush());
    // Saving what was just loaded gives the same bytes, so a cycle of load and save does not alter
    // the file.
    EXPECT_EQ(kiln_test::read_file(file), bytes);
    EXPECT_FALSE(score_tampered());
}

// The flag belongs to the program and not to a manager: a changed ProtectedInt that is in neither
// table still makes the save leave out the best entries.
TEST_F(ResultsTest, AfterTamperingTheNextSaveDropsTheBestTablesOnly) {
    ResultsManager results(file, 10);
    results.add_entry(key, entry("Ann", 10));
    results.add_result(level_score("Ann", "0;0", 7));
    // A score changed in memory.
    ProtectedInt forged(1);
    ProtectedInt real(1000);
    // Bytes 5 to 9 are copy 1, which now says 1 beside outer copies made for 1000.
    for (int i = 5; i < 10; ++i) real.bytes()[i] = forged.bytes()[i];
    // The call is needed for its effect: reading is what compares the copies and raises the flag.
    real.get();
    ASSERT_TRUE(score_tampered());
    EXPECT_TRUE(results.flush());
    ResultsManager read(file, 10);
    EXPECT_TRUE(read.entries().empty());
    EXPECT_EQ(scores(read.score_results(sd("0;0"), 10)), (std::vector<int>{7}));
    // New best results are not kept either.
    read.add_entry(key, entry("Bob", 5));
    ResultsManager again(file, 10);
    EXPECT_TRUE(again.entries().empty());
}

TEST_F(ResultsTest, AnUnsortedFileComesBackSorted) {
    {
        // Written by hand because add_entry would put the entries in order: version 0, one key,
        // three entries of an int, a name and a result, then no level results.
        tovik::io::OFStream out;
        tovik::io::open_creating_directories(out, file);
        out.write_dword(std::uint32_t{0});
        out.write_count(1);
        out.write_string(key);
        out.write_count(3);
        for (int score : {1, 30, 20}) {
            out.write_int(0);
            out.write_string("p" + std::to_string(score));
            tovik::io::write_shared(out, boost::shared_ptr<PlayResultI>(boost::make_shared<GameScoreResult>(score)));
        }
        out.write_count(0);
        out.close();
    }
    ResultsManager results(file, 10);
    EXPECT_EQ(names(results.best_entries(key, 10)), (std::vector<std::string>{"p30", "p20", "p1"}));
}

TEST_F(ResultsTest, ADamagedFileIsKeptAsideAndTheResultsStartEmpty) {
    {
        ResultsManager results(file, 10);
        results.add_entry(key, entry("Ann", 10));
        results.add_result(level_score("Ann", "0;0", 7));
    }
    const std::string whole = kiln_test::read_file(file);
    // The cuts lose the last byte, half the file, or all but 30 bytes, which end one byte after
    // the 21 of the header, the 4 of the version and the 4 of the key count.
    for (std::size_t cut : {whole.size() - 1, whole.size() / 2, std::size_t{30}}) {
        kiln_test::write_file(file, whole.substr(0, cut));
        // Capture starts before the manager is built, because its constructor loads the file and
        // reports the damage.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        ResultsManager results(file, 10);
        EXPECT_TRUE(results.entries().empty()) << cut;
        EXPECT_TRUE(results.level_results().empty()) << cut;
        EXPECT_NE(errors.text().find("results.bin.damaged"), std::string::npos) << errors.text();
        EXPECT_EQ(kiln_test::read_file(file + ".damaged"), whole.substr(0, cut));
        // The empty tables replace the damaged file at once.
        ResultsManager reread(file, 10);
        EXPECT_TRUE(reread.level_results().empty());
        EXPECT_FALSE(fs::exists(file + ".damaged.damaged"));
    }
    // No file: empty, quiet, nothing written.
    fs::remove(file);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    ResultsManager fresh(file, 10);
    // A missing file makes reload return false, but it is no damage and so is not reported.
    EXPECT_FALSE(fresh.reload());
    EXPECT_EQ(errors.text(), "");
    EXPECT_FALSE(fs::exists(file));
}

// add_result passes on the outcome of the save. The target is replaced by a rename at the end, so
// a failure before or during it leaves the old contents whole.
TEST_F(ResultsTest, AFailedSaveReturnsFalseAndKeepsTheOldFile) {
    ResultsManager results(file, 10);
    ASSERT_TRUE(results.add_result(level_score("Ann", "0;0", 7)));
    const std::string before = kiln_test::read_file(file);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // The temporary file beside the target cannot be made.
    fs::create_directory(file + ".tmp");
    EXPECT_FALSE(results.add_result(level_score("Bob", "0;0", 8)));
    EXPECT_EQ(kiln_test::read_file(file), before);
    // Without this the last flush below would fail as well.
    fs::remove(file + ".tmp");
    // The rename over the target fails (a folder stands there).
    const std::string blocked = dir.file("blocked");
    fs::create_directories(blocked + "/inside");
    EXPECT_FALSE(results.save(blocked));
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    EXPECT_FALSE(fs::exists(blocked + ".tmp"));
    EXPECT_NE(errors.text(), "");
    // No temporary file in the working folder either.
    EXPECT_TRUE(results.flush());
    EXPECT_FALSE(fs::exists("temp_results.dat"));
}

// A null result is refused before the save, so no file appears.
TEST_F(ResultsTest, AddingNoResultIsRefused) {
    ResultsManager results(file, 10);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_FALSE(results.add_result(nullptr));
    EXPECT_EQ(errors.text(), "EXPECT: result\n");
    EXPECT_TRUE(results.level_results().empty());
    EXPECT_FALSE(fs::exists(file));
}

// Both tables are filled first, and a second manager reads the file, so clearing memory alone
// would not pass.
TEST_F(ResultsTest, ClearAndSaveEmptiesBothTablesInTheFile) {
    ResultsManager results(file, 10);
    results.add_entry(key, entry("Ann", 10));
    results.add_result(level_score("Ann", "0;0", 7));
    EXPECT_TRUE(results.clear_and_save());
    ResultsManager read(file, 10);
    EXPECT_TRUE(read.entries().empty());
    EXPECT_TRUE(read.level_results().empty());
}

}  // namespace
