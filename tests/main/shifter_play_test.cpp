// The shifter mini-game on the real game: the host's bar, which ends the
// game only once it stands at 1.0; the shuffle notice of a board without a
// move, whose OK (or Escape) shuffles and lets the game go on; and the
// campaign's amber shifter played end to end by drags of the moves the
// hint shows, through the completion dialog to the level's next action.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <boost/make_shared.hpp>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "main/campaign_manager.h"
#include "shifter/shifter.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/mini_game_play_support.h"
#include "tests/support/test_support.h"
#include "tovik/config_store.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor_tooltip.h"

namespace {

using namespace tovik;
using namespace tovik::game;
using kiln_test::GameDriver;

// Shared setup for the shifter tests: a driver brought to the main menu, its session, a new player
// and a log of the action ids heard. Members are destroyed in reverse order, so ann goes before
// the actions vector its listeners write to, and before the driver that supplied the session. The
// listeners hold this, so the object must stay where it was built.
struct ShifterSession {
    GameDriver driver{kiln_test::fast_loading()};
    gui::SessionControllerBase* controller = nullptr;
    core::Session* session = nullptr;
    std::vector<int> actions;
    std::optional<mini_game_play::NewPlayer> ann;

    // The menu has to be reached before the session is read from the controller. Pass taught as
    // false when a test is about the lesson itself, true when a lesson opening over the board
    // would be in the way.
    explicit ShifterSession(bool taught) {
        kiln_test::start_to_main_menu(driver);
        controller = driver.screens().session_controller();
        session = controller->session();
        std::vector<std::pair<int, std::function<void()>>> listeners;
        // Both ids feed one vector, in order of arrival, and id is captured by value because the
        // loop variable is gone by the time a listener runs.
        for (int id : {logic::action_id::mini_game_complete, logic::action_id::shifter_event})
            listeners.emplace_back(id, [this, id] { actions.push_back(id); });
        // The player needs a live session, which exists only from this point in the constructor;
        // hence the optional, filled in late.
        ann.emplace(*session, listeners);
        if (taught)
            for (std::size_t kind = 0; kind < 24; ++kind) ann->player().mark_lesson_taught(kind);
    }
    // Counts from construction on; nothing clears the log between moves, so callers compare
    // running totals.
    int count(int id) const { return int(std::count(actions.begin(), actions.end(), id)); }

    bool settle(shifter::Shifter& game, gui::MiniGameScreen& host) {
        return mini_game_play::settle_shifter(driver, game, host);
    }
    bool play_move(shifter::Shifter& game) { return mini_game_play::play_shifter_move(driver, game); }
};

// Starts from a fresh player with no lessons marked, so the level's first action opens with the
// tutorial. After that the test alternates settling the board and dragging the hinted move until
// the game reports itself complete, then follows the dialog to the next mini-game.
TEST(ShifterPlay, TheCampaignsShifterIsPlayedByHintedDragsAndTheLevelGoesOn) {
    ShifterSession play(false);
    const core::LevelId level(std::string("1;0"));
    core::CampaignPlayer& player = play.ann->player();
    CampaignManager manager(*play.controller);
    manager.start_level(level);
    GameDriver& driver = play.driver;
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::MiniGameScreen>(driver) != nullptr; }, 20));
    auto* host = kiln_test::top_as<gui::MiniGameScreen>(driver);
    EXPECT_EQ(host->mini_game_type(), "shifter");
    auto* game = dynamic_cast<shifter::Shifter*>(host->mini_game());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->shifter_settings().rows, 6);
    EXPECT_EQ(game->cell_size().width, 72) << "the generated strips";

    // A new player first hears how the shifter plays.
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::EmptyScreen>(driver) != nullptr; }, 5));
    gui::EmptyScreen* lesson = kiln_test::top_as<gui::EmptyScreen>(driver);
    ASSERT_EQ(lesson->tooltips().size(), 1u);
    EXPECT_EQ(lesson->tooltips()[0]->text(), kiln::skin().text("menu/tutor/shifter"));
    kiln_test::click_control(driver, lesson->tooltips()[0]->ok_button());
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() == host; }, 10));
    // Closing the tooltip does not count as learning: lesson 7 is still untaught here and becomes
    // taught after the first removal pass, checked in the loop below.
    EXPECT_FALSE(player.lesson_taught(7));

    int moves = 0;
    bool seen_complete_before_dialog = false;
    // The limit of 200 moves turns a game that makes no progress into a failed assertion below
    // instead of an endless loop.
    while (!game->is_complete() && moves < 200) {
        ASSERT_TRUE(play.settle(*game, *host));
        // Settling steps the game, and what falls into place meanwhile may finish it, so
        // completion is tested again before another move is asked for.
        if (game->is_complete()) break;
        EXPECT_TRUE(play.play_move(*game)) << "the hinted move shows its match";
        ++moves;
        // Only the first move waits for its event, because the lesson check depends on a removal
        // pass having been reported.
        if (moves == 1) {
            ASSERT_TRUE(driver.step_until([&] { return play.count(logic::action_id::shifter_event) > 0; }, 200));
            EXPECT_TRUE(player.lesson_taught(7)) << "the first removal pass taught it";
        }
    }
    ASSERT_TRUE(game->is_complete()) << moves << " moves";
    EXPECT_GE(game->consumed(), 30u);
    // The bar still slides: the game ends only once it stands at 1.0.
    seen_complete_before_dialog = kiln_test::top_as<gui::MiniGameCompleteScreen>(driver) == nullptr;
    EXPECT_TRUE(seen_complete_before_dialog);
    ASSERT_TRUE(
        driver.step_until([&] { return kiln_test::top_as<gui::MiniGameCompleteScreen>(driver) != nullptr; }, 600));
    // A lower bound, since one move may set off further passes: 10 moves with 3 follow-up passes
    // would log 13 events.
    EXPECT_GE(play.count(logic::action_id::shifter_event), moves) << "one action 22 a removal pass";
    EXPECT_EQ(play.count(logic::action_id::mini_game_complete), 1);
    auto* dialog = kiln_test::top_as<gui::MiniGameCompleteScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(*dialog));
    kiln_test::click_control(driver, dialog->continue_button());
    core::CampaignProgressBase& progress = *player.progress();
    // The index counts from 0, so finishing the shifter, action 0, moves it to 1.
    ASSERT_TRUE(driver.step_until([&] { return progress.level_action_index(level) == 1; }, 20))
        << "the shifter's action is done";
    ASSERT_TRUE(driver.step_until(
        [&] {
            // The top screen may be of another type while the level changes, which gives null
            // here, so the pointer is tested before its type is read.
            auto* next = kiln_test::top_as<gui::MiniGameScreen>(driver);
            return next && next->mini_game_type() == "puzzle";
        },
        20))
        << "the jigsaw comes next";
}

// Builds a 3 by 3 game from a temporary level file, forces a board with no move twice, and answers
// the notice by button and then by key. All lessons are marked taught so that the notice is what
// comes up over the host.
TEST(ShifterPlay, ABoardWithoutMovesBringsTheNoticeWhoseOkOrEscapeShuffles) {
    ShifterSession play(true);
    GameDriver& driver = play.driver;
    // A small game of the real pictures and skin.
    kiln_test::TempDir dir;
    std::filesystem::create_directories(dir.file("levels"));
    std::string kinds;
    const char* ids[] = {"amber", "leaf", "wave"};
    // Writes element0 to element2, each with the same five states; the kind numbers 0 to 2 in the
    // board below correspond to these three elements.
    for (int i = 0; i < 3; ++i) {
        kinds += "<element" + std::to_string(i) + " id=\"" + ids[i] + "\"><states>";
        for (const char* state : {"normal0", "normal1", "active", "disappear", "hint"})
            kinds += std::string("<") + state + " rows_in_animation=\"8\" animation_time=\"0.5\"/>";
        kinds += "</states></element" + std::to_string(i) + ">";
    }
    kiln_test::write_file(dir.file("levels/mini_games.xml"),
                          "<mini_games><small screen_skin_name=\"shifter_game\" "
                          "cells_images_dir=\"data/gui/mini_games/shifter\" num_consume_for_complete=\"50\">"
                          "<board pos=\"400;300\" rows_cols=\"3;3\"/>" +
                              kinds +
                              "<consume num=\"3\" dist_start=\"8\" dist_finish=\"16\"/><line initial_speed=\"100\" "
                              "acceleration=\"2000\" speed_max=\"800\" back_accel_path=\"40\"/><elements><states>"
                              "<normal1 time_interval=\"3;9\"/></states></elements></small></mini_games>");
    // The levels directory is redirected just long enough to create the screen, then put back,
    // because the configuration is shared by the whole program. bind_all follows each change. The
    // path is joined without a separator, so dir.path() has to end in one.
    kiln::app_config().set<std::string>("levels/@dir", dir.path() + "levels");
    kiln::app_config().bind_all();
    std::shared_ptr<gui::MiniGameScreen> host = gui::create_minigame_screen(driver.screens(), "shifter", "small");
    kiln::app_config().set<std::string>("levels/@dir", "data/logic/levels");
    kiln::app_config().bind_all();
    play.controller->push_screen(host);
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() == host.get(); }, 5));
    auto* game = dynamic_cast<shifter::Shifter*>(host->mini_game());
    ASSERT_NE(game, nullptr);
    // Each kind stands once in every row and column: 0 1 2, then 1 2 0, then 2 0 1. Sliding the
    // top row one cell left gives 1 2 0, which agrees with the second row but not the third, so
    // columns hold two alike at most, short of the three in the consume setting.
    const std::vector<int> stuck = {0, 1, 2, 1, 2, 0, 2, 0, 1};
    // Answer 0 clicks OK and answer 1 presses Escape. The stuck board is set again each time
    // because the previous answer shuffled it.
    for (int answer = 0; answer < 2; ++answer) {
        game->set_board(stuck);
        ASSERT_TRUE(game->need_shuffle());
        ASSERT_TRUE(driver.step_until(
            [&] { return kiln_test::top_as<gui::ShifterNeedShuffleScreen>(driver) != nullptr; }, 5));
        auto* notice = kiln_test::top_as<gui::ShifterNeedShuffleScreen>(driver);
        EXPECT_TRUE(game->paused());
        // Exact comparison of the floats is intended: while paused the clock must not advance at
        // all over the ten steps.
        const float elapsed = game->elapsed();
        driver.steps(10);
        EXPECT_EQ(game->elapsed(), elapsed) << "the game waits for the answer";
        ASSERT_TRUE(driver.step_past_push_effect(*notice));
        if (answer == 0)
            kiln_test::click_control(driver, *notice->button("ok"));
        else
            driver.key(SDL_SCANCODE_ESCAPE);
        ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() == host.get(); }, 10)) << answer;
        EXPECT_FALSE(game->need_shuffle()) << "shuffled";
        // These steps give the game time to resume, and would also bring up a second notice if the
        // first answer had not settled the matter.
        driver.steps(2);
        EXPECT_FALSE(game->paused()) << "and going on";
        EXPECT_EQ(kiln_test::top_as<gui::ShifterNeedShuffleScreen>(driver), nullptr) << "one notice";
    }
}

}  // namespace
