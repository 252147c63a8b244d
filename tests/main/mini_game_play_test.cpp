// The pipes mini-game played end to end on the real game: the campaign's
// valve action, solved by clicks worked out from its settings, through the
// completion dialog to the level's next action; and the amber hall's
// casket, whose pipes lock opens it and gives the level back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <boost/make_shared.hpp>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gears/gears.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "main/campaign_manager.h"
#include "pipe/pipe_connection.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/mini_game_play_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/mini_game_base.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor_tooltip.h"

namespace {

using namespace tovik;
using namespace tovik::game;
using kiln_test::GameDriver;
using pipe::Cell;

using mini_game_play::solve_by_clicks;

// Progress is set so that the valve is the next action, a CampaignManager starts the level, and
// from there the test acts only through the driver: the lesson's OK, the turns of the pipes and
// the dialog's button. Each wait ends on a screen or a progress index, so the next part begins
// from a known state.
TEST(MiniGamePlay, TheCampaignsValveIsSolvedByClicksAndTheLevelGoesOn) {
    GameDriver driver(kiln_test::fast_loading());
    kiln_test::start_to_main_menu(driver);
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    core::Session& session = *controller.session();
    // Ids are kept in the order they arrive, so the checks can ask both how often an action came
    // and which came last. The list is declared before ann, whose callbacks hold a reference to
    // it, and so outlives them.
    std::vector<int> actions;
    const mini_game_play::NewPlayer ann(
        session, {{logic::action_id::mini_game_complete, [&] { actions.push_back(logic::action_id::mini_game_complete); }},
                  {21, [&] { actions.push_back(21); }}});

    // The second level's dialog is behind the player: its valve is next.
    const core::LevelId level(std::string("0;1"));
    core::CampaignProgressBase& progress = *ann.player().progress();
    // With action 0 marked done before the start, the level resumes at action 1, the valve. This
    // has to come before start_level, which would otherwise find the dialog still to do.
    progress.action_done(level, 0);
    CampaignManager manager(controller);
    manager.start_level(level);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::MiniGameScreen>(driver) != nullptr; }, 20));
    auto* host = kiln_test::top_as<gui::MiniGameScreen>(driver);
    // The solver works on the pipes' own class, so the base pointer is narrowed here. Any other
    // kind of game gives null and stops the test at the next line.
    auto* game = dynamic_cast<pipe::PipeConnection*>(host->mini_game());
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(game->is_complete()) << "a new board is not solved";

    // A new player first hears how the pipes play; OK lets the game go on.
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::EmptyScreen>(driver) != nullptr; }, 5));
    gui::EmptyScreen* lesson = kiln_test::top_as<gui::EmptyScreen>(driver);
    ASSERT_EQ(lesson->tooltips().size(), 1u);
    kiln_test::click_control(driver, lesson->tooltips()[0]->ok_button());
    // The wait compares with the pointer taken before the lesson, so it holds only when that same
    // mini-game screen is on top again.
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() == host; }, 10));
    core::CampaignPlayer& player = ann.player();
    EXPECT_FALSE(player.lesson_taught(9)) << "not by closing: by playing";

    const int clicks = solve_by_clicks(driver, *game);
    EXPECT_TRUE(player.lesson_taught(9)) << "the first turn taught it";
    // Zero clicks would let the next check pass with no action recorded at all, so the test stops
    // here in that case.
    ASSERT_GT(clicks, 0);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), 21), clicks) << "one action 21 a turn";
    // The last turn sends its own 21 first and the completion after it, so the completion closes
    // the list.
    EXPECT_EQ(actions.back(), logic::action_id::mini_game_complete);
    auto* dialog = kiln_test::top_as<gui::MiniGameCompleteScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(*dialog));
    kiln_test::click_control(driver, dialog->continue_button());
    // The index counts on from the actions already done: 0 was set by hand and the valve is 1, so
    // finishing the valve gives 2.
    ASSERT_TRUE(driver.step_until([&] { return progress.level_action_index(level) == 2; }, 20))
        << "the valve's action is done";
    // The level's clockwork of gears comes next.
    ASSERT_TRUE(driver.step_until(
        [&] {
            // The pipes and the gears use the same screen class, so the cast alone cannot tell
            // them apart and the type name decides. While some other screen is on top the cast
            // gives null and the wait goes on.
            auto* next = kiln_test::top_as<gui::MiniGameScreen>(driver);
            return next && next->mini_game_type() == "gears";
        },
        20));
    // Counted again at the very end, so that a second completion sent by the dialog or by the move
    // to the gears would show.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), logic::action_id::mini_game_complete), 1);
}

TEST(MiniGamePlay, TheHallsCasketOpensByItsPipesAndTheLevelGoesOn) {
    // Starts empty; start_level fills it, so the driver is used only after the screen has been
    // checked.
    std::optional<GameDriver> driver;
    gui::GameScreen* screen = play_field_test::start_level(driver, {}, "0_0", "level1");
    ASSERT_NE(screen, nullptr);
    gui::GameDesktop& desktop = screen->desktop();
    logic::Game& game = desktop.game();
    // The lookup gives a weak handle. Locking it keeps the casket alive through the mini-game, so
    // its status can still be read at the end; an unknown id leaves it empty.
    const auto casket = game.dyn_obj_by_id("casket").lock();
    ASSERT_TRUE(casket);
    // Checked first so that the unlocked state at the end is a change made by the game and not how
    // the casket began.
    EXPECT_TRUE(casket->status().locked);
    driver->steps(5);  // the objects are clickable once the field has run
    gui::MiniGameScreen* host = mini_game_play::open_object_game(*driver, game, casket);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->mini_game_type(), "pipe");
    EXPECT_TRUE(desktop.is_game_paused()) << "the level waits";
    auto* pipes = dynamic_cast<pipe::PipeConnection*>(host->mini_game());
    ASSERT_NE(pipes, nullptr);
    EXPECT_EQ(pipes->elements().size(), 9u);
    EXPECT_GT(solve_by_clicks(*driver, *pipes), 0);
    ASSERT_TRUE(mini_game_play::confirm_completion(*driver));
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == screen; }, 20));
    // The pause and the lock are read after the level has had one more step as the top screen.
    driver->step();
    EXPECT_FALSE(desktop.is_game_paused()) << "the level goes on";
    EXPECT_FALSE(casket->status().locked) << "the casket is open";
}

// A mini-game of a level object closed by its close button reports itself
// unsolved to the object: the casket and the music box stay locked and can
// be opened again, and the level goes on; solved, the same object hears it
// and opens.
TEST(MiniGamePlay, AnObjectsGameClosedReportsItUnsolvedAndTheObjectStaysLocked) {
    struct Case {
        const char* object;
        const char* type;
        // Takes the base class so that both games fit one table. Each entry casts to its own class
        // by reference, which throws on a wrong type, so a mismatch fails the test.
        std::function<void(GameDriver&, kiln::MiniGameBase&)> solve;
    };
    const Case cases[] = {
        {"casket", "pipe",
         [](GameDriver& driver, kiln::MiniGameBase& game) {
             EXPECT_GT(solve_by_clicks(driver, dynamic_cast<pipe::PipeConnection&>(game)), 0);
         }},
        {"music_box_works", "gears",
         [](GameDriver& driver, kiln::MiniGameBase& game) {
             // A single drag wins the gears. Nothing is checked here: a drag that did not win
             // would show when the completion is to be confirmed.
             mini_game_play::drag_onto(driver, dynamic_cast<gears::Gears&>(game), 2, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // Each case gets a new driver and level, so nothing the casket did is carried over to the
        // music box.
        std::optional<GameDriver> driver;
        gui::GameScreen* screen = play_field_test::start_level(driver, {}, "0_0", "level1");
        ASSERT_NE(screen, nullptr);
        gui::GameDesktop& desktop = screen->desktop();
        logic::Game& game = desktop.game();
        const auto object = game.dyn_obj_by_id(c.object).lock();
        ASSERT_TRUE(object);
        // What reaches the object: each run's result, heard on the way.
        std::vector<bool> results;
        core::Session& session = *driver->screens().session_controller()->session();
        // The handler changes the action's data in place, so the code that later takes on_complete
        // from it gets the wrapped callback. Opening the object twice sends two actions, and each
        // is wrapped on its own.
        const auto heard = session.action_dispatcher().connect(logic::action_id::run_mini_game, [&](logic::GameAction& a) {
            auto data = a.data<logic::GameActionRunMiniGame>();
            // The old callback is copied into the wrapper before the assignment replaces it, so
            // the wrapper calls the original and not itself. Passing the result on matters:
            // without that call the object would never hear it and its lock could not follow.
            data->on_complete = [&results, done = data->on_complete](bool solved) {
                results.push_back(solved);
                done(solved);
            };
        });
        driver->steps(5);
        gui::MiniGameScreen* host = mini_game_play::open_object_game(*driver, game, object);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->mini_game_type(), c.type);
        kiln_test::click_control(*driver, host->close_button());
        ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == screen; }, 20));
        driver->step();
        // Comparing the whole list also catches a close reported twice.
        EXPECT_EQ(results, std::vector<bool>{false}) << "closed: unsolved";
        EXPECT_TRUE(object->status().locked);
        EXPECT_TRUE(object->status().enable) << "it can be clicked again";
        EXPECT_FALSE(desktop.is_game_paused()) << "the level goes on";

        // The first host went with the closed screen, so the pointer is taken anew.
        host = mini_game_play::open_object_game(*driver, game, object);
        ASSERT_NE(host, nullptr) << "opened again";
        c.solve(*driver, *host->mini_game());
        ASSERT_TRUE(mini_game_play::confirm_completion(*driver));
        ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == screen; }, 20));
        driver->step();
        // The earlier false is still in the list: the second run adds exactly one true.
        EXPECT_EQ(results, (std::vector<bool>{false, true}));
        EXPECT_FALSE(object->status().locked) << "solved: open";
        // The handler refers to results, which is destroyed before the driver at the end of the
        // round, so it is taken off while both still exist.
        session.action_dispatcher().disconnect(heard);
    }
}

// The bundled gears with their finish on their start: a game that would be
// won at once.
GameDriver::Options refused_gears() {
    GameDriver::Options options = kiln_test::fast_loading();
    // The folder is joined to the file name without a separator, so data has to end with one.
    options.edit_data = [](const std::string& data) {
        const std::string file = data + "logic/levels/mini_games.xml";
        std::string text = kiln_test::read_file(file);
        const std::string finish = "<finish point=\"1\" gear=\"1\"/>", on_start = "<finish point=\"0\" gear=\"1\"/>";
        // Each search starts from the beginning again. It ends because the replacement has point 0
        // where the searched text has point 1, so a replaced entry is not found a second time.
        for (std::size_t at = text.find(finish); at != std::string::npos; at = text.find(finish))
            text.replace(at, finish.size(), on_start);
        kiln_test::write_file(file, text);
    };
    return options;
}

// A mini-game its settings refuse, reached from the campaign or from a level
// object: the player is told why, and the map (or the level) is back, the
// step not counted; the program goes on.
TEST(MiniGamePlay, ARefusedMiniGameIsToldAndTheMapOrTheLevelIsBack) {
    // The 0 in the message is the point to which refused_gears moves the finish; change one and
    // the other has to follow. The checks look for this text inside the box, which may say more
    // around it.
    const std::string why = "Gears settings: the start and the finish must be two points (both are 0)";
    {
        SCOPED_TRACE("the campaign's clockwork");
        GameDriver driver(refused_gears());
        kiln_test::start_to_main_menu(driver);
        gui::SessionControllerBase& controller = *driver.screens().session_controller();
        core::CampaignProgressBase& progress = *kiln_test::current_campaign_player(driver)->progress();
        const core::LevelId first(std::string("0;0")), second(std::string("0;1"));
        progress.set_level_curr(first);
        for (std::int32_t i = 0; i < 3; ++i) progress.action_done(first, i);
        // The second level is made current here, so the empty current level at the end shows that
        // the refused start cleared it.
        progress.set_level_curr(second);
        progress.action_done(second, 0);  // the dialog and the valve are behind the player
        // Actions 0 and 1 done put the index at 2, the clockwork of gears, and the same 2 is
        // expected after the refusal.
        progress.action_done(second, 1);
        gui::CampaignScreen* map = controller.create_campaign_screen(false);
        driver.screens().queue_push_screen(map);
        // The push is only queued; the map comes on top during these steps, before its level
        // button is used.
        driver.steps(2);
        map->on_level_button(second);
        driver.steps(3);
        // Exactly one box: a refusal told twice fails too, and the reads of the first box below
        // need it to exist.
        ASSERT_EQ(driver.app().boxes.size(), 1u) << "told";
        EXPECT_NE(driver.app().boxes[0].second.find(why), std::string::npos) << driver.app().boxes[0].second;
        EXPECT_FALSE(driver.quit());
        EXPECT_EQ(driver.screens().top_screen(), map) << "the map is back";
        EXPECT_EQ(progress.level_action_index(second), 2) << "the step is not counted";
        EXPECT_TRUE(progress.level_id_curr().empty()) << "no level runs";
    }
    {
        SCOPED_TRACE("the hall's music box");
        std::optional<GameDriver> driver;
        gui::GameScreen* screen = play_field_test::start_level(driver, refused_gears(), "0_0", "level1");
        ASSERT_NE(screen, nullptr);
        logic::Game& game = screen->desktop().game();
        const auto box = game.dyn_obj_by_id("music_box_works").lock();
        ASSERT_TRUE(box);
        driver->steps(5);
        // Only the click is sent, as no mini-game screen is expected to stay open that
        // open_object_game could return.
        ASSERT_TRUE(mini_game_play::click_object(*driver, game, box));
        driver->steps(3);
        ASSERT_EQ(driver->app().boxes.size(), 1u) << "told";
        EXPECT_NE(driver->app().boxes[0].second.find(why), std::string::npos) << driver->app().boxes[0].second;
        EXPECT_FALSE(driver->quit());
        EXPECT_EQ(driver->screens().top_screen(), screen) << "the level is back";
        EXPECT_FALSE(screen->desktop().is_game_paused());
        // A refusal does not count as a solved game, so the box keeps its lock.
        EXPECT_TRUE(box->status().locked);
    }
}

}  // namespace
