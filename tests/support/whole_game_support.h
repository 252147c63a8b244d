// The whole bundled game as a player goes through it on the test driver:
// the options it is played with, what the game keeps of its player, and
// every screen of the campaign answered from the map's first level on (the
// story dialogs, the lessons, the levels won by clicks, the mini-games,
// the level-complete dialogs and the zooms).
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
#include "framework/foundation/string_utils.h"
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
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/layout_check.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/skin.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor_tooltip.h"

namespace whole_game {

using namespace tovik::game;
using kiln_test::click_control;
using kiln_test::GameDriver;
using kiln_test::top_as;

// The lesson a new player is shown and closes: how the pipes play. The
// others are taught at once (the same way in a played-back demo), so that
// no overlay waits over the rest of the way.
inline constexpr std::size_t pipes_lesson = 9;

inline GameDriver::Options whole_game_options() {
    GameDriver::Options options = level_play::fast_play();
    // The first two levels in the play mode their draw gives (by title and
    // by pictures), the last one by its differences.
    options.app_config.erase("debug/@play_mode_prefer");
    options.edit_data = [](const std::string& data) { level_play::keep_play_setup(data, "level3", "play_params0"); };
    return options;
}

inline core::Session& session_of(GameDriver& driver) { return *driver.screens().session_controller()->session(); }

// What the game keeps of its player, read from the running game.
struct Kept {
    std::string current;
    std::string id;  // the player's
    std::string profiles;  // the profiles file's bytes
    std::string results;   // the results file's bytes
    std::vector<core::CampaignProgressBase::DoneAction> done_actions;
    std::map<std::string, std::pair<bool, std::int32_t>> level_records;  // completed, score
    std::vector<bool> lessons;
    std::map<std::string, std::vector<std::int32_t>> best_results;  // by level, of the player
    std::vector<std::uint32_t> painting;
    std::int32_t money = 0;
};

inline std::string file_bytes(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(platform::resolve_path(path), ec)) return {};
    return kiln_test::read_file(platform::resolve_path(path));
}

// What the game keeps now, its files as they are on disk.
inline Kept kept_state(GameDriver& driver, gui::Painter* painter) {
    core::Session& session = session_of(driver);
    Kept kept;
    kept.current = session.current_profile()->name();
    kept.profiles = file_bytes(session.profiles().file_name());
    kept.results = file_bytes(session.results().path());
    const auto player = session.current_profile()->find_property<core::CampaignPlayer>();
    core::CampaignProgressBase& progress = *player->progress();
    kept.id = player->id();
    kept.done_actions = progress.done_actions();
    kept.money = progress.score(1);
    for (const core::LevelId& level : session.campaign()->level_list()) {
        const core::LevelRecord& record = progress.level_record(level);
        kept.level_records[std::string(level.c_str())] = {record.completed, record.score};
    }
    for (std::size_t kind = 0; kind < 24; ++kind) kept.lessons.push_back(player->lesson_taught(kind));
    for (const auto& [level, results] : session.results().level_results())
        for (const auto& r : results)
            if (const auto* score = dynamic_cast<const core::ScoreLevelResult*>(r.get()))
                if (r->player_name().c_str() == kept.current) kept.best_results[level.c_str()].push_back(score->score());
    if (painter) {
        Kiln::MemoryImage& picture = painter->painting();
        kept.painting.assign(picture.pixels(), picture.pixels() + picture.pixel_count());
    }
    return kept;
}

// The dialog on top once its push effect has run.
template <class T>
inline T* shown(GameDriver& driver) {
    T* screen = top_as<T>(driver);
    return screen && driver.step_past_push_effect(*screen) ? screen : nullptr;
}

// What the way through the campaign met.
struct Played {
    int levels_won = 0;
    int records_seen = 0;
    int zooms = 0;
    int lessons_closed = 0;
    std::vector<std::wstring> lessons;  // the texts of the lessons closed
    std::vector<std::string> mini_games;
    // Each mini-game's completion dialog: its title and text, by game.
    std::map<std::string, std::pair<std::wstring, std::wstring>> completions;
    std::vector<logic::PlayMode> play_modes;
    int comics_pages = 0;
    int dialogs = 0;
    int campaign_ends = 0;  // game action 26
    int maps_seen = 0;
};

// Every screen the campaign's actions push, counted by the action it
// belongs to: the player's current level and its action index when the
// screen was handed to the session controller; and, after every step, each
// level's action index checked against its number of actions. Watched
// through the driver's after_step.
struct ActionScreens {
    using Action = std::pair<std::string, std::int32_t>;  // level, action index
    std::map<Action, std::map<std::string, int>> pushed;  // by kind of screen
    std::vector<std::string> faults;                       // indexes beyond their level
    std::vector<std::weak_ptr<tovik::kiln::BasicScreen>> seen;

    static const char* kind_of(tovik::kiln::BasicScreen& screen) {
        if (dynamic_cast<tovik::amber_vale::QuestDialogScreen*>(&screen)) return "dialog";
        if (dynamic_cast<tovik::amber_vale::ScenarioActionScreen*>(&screen)) return "scenario";
        if (dynamic_cast<gui::MiniGameScreen*>(&screen)) return "mini-game";
        if (dynamic_cast<gui::ComicsScreen*>(&screen)) return "comics";
        if (dynamic_cast<gui::GameScreen*>(&screen)) return "game";
        return nullptr;
    }

    void watch(GameDriver& driver) {
        gui::SessionControllerBase* controller = driver.started() ? driver.screens().session_controller() : nullptr;
        core::Session* session = controller ? controller->session() : nullptr;
        if (!session || !session->has_current_profile()) return;
        const auto player = session->current_profile()->find_property<core::CampaignPlayer>();
        if (!player || !player->progress() || !player->progress()->has_campaign()) return;
        core::CampaignProgressBase& progress = *player->progress();
        std::erase_if(seen, [](const auto& screen) { return screen.expired(); });
        for (const auto& screen : controller->kept_screens()) {
            if (std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.lock() == screen; })) continue;
            seen.push_back(screen);
            const char* kind = kind_of(*screen);
            const core::LevelId& level = progress.level_id_curr();
            if (kind && !level.empty()) ++pushed[{level.c_str(), progress.level_action_index(level)}][kind];
        }
        for (const core::LevelId& level : progress.campaign().level_list()) {
            const std::int32_t index = progress.level_action_index(level);
            const std::size_t count = progress.campaign().level(level).actions.size();
            if (index >= 0 && std::size_t(index) <= count) continue;
            const std::string fault = std::string(level.c_str()) + " at action " + std::to_string(index) + " of " +
                                      std::to_string(count);
            if (std::find(faults.begin(), faults.end(), fault) == faults.end()) faults.push_back(fault);
        }
    }

    // What each action of the campaign should have pushed: one screen of its
    // own kind (a dialog over a still level, the level's screen too).
    static std::map<std::string, int> expected(const core::LevelActionDescriptor& action) {
        using A = core::LevelActionDescriptor;
        switch (action.type) {
        case A::type_dialog: {
            const auto* data = action.data_as<core::LevelActionData_Dialog>();
            if (data && !data->background_level.empty()) return {{"dialog", 1}, {"game", 1}};
            return {{"dialog", 1}};
        }
        case A::type_scenario_action: return {{"scenario", 1}};
        case A::type_mini_game: return {{"mini-game", 1}};
        case A::type_game: return {{"game", 1}};
        case A::type_comics: return {{"comics", 1}};
        default: return {};
        }
    }

    // The actions of the campaign whose screens differ from what they
    // should push, told as "level action index: kind count ...".
    std::vector<std::string> differences(const core::CampaignBase& campaign) const {
        std::vector<std::string> found;
        const auto told = [](const Action& action, const std::map<std::string, int>& kinds) {
            std::string text = action.first + " action " + std::to_string(action.second) + ":";
            for (const auto& [kind, count] : kinds) text += " " + kind + " " + std::to_string(count);
            return text;
        };
        std::map<Action, std::map<std::string, int>> left = pushed;
        for (const core::LevelId& level : campaign.level_list()) {
            const auto& actions = campaign.level(level).actions;
            for (std::size_t index = 0; index < actions.size(); ++index) {
                const Action action{level.c_str(), std::int32_t(index)};
                const auto got = left.find(action);
                const std::map<std::string, int> none;
                const std::map<std::string, int>& kinds = got == left.end() ? none : got->second;
                if (kinds != expected(actions[index])) found.push_back(told(action, kinds));
                if (got != left.end()) left.erase(got);
            }
        }
        for (const auto& [action, kinds] : left) found.push_back(told(action, kinds));
        return found;
    }
};

// The lesson on top, closed by its OK.
inline void close_lesson(GameDriver& driver, Played& played) {
    gui::EmptyScreen* lesson = top_as<gui::EmptyScreen>(driver);
    ASSERT_NE(lesson, nullptr);
    ASSERT_EQ(lesson->tooltips().size(), 1u);
    played.lessons.push_back(lesson->tooltips()[0]->text());
    driver.screenshot("tutor_lesson");
    kiln_test::expect_laid_out(driver, "a lesson of the tutor");
    click_control(driver, lesson->tooltips()[0]->ok_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::EmptyScreen>(driver) != lesson; }, 10));
    ++played.lessons_closed;
}

// The mini-game on top played to its end by the mouse, and its completion
// dialog confirmed.
inline void play_mini_game(GameDriver& driver, gui::MiniGameScreen& host, Played& played) {
    played.mini_games.push_back(host.mini_game_type());
    if (auto* pipes = dynamic_cast<tovik::pipe::PipeConnection*>(host.mini_game())) {
        // A new player is first shown how the pipes play: closed by its OK.
        if (top_as<gui::EmptyScreen>(driver) || !played.lessons_closed) {
            ASSERT_TRUE(driver.step_until([&] { return top_as<gui::EmptyScreen>(driver) != nullptr; }, 5));
            ASSERT_NO_FATAL_FAILURE(close_lesson(driver, played));
            ASSERT_EQ(driver.screens().top_screen(), &host);
        }
        driver.screenshot("mini_game_pipes");
        kiln_test::expect_laid_out(driver, "the pipes");
        EXPECT_GT(mini_game_play::solve_by_clicks(driver, *pipes), 0);
    } else if (auto* gears = dynamic_cast<tovik::gears::Gears*>(host.mini_game())) {
        ASSERT_EQ(gears->gears_settings().prefix, "gears_clockwork");
        driver.screenshot("mini_game_gears");
        kiln_test::expect_laid_out(driver, "the gears");
        // Start (16 teeth) - large - small - large - finish (16): pins 2, 3, 4.
        mini_game_play::drag_onto(driver, *gears, 2, 2);
        mini_game_play::drag_onto(driver, *gears, 0, 3);
        mini_game_play::drag_onto(driver, *gears, 2, 4);
        driver.screenshot("mini_game_gears_solved");
    } else if (auto* shifter = dynamic_cast<tovik::shifter::Shifter*>(host.mini_game())) {
        driver.screenshot("mini_game_shifter");
        kiln_test::expect_laid_out(driver, "the shifter");
        int moves = 0;
        while (!shifter->is_complete() && moves < 200) {
            ASSERT_TRUE(mini_game_play::settle_shifter(driver, *shifter, host));
            if (shifter->is_complete()) break;
            EXPECT_TRUE(mini_game_play::play_shifter_move(driver, *shifter)) << "the hinted move shows its match";
            ++moves;
        }
        ASSERT_TRUE(shifter->is_complete()) << moves << " moves";
    } else if (auto* puzzle = dynamic_cast<tovik::puzzle::Puzzle*>(host.mini_game())) {
        driver.screenshot("mini_game_jigsaw");
        kiln_test::expect_laid_out(driver, "the jigsaw");
        EXPECT_GT(mini_game_play::drag_pieces_home(driver, host, *puzzle), 0);
    } else {
        FAIL() << "a mini-game of type " << host.mini_game_type();
    }
    ASSERT_TRUE(mini_game_play::confirm_completion(driver, 600, &played.completions[host.mini_game_type()]))
        << host.mini_game_type() << " completed";
}

// The level-complete dialog on top: its records list the level's new
// result; then on.
inline void finish_won_level(GameDriver& driver, Played& played) {
    gui::LevelCompleteScreen* complete = shown<gui::LevelCompleteScreen>(driver);
    ASSERT_NE(complete, nullptr);
    const std::int32_t score = complete->total_score();
    EXPECT_GT(score, 0);
    driver.screenshot("level_complete");
    kiln_test::expect_laid_out(driver, "the level-complete dialog");
    click_control(driver, complete->records_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LevelRecordsScreen>(driver) != nullptr; }, 10));
    gui::LevelRecordsScreen& records = *shown<gui::LevelRecordsScreen>(driver);
    kiln_test::expect_laid_out(driver, "the level's records");
    bool listed = false;
    for (const auto& spot : records.table().rows()) listed = listed || spot->text() == std::to_wstring(score);
    EXPECT_TRUE(listed) << "the records list the new result " << score;
    ++played.records_seen;
    click_control(driver, records.ok_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LevelCompleteScreen>(driver) == complete; }, 10));
    click_control(driver, complete->continue_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LevelCompleteScreen>(driver) == nullptr; }, 10));
}

// From the campaign map's first level on, every screen the campaign shows
// is answered as a player does, until the campaign is over (the map gives
// way to the best results) or, earlier, until `stop` holds.
inline void play_the_campaign(GameDriver& driver, Played& played, const std::function<bool()>& stop = nullptr) {
    for (int round = 0; round < 400; ++round) {
        if (top_as<gui::BestResultsScreen>(driver) || (stop && stop())) return;
        if (top_as<tovik::amber_vale::QuestDialogScreen>(driver)) {
            ASSERT_TRUE(level_play::answer_story_dialog(driver)) << "the story dialog";
            ++played.dialogs;
        } else if (top_as<tovik::amber_vale::ScenarioActionScreen>(driver)) {
            ASSERT_TRUE(level_play::close_scenario_page(driver)) << "the scenario page";
        } else if (auto* game = top_as<gui::GameScreen>(driver)) {
            const logic::Mission* mission = game->started() ? game->desktop().game().mission().get() : nullptr;
            if (!game->desktop().enabled() || !mission || mission->state() != logic::Mission::in_play) {
                driver.step();
                continue;
            }
            driver.mouse_move(512, 300);
            driver.step();
            kiln_test::expect_laid_out(driver, "level " + std::to_string(played.levels_won + 1));
            played.play_modes.push_back(game->desktop().game().play_params().play_mode());
            ASSERT_TRUE(level_play::win_level_by_clicks(driver, *game, "level_" + std::to_string(played.levels_won + 1)));
            ++played.levels_won;
            ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LevelCompleteScreen>(driver) != nullptr; }, 600))
                << "the level-complete dialog";
            ASSERT_NO_FATAL_FAILURE(finish_won_level(driver, played));
        } else if (auto* zoom = top_as<gui::ScalingGameScreen>(driver)) {
            // The won level zooms into its frame: each click moves it on.
            ++played.zooms;
            if (driver.step_past_push_effect(*zoom)) kiln_test::expect_laid_out(driver, "the zoom of a won level");
            for (int i = 0; i < 10 && top_as<gui::ScalingGameScreen>(driver) == zoom; ++i) {
                driver.click(512, 384);
                driver.steps(2);
            }
            ASSERT_NE(top_as<gui::ScalingGameScreen>(driver), zoom) << "the zoom closes";
        } else if (top_as<gui::EmptyScreen>(driver)) {
            ASSERT_NO_FATAL_FAILURE(close_lesson(driver, played));
        } else if (auto* host = top_as<gui::MiniGameScreen>(driver)) {
            ASSERT_NO_FATAL_FAILURE(play_mini_game(driver, *host, played));
        } else if (auto* comics = top_as<gui::ComicsScreen>(driver)) {
            ASSERT_TRUE(driver.step_past_push_effect(*comics));
            kiln_test::expect_laid_out(driver, "a comics page");
            click_control(driver, comics->next_button());
            ++played.comics_pages;
            driver.step();
        } else if (auto* map = top_as<gui::CampaignScreen>(driver); map && !map->level_buttons().empty()) {
            ASSERT_TRUE(driver.step_past_push_effect(*map));
            driver.step();
            if (played.maps_seen++ == 0) {
                driver.steps(60);  // the opened level's button shown in full
                driver.screenshot("map");
                kiln_test::expect_laid_out(driver, "the campaign map");
            }
            click_control(driver, *map->level_buttons().front());
            driver.step_until([&] { return top_as<gui::CampaignScreen>(driver) != map; }, 20);
        } else {
            driver.step();
        }
    }
    tovik::screens::Screen* top = driver.screens().top_screen();
    FAIL() << "the campaign did not end: " << played.levels_won << " levels won, " << played.mini_games.size()
           << " mini-games; on top " << (top ? typeid(*top).name() : "nothing");
}

}  // namespace whole_game
