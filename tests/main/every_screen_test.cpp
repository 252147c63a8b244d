// Every screen of the bundled game opened once on its own data: nothing a
// screen draws, plays or says is missing. A missing image, sound, font, text
// or skin key shows as an "EXPECT: " line of the error channel.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gui/screens/credits_screen.h"
#include "Core/level_action_descriptor.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/quest_dialog_screen.h"
#include "gui/screens/scenario_action_screen.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "main/campaign_manager.h"
#include "tests/main/menu_start_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"

namespace {

using namespace tovik;
using namespace tovik::game;
using kiln_test::GameDriver;

// The "EXPECT: " lines of a capture, one a line.
std::vector<std::string> expect_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("EXPECT: ") != std::string::npos) lines.push_back(line);
    return lines;
}

// Steps while the screens show themselves; true when `screen` came on top.
template <class T>
T* wait_for(GameDriver& driver, int steps = 60) {
    driver.step_until([&] { return kiln_test::top_as<T>(driver) != nullptr; }, steps);
    // The wait's own result is not used: the top screen is looked up again, which gives null when
    // the steps ran out, and the callers check that pointer.
    T* screen = kiln_test::top_as<T>(driver);
    if (screen) driver.step_past_push_effect(*screen);
    return screen;
}

// Walks through the menus in one game while the capture runs. The capture stands outside the
// driver's block, so lines written while the game shuts down are counted too, and the check comes
// after the block.
TEST(EveryScreen, TheMenusAndDialogsFindEverythingTheyShow) {
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    {
        GameDriver driver;  // with the logos and the loading screen's whole time
        kiln_test::start_to_main_menu(driver);
        auto* menu = kiln_test::top_as<gui::MainMenuScreen>(driver);
        ASSERT_NE(menu, nullptr);
        driver.steps(30);
        driver.screenshot("main_menu");

        // The steps below keep using menu after coming back to it, so the main menu must stay the
        // same object while other screens cover it.
        kiln_test::click_control(driver, menu->options_button());
        auto* options = wait_for<gui::OptionsScreen>(driver);
        ASSERT_NE(options, nullptr);
        driver.screenshot("options");
        options->on_credits();
        ASSERT_NE(wait_for<gui::CreditsScreen>(driver), nullptr);
        driver.steps(120);
        driver.screenshot("credits");
        // Escape closes one screen at a time: from the credits to the options, then from the
        // options to the main menu.
        driver.key(SDL_SCANCODE_ESCAPE);
        ASSERT_NE(wait_for<gui::OptionsScreen>(driver), nullptr);
        driver.key(SDL_SCANCODE_ESCAPE);
        ASSERT_NE(wait_for<gui::MainMenuScreen>(driver), nullptr);

        kiln_test::click_control(driver, menu->results_button());
        auto* results = wait_for<gui::BestResultsScreen>(driver);
        ASSERT_NE(results, nullptr);
        driver.steps(10);
        kiln_test::click_control(driver, results->cancel_button());
        ASSERT_NE(wait_for<gui::MainMenuScreen>(driver), nullptr);

        kiln_test::click_control(driver, menu->logoff_button());
        ASSERT_NE(wait_for<gui::SelectPlayerScreen>(driver), nullptr);
        driver.steps(10);
        driver.key(SDL_SCANCODE_ESCAPE);
        driver.steps(30);

        // What the exit shows is not asserted; the steps only let it run, so that anything missing
        // reaches the capture.
        kiln_test::click_control(driver, menu->exit_button());
        driver.steps(30);
    }
    EXPECT_EQ(expect_lines(errors.text()), std::vector<std::string>{});
}

// Each action of the campaign, started as the campaign starts it for a new
// player who has done the ones before it, shows its screen with everything
// it needs.
// Whether the screen on top is the one an action of the type shows.
bool shows_action(GameDriver& driver, std::int32_t type) {
    using core::LevelActionDescriptor;
    switch (type) {
        case LevelActionDescriptor::type_dialog: return kiln_test::top_as<amber_vale::QuestDialogScreen>(driver);
        case LevelActionDescriptor::type_scenario_action:
            return kiln_test::top_as<amber_vale::ScenarioActionScreen>(driver);
        case LevelActionDescriptor::type_mini_game: return kiln_test::top_as<gui::MiniGameScreen>(driver);
        case LevelActionDescriptor::type_game: return kiln_test::top_as<gui::GameScreen>(driver);
        case LevelActionDescriptor::type_comics: return kiln_test::top_as<gui::ComicsScreen>(driver);
    }
    // A type not listed above matches no screen, so the caller's wait runs out and its failure
    // gives the type's number.
    return false;
}

// The first game only lists the actions. Each one is then shown in a newly started game with a
// capture of its own, so a missing resource is blamed on the action that asked for it.
TEST(EveryScreen, EachActionOfTheCampaignFindsEverythingItShows) {
    // Holds copies of what the campaign says, since the game that owns the campaign ends before
    // the list is used.
    struct Action {
        core::LevelId level;
        std::size_t index;
        std::int32_t type;
    };
    std::vector<Action> actions;
    {
        GameDriver driver(kiln_test::fast_loading());
        kiln_test::start_to_main_menu(driver);
        const core::CampaignBase& campaign = *driver.screens().session_controller()->session()->campaign();
        for (const core::LevelId& level : campaign.level_list())
            for (std::size_t a = 0; a < campaign.level(level).actions.size(); ++a)
                actions.push_back({level, a, campaign.level(level).actions[a].type});
    }
    // An empty list would let the loop below pass without showing anything.
    ASSERT_GE(actions.size(), 10u);
    for (const auto& [level, action, type] : actions) {
        SCOPED_TRACE(std::string(level.view()) + " action " + std::to_string(action));
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        {
            GameDriver driver(kiln_test::fast_loading());
            kiln_test::start_to_main_menu(driver);
            gui::SessionControllerBase& controller = *driver.screens().session_controller();
            auto player = controller.session()->current_profile()->find_property<core::CampaignPlayer>();
            ASSERT_TRUE(player);
            core::CampaignProgressBase& progress = *player->progress();
            progress.set_level_curr(level);
            // The actions before the wanted one are marked done, so the level goes on from there:
            // for index 2 the loop marks 0 and 1, for index 0 it marks none.
            for (std::size_t done = 0; done < action; ++done)
                progress.action_done(level, static_cast<std::int32_t>(done));
            CampaignManager manager(controller);
            // The progress has to be set before this call, because the action that comes up
            // depends on it.
            manager.start_level(level);
            ASSERT_TRUE(driver.step_until([&] { return shows_action(driver, type); }, 400)) << "type " << type;
            // Once the screen has come, 300 more steps let later drawing, sounds and speech happen
            // while the capture still runs.
            driver.steps(300);
            // Only the character at position 1 of the level's id is changed for the file name: an
            // id 1-2 would give level_1_2_action_0 for its first action. The id needs at least one
            // character, or replace throws.
            driver.screenshot("level_" + std::string(level.view()).replace(1, 1, "_") + "_action_" +
                              std::to_string(action));
        }
        EXPECT_EQ(expect_lines(errors.text()), std::vector<std::string>{});
    }
}

}  // namespace
