// Every screen of the bundled game opened once on its own data: nothing a
// screen draws, plays or says is missing. A missing image, sound, font, text
// or skin key shows as an "EXPECT: " line of the error channel.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gui/screens/brush_effect_editor.h"
#include "gui/screens/credits_screen.h"
#include "gui/screens/gallery_screen.h"
#include "gui/screens/trophy_screen.h"
#include "Core/level_action_descriptor.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/painter.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/quest_dialog_screen.h"
#include "gui/screens/scenario_action_screen.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "main/campaign_manager.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/layout_check.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"

namespace {

using namespace tovik;
using namespace tovik::game;
using kiln_test::GameDriver;

// The "EXPECT: " lines of a capture, one a line, but for those the data
// means: the gallery notes that the amber hall's picture is wider than the
// screen (the hall scrolls; the gallery shows it scaled into its box).
std::vector<std::string> expect_lines(const std::string& text) {
    static const char* const meant[] = {"level_background_image: level = level1.xml width = 1280 height = 768"};
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find("EXPECT: ") == std::string::npos) continue;
        if (std::none_of(std::begin(meant), std::end(meant),
                         [&](const char* m) { return line.find(m) != std::string::npos; }))
            lines.push_back(line);
    }
    return lines;
}

// Steps while the screens show themselves; true when `screen` came on top.
template <class T>
T* wait_for(GameDriver& driver, int steps = 60) {
    driver.step_until([&] { return kiln_test::top_as<T>(driver) != nullptr; }, steps);
    T* screen = kiln_test::top_as<T>(driver);
    if (screen) driver.step_past_push_effect(*screen);
    return screen;
}

// The screen on top after `steps` steps: shot for the README (when the
// shot is named) and looked at by the layout check.
void look_at(GameDriver& driver, int steps, const std::string& shot, const std::string& where) {
    driver.steps(steps);
    if (!shot.empty()) driver.screenshot(shot);
    kiln_test::expect_laid_out(driver, where);
}

// Every menu and dialog opened from the main menu on, each looked at as
// it shows (the layout check) and shot for the README.
void open_every_menu(GameDriver& driver) {
    driver.start();
    driver.mouse_move(1000, 740);
    look_at(driver, 80, "logos", "the logos");  // the first logo shown in full
    driver.click(10, 10);  // past the logos
    if (driver.step_until([&] { return kiln_test::top_as<gui::NewPlayerScreen>(driver) != nullptr; }, 400)) {
        driver.step_past_push_effect(*kiln_test::top_as<gui::NewPlayerScreen>(driver));
        look_at(driver, 0, "new_player", "the new player's name");
    }
    ASSERT_TRUE(kiln_test::name_first_player(driver)) << "the main menu with a player";
    auto* menu = kiln_test::top_as<gui::MainMenuScreen>(driver);
    ASSERT_NE(menu, nullptr);
    driver.steps(30);
    // A few strokes on the colouring canvas with two of its tubes.
    gui::Painter& painter = menu->painter();
    const auto& box = painter.box();
    for (std::size_t tube = 0; tube < 2 && tube < painter.tube_buttons().size(); ++tube) {
        kiln_test::click_control(driver, *painter.tube_buttons()[tube]);
        driver.step();
        const int y = box[1] + (box[3] - box[1]) * int(tube + 1) / 3;
        driver.mouse_button(box[0] + 20, y, SDL_BUTTON_LEFT, true);
        for (int x = box[0] + 20; x < box[2] - 20; x += 12) {
            driver.mouse_move(x, y + (x % 48) - 24);
            driver.step();
        }
        driver.mouse_button(box[2] - 20, y, SDL_BUTTON_LEFT, false);
        driver.step();
    }
    look_at(driver, 5, "main_menu", "the main menu");

    kiln_test::click_control(driver, menu->options_button());
    auto* options = wait_for<gui::OptionsScreen>(driver);
    ASSERT_NE(options, nullptr);
    look_at(driver, 0, "options", "the options");
    options->on_credits();
    ASSERT_NE(wait_for<gui::CreditsScreen>(driver), nullptr);
    look_at(driver, 120, "credits", "the credits");
    driver.key(SDL_SCANCODE_ESCAPE);
    ASSERT_NE(wait_for<gui::OptionsScreen>(driver), nullptr);
    driver.key(SDL_SCANCODE_ESCAPE);
    ASSERT_NE(wait_for<gui::MainMenuScreen>(driver), nullptr);

    kiln_test::click_control(driver, menu->results_button());
    auto* results = wait_for<gui::BestResultsScreen>(driver);
    ASSERT_NE(results, nullptr);
    look_at(driver, 10, "best_results", "the best results");
    kiln_test::click_control(driver, results->cancel_button());
    ASSERT_NE(wait_for<gui::MainMenuScreen>(driver), nullptr);

    kiln_test::click_control(driver, menu->trophy_room_button());
    ASSERT_NE(wait_for<gui::TrophyScreen>(driver), nullptr);
    look_at(driver, 30, "trophy_room", "the trophy room");
    driver.key(SDL_SCANCODE_ESCAPE);
    ASSERT_NE(wait_for<gui::MainMenuScreen>(driver), nullptr);

    // The gallery shows the finished full-screen levels: the first one.
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    core::CampaignProgressBase& progress =
        *controller.session()->current_profile()->find_property<core::CampaignPlayer>()->progress();
    const core::LevelId first = core::make_level_id(0, 0);
    progress.set_level_curr(first);
    const std::size_t first_actions = controller.session()->campaign()->level(first).actions.size();
    for (std::size_t a = 0; a < first_actions; ++a) progress.action_done(first, static_cast<std::int32_t>(a));
    menu->on_activated();
    ASSERT_TRUE(menu->gallery_button().enabled());
    kiln_test::click_control(driver, menu->gallery_button());
    ASSERT_NE(wait_for<gui::GalleryScreen>(driver), nullptr);
    look_at(driver, 30, "gallery", "the gallery");
    driver.key(SDL_SCANCODE_ESCAPE);
    ASSERT_NE(wait_for<gui::MainMenuScreen>(driver), nullptr);

    // The developers' brush-effect editor.
    controller.push_screen(gui::create_brush_effect_editor(driver.screens()));
    ASSERT_NE(wait_for<gui::BrushEffectEditor>(driver), nullptr);
    look_at(driver, 10, "", "the brush-effect editor");
    driver.key(SDL_SCANCODE_ESCAPE);
    ASSERT_NE(wait_for<gui::MainMenuScreen>(driver), nullptr);

    kiln_test::click_control(driver, menu->logoff_button());
    ASSERT_NE(wait_for<gui::SelectPlayerScreen>(driver), nullptr);
    look_at(driver, 10, "players", "the players");
    driver.key(SDL_SCANCODE_ESCAPE);
    driver.steps(30);

    kiln_test::click_control(driver, menu->exit_button());
    driver.steps(30);
    kiln_test::expect_laid_out(driver, "the exit's question");
}

TEST(EveryScreen, TheMenusAndDialogsFindEverythingTheyShow) {
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    {
        GameDriver driver;  // with the logos and the loading screen's whole time
        open_every_menu(driver);
    }
    EXPECT_EQ(expect_lines(errors.text()), std::vector<std::string>{});
}

TEST(EveryScreen, TheMenusAndDialogsAreLaidOutOnALargeFullScreen) {
    const kiln_test::LargeFullScreen large;
    GameDriver driver(large.options());
    open_every_menu(driver);
    EXPECT_TRUE(kiln_test::LargeFullScreen::shown_full_screen(driver));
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
    return false;
}

// (Full screen on a larger desktop, the same screens are looked at by the
// whole-game test's way through the campaign.)
TEST(EveryScreen, EachActionOfTheCampaignFindsEverythingItShows) {
    const GameDriver::Options options = kiln_test::fast_loading();
    struct Action {
        core::LevelId level;
        std::size_t index;
        std::int32_t type;
    };
    std::vector<Action> actions;
    {
        GameDriver driver(options);
        kiln_test::start_to_main_menu(driver);
        const core::CampaignBase& campaign = *driver.screens().session_controller()->session()->campaign();
        for (const core::LevelId& level : campaign.level_list())
            for (std::size_t a = 0; a < campaign.level(level).actions.size(); ++a)
                actions.push_back({level, a, campaign.level(level).actions[a].type});
    }
    ASSERT_GE(actions.size(), 10u);
    for (const Action& entry : actions) {
        const core::LevelId& level = entry.level;
        const std::size_t action = entry.index;
        const std::int32_t type = entry.type;
        SCOPED_TRACE(std::string(level.view()) + " action " + std::to_string(action));
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        {
            GameDriver driver(options);
            kiln_test::start_to_main_menu(driver);
            gui::SessionControllerBase& controller = *driver.screens().session_controller();
            auto player = controller.session()->current_profile()->find_property<core::CampaignPlayer>();
            ASSERT_TRUE(player);
            core::CampaignProgressBase& progress = *player->progress();
            progress.set_level_curr(level);
            for (std::size_t done = 0; done < action; ++done)
                progress.action_done(level, static_cast<std::int32_t>(done));
            CampaignManager manager(controller);
            manager.start_level(level);
            ASSERT_TRUE(driver.step_until([&] { return shows_action(driver, type); }, 400)) << "type " << type;
            driver.steps(300);
            driver.screenshot("level_" + std::string(level.view()).replace(1, 1, "_") + "_action_" +
                              std::to_string(action));
            kiln_test::expect_laid_out(driver, std::string(level.view()) + " action " + std::to_string(action));
        }
        EXPECT_EQ(expect_lines(errors.text()), std::vector<std::string>{});
    }
}


}  // namespace
