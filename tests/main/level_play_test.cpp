// The first level of the campaign played through as a player does it: Play
// in the main menu, the story dialog and the letter, then every task object
// clicked at the place where it is drawn, through the window's input queue,
// until the level is won; and a level lost by bad clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/results.h"
#include "Core/session.h"
#include "gui/renderers/coin_renderer.h"
#include "gui/play_field/desktop_effects_host.h"
#include "gui/play_field/game_desktop.h"
#include "gui/renderers/ghost_renderer.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/records_screens.h"
#include "tovik/kiln/gui/string_spot.h"
#include "gui/renderers/purse_renderer.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/hud/tasks_list_view.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/mission.h"
#include "logic/obj.h"
#include "logic/tasks_list.h"
#include "main/campaign_manager.h"
#include "gui/screens/quest_dialog_screen.h"
#include "gui/screens/scenario_action_screen.h"
#include "tests/support/task_targets.h"
#include "gui/renderers/star_effects.h"
#include "Core/campaign_base.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tests/support/level_play_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "framework/app/app_base.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using Point = tovik::math::Point2<int>;

using kiln_test::top_as;
using kiln_test::click_control;
using level_play::fast_play;
using level_play::Field;
using level_play::game_screen;
using level_play::next_target;
using level_play::player_of;
using level_play::player_on_disk;

// The game started as a new installation, Play, the story and the first
// level played by clicks to its win; the level's score on the
// level-complete screen.
void win_the_first_level(GameDriver& driver, std::int32_t& level_score) {
    CampaignManager::forget_quests();
    core::forget_campaign_xml();
    driver.start();
    play_field_test::silence_tutor(driver);
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    driver.click(10, 10);  // past the logos
    // A new installation: the menu asks for the player's name first.
    ASSERT_TRUE(kiln_test::name_first_player(driver, "Tester"));
    ASSERT_TRUE(kiln_test::play_to_first_level(driver)) << "Play, the comics, the map's first level";
    ASSERT_TRUE(level_play::answer_story_dialog(driver)) << "the story dialog";
    ASSERT_TRUE(level_play::close_scenario_page(driver)) << "the letter";
    ASSERT_TRUE(driver.step_until(
        [&] { return top_as<gui::GameScreen>(driver) && top_as<gui::GameScreen>(driver)->desktop().enabled(); }, 400));
    gui::GameScreen& screen = *top_as<gui::GameScreen>(driver);
    core::Session& session = *driver.screens().session_controller()->session();
    const core::LevelId level_id = core::make_level_id(0, 0);
    core::CampaignProgressBase& progress = *player_of(session).progress();
    ASSERT_EQ(progress.level_action_index(level_id), 2);
    const std::int32_t score_before = progress.score(1);
    const tovik::StrDup level_key = screen.desktop().level_info().id();
    driver.mouse_move(512, 300);
    driver.step();

    Field field(driver, screen);
    logic::Game& game = field.game();
    logic::TasksList* tasks = game.tasks_list();
    ASSERT_NE(tasks, nullptr);
    int taken = 0;
    auto in_play = [&] { return game.mission() && game.mission()->state() == logic::Mission::in_play; };
    for (int round = 0; round < 40 && in_play(); ++round) {
        if (auto target = next_target(game)) {
            const auto at = field.bring_into_view(*target);
            ASSERT_TRUE(at) << target->name() << " can be clicked: box " << target->shape()->visible_box().min.x << ","
                            << target->shape()->visible_box().min.y << " " << target->shape()->visible_box().max.x
                            << "," << target->shape()->visible_box().max.y;
            const int key = tasks->is_task_obj(*target) ? tasks->index_of(*target) : -1;
            if (key >= 0) {
                ASSERT_TRUE(field.shows_element(key)) << target->name();
            }
            const std::uint32_t before = field.pixel(*at);
            logic::MaterialObj* obj = target.get();
            target.reset();
            field.click(*at);
            EXPECT_EQ(field.desktop().renderer_of_obj(obj), nullptr) << "taken";
            ++taken;
            // The effect ends; the object is gone from the picture and its
            // entry from the list.
            ASSERT_TRUE(driver.step_until([&] { return field.take_effects() == 0; }, 600));
            if (!in_play()) break;
            driver.step();
            EXPECT_NE(field.pixel(*at), before) << "the taken object is no longer drawn";
            if (key >= 0) {
                EXPECT_TRUE(driver.step_until([&] { return !field.shows_element(key); }, 200))
                    << "its task element is removed";
            }
            continue;
        }
        // No entry left: the chest, opened with the key, until it is done.
        ASSERT_TRUE(level_play::click_chest(driver, field)) << "the chest can be clicked";
    }
    ASSERT_EQ(game.mission()->state(), logic::Mission::complete_state);
    EXPECT_GE(taken, 9) << "the objects and the key";

    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LevelCompleteScreen>(driver) != nullptr; }, 600));
    // The campaign's won callback ran once: the game action is done.
    EXPECT_EQ(progress.level_action_index(level_id), 3);
    gui::LevelCompleteScreen& complete = *top_as<gui::LevelCompleteScreen>(driver);
    EXPECT_GT(complete.total_score(), 0);
    level_score = complete.total_score();
    EXPECT_GT(progress.score(1), score_before);
    bool recorded = false;
    for (const auto& r : session.results().score_results(level_key, 20)) {
        const auto* score = dynamic_cast<const core::ScoreLevelResult*>(r.get());
        recorded = recorded || (score && score->score() == complete.total_score());
    }
    EXPECT_TRUE(recorded) << "the results file holds the win";
    const auto saved = player_on_disk(session);
    ASSERT_TRUE(saved && saved->progress());
    EXPECT_EQ(saved->progress()->score(1), progress.score(1)) << "the saved profile holds the earnings";
    EXPECT_EQ(saved->progress()->level_action_index(level_id), 3) << "and the level's action done";

    // The skinned dialog: its table, its restart button, and its records
    // list the new result.
    EXPECT_EQ(complete.ModalScreenWithText::skin_path(), "menu/LevelCompleteScreen");
    EXPECT_FALSE(complete.bonuses().empty());
    EXPECT_TRUE(complete.restart_button().visible());
    ASSERT_TRUE(driver.step_past_push_effect(complete));
    click_control(driver, complete.records_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LevelRecordsScreen>(driver) != nullptr; }, 10));
    gui::LevelRecordsScreen& records = *top_as<gui::LevelRecordsScreen>(driver);
    EXPECT_EQ(records.level_id(), level_key);
    bool listed = false;
    for (const auto& spot : records.table().rows()) listed = listed || spot->text() == std::to_wstring(level_score);
    EXPECT_TRUE(listed) << "the records list the new result";
    ASSERT_TRUE(driver.step_past_push_effect(records));
    click_control(driver, records.ok_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LevelCompleteScreen>(driver) == &complete; }, 10));

    click_control(driver, complete.continue_button());
    EXPECT_TRUE(driver.step_until([&] { return game_screen(driver) == nullptr; }, 10)) << "the campaign went on";
}

TEST(LevelPlay, TheFirstLevelPlayedByClicksIsWonAndRecorded) {
    GameDriver driver(fast_play());
    std::int32_t level_score = -1;
    win_the_first_level(driver, level_score);
}

// The same run recorded as a demo: a new installation that plays the demo
// back, with no input of its own, comes to the same level-complete screen
// with the same score, and its profile and results hold the same win.
TEST(LevelPlay, TheWonLevelRecordedAsADemoPlaysBackToTheSameScore) {
    kiln_test::TempDir demos;
    const std::string demo = demos.file("won.dmo");
    struct CommandLine {
        ~CommandLine() { Kiln::AppBase::set_process_command_line(""); }
    } restore;
    std::int32_t recorded = -1;
    {
        Kiln::AppBase::set_process_command_line("game -record -demofile=" + demo);
        GameDriver driver(fast_play());
        win_the_first_level(driver, recorded);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(driver.app().m_demo_recording);
    }  // the demo is written as the game ends
    // (A demo that cannot be read would end the test process at once.)
    std::error_code ec;
    ASSERT_GT(std::filesystem::file_size(demo, ec), 0u) << ec.message();

    Kiln::AppBase::set_process_command_line("game -play -demofile=" + demo);
    GameDriver player(fast_play());
    CampaignManager::forget_quests();
    core::forget_campaign_xml();
    player.start();
    play_field_test::silence_tutor(player);
    ASSERT_TRUE(player.app().m_demo_playing) << "the demo was read";
    const int length = player.app().m_demo_length;
    ASSERT_GT(length, 0);
    ASSERT_TRUE(player.step_until([&] { return top_as<gui::LevelCompleteScreen>(player) != nullptr; }, length))
        << "the played run reaches the level's end; update " << player.app().m_update_count << " of " << length;
    EXPECT_TRUE(player.app().m_demo_playing) << "before the demo's end";
    gui::LevelCompleteScreen& complete = *top_as<gui::LevelCompleteScreen>(player);
    EXPECT_EQ(complete.total_score(), recorded);
    core::Session& session = *player.screens().session_controller()->session();
    EXPECT_EQ(player_of(session).progress()->level_action_index(core::make_level_id(0, 0)), 3);
    const auto saved = player_on_disk(session);
    ASSERT_TRUE(saved && saved->progress());
    EXPECT_EQ(saved->progress()->score(1), player_of(session).progress()->score(1));
    EXPECT_EQ(saved->progress()->level_action_index(core::make_level_id(0, 0)), 3);
    gui::GameScreen* played = game_screen(player);
    ASSERT_NE(played, nullptr);
    bool in_results = false;
    for (const auto& r : session.results().score_results(played->desktop().level_info().id(), 20)) {
        const auto* score = dynamic_cast<const core::ScoreLevelResult*>(r.get());
        in_results = in_results || (score && score->score() == recorded);
    }
    EXPECT_TRUE(in_results) << "the played run's results file holds the win";
}

TEST(LevelPlay, ALevelLostByBadClicksPutsTheProfileAndResultsBack) {
    std::optional<GameDriver> driver;
    gui::GameScreen* screen = play_field_test::start_level(driver, fast_play(), "0_0", "level1", [](core::Session& session) {
        player_of(session).progress()->set_level_curr(tovik::StrDup(std::string("0_0")));
    });
    ASSERT_NE(screen, nullptr);
    int failed = 0;
    screen->set_on_level_failed([&] { ++failed; });
    driver->step();  // the loading screen's pop
    core::Session& session = *driver->screens().session_controller()->session();
    core::CampaignProgressBase& progress = *player_of(session).progress();
    const std::int32_t score_before = progress.score(1);
    const tovik::StrDup level_key = screen->desktop().level_info().id();
    driver->mouse_move(512, 300);
    driver->step();

    Field field(*driver, *screen);
    logic::Game& game = field.game();
    // One object taken first: its prize is lost with the level.
    const auto first = next_target(game);
    ASSERT_TRUE(first);
    const auto first_at = field.bring_into_view(*first);
    ASSERT_TRUE(first_at);
    field.click(*first_at);
    ASSERT_TRUE(driver->step_until([&] { return progress.score(1) > score_before; }, 300)) << "the prize is earned";
    const Point miss = field.empty_point();
    auto in_play = [&] { return game.mission() && game.mission()->state() == logic::Mission::in_play; };
    for (int i = 0; i < 30 && in_play(); ++i) {
        field.click(miss);
        ASSERT_TRUE(field.clear_ghosts());
    }
    ASSERT_EQ(game.mission()->state(), logic::Mission::failed)
        << "the fouls end the level; fouls left " << progress.fouls_left(0) << ", meter " << game.bad_clicks().value();
    ASSERT_TRUE(field.clear_ghosts()) << "the last ghost";
    ASSERT_TRUE(driver->step_until([&] { return failed == 1; }, 10));
    driver->steps(2);
    EXPECT_NE(top_as<gui::MissionFailedScreen>(*driver), nullptr) << "the failure dialog";
    // The player's progress is the restart copy's again, in memory and on
    // disk; no result of the player's is recorded.
    EXPECT_EQ(player_of(session).progress()->score(1), score_before) << "the restart copy is back";
    const auto saved = player_on_disk(session);
    ASSERT_TRUE(saved && saved->progress());
    EXPECT_EQ(saved->progress()->score(1), score_before) << "the profile on disk holds the restored state";
    for (const auto& r : session.results().score_results(level_key, -1))
        EXPECT_NE(std::string(r->player_name().c_str()), session.current_profile()->name()) << "no result recorded";
}

}  // namespace

namespace {

// A take the level's rules hold back asks the player; Yes and No go back
// to the game as the answer.
TEST(LevelPlay, AHeldTakeIsAskedAboutAndTheAnswerGoesBackToTheGame) {
    std::optional<GameDriver> driver;
    gui::GameScreen* screen = play_field_test::start_level(driver, fast_play(), "0_0", "level1");
    ASSERT_NE(screen, nullptr);
    driver->step();  // the loading screen's pop
    core::Session& session = *driver->screens().session_controller()->session();
    std::vector<bool> answers;
    const auto connection = session.action_dispatcher().connect(logic::action_id::confirm_take_obj_answer, [&](logic::GameAction& action) {
        if (auto data = action.data<logic::GameActionData_Bool>()) answers.push_back(data->value);
    });
    for (const char* button : {"cancel", "ok"}) {
        screen->desktop().game().post_action(boost::make_shared<logic::GameAction>(logic::action_id::confirm_take_obj));
        ASSERT_TRUE(driver->step_until([&] { return top_as<gui::ConfirmTakeObjScreen>(*driver) != nullptr; }, 5));
        ASSERT_TRUE(driver->step_past_push_effect(*top_as<gui::ConfirmTakeObjScreen>(*driver)));
        click_control(*driver, *top_as<gui::ConfirmTakeObjScreen>(*driver)->button(button));
        ASSERT_TRUE(driver->step_until([&] { return top_as<gui::GameScreen>(*driver) != nullptr; }, 30));
    }
    session.action_dispatcher().disconnect(connection);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

}  // namespace

namespace {

std::map<std::string, int> key_counts(const core::CampaignProgressBase& progress) {
    std::map<std::string, int> counts;
    for (const auto& r : progress.key_records(0)) counts[r.key] = r.count;
    return counts;
}

struct PlayModeCase {
    const char* name;
    const char* level_id;
    const char* level;  // the level file
    const char* setup;  // its element kept
    logic::PlayMode mode;
};

class EveryPlayMode : public ::testing::TestWithParam<PlayModeCase> {};

// The bundled levels played to their win in each play setup they offer (the
// first level by title and in pairs, the second by keys and by images, the
// third by its differences), by clicks
// on the real field, the real effects host paying the prizes: every item
// taken adds its key to the profile once; the level's score is the sum of
// the prizes its takes pay (in the pairs mode one purse per pair: the first
// prize of the two); the HUD shows the progress's score once the coins
// have landed.
TEST_P(EveryPlayMode, TheLevelIsWonWithItsKeysAndPrizesCountedExactly) {
    const PlayModeCase& param = GetParam();
    GameDriver::Options options;
    options.app_config["game/@camera_speed"] = "2000";
    options.edit_data = [&](const std::string& data) { level_play::keep_play_setup(data, param.level, param.setup); };
    std::optional<GameDriver> driver;
    gui::GameScreen* screen =
        play_field_test::start_level(driver, options, param.level_id, param.level, [&](core::Session& session) {
            player_of(session).progress()->set_level_curr(tovik::StrDup(std::string(param.level_id)));
        });
    ASSERT_NE(screen, nullptr);
    driver->step();  // the loading screen's pop
    driver->mouse_move(512, 300);
    driver->step();
    core::Session& session = *driver->screens().session_controller()->session();
    core::CampaignProgressBase& progress = *player_of(session).progress();
    Field field(*driver, *screen);
    logic::Game& game = field.game();
    ASSERT_EQ(game.play_params().play_mode(), param.mode);
    logic::TasksList* tasks = game.tasks_list();
    ASSERT_NE(tasks, nullptr);

    std::vector<int> prizes;  // of the current click
    int bonus_prizes = 0;
    std::vector<std::string> items;  // taken, of the current click
    auto& dispatcher = session.action_dispatcher();
    const auto on_prize = dispatcher.connect(logic::action_id::take_obj_score_prize, [&](logic::GameAction& a) {
        if (auto data = a.data<logic::GameActionData_TakeObjScorePrize>()) prizes.push_back(data->prize);
    });
    const auto on_take = dispatcher.connect(logic::action_id::take_obj, [&](logic::GameAction& a) {
        auto data = a.data<logic::GameActionTakeObj>();
        if (data && data->item && data->obj) items.push_back(data->obj->name());
    });
    const auto on_bonus = dispatcher.connect(logic::action_id::bonus_task_complete, [&](logic::GameAction& a) {
        if (auto data = a.data<logic::GameActionData_BonusTaskComplete>()) bonus_prizes += data->score_prize;
    });
    const std::int32_t score_start = progress.score(0);
    std::int32_t expected = 0;
    auto in_play = [&] { return game.mission() && game.mission()->state() == logic::Mission::in_play; };
    auto effects_done = [&] { return level_play::take_effects_done(field.desktop()); };
    // Clicks each object in turn; the prizes land before the next click, so
    // every click that pays opens a purse of its own.
    auto click_all = [&](const std::vector<logic::MaterialObj*>& objs) {
        prizes.clear();
        items.clear();
        const std::map<std::string, int> keys_before = key_counts(progress);
        for (logic::MaterialObj* obj : objs) {
            const auto at = field.bring_into_view(*obj);
            ASSERT_TRUE(at) << obj->name() << " can be clicked: box " << obj->shape()->visible_box().min.x << ","
                            << obj->shape()->visible_box().min.y << " " << obj->shape()->visible_box().max.x << ","
                            << obj->shape()->visible_box().max.y;
            field.click(*at);
        }
        ASSERT_TRUE(driver->step_until(effects_done, 900)) << "the effects end";
        driver->step();
        if (!prizes.empty()) expected += prizes.front();
        EXPECT_EQ(progress.score(0) - score_start, expected + bonus_prizes) << "prizes " << prizes.size();
        // One key per item taken.
        std::map<std::string, int> keys = keys_before;
        for (const std::string& item : items) ++keys[item];
        EXPECT_EQ(key_counts(progress), keys);
        if (in_play()) {
            EXPECT_EQ(field.desktop().interface().score_text(),
                      L"Score: " + std::to_wstring(progress.score(0)))
                << "the HUD shows the progress's score";
        }
    };
    int clicks = 0;
    for (int round = 0; round < 40 && in_play(); ++round) {
        const std::vector<logic::MaterialObj*> targets = level_play::next_click_targets(game);
        if (param.mode == logic::search_pairs && !targets.empty()) {
            const auto data = game.objs_data_manager().find_obj_data(targets.front()->name());
            if (!data || !data->item()) {
                ASSERT_EQ(targets.size(), 2u) << "a pair";
            }
        }
        if (!targets.empty()) {
            click_all(targets);
            if (HasFatalFailure()) return;
            ++clicks;
            continue;
        }
        // No entry left: the chest, opened with the key, until it is done.
        ASSERT_TRUE(level_play::click_chest(*driver, field)) << "the chest can be clicked";
    }
    ASSERT_EQ(game.mission()->state(), logic::Mission::complete_state) << clicks << " clicks";
    EXPECT_GT(expected, 0);
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::LevelCompleteScreen>(*driver) != nullptr; }, 600));
    const gui::LevelCompleteScreen& complete = *top_as<gui::LevelCompleteScreen>(*driver);
    EXPECT_EQ(complete.level_score() - score_start, expected + bonus_prizes)
        << "the level's score before its prize and bonuses: the takes' prizes";
    // The profile on disk holds the same keys.
    const auto saved = player_on_disk(session);
    ASSERT_TRUE(saved && saved->progress());
    EXPECT_EQ(key_counts(*saved->progress()), key_counts(progress));
    dispatcher.disconnect(on_prize);
    dispatcher.disconnect(on_take);
    dispatcher.disconnect(on_bonus);
}

INSTANTIATE_TEST_SUITE_P(
    LevelPlay, EveryPlayMode,
    ::testing::Values(PlayModeCase{"ByTitle", "0_0", "level1", "play_params", logic::by_title},
                      PlayModeCase{"PairsByTitle", "0_0", "level1", "play_params0", logic::search_pairs},
                      PlayModeCase{"PairsCounted", "0_0", "level1", "play_params1", logic::search_pairs},
                      PlayModeCase{"ByKeys", "0_1", "level2", "play_params0", logic::by_keys},
                      PlayModeCase{"ByContour", "0_1", "level2", "play_params1", logic::by_image},
                      PlayModeCase{"ByIcon", "0_1", "level2", "play_params2", logic::by_image},
                      PlayModeCase{"ByPart", "0_1", "level2", "play_params3", logic::by_image},
                      PlayModeCase{"Differences", "1_0", "level3", "play_params0", logic::search_differences}),
    [](const ::testing::TestParamInfo<PlayModeCase>& info) { return std::string(info.param.name); });

}  // namespace
