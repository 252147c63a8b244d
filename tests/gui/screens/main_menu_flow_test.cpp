// The main menu, the campaign map and the comics on the real game: the
// player check, the welcome line, the way from Play to the map, the map's
// buttons and back menu, the comics pages and the skin's string set.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/quest_dialog_screen.h"
#include "gui/screens/scenario_action_screen.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/screens/string_spot_set.h"
#include "main/campaign_manager.h"
#include "tests/support/menu_start_support.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using kiln_test::top_as;

// A new installation past the logos, up to the new-player dialog the menu
// asks with.
bool start_to_new_player_dialog(GameDriver& driver) {
    kiln_test::fresh_campaign();
    driver.start();
    driver.steps(2);
    driver.click(10, 10);
    return driver.step_until([&] { return top_as<gui::NewPlayerScreen>(driver) != nullptr; }, 400);
}

// The three ways of the player check at the menu's activation.
TEST(MainMenuFlow, EnsurePlayerAsksForANameSelectsTheLastPlayerOrShowsTheList) {
    GameDriver driver(kiln_test::fast_loading());
    ASSERT_TRUE(start_to_new_player_dialog(driver));
    // No profile: the new-player dialog without cancel.
    ASSERT_TRUE(kiln_test::type_new_player_name(driver, "First"));
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 20));
    gui::MainMenuScreen& menu = *top_as<gui::MainMenuScreen>(driver);
    core::Session& session = kiln_test::driver_session(driver);
    ASSERT_TRUE(session.has_current_profile());
    EXPECT_EQ(session.current_profile()->name(), "First");

    // A profile is current: nothing is pushed.
    const std::size_t depth = driver.screens().stack().size();
    menu.ensure_player();
    driver.step();
    EXPECT_EQ(driver.screens().stack().size(), depth);

    // The last logged player is in the list: it becomes current at once.
    session.profiles().add(boost::make_shared<core::Profile>("Second"));
    session.set_current_profile(session.profiles().find("Second"));
    session.set_current_profile(nullptr);
    ASSERT_FALSE(session.has_current_profile());
    menu.ensure_player();
    ASSERT_TRUE(session.has_current_profile());
    EXPECT_EQ(session.current_profile()->name(), session.last_logged_name());

    // The last logged name is gone from the list: the players' list.
    const std::string last = session.last_logged_name();
    session.set_current_profile(nullptr);
    session.profiles().remove(session.profiles().index_of(last));
    menu.ensure_player();
    driver.step();
    EXPECT_NE(top_as<gui::SelectPlayerScreen>(driver), nullptr);
    EXPECT_FALSE(session.has_current_profile());
}

// The welcome line widens the narrow (Windows-1251) name and is centred on
// the skin's point.
TEST(MainMenuFlow, TheWelcomeLineShowsACyrillicNameCentredOnItsPoint) {
    GameDriver driver(kiln_test::fast_loading());
    ASSERT_TRUE(start_to_new_player_dialog(driver));
    gui::MainMenuScreen* menu = nullptr;
    for (tovik::screens::Screen* screen : driver.screens().stack())
        if (auto* m = dynamic_cast<gui::MainMenuScreen*>(screen)) menu = m;
    ASSERT_NE(menu, nullptr);
    menu->on_new_player_name("\xC0\xED\xED\xE0");  // "Anna" in Cyrillic
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::MainMenuScreen>(driver) == menu; }, 20));
    driver.step();
    EXPECT_EQ(menu->welcome().text(), L"Welcome, \u0410\u043D\u043D\u0430!");
    const tovik::math::Point2<int> anchor = tovik::kiln::skin().position("menu/main/welcome");
    EXPECT_GT(menu->welcome().size().width, 0);
    EXPECT_EQ(menu->welcome().left(), anchor.x - menu->welcome().size().width / 2);
    EXPECT_EQ(menu->welcome().top(), anchor.y);
}

// Play by the player's state: single mode open (the game-mode dialog and
// its answer), play time, a saved state of the current level and the
// continue answer decide which screens come; a player without open level
// is reset to a fresh campaign.
struct PlayCase {
    const char* name;
    bool single_mode_open;
    int mode_answer;  // SelectGameModeScreen::ButtonId (with single mode open)
    float play_time;
    bool saved_state;
    int continue_answer;  // ContinueSavedGameScreen::ButtonId, -1: not asked
    bool all_levels_done;
    // Expected
    const char* top;  // "comics", "map", "map-resume", "menu", "mode"
    int game_mode;
    bool reset;
};

class MainMenuPlay : public ::testing::TestWithParam<PlayCase> {};

TEST_P(MainMenuPlay, LeadsToTheRightScreen) {
    const PlayCase& c = GetParam();
    kiln_test::fresh_campaign();
    GameDriver driver(kiln_test::fast_loading());
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    gui::MainMenuScreen& menu = *top_as<gui::MainMenuScreen>(driver);
    core::Session& session = kiln_test::driver_session(driver);
    boost::shared_ptr<core::CampaignPlayer> player = kiln_test::current_campaign_player(driver);
    player->set_single_mode_open(c.single_mode_open);
    player->set_game_mode(c.mode_answer == 1 ? 0 : 1);
    core::CampaignProgressBase& progress = *player->progress();
    if (c.play_time > 0.0f) progress.add_time(c.play_time);
    const core::LevelId first = progress.open_levels().front();
    if (c.all_levels_done) {
        // Every level completed: nothing is open any more.
        for (const core::LevelId& level : session.campaign()->level_list()) progress.level_record(level).completed = true;
        ASSERT_TRUE(progress.open_levels().empty());
    }
    if (c.saved_state) progress.set_level_curr(first);
    menu.on_play();
    driver.step();
    bool resumed = false;
    if (c.single_mode_open) {
        auto* mode = top_as<gui::SelectGameModeScreen>(driver);
        ASSERT_NE(mode, nullptr) << c.name;
        mode->on_button(static_cast<gui::SelectGameModeScreen::ButtonId>(c.mode_answer));
        driver.step();
    }
    if (c.continue_answer >= 0) {
        auto* question = top_as<gui::ContinueSavedGameScreen>(driver);
        ASSERT_NE(question, nullptr) << c.name;
        if (c.saved_state) {
            std::string path = session.level_save_path(first);
            std::replace(path.begin(), path.end(), '\\', '/');
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << "saved";
            ASSERT_TRUE(session.level_save_exists(first)) << path;
        }
        question->on_button(static_cast<gui::ContinueSavedGameScreen::ButtonId>(c.continue_answer));
        auto* made = dynamic_cast<gui::CampaignScreen*>(
            driver.screens().session_controller()->screen(gui::SessionControllerBase::campaign));
        resumed = made && made->resume() && !made->control().visible();
        driver.step();
    }
    driver.step();
    const std::string top = c.top;
    tovik::screens::Screen* on_top = driver.screens().top_screen();
    if (top == "comics") {
        EXPECT_NE(dynamic_cast<gui::ComicsScreen*>(on_top), nullptr) << c.name;
    } else if (top == "menu") {
        EXPECT_EQ(on_top, &menu) << c.name;
    } else {
        gui::CampaignScreen* map = nullptr;
        for (tovik::screens::Screen* screen : driver.screens().stack())
            if (auto* m = dynamic_cast<gui::CampaignScreen*>(screen)) map = m;
        ASSERT_NE(map, nullptr) << c.name;
        if (top == "map") {
            EXPECT_EQ(on_top, map) << c.name;
            EXPECT_FALSE(map->resume());
        } else {
            EXPECT_TRUE(resumed) << c.name << ": made hidden, to resume the level";
            EXPECT_FALSE(map->resume()) << c.name << ": the first activation started the level";
        }
    }
    player = kiln_test::current_campaign_player(driver);
    EXPECT_EQ(player->game_mode(), c.game_mode) << c.name;
    if (c.reset) {
        EXPECT_FALSE(player->progress()->open_levels().empty()) << c.name << ": a fresh campaign";
        EXPECT_EQ(player->progress()->time_total(), 0.0f) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainMenuPlay,
    ::testing::Values(
        // name, single, mode answer, time, saved, continue, all done -> top, mode, reset
        PlayCase{"NewPlayer", false, 0, 0.0f, false, -1, false, "comics", 0, false},
        PlayCase{"SingleOpenCampaign", true, 0, 0.0f, false, -1, false, "comics", 0, false},
        PlayCase{"SingleOpenSingle", true, 1, 0.0f, false, -1, false, "comics", 1, false},
        PlayCase{"SingleOpenBack", true, 2, 5.0f, false, -1, false, "menu", 1, false},
        PlayCase{"PlayedCancel", false, 0, 5.0f, false, 0, false, "menu", 0, false},
        PlayCase{"PlayedLoadNoSave", false, 0, 5.0f, false, 1, false, "map", 0, false},
        PlayCase{"PlayedLoadSaved", false, 0, 5.0f, true, 1, false, "map-resume", 0, false},
        PlayCase{"PlayedStartNew", false, 0, 5.0f, false, 2, false, "comics", 0, true},
        // (A won level opens the choice of the way: the trophy room is offered.)
        PlayCase{"AllDoneIsReset", true, 0, 5.0f, false, -1, true, "comics", 0, true}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// End to end on fresh user folders: a new player, Play, Next through the
// comics, the map's first button: the first level's first action is on
// top; on into the level's game. After quitting and starting again, Play
// asks whether to continue, and loading returns to the map, which resumes
// the saved level at once.
TEST(MainMenuFlow, FromANewPlayerThroughTheComicsAndTheMapIntoTheFirstLevelAndBackAfterARestart) {
    kiln_test::fresh_campaign();
    GameDriver driver(kiln_test::fast_loading());
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    play_field_test::silence_tutor(driver);
    ASSERT_TRUE(kiln_test::play_to_first_level(driver));
    ASSERT_TRUE(driver.step_until([&] { return top_as<tovik::amber_vale::QuestDialogScreen>(driver) != nullptr; }, 20))
        << "the first level opens with its story dialog";
    // Through the story and the scenario into the level's game, which
    // counts the play time.
    tovik::amber_vale::QuestDialogScreen& dialog = *top_as<tovik::amber_vale::QuestDialogScreen>(driver);
    driver.steps(40);  // the fade-in
    for (int page = 0; page < 2; ++page) {
        kiln_test::click_control(driver, dialog.root_page().next_button());
        driver.steps(2);
    }
    ASSERT_FALSE(dialog.root_page().buttons().empty());
    kiln_test::click_control(driver, *dialog.root_page().buttons()[0]);
    ASSERT_TRUE(driver.step_until([&] { return top_as<tovik::amber_vale::ScenarioActionScreen>(driver) != nullptr; }, 10));
    driver.steps(40);
    kiln_test::click_control(driver, top_as<tovik::amber_vale::ScenarioActionScreen>(driver)->page().next_button());
    ASSERT_TRUE(driver.step_until(
        [&] { return top_as<gui::GameScreen>(driver) && top_as<gui::GameScreen>(driver)->desktop().enabled(); }, 400));
    driver.steps(30);
    EXPECT_GT(kiln_test::current_campaign_player(driver)->progress()->time_total(), 0.0f);

    driver.restart();
    driver.steps(2);
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(kiln_test::name_first_player(driver)) << "the last player is current again";
    gui::MainMenuScreen& menu = *top_as<gui::MainMenuScreen>(driver);
    kiln_test::click_control(driver, menu.play_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::ContinueSavedGameScreen>(driver) != nullptr; }, 10));
    gui::ContinueSavedGameScreen& question = *top_as<gui::ContinueSavedGameScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(question));
    ASSERT_NE(question.button("load-saved-game"), nullptr);
    // The quit saved the running level: loading resumes it at once above
    // the (hidden) map.
    const boost::shared_ptr<core::CampaignPlayer> player = kiln_test::current_campaign_player(driver);
    ASSERT_TRUE(kiln_test::driver_session(driver).level_save_exists(player->progress()->level_id_curr()));
    kiln_test::click_control(driver, *question.button("load-saved-game"));
    auto map_in_stack = [&] {
        for (tovik::screens::Screen* screen : driver.screens().stack())
            if (dynamic_cast<gui::CampaignScreen*>(screen)) return true;
        return false;
    };
    ASSERT_TRUE(driver.step_until(map_in_stack, 10)) << "the map";
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::GameScreen>(driver) != nullptr; }, 400))
        << "the saved level resumes";
    EXPECT_TRUE(map_in_stack());
}

}  // namespace

namespace {

// The sum of a frame's pixels in a rectangle.
long menu_region_sum(const kiln_test::Frame& frame, int x0, int y0, int w, int h) {
    long sum = 0;
    for (int y = std::max(0, y0); y < std::min(frame.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(frame.width, x0 + w); ++x) sum += long(frame.at(x, y) & 0xFFFFFFu);
    return sum;
}

// A hovered exit button gets its brackets left and right; the log-off
// button never does.
TEST(MainMenuFlow, BracketsFrameTheHoveredButtonButNeverLogOff) {
    kiln_test::fresh_campaign();
    GameDriver driver(kiln_test::fast_loading());
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    gui::MainMenuScreen& menu = *top_as<gui::MainMenuScreen>(driver);
    auto beside = [&](const tovik::kiln::Control& button, int hover_x, int hover_y) {
        driver.mouse_move(hover_x, hover_y);
        driver.steps(2);
        const kiln_test::Frame frame = driver.frame();
        const auto at = button.absolute_position();
        const auto size = button.dimensions();
        return std::array<long, 2>{menu_region_sum(frame, at.x - 24, at.y, 24, size.height),
                                   menu_region_sum(frame, at.x + size.width, at.y, 24, size.height)};
    };
    const auto exit_at = menu.exit_button().absolute_position();
    const auto exit_size = menu.exit_button().dimensions();
    const std::array<long, 2> exit_plain = beside(menu.exit_button(), 1000, 10);
    const std::array<long, 2> exit_hovered =
        beside(menu.exit_button(), exit_at.x + exit_size.width / 2, exit_at.y + exit_size.height / 2);
    EXPECT_NE(exit_plain[0], exit_hovered[0]) << "the left bracket";
    EXPECT_NE(exit_plain[1], exit_hovered[1]) << "the right bracket";
    EXPECT_EQ(beside(menu.exit_button(), 1000, 10), exit_plain) << "gone again";

    const auto off_at = menu.logoff_button().absolute_position();
    const auto off_size = menu.logoff_button().dimensions();
    const std::array<long, 2> off_plain = beside(menu.logoff_button(), 1000, 10);
    // Hovered from above its right end, so that the cursor lies beside it
    // on neither side.
    const std::array<long, 2> off_hovered =
        beside(menu.logoff_button(), off_at.x + off_size.width / 2, off_at.y + 2);
    EXPECT_EQ(off_plain[1], off_hovered[1]) << "no bracket for log-off";
}

}  // namespace
