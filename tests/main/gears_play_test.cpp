// The gears played end to end on the real game: the second level's
// clockwork, solved by dragging loose gears onto the pins a chain needs,
// through the "lock open" dialog to the level's hidden-object game; the
// amber hall's music box, whose gears game opens it; and the host's
// developer keys of a gears game.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gears/gears.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "main/campaign_manager.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/mini_game_play_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/test_support.h"
#include "tovik/config_store.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor_tooltip.h"

namespace gears_play_test {

using namespace tovik;
using namespace tovik::game;
using kiln_test::GameDriver;

using mini_game_play::drag_onto;

// Plays one gears game from the campaign's start of the level to the screen after it. Progress is
// set up directly, the manager opens the right step, and the drags then go through the same driver
// input a player would use. Each ASSERT guards a pointer or a state that the following lines rely
// on.
TEST(GearsPlay, TheSecondLevelsClockworkIsSolvedByDragsAndTheLevelGoesOn) {
    GameDriver driver(kiln_test::fast_loading());
    kiln_test::start_to_main_menu(driver);
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    // The handlers capture both counters by reference, so the counters are declared before the
    // player object and outlive it.
    int attaches = 0, completions = 0;
    const mini_game_play::NewPlayer ann(*controller.session(),
                                        {{19, [&] { ++attaches; }},
                                         {logic::action_id::mini_game_complete, [&] { ++completions; }}});

    // The dialog and the valve are behind the player: the clockwork is next.
    const core::LevelId level(std::string("0;1"));
    core::CampaignProgressBase& progress = *ann.player().progress();
    // Actions count from 0, so with 0 and 1 done the level stands at action 2, the clockwork. Once
    // that is done too, the index read further down is 3.
    progress.action_done(level, 0);
    progress.action_done(level, 1);
    CampaignManager manager(controller);
    manager.start_level(level);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::MiniGameScreen>(driver) != nullptr; }, 20));
    auto* host = kiln_test::top_as<gui::MiniGameScreen>(driver);
    EXPECT_EQ(host->mini_game_type(), "gears");
    EXPECT_EQ(host->key(), "menu/gears_game");
    EXPECT_EQ(host->complete_text_key(), "menu/LockOpen");
    auto* game = dynamic_cast<gears::Gears*>(host->mini_game());
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->axes().size(), 6u);
    ASSERT_EQ(game->gears().size(), 7u) << "the two ends and five loose gears";
    EXPECT_EQ(game->gears_settings().file_path, gui::mini_games_file());
    EXPECT_EQ(game->gears_settings().prefix, "gears_clockwork");
    for (const auto& g : game->gears()) EXPECT_NE(g->image(), nullptr) << "every wheel has its picture";
    EXPECT_FALSE(game->is_complete());
    // A new player first hears how the gears play.
    ASSERT_TRUE(mini_game_play::close_lesson(driver, host));

    // Start (16 teeth) - large - small - large - finish (16): pins 2, 3, 4.
    drag_onto(driver, *game, 2, 2);
    // The last argument is the pin and the one before it picks the wheel: 2 for a large one, 0 for
    // a small one. With pins 2 and 3 filled, pin 4 is still empty, so the chain does not reach the
    // finish and the game must not be complete yet.
    drag_onto(driver, *game, 0, 3);
    EXPECT_FALSE(game->is_complete());
    drag_onto(driver, *game, 2, 4);
    EXPECT_EQ(attaches, 3) << "one action 19 a gear onto a pin";
    ASSERT_TRUE(mini_game_play::confirm_completion(driver));
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(driver.step_until([&] { return progress.level_action_index(level) == 3; }, 20))
        << "the clockwork's action is done";
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::GameScreen>(driver) != nullptr; }, 400))
        << "the level's hidden-object game follows";
}

// Here the gears game is opened from an object inside a running level, so the test also checks
// that the level pauses under it and resumes.
TEST(GearsPlay, TheHallsMusicBoxOpensByItsGearsAndTheLevelGoesOn) {
    std::optional<GameDriver> driver;
    gui::GameScreen* screen = play_field_test::start_level(driver, {}, "0_0", "level1");
    ASSERT_NE(screen, nullptr);
    gui::GameDesktop& desktop = screen->desktop();
    // Locking the weak pointer gives a shared one, which keeps the box readable for the last
    // check, after its game has closed.
    const auto box = desktop.game().dyn_obj_by_id("music_box_works").lock();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->status().locked);
    driver->steps(5);
    gui::MiniGameScreen* host = mini_game_play::open_object_game(*driver, desktop.game(), box);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->mini_game_type(), "gears");
    EXPECT_TRUE(desktop.is_game_paused()) << "the level waits";
    auto* gears = dynamic_cast<gears::Gears*>(host->mini_game());
    ASSERT_NE(gears, nullptr);
    ASSERT_EQ(gears->axes().size(), 4u);
    drag_onto(*driver, *gears, 2, 2);
    ASSERT_TRUE(mini_game_play::confirm_completion(*driver));
    // The same level screen has to come back on top, not a new one. From here on the host and its
    // gears are not touched again.
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == screen; }, 20));
    driver->step();
    EXPECT_FALSE(desktop.is_game_paused()) << "the level goes on";
    EXPECT_FALSE(box->status().locked) << "the music box is open";
}

TEST(GearsPlay, TheDeveloperKeysSwitchModesShowOutlinesAndWriteThePoints) {
    GameDriver::Options options = kiln_test::fast_loading();
    // The switch goes into the options because the driver is built from them.
    options.app_config["debug/@cheating"] = "true";
    GameDriver driver(options);
    kiln_test::start_to_main_menu(driver);
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    // With the lessons already taught, none should come up over the game and take the keys.
    play_field_test::teach_every_lesson(*controller.session());
    std::shared_ptr<gui::MiniGameScreen> host = gui::create_minigame_screen(driver.screens(), "gears", "gears_clock");
    controller.push_screen(host);
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() == host.get(); }, 5));
    auto* game = dynamic_cast<gears::Gears*>(host->mini_game());
    ASSERT_NE(game, nullptr);

    driver.key(SDL_SCANCODE_E);
    driver.step();
    EXPECT_EQ(game->mode(), 1);
    driver.key(SDL_SCANCODE_G);
    driver.step();
    EXPECT_TRUE(game->outlines_shown());
    driver.steps(2);  // drawn with the mode word and the outlines
    driver.key(SDL_SCANCODE_P);
    driver.step();
    EXPECT_EQ(game->mode(), 0);

    kiln_test::TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // The S key writes gears_points.xml by a relative name, so the working directory is moved to
    // the temporary folder for that one step. It is put back before the checks, so a failing one
    // cannot leave later tests in a folder that is gone.
    std::filesystem::current_path(dir.path());
    driver.key(SDL_SCANCODE_S);
    driver.step();
    std::filesystem::current_path(before);
    const std::string text = kiln_test::read_file(dir.file("gears_points.xml"));
    EXPECT_EQ(text, game->points_text());
    // The 36 characters are 8 for the opening line, 22 for the whole point0 line and 6 of the
    // next, each line break counted as one.
    EXPECT_EQ(text.substr(0, 36), "<points\n  point0 = \"330; 400\"\n  poin");
    EXPECT_FALSE(game->is_complete()) << "no key completes but C";

    // The configuration is reached through a global function, not through this driver, so the
    // switch is turned off again for the tests that follow. The binding comes after the change so
    // that it works from the new value.
    kiln::app_config().set<std::string>("debug/@cheating", "false");
    kiln::app_config().bind_all();
}

}  // namespace gears_play_test
