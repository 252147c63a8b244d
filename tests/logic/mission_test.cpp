/*
 * Drives a mission through its states with a scripted tasks list and a creator that records the
 * ids of the actions posted. The outcome of check() depends on the tasks left, the pending
 * necessary action, the fouls in the campaign data and a debug switch; complete() and fail() set
 * the state directly. Completion is observed twice, by the state and by how often action 17 was
 * posted, because a failure in the same check hides the first.
 */
#include "logic/mission.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <sstream>

#include "logic/game.h"
#include "logic/game_action.h"
#include "tests/logic/game_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game::logic;

// A tasks list of `n` entries of which the first `taken` are taken.
class CountedTasks : public logic_test::TestTasksList {
public:
    // Marks indices 0 to taken - 1, so (2, 1) leaves task 1 open and check() can't complete yet.
    CountedTasks(unsigned n, unsigned taken) : m_n(n) {
        for (unsigned i = 0; i < taken; ++i) m_taken.insert(i);
    }
    unsigned size() const override { return m_n; }
    void take_all() {
        for (unsigned i = 0; i < m_n; ++i) m_taken.insert(i);
    }

private:
    unsigned m_n;
};

struct MissionFixture : ::testing::Test {
    MissionFixture() {
        game.take_creator(creator);
        game.set_tasks_list(tasks);
        game.set_mission(boost::make_shared<Mission>());
    }
    int completions() const { return static_cast<int>(std::count(creator.ids.begin(), creator.ids.end(), 17)); }

    // Declared before the game that takes it, so it is destroyed after it.
    logic_test::ActionCreator creator;
    Game game;
    boost::shared_ptr<CountedTasks> tasks = boost::make_shared<CountedTasks>(2, 1);
};

TEST_F(MissionFixture, CompletesOnceWhenNoTaskIsLeftAndNoNecessaryActionPends) {
    Mission& mission = *game.mission();
    mission.check();
    EXPECT_EQ(mission.state(), Mission::in_play);

    tasks->take_all();
    tasks->set_necessary_action({"menu/door", "door_1"});
    mission.check();
    EXPECT_EQ(mission.state(), Mission::in_play) << "the necessary action is pending";

    tasks->set_necessary_action({"menu/door", ""});
    mission.check();
    EXPECT_EQ(mission.state(), Mission::complete_state);
    mission.check();
    mission.complete();
    EXPECT_EQ(completions(), 1) << "a second completion is silent";
}

TEST_F(MissionFixture, FailureWinsOverACompletionInTheSameCheck) {
    tasks->take_all();
    // One check does both steps: it completes, posting action 17, and then fails for lack of
    // fouls, so the count is 1 while the state reads failed.
    creator.campaign.fouls = 0;
    game.mission()->check();
    EXPECT_EQ(completions(), 1);
    EXPECT_EQ(game.mission()->state(), Mission::failed);
    // The checks of the next steps (the fouls still out, then back) neither
    // post action 17 again nor turn the failed mission complete.
    for (int step = 0; step < 3; ++step) game.mission()->check();
    creator.campaign.fouls = 2;
    game.mission()->check();
    game.mission()->complete();
    EXPECT_EQ(completions(), 1);
    EXPECT_EQ(game.mission()->state(), Mission::failed);
}

TEST_F(MissionFixture, NoAutoCompletionWhileDisabledButCompleteStillWorks) {
    logic_test::ScopedConfig disabled("debug/@disable_auto_mission_complete", "true", "false");
    tasks->take_all();
    // The switch holds back the failure too: with no fouls left this check would otherwise end in
    // failed.
    creator.campaign.fouls = 0;
    game.mission()->check();
    EXPECT_EQ(game.mission()->state(), Mission::in_play);
    game.mission()->complete();
    EXPECT_EQ(game.mission()->state(), Mission::complete_state);
    EXPECT_EQ(completions(), 1);
}

TEST(MissionTest, WithoutCampaignDataNoFoulIsLeftAndTheMissionFails) {
    logic_test::ActionCreator creator;
    creator.with_campaign = false;
    Game game;
    game.take_creator(creator);
    game.set_mission(boost::make_shared<Mission>());
    // Must exist before check(), which logs the failed soft check and goes on.
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    game.mission()->check();
    EXPECT_EQ(game.mission()->state(), Mission::failed);
    EXPECT_NE(captured.text().find("EXPECT: m_campaign_data"), std::string::npos);
}

TEST(MissionTest, StreamKeepsTheStateAndClearsTheGame) {
    Game game;
    Mission mission;
    mission.set_game(&game);
    mission.fail();
    std::stringbuf buffer;
    {
        tovik::io::OStream out(&buffer);
        mission.write(out);
    }
    // A zero byte, then state 3 as a little-endian 32-bit value. The explicit length keeps the
    // string from ending at the first zero.
    EXPECT_EQ(buffer.str(), std::string("\0\3\0\0\0", 5));
    Mission read;
    read.set_game(&game);
    tovik::io::IStream in(&buffer);
    read.read(in);
    EXPECT_EQ(read.state(), Mission::failed);
    // The game pointer isn't streamed; reading resets it, so set_game() has to follow a read.
    EXPECT_EQ(read.game(), nullptr);
}

}  // namespace
