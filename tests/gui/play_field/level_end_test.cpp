// The end of a level on the real game: a won level waits for its running
// effects, then adds the prize and bonuses, records the result, saves the
// profiles and shows the level-complete dialog, whose continuation goes on
// once; a lost level waits for the last ghost, shows the failure dialog and
// puts the restart copy back, in memory and in the profiles on disk.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <optional>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/results.h"
#include "Core/session.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/desktop_effects_host.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/renderers/ghost_renderer.h"
#include "gui/renderers/obj_drawer.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "logic/level_marking.h"
#include "logic/mission.h"
#include "logic/play_params.h"
#include "platform/paths.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/game_driver.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;

using play_field_test::StillGhost;

// The bundled data without the won level's zoom: its continuation runs at
// once (the zoom has its tests in scaling_game_screen_test.cpp).
GameDriver::Options without_zoom() {
    GameDriver::Options options;
    options.edit_data = [](const std::string& data_folder) {
        // Removing the background attribute from the tag is enough to switch the zoom off. The
        // replacement is made in the data folder before the game reads its skin.
        play_field_test::edit_text_file(data_folder + "/common_skin.xml",
                                        "<ScalingGameScreen background_fname=\"data/gui/backgrounds/scaling_game\">",
                                        "<ScalingGameScreen>");
    };
    return options;
}

class LevelEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback sets the current level in the player's progress before the level is
        // prepared, so the restart copy made during preparation already contains it.
        game = play_field_test::start_level(driver, without_zoom(), "0_0", "level1", [](core::Session& session) {
            // As the campaign does.
            session.current_profile()->find_property<core::CampaignPlayer>()->progress()->set_level_curr(
                tovik::StrDup(std::string("0_0")));
        });
        ASSERT_NE(game, nullptr);
        level = std::make_shared<gui::LevelInfo>(tovik::StrDup(std::string("0_0")), "level1");
        // The counters tell how often each callback ran, not just whether it did. Several tests
        // step on after the end of a level to catch a second call.
        game->set_on_level_won([this] { ++won; });
        game->set_on_level_failed([this] { ++failed; });
        game->set_on_continue([this] { ++continued; });
        driver->step();  // the loading screen's pop
    }
    // The driver is the first member and would otherwise be destroyed last, after the other
    // members. Resetting it here lets the screens go while the counters their callbacks write to
    // still exist.
    void TearDown() override { driver.reset(); }

    gui::SessionControllerBase& controller() { return *driver->screens().session_controller(); }
    core::Session& session() { return *controller().session(); }
    gui::GameDesktop& desktop() { return game->desktop(); }
    core::CampaignPlayer& player() { return *session().current_profile()->find_property<core::CampaignPlayer>(); }
    core::CampaignProgressBase& progress() { return *player().progress(); }
    template <class T>
    T* top() {
        return dynamic_cast<T*>(driver->screens().top_screen());
    }
    // Ann's total score as the profiles file on disk holds it.
    int total_score_on_disk() {
        // A separate list is read from the file, so changes that exist only in the session's
        // profiles do not show. The result -1 stands for a missing player or progress and cannot
        // be mistaken for a score of 0.
        core::ProfileList disk;
        disk.open(session().profiles().file_name());
        const auto ann = disk.find("Ann");
        if (!ann) return -1;
        const auto p = ann->find_property<core::CampaignPlayer>();
        return p && p->progress() ? p->progress()->score(1) : -1;
    }

    std::optional<GameDriver> driver;
    gui::LevelInfoPtr level;
    gui::GameScreen* game = nullptr;
    int won = 0, failed = 0, continued = 0;
};

TEST_F(LevelEndTest, AWonLevelWaitsForItsEffectsThenRecordsTheResultAndContinuesOnce) {
    bool busy = true;
    logic::GamePacketClient effect;
    effect.attach(&session().action_dispatcher());
    // The client takes part in the question whether all effects are over. While busy it answers
    // false; otherwise it leaves the value alone, so that it does not override another listener's
    // answer.
    effect.connect(logic::action_id::effects_finished, [&](logic::GameAction& action) {
        if (busy) action.data<logic::GameActionData_Bool>()->value = false;
    });
    const int total_before = progress().score(1);
    const std::string restart = session().restart_folder(level->id());
    ASSERT_TRUE(std::filesystem::exists(platform::resolve_path(restart + "/player_data.dat")));
    desktop().game().mission()->complete();
    driver->steps(3);
    // The won callback comes with the victory itself and does not wait for the effects. Only the
    // dialog and the earnings are held back.
    EXPECT_EQ(won, 1);
    EXPECT_FALSE(std::filesystem::exists(platform::resolve_path(restart))) << "a won level's restart copy goes";
    EXPECT_EQ(top<gui::LevelCompleteScreen>(), nullptr) << "an effect still runs";
    EXPECT_EQ(total_score_on_disk(), total_before) << "saved at once, before the earnings";

    busy = false;
    ASSERT_TRUE(driver->step_until([&] { return top<gui::LevelCompleteScreen>() != nullptr; }, 5));
    driver->steps(2);
    EXPECT_EQ(won, 1) << "once";
    auto* screen = top<gui::LevelCompleteScreen>();
    ASSERT_NE(screen, nullptr);
    const int prize = desktop().game().level_marking().prize();
    ASSERT_FALSE(screen->bonuses().empty());
    EXPECT_EQ(screen->bonuses().front(), (gui::BonusRow{L"Level prize", prize}));
    int bonuses = 0;
    // Row 0 is the level prize, checked just above, so the sum of the bonuses starts at 1.
    for (std::size_t i = 1; i < screen->bonuses().size(); ++i) {
        EXPECT_NE(screen->bonuses()[i].value, 0) << "a bonus of 0 adds no row";
        bonuses += screen->bonuses()[i].value;
    }
    EXPECT_EQ(screen->total_score(), screen->level_score() + prize + bonuses);
    // The dialog's total includes the level score, but the player's progress grows only by prize
    // and bonuses at this point. With a level score of 300, a prize of 100 and bonuses of 50, the
    // dialog shows 450 and the progress gains 150.
    EXPECT_EQ(progress().score(1), total_before + prize + bonuses);
    EXPECT_TRUE(player().carry_valid());
    EXPECT_EQ(player().carry().points, desktop().game().points());

    // The result is in the results file and the earnings in the profiles.
    const auto results = session().results().score_results(level->id(), 20);
    bool recorded = false;
    for (const auto& r : results) {
        // The list holds results through their base type, so entries of another kind give null and
        // are passed over.
        const auto* score = dynamic_cast<const core::ScoreLevelResult*>(r.get());
        recorded = recorded || (score && score->score() == screen->total_score());
    }
    EXPECT_TRUE(recorded);
    EXPECT_GT(screen->place(), 0);
    EXPECT_EQ(total_score_on_disk(), total_before + prize + bonuses);

    const std::size_t depth = driver->screens().stack().size();
    screen->continue_game();
    // Both calls come before a step, while the dialog is still on the stack. The second must
    // neither run the callback again nor queue further removals.
    screen->continue_game();
    EXPECT_EQ(continued, 1);
    driver->step();
    EXPECT_EQ(driver->screens().stack().size(), depth - 2) << "the dialog and the level's screen";
}

TEST_F(LevelEndTest, OutsideTheCampaignModeTheDialogComesWithoutTheWonFlag) {
    player().set_game_mode(core::CampaignPlayer::single_mode);
    desktop().game().mission()->complete();
    ASSERT_TRUE(driver->step_until([&] { return top<gui::LevelCompleteScreen>() != nullptr; }, 5));
    EXPECT_FALSE(player().carry_valid());
    EXPECT_TRUE(top<gui::LevelCompleteScreen>()->has_result());
    // The differences mode never zooms away, nor does a skin without the
    // scaling screen's picture.
    EXPECT_FALSE(gui::uses_scaling_screen(logic::search_differences));
    // This mode is refused because of the skin edited in without_zoom(), whereas the differences
    // mode above is refused whatever the skin holds.
    EXPECT_FALSE(gui::uses_scaling_screen(logic::by_title));
}

TEST_F(LevelEndTest, ALostLevelWaitsForTheLastGhostThenPutsTheRestartCopyBack) {
    const int total_before = progress().score(1);
    // The 250 points give the restart copy something to undo. Without them the score would be the
    // same before and after, and the checks below would prove nothing.
    progress().inc_score(250, 0);  // earned in the failed attempt
    ASSERT_EQ(progress().score(1), total_before + 250);
    // The test keeps its own pointer to the figure so that it can end the flight later. Until then
    // the ghost holds back the failure callback and the dialog.
    auto figure = std::make_shared<StillGhost>();
    desktop().add_renderer(boost::make_shared<gui::GhostRenderer>(desktop().effects_host(), figure));
    desktop().game().mission()->fail();
    driver->steps(3);
    EXPECT_EQ(failed, 0) << "a ghost still flies";

    figure->finished = true;
    // With the test's reference gone, the figure lives only as long as its renderer, so nothing
    // here keeps a finished ghost alive.
    figure.reset();
    driver->steps(3);
    EXPECT_EQ(failed, 1);
    EXPECT_NE(top<gui::MissionFailedScreen>(), nullptr) << "the failure dialog";
    EXPECT_FALSE(player().carry_valid());
    EXPECT_EQ(progress().score(1), total_before) << "the restart copy is back";
    // The in-memory score and the file are checked separately, because restoring the progress
    // without saving the profiles would leave the lost attempt's state on disk.
    EXPECT_EQ(total_score_on_disk(), total_before) << "and the profiles on disk hold it";
    driver->steps(2);
    EXPECT_EQ(failed, 1) << "once";
}

}  // namespace
