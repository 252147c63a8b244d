// The level save and the restart copy on disk: a private user folder, a
// campaign and a logged-in player.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>

#include "Core/campaign_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/play_field/level_save.h"
#include "platform/paths.h"
#include "tests/Core/campaign_fixture.h"
#include "tovik/directory.h"
#include "tovik/file.h"
#include "tests/Core/common_skin_fixture.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/config_store.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/log.h"
#include "tovik/log_path.h"
#include "tovik/stream.h"

namespace fs = std::filesystem;

namespace {

using namespace tovik::game;
using gui::LevelInfo;

// The program's paths hold "\\": the platform resolves them.
std::string native(const std::string& path) { return platform::resolve_path(path); }
// A file that cannot be opened gives an empty string, the same as an empty file. A test that
// compares bytes from before and after therefore needs the file to exist at both times.
std::string read_bytes(const std::string& path) {
    std::ifstream in(native(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of its statement, and the code under test can open the file as soon as this returns.
void write_bytes(const std::string& path, const std::string& bytes) {
    tovik::create_directories_for_file(path);
    std::ofstream(native(path), std::ios::binary) << bytes;
}

// Wires up the global skin, path and campaign state that the save code reads, then logs Ann in.
// The level payload in these tests is a single integer, so a save can be told from another by its
// number.
class LevelSaveTest : public core_test::CommonSkinTest {
protected:
    void SetUp() override {
        make_common_skin("<game score_initial=\"100\"/>");
        std::string players;
        // Makes ten entries, from <player1>P1</player1> to <player10>P10</player10>, which the
        // text table below holds under menu/best-results/default.
        for (int i = 1; i <= 10; ++i) players += "<player" + std::to_string(i) + ">P" + std::to_string(i) + "</player" + std::to_string(i) + ">";
        kiln_test::write_file(dir.file("skin_ru.xml"), skin_test::xml_file("<menu/>"));
        kiln_test::write_file(dir.file("ru.xml"),
                              skin_test::xml_file("<menu><best-results><default>" + players + "</default></best-results></menu>"));
        // The language skin settings are global. They are given before create_language_skin is
        // called, and TearDown clears them again.
        tovik::kiln::set_language_skin_file(dir.file("skin_ru.xml"));
        tovik::kiln::set_text_table_file(dir.file("ru.xml"));
        tovik::kiln::set_skin_language("ru");
        tovik::kiln::set_resources_file("");
        tovik::kiln::create_language_skin(resources);
        // Reset first, so that no path state of an earlier test is mixed with the postfix set
        // next.
        tovik::kiln::PathManager::reset();
        tovik::kiln::PathManager::set_postfix("Kavrosta17/AmberVale");
        auto& config = tovik::kiln::app_config();
        // The campaign folder is moved into the private home, where campaign.xml is written a few
        // lines below.
        config.set<std::string>("levels/@dir", home.file("levels"));
        config.bind_all();
        // Forgets a campaign read by an earlier test, so the graph written next is the one that
        // counts.
        core::forget_campaign_xml();
        kiln_test::write_file(home.file("levels/campaign.xml"), campaign_test::graph_xml);
        profiles.open(core::ProfileList::user_file_name());
        session = std::make_unique<core::SingleSession>(profiles);
        ann = boost::make_shared<core::Profile>("Ann");
        profiles.add(ann);
        session->set_current_profile(ann);
        player = ann->find_property<core::CampaignPlayer>();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the player
        // without a check of their own.
        ASSERT_TRUE(player);
    }
    void TearDown() override {
        // The test hooks are global and outlive a test. Clearing them here also covers a body that
        // an ASSERT left early, which would otherwise pass its failing copies on to the next test.
        gui::level_save_testing::set_copy_file({});
        gui::level_save_testing::set_player_data_write_fails(false);
        // The session goes while the skin, the campaign and the paths it was made with are still
        // in place.
        session.reset();
        tovik::kiln::reset_language_skin();
        tovik::kiln::set_language_skin_file("");
        tovik::kiln::set_text_table_file("");
        core::forget_campaign_xml();
        tovik::kiln::PathManager::reset();
        CommonSkinTest::TearDown();
    }

    bool save(const LevelInfo& level, std::int32_t value) {
        return gui::save_level(*session, level, [&](tovik::io::OStream& out) { out.write_int(value); });
    }
    // The value read back, or -1 when the save did not load.
    std::int32_t load(const LevelInfo& level) {
        LevelInfo read;
        // Stands for failure, so a test must not save -1 as its value.
        std::int32_t value = -1;
        // A stream too short for the integer throws from inside the reader. load_level has to turn
        // such damage into false and not let the exception out.
        const bool ok = gui::load_level(*session, level, read, [&](tovik::io::IStream& in) {
            if (!in.read_int32(value)) throw std::runtime_error("short game");
        });
        if (ok) {
            // The record carries the level's path as well as the game, so a successful load must
            // fill in both.
            EXPECT_EQ(read.path(), level.path());
        }
        return ok ? value : -1;
    }
    std::string temp_file() const { return gui::autosave_folder() + "/temp"; }

    kiln_test::TempDir home;
    // Initialised from home, so it must stay declared after it. Members are destroyed in reverse
    // order, so the session, the profiles and this variable go before the folder itself.
    kiln_test::ScopedEnv xdg{"XDG_DATA_HOME", home.path().c_str()};
    core::ProfileList profiles;
    std::unique_ptr<core::SingleSession> session;
    boost::shared_ptr<core::Profile> ann;
    boost::shared_ptr<core::CampaignPlayer> player;
    LevelInfo level1{tovik::StrDup(std::string("0_1")), "level1"};
    LevelInfo level2{tovik::StrDup(std::string("0_2")), "level2"};
};

TEST_F(LevelSaveTest, RoundTripThroughTheTemporaryFile) {
    EXPECT_EQ(load(level1), -1) << "no save yet";
    ASSERT_TRUE(save(level1, 42));
    EXPECT_TRUE(session->level_save_exists(level1.id()));
    // A finished save leaves nothing under the temporary name.
    EXPECT_FALSE(fs::exists(native(temp_file())));
    EXPECT_EQ(load(level1), 42);
    ASSERT_TRUE(save(level1, 7)) << "over the old save";
    EXPECT_EQ(load(level1), 7);
}

TEST_F(LevelSaveTest, AFailedWriteKeepsTheOldSaveAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(save(level1, 42));
    // The bytes are compared, not just the loaded value, so even a partial overwrite of the old
    // save would show.
    const std::string before = read_bytes(session->level_save_path(level1.id()));
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // The writer puts out some data before it throws, so the failure comes in the middle of the
    // save and not before it starts.
    EXPECT_FALSE(gui::save_level(*session, level1, [](tovik::io::OStream& out) {
        out.write_int(1);
        throw std::runtime_error("disk full");
    }));
    // The exception's own text has to reach the error channel, since the caller gets no more than
    // false.
    EXPECT_NE(errors.text().find("disk full"), std::string::npos);
    EXPECT_EQ(read_bytes(session->level_save_path(level1.id())), before);
    EXPECT_FALSE(fs::exists(native(temp_file())));
}

TEST_F(LevelSaveTest, DamagedForeignAndHostileSavesDoNotLoad) {
    ASSERT_TRUE(save(level2, 5));
    const std::string other = read_bytes(session->level_save_path(level2.id()));
    ASSERT_TRUE(save(level1, 42));
    const std::string path = session->level_save_path(level1.id());
    const std::string good = read_bytes(path);

    std::string flipped = good;
    // The first 21 bytes, the length the "header only" case below keeps, stay as they were. The
    // damage is thus in the body, and a check of the header alone would not find it.
    for (std::size_t i = 21; i < flipped.size(); ++i) flipped[i] = char(~flipped[i]);
    // A record naming "../x": its id would make the next save a path.
    std::string hostile;
    {
        // Writes a record with no game data over the save. The good bytes were read before this,
        // and the loop below overwrites the file again for each case.
        gui::save_level(*session, level1, [&](tovik::io::OStream&) {});
        hostile = read_bytes(path);
        const std::string id = "0_1";
        const std::size_t at = hostile.find(id);
        ASSERT_NE(at, std::string::npos);
        hostile.replace(at, id.size(), "../");  // same length keeps the stream's counts
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The other level's save is undamaged and would load under its own id. It is refused here
    // because it does not belong to the level asked for.
    const Case cases[] = {
        {"flipped bytes", flipped},
        {"truncated", good.substr(0, good.size() - 2)},
        {"header only", good.substr(0, 21)},
        {"empty", ""},
        {"another level's save", other},
        {"a hostile level id", hostile},
    };
    for (const Case& c : cases) {
        write_bytes(path, c.bytes);
        // A new capture for each case, so a message from one case cannot satisfy the check of the
        // next.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        EXPECT_EQ(load(level1), -1) << c.what;
        // Named with one kind of separator, though the path is made with both.
        EXPECT_NE(errors.text().find(tovik::logged_path(path)), std::string::npos) << c.what << ": the file is named";
        EXPECT_EQ(errors.text().find('\\'), std::string::npos) << errors.text();
    }
}

TEST_F(LevelSaveTest, LevelIdsThatWouldNameOtherFilesAreRefused) {
    // Covers both separators, since the program's paths may hold either, and "..", which has no
    // separator but still names a parent folder.
    for (const char* id : {"../x", "a/b", "a\\b", ".."}) {
        LevelInfo evil{tovik::StrDup(std::string(id)), "level1"};
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        EXPECT_FALSE(save(evil, 1)) << id;
        EXPECT_FALSE(gui::store_restart_point(*session, evil)) << id;
        EXPECT_FALSE(gui::restore_for_restart(*session, evil)) << id;
        EXPECT_EQ(load(evil), -1) << id;
    }
    // Refusal has to come before folders are made: not even the autosave folder may appear.
    EXPECT_FALSE(fs::exists(native(gui::autosave_folder()))) << "nothing written anywhere";
}

// A level without an id would share "restart_for_" with every other one: it
// gets no restart folder. A won level's copy is removed.
TEST_F(LevelSaveTest, NoRestartFolderForAnEmptyIdAndAWonLevelsCopyGoes) {
    LevelInfo nameless{tovik::StrDup(std::string()), "level1"};
    EXPECT_FALSE(gui::store_restart_point(*session, nameless));
    EXPECT_FALSE(gui::restore_for_restart(*session, nameless));
    EXPECT_FALSE(gui::remove_restart_point(*session, nameless));
    // This is the folder name that the prefix gives with an empty id after it.
    EXPECT_FALSE(fs::exists(native(session->player_save_path() + "/restart_for_")));

    // Two copies are stored, so that the removal of one can be seen to leave the other.
    ASSERT_TRUE(gui::store_restart_point(*session, level1));
    ASSERT_TRUE(gui::store_restart_point(*session, level2));
    EXPECT_TRUE(gui::remove_restart_point(*session, level1));
    EXPECT_FALSE(fs::exists(native(session->restart_folder(level1.id()))));
    EXPECT_TRUE(fs::exists(native(session->restart_folder(level2.id())))) << "another level's copy stays";
    // The result tells whether there was a copy to remove: true the first time, false now.
    EXPECT_FALSE(gui::remove_restart_point(*session, level1)) << "none left";
}

TEST_F(LevelSaveTest, TheRestartCopyPutsBackPlayerDataResultsAndSaves) {
    ASSERT_TRUE(save(level2, 5));  // a save of another level, before the start
    ASSERT_TRUE(gui::store_restart_point(*session, level1));
    const std::string r = session->restart_folder(level1.id());
    const std::string results_file = session->results().path();
    EXPECT_TRUE(fs::exists(native(r + "/player_data.dat")));
    // The file name is what follows the last separator of either kind. With no separator,
    // find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole string.
    EXPECT_TRUE(fs::exists(native(r + "/" + results_file.substr(results_file.find_last_of("/\\") + 1))));
    EXPECT_TRUE(fs::exists(native(r + "/level_0_2")));
    const std::string results_before = read_bytes(results_file);

    // What the failed attempt earned.
    player->add_trophy(1, 2);
    gui::add_default_best_results(*session, level1, 100, 10);
    // Makes sure the results file really changed. If it had not, finding the old bytes after the
    // restore would prove nothing.
    ASSERT_NE(read_bytes(results_file), results_before);
    ASSERT_TRUE(save(level2, 6));
    // A save made after the restart point and so not in the copy. Restoring must remove it, not
    // just overwrite the files the copy has.
    write_bytes(session->player_save_path() + "/level_9_9", "later");

    ASSERT_TRUE(gui::restore_for_restart(*session, level1));
    // The same player object taken in SetUp is asked, so the restore has to change it in place and
    // not only put back the file.
    EXPECT_TRUE(player->trophies().empty());
    EXPECT_EQ(read_bytes(results_file), results_before);
    EXPECT_TRUE(session->results().score_results(level1.id(), 1).empty()) << "read again";
    EXPECT_EQ(load(level2), 5);
    EXPECT_FALSE(fs::exists(native(session->player_save_path() + "/level_9_9")));
    // A successful restore uses the copy up, which is why the second call below fails.
    EXPECT_FALSE(fs::exists(native(r)));
    EXPECT_FALSE(gui::restore_for_restart(*session, level1)) << "no copy any more";
}

TEST_F(LevelSaveTest, FailedCopiesKeepTheRestartFolderAndTheResults) {
    ASSERT_TRUE(gui::store_restart_point(*session, level1));
    const std::string r = session->restart_folder(level1.id());
    gui::add_default_best_results(*session, level1, 100, 10);
    const std::string results_now = read_bytes(session->results().path());
    // Every copy fails from here on, as on a full disk. The restore must then stop without having
    // spent either the copy or the current results.
    gui::level_save_testing::set_copy_file([](const std::string&, const std::string&, bool) { return false; });
    EXPECT_FALSE(gui::restore_for_restart(*session, level1));
    EXPECT_TRUE(fs::exists(native(r + "/player_data.dat")));
    EXPECT_EQ(read_bytes(session->results().path()), results_now) << "not deleted before its copy came back";
    gui::level_save_testing::set_copy_file({});
    EXPECT_TRUE(gui::restore_for_restart(*session, level1)) << "the kept copy still works";
}

TEST_F(LevelSaveTest, ADamagedPlayerDataFileChangesNothing) {
    ASSERT_TRUE(gui::store_restart_point(*session, level1));
    const std::string d = session->restart_folder(level1.id()) + "/player_data.dat";
    // Keeps the first 30 bytes of the player's data, so the file exists but cannot be read to its
    // end.
    write_bytes(d, read_bytes(d).substr(0, 30));
    // Earned after the restart point. If the trophy is still there after the failed restore, the
    // player in memory was left alone.
    player->add_trophy(3, 4);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_FALSE(gui::restore_for_restart(*session, level1));
    EXPECT_NE(errors.text().find("player_data.dat"), std::string::npos);
    EXPECT_EQ(player->trophies().size(), 1u);
    EXPECT_TRUE(fs::exists(native(d)));
}

TEST_F(LevelSaveTest, APlayerDataWriteErrorLeavesNoRestartCopy) {
    const std::string r = session->restart_folder(level1.id());
    // Makes the last step of storing fail. The folder checked below must be gone, or its remains
    // could be taken for a copy.
    gui::level_save_testing::set_player_data_write_fails(true);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_FALSE(gui::store_restart_point(*session, level1));
    EXPECT_FALSE(fs::exists(native(r)));
    EXPECT_NE(errors.text().find("player_data.dat"), std::string::npos);
}

// The player's data marks a whole restart copy: it is written after every
// copy, and a copy that fails leaves no restart copy at all (one put back
// later would remove the level saves it lacks).
TEST_F(LevelSaveTest, ARestartCopyCutShortIsNoRestartCopy) {
    ASSERT_TRUE(save(level2, 5));
    const std::string r = session->restart_folder(level1.id());
    // The order matters: the first pass leaves a whole copy behind. The second must clear that one
    // before it starts copying, or the hook would find its player_data.dat, and must end with no
    // folder at all.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the level save's copy fails" : "every copy works");
        int copies = 0;
        gui::level_save_testing::set_copy_file([&](const std::string& from, const std::string& to, bool overwrite) {
            ++copies;
            EXPECT_FALSE(fs::exists(native(r + "/player_data.dat"))) << "the player's data comes last";
            // The failing pass still counts two copies, so a failed level save does not keep the
            // results from being tried, whichever of them comes first.
            if (fails && from.find("level_0_2") != std::string::npos) return false;
            // Other calls do the real copy, so the successful pass leaves true files on disk.
            return tovik::File::copy(from.c_str(), to.c_str(), overwrite ? 1u : 0u);
        });
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        EXPECT_EQ(gui::store_restart_point(*session, level1), !fails);
        EXPECT_EQ(copies, 2) << "the level save and the results";
        EXPECT_EQ(fs::exists(native(r)), !fails);
        // Checked both ways: the message must appear when a copy fails and must be absent when
        // none does.
        EXPECT_EQ(errors.text().find("no restart copy") != std::string::npos, fails) << errors.text();
    }
    // The hook refers to the loop's locals, which are gone by now, so it is taken out before the
    // next call that could copy.
    gui::level_save_testing::set_copy_file({});
    EXPECT_FALSE(gui::restore_for_restart(*session, level1)) << "nothing to put back";
    EXPECT_EQ(load(level2), 5) << "the level save stays";
}

TEST_F(LevelSaveTest, TenDefaultBestResultsOnlyForALevelWithoutAny) {
    gui::add_default_best_results(*session, level1, 100, 10);
    // Asks for 20, more than the ten expected, so that surplus results would show in the count.
    const auto results = session->results().score_results(level1.id(), 20);
    ASSERT_EQ(results.size(), 10u);
    std::vector<int> scores;
    for (const auto& r : results) scores.push_back(boost::dynamic_pointer_cast<core::ScoreLevelResult>(r)->score());
    // The start is 100 and the step 10, so the ten scores run from 100 to 100 + 9 * 10 = 190. They
    // come back highest first.
    EXPECT_EQ(scores, (std::vector<int>{190, 180, 170, 160, 150, 140, 130, 120, 110, 100}));
    // The level has results now, so this call must add nothing. A second set would make the count
    // below 20.
    gui::add_default_best_results(*session, level1, 100, 10);
    EXPECT_EQ(session->results().score_results(level1.id(), 20).size(), 10u);
}

}  // namespace
