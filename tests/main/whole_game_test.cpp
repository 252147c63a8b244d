// The whole bundled game played on the real program from a new
// installation to its exit, with input worked out from the game's own
// state: the logos, a new player "Tester", a stroke on the colouring
// canvas, Play, the intro comics and the map, then every level of the
// campaign with each of its actions (the story dialogs answered, the
// letter, the hidden-object games won by clicks in their play modes, the
// four mini-games solved by the mouse, the closing comics), the pipes'
// lesson closed by its OK, every level-complete dialog with its records and
// the won full-screen levels' zoom; the trophy room, the best results and
// the exit confirmed. A second start finds everything the first one kept;
// and the first run, recorded as a demo, plays back in a new installation
// to the same saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/results.h"
#include "Core/session.h"
#include "framework/app/app_base.h"
#include "gears/gears.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/painter.h"
#include "gui/screens/quest_dialog_screen.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/scaling_game_screen.h"
#include "gui/screens/scenario_action_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/screens/trophy_screen.h"
#include "main/campaign_manager.h"
#include "platform/paths.h"
#include "puzzle/puzzle.h"
#include "shifter/shifter.h"
#include "tests/support/level_play_support.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/mini_game_play_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/whole_game_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/layout_check.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/skin.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor_tooltip.h"

namespace whole_game_test {

using namespace tovik::game;
using namespace whole_game;
using kiln_test::click_control;
using kiln_test::GameDriver;
using kiln_test::top_as;

// A new installation played to the exit: see the file's head. The painter
// of the menu is given back for the comparison after the exit; every screen
// an action of the campaign pushed is counted in `screens`.
void play_whole_game(GameDriver& driver, Played& played, Kept& at_exit, ActionScreens& screens) {
    CampaignManager::forget_quests();
    core::forget_campaign_xml();
    driver.after_step = [&] { screens.watch(driver); };
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    play_field_test::silence_tutor(driver, pipes_lesson);
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(kiln_test::name_first_player(driver, "Tester")) << "the new player";
    gui::MainMenuScreen* menu = top_as<gui::MainMenuScreen>(driver);
    ASSERT_TRUE(kiln_test::paint_stroke(driver, menu->painter())) << "a stroke on the canvas";

    session_of(driver).action_dispatcher().connect(logic::action_id::campaign_complete,
                                                   [&played](logic::GameAction&) { ++played.campaign_ends; });
    ASSERT_TRUE(kiln_test::play_to_first_level(driver)) << "Play, the comics, the map's first level";
    ASSERT_NO_FATAL_FAILURE(play_the_campaign(driver, played));

    // The campaign is over: the best results, then the main menu.
    gui::BestResultsScreen* results = shown<gui::BestResultsScreen>(driver);
    ASSERT_NE(results, nullptr);
    kiln_test::expect_laid_out(driver, "the best results at the campaign's end");
    click_control(driver, results->cancel_button());
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 20)) << "the main menu";
    menu = shown<gui::MainMenuScreen>(driver);
    ASSERT_NE(menu, nullptr);

    // The trophy room, looked at and left.
    ASSERT_TRUE(menu->trophy_room_button().visible());
    click_control(driver, menu->trophy_room_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::TrophyScreen>(driver) != nullptr; }, 10));
    gui::TrophyScreen* room = shown<gui::TrophyScreen>(driver);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->mode(), gui::TrophyScreen::view);
    driver.steps(10);
    kiln_test::expect_laid_out(driver, "the trophy room");
    click_control(driver, room->back_button());
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 20));

    // The best results from the menu list the player.
    menu = shown<gui::MainMenuScreen>(driver);
    click_control(driver, menu->results_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::BestResultsScreen>(driver) != nullptr; }, 10));
    results = shown<gui::BestResultsScreen>(driver);
    ASSERT_NE(results, nullptr);
    // The table shows the ten best (Tester's campaign score is entered, and
    // kept when it is one of them).
    const std::vector<core::ResultEntry> best = session_of(driver).best_results(10);
    // Names as typed; a whole campaign's score earns a place among the
    // preset ten.
    const auto tester = std::find_if(best.begin(), best.end(),
                                     [](const core::ResultEntry& entry) { return entry.entry_name() == "Tester"; });
    ASSERT_NE(tester, best.end()) << "Tester among the best results";
    const auto& rows = results->table().rows();
    ASSERT_EQ(rows.size(), 2 * best.size());
    EXPECT_EQ((*std::next(rows.begin(), 2 * (tester - best.begin())))->text(), L"Tester");
    click_control(driver, results->cancel_button());
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 20));

    // Exit, confirmed.
    menu = shown<gui::MainMenuScreen>(driver);
    click_control(driver, menu->exit_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::ConfirmCloseGameScreen>(driver) != nullptr; }, 10));
    gui::ConfirmCloseGameScreen* confirm = shown<gui::ConfirmCloseGameScreen>(driver);
    ASSERT_NE(confirm, nullptr);
    kiln_test::expect_laid_out(driver, "the exit's question");
    click_control(driver, *confirm->button("ok"));
    ASSERT_TRUE(driver.step_until([&] { return driver.quit(); }, 10)) << "the game ends";
    driver.after_step = nullptr;
    at_exit = kept_state(driver, &menu->painter());
}

// The game ended, started again on its folders: the profiles file as the
// end wrote it (nothing is saved at the start).
std::string restart_for_profiles(GameDriver& driver) {
    driver.restart();
    return file_bytes(session_of(driver).profiles().file_name());
}

struct CommandLine {
    explicit CommandLine(const std::string& line) { Kiln::AppBase::set_process_command_line(line); }
    ~CommandLine() { Kiln::AppBase::set_process_command_line(""); }
};

// The whole game, recorded as a demo; the second start; the demo played
// back in a new installation to the same saves.
TEST(WholeGame, ANewPlayerPlaysTheWholeCampaignExitsAndFindsEverythingAgain) {
    kiln_test::TempDir demos;
    const std::string demo = demos.file("whole.dmo");
    std::optional<CommandLine> command_line(std::in_place, "game -record -demofile=" + demo);
    std::optional<GameDriver> first(std::in_place, whole_game_options());
    GameDriver& driver = *first;
    Played played;
    Kept at_exit;
    ActionScreens screens;
    ASSERT_NO_FATAL_FAILURE(play_whole_game(driver, played, at_exit, screens));
    // Each action of the campaign showed its screen once, and no action
    // index ran past its level.
    EXPECT_EQ(screens.differences(*session_of(driver).campaign()), std::vector<std::string>{});
    EXPECT_EQ(screens.faults, std::vector<std::string>{});
    ASSERT_TRUE(driver.app().m_demo_recording);
    EXPECT_EQ(played.levels_won, 3);
    EXPECT_EQ(played.play_modes.size(), 3u);
    EXPECT_EQ(played.play_modes.back(), logic::search_differences);
    EXPECT_EQ(played.records_seen, 3);
    EXPECT_GE(played.zooms, 1) << "a won full-screen level zooms away";
    ASSERT_EQ(played.lessons.size(), 1u);
    EXPECT_EQ(played.lessons[0], tovik::kiln::skin().text("menu/tutor/pipe"));
    EXPECT_EQ(played.mini_games, (std::vector<std::string>{"pipe", "gears", "shifter", "puzzle"}));
    // Each won mini-game says words true of it.
    const std::pair<std::wstring, std::wstring> lock_opens{L"Unlocked!", L"The mechanism gives way and the lock opens."};
    EXPECT_EQ(played.completions["pipe"], lock_opens);
    EXPECT_EQ(played.completions["gears"], lock_opens);
    EXPECT_EQ(played.completions["shifter"], lock_opens);
    EXPECT_EQ(played.completions["puzzle"],
              (std::pair<std::wstring, std::wstring>{L"Complete!", L"The picture is whole again."}));
    EXPECT_GE(played.dialogs, 2);
    EXPECT_GE(played.comics_pages, 1);
    core::Session& session = session_of(driver);
    for (const core::LevelId& level : session.campaign()->level_list())
        EXPECT_TRUE(at_exit.level_records[level.c_str()].first) << level.c_str() << " completed";
    EXPECT_TRUE(at_exit.lessons[pipes_lesson]) << "the pipes' lesson taught by playing";
    EXPECT_EQ(at_exit.best_results.size(), 3u) << "a result for each level";
    EXPECT_EQ(played.campaign_ends, 1) << "the end of the campaign announced once";
    EXPECT_FALSE(at_exit.results.empty());

    // The second start (not recorded: the demo is written as the first run
    // ends): Tester is current at once, and all of it is back.
    command_line.reset();
    at_exit.profiles = restart_for_profiles(driver);
    ASSERT_FALSE(at_exit.profiles.empty());
    driver.steps(2);
    driver.click(10, 10);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 400));
    EXPECT_EQ(top_as<gui::NewPlayerScreen>(driver), nullptr);
    ASSERT_TRUE(session_of(driver).current_profile());
    gui::MainMenuScreen* menu = top_as<gui::MainMenuScreen>(driver);
    const Kept again = kept_state(driver, &menu->painter());
    EXPECT_EQ(again.current, "Tester");
    EXPECT_EQ(again.done_actions, at_exit.done_actions);
    EXPECT_EQ(again.level_records, at_exit.level_records);
    EXPECT_EQ(again.lessons, at_exit.lessons);
    EXPECT_EQ(again.best_results, at_exit.best_results);
    EXPECT_EQ(again.money, at_exit.money);
    EXPECT_TRUE(again.painting == at_exit.painting) << "the painting";
    EXPECT_TRUE(again.results == at_exit.results) << "the results file is untouched";
    // What the second start loaded, written again, is the first's file.
    session_of(driver).profiles().save();
    EXPECT_TRUE(file_bytes(session_of(driver).profiles().file_name()) == at_exit.profiles)
        << "the profiles file round-trips";
    first.reset();

    // The demo, played back with no input of its own in a new installation,
    // ends the game where the first run did, with the same saves.
    std::error_code ec;
    ASSERT_GT(std::filesystem::file_size(demo, ec), 0u) << ec.message();
    command_line.emplace("game -play -demofile=" + demo);
    CampaignManager::forget_quests();
    core::forget_campaign_xml();
    GameDriver player(whole_game_options());
    player.start();
    play_field_test::silence_tutor(player, pipes_lesson);
    ASSERT_TRUE(player.app().m_demo_playing) << "the demo was read";
    const int length = player.app().m_demo_length;
    ASSERT_GT(length, 0);
    player.step_until([&] { return player.quit(); }, length + 10);
    const bool played_to_the_end = player.quit();
    EXPECT_TRUE(played_to_the_end) << "the played run ends the game; update " << player.app().m_update_count
                                   << " of " << length << ", top "
                                   << (player.screens().top_screen() ? typeid(*player.screens().top_screen()).name()
                                                                     : "none");
    const Kept played_back = kept_state(player, nullptr);
    EXPECT_TRUE(played_back.results == at_exit.results) << "the same results file";
    EXPECT_EQ(played_back.done_actions, at_exit.done_actions);
    EXPECT_EQ(played_back.level_records, at_exit.level_records);
    EXPECT_EQ(played_back.best_results, at_exit.best_results);
    const std::string played_back_id =
        session_of(player).current_profile()->find_property<core::CampaignPlayer>()->id();
    command_line.reset();
    const std::string played_back_profiles = restart_for_profiles(player);
    // The same file but for the player's id, which is random by design
    // (two installations never share one).
    std::string same_id = played_back_profiles;
    const std::size_t id_at = same_id.find(played_back_id);
    ASSERT_NE(id_at, std::string::npos);
    same_id.replace(id_at, played_back_id.size(), at_exit.id);
    EXPECT_TRUE(same_id == at_exit.profiles) << "the same profiles file";
}

// The same way through the game full screen on a desktop larger than the
// game's screen: every screen is laid out as in the window.
TEST(WholeGame, IsLaidOutOnALargeFullScreen) {
    const kiln_test::LargeFullScreen large;
    GameDriver driver(large.options(whole_game_options()));
    Played played;
    Kept at_exit;
    ActionScreens screens;
    ASSERT_NO_FATAL_FAILURE(play_whole_game(driver, played, at_exit, screens));
    EXPECT_EQ(screens.faults, std::vector<std::string>{});
    EXPECT_EQ(played.levels_won, 3);
}

}  // namespace whole_game_test
