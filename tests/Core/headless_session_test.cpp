// The session end to end on a fresh user folder: a player plays the first
// level of the bundled campaign headless to its end, and a new session on
// the same folder finds the level completed, its score and its rank; a
// damaged profiles or results file loses nothing else.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/results.h"
#include "Core/session.h"
#include "logic/game.h"
#include "logic/mission.h"
#include "platform/clock.h"
#include "tests/support/headless_game.h"
#include "tests/tovik/log_capture.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/log.h"

namespace fs = std::filesystem;

namespace {

namespace gl = tovik::game::logic;
namespace core = tovik::game::core;

class HeadlessSessionTest : public ::testing::Test {
protected:
    HeadlessSessionTest() {
        tovik::kiln::PathManager::reset();
        tovik::kiln::PathManager::set_postfix("Kavrosta17/AmberVale");
        core::forget_campaign_xml();
        user = home.file("Kavrosta17/AmberVale/");
    }
    ~HeadlessSessionTest() override {
        core::forget_campaign_xml();
        tovik::kiln::PathManager::reset();
    }

    // The player's progress in level 0;0 after a session's view of it.
    struct Seen {
        bool completed = false;
        std::int32_t score = 0;
        std::int32_t rank = -1;
    };

    // A session over the profiles file; "Ann" made current (created when
    // missing).
    Seen open_session(bool play) {
        core::ProfileList profiles;
        profiles.open(core::ProfileList::user_file_name());
        core::SingleSession session(profiles);
        auto ann = profiles.find("Ann");
        if (!ann) {
            ann = boost::make_shared<core::Profile>("Ann");
            profiles.add(ann);
        }
        session.set_current_profile(ann);
        const auto player = ann->find_property<core::CampaignPlayer>();
        EXPECT_TRUE(player);
        if (!player) return {};
        core::CampaignProgressBase& progress = *player->progress();
        if (play) play_first_level(session, progress);
        Seen seen;
        seen.completed = progress.level_record(level_id).completed;
        seen.score = progress.level_record(level_id).score;
        for (const auto& result : session.results().score_results(level_id, 10)) {
            if (result->player_name() == tovik::StrDup(std::string("Ann"))) {
                seen.rank = session.results().result_rank(result);
                break;
            }
        }
        profiles.save();
        return seen;
    }

    // What the campaign manager and the play field do around one game.
    void play_first_level(core::Session& session, core::CampaignProgressBase& progress) {
        core::ObjsDataReader& reader = session.objects_data();
        reader.reload(true);
        const std::string level = headless::BundledData::level_path("level1");
        reader.read_level_objs(level);
        progress.set_level_curr(level_id);
        progress.on_action_start(level_id, 0);
        headless::HeadlessCreator creator(reader, session.action_dispatcher(), level, &progress);
        platform::ManualClock clock(5);
        platform::ScopedClock scoped(clock);
        gl::Game game;
        headless::HeadlessPlayer player(game, creator, session.action_dispatcher());
        game.reset();
        game.init(creator);
        ASSERT_TRUE(player.play());
        EXPECT_EQ(player.count(gl::action_id::bad_click), 0);
        prize = game.level_marking().prize();
        progress.inc_score(prize, 0);
        progress.action_done(level_id, 0);
        const auto result = boost::make_shared<core::ScoreLevelResult>(tovik::StrDup(std::string("Ann")), level_id,
                                                                       progress.score(0));
        EXPECT_TRUE(session.results().add_result(result));
    }

    // Overwrites the middle of the file.
    static void damage(const std::string& file) {
        const auto size = fs::file_size(file);
        ASSERT_GT(size, 8u);
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size / 2));
        const std::string junk(8, '\xEE');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }

    headless::BundledData data{"by_title"};
    kiln_test::TempDir home;
    kiln_test::ScopedEnv xdg{"XDG_DATA_HOME", home.path().c_str()};
    std::string user;
    const core::LevelId level_id = core::make_level_id(0, 0);
    std::int32_t prize = 0;
};

TEST_F(HeadlessSessionTest, AWonLevelIsFoundCompletedWithItsScoreAndRankByTheNextSession) {
    const Seen played = open_session(true);
    EXPECT_TRUE(played.completed);
    EXPECT_GT(prize, 0);
    EXPECT_GE(played.score, prize);
    EXPECT_EQ(played.rank, 0);
    ASSERT_TRUE(fs::exists(user + "saves/profiles.dat"));
    ASSERT_TRUE(fs::exists(user + "saves/results.bin"));

    const Seen again = open_session(false);
    EXPECT_TRUE(again.completed);
    EXPECT_EQ(again.score, played.score);
    EXPECT_EQ(again.rank, 0);

    // A damaged results file: an error line, the results kept aside, the
    // profiles untouched.
    damage(user + "saves/results.bin");
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        const Seen seen = open_session(false);
        EXPECT_NE(errors.text().find("results"), std::string::npos) << errors.text();
        EXPECT_TRUE(seen.completed);
        EXPECT_EQ(seen.score, played.score);
    }
    EXPECT_TRUE(fs::exists(user + "saves/results.bin.damaged"));

    // A cut profiles file: an error line, the file kept aside, the results
    // of a new play kept.
    const Seen replayed = open_session(true);
    EXPECT_EQ(replayed.rank, 0);
    fs::resize_file(user + "saves/profiles.dat", fs::file_size(user + "saves/profiles.dat") / 2);
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        core::ProfileList profiles;
        profiles.open(core::ProfileList::user_file_name());
        EXPECT_NE(errors.text().find("profiles"), std::string::npos) << errors.text();
        core::SingleSession session(profiles);
        EXPECT_FALSE(session.results().score_results(level_id, 10).empty());
    }
    EXPECT_TRUE(fs::exists(user + "saves/profiles.dat.damaged"));
}

}  // namespace
