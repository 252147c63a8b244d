// The mini-game host on the real game: building it from "mini_games.xml"
// and its refusals, and, around a fake game, pausing while covered or
// inactive, the play time, the cursor, completion and closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gui/base/tutor_interface.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "pipe/pipe_connection.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/test_support.h"
#include "tovik/config_store.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/skin.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor_tooltip.h"

namespace {

using namespace tovik;
using namespace tovik::game;
using kiln_test::GameDriver;

// A game that records what its host asks of it.
class RecordingGame : public kiln::MiniGameBase {
public:
    void create() override {}
    void clear() override {}
    void draw(Kiln::Graphics&) override { ++draws; }
    void on_select_press(int x, int y) override { presses.push_back({x, y}); }
    void on_select_release() override { ++releases; }
    void on_context_press() override { ++context_presses; }
    void on_context_release() override {}
    bool is_complete() override { return complete; }
    // A nonzero request is handed to the base class on every update, and this is how a test makes
    // the fake game ask for a cursor. A zero request makes no call at all.
    void on_update(float) override {
        ++updates;
        if (request) set_result(request);
    }

    // A test raises this to make the game count as solved. The host learns of it through
    // is_complete(), so it takes at least one more step to have an effect.
    bool complete = false;
    std::uint32_t request = 0;
    int draws = 0, updates = 0, releases = 0, context_presses = 0;
    std::vector<math::Point2<int>> presses;
};

// Around a fake game this holds the driver, the pushed host and counters for its callbacks. Call
// start() first, since push_host() uses the driver and controller that start() fills in. Anything
// that shapes the start, such as the options or the taught flag, must be set before that call.
struct MiniGameHost : ::testing::Test {
    std::unique_ptr<GameDriver> driver;
    gui::SessionControllerBase* controller = nullptr;
    core::Session* session = nullptr;
    // Not owned here: the host owns the game, so the pointer is good only as long as the host
    // lives.
    RecordingGame* game = nullptr;
    // Shared with the screen stack, so a test can still question the host after it has been
    // popped, as with removed().
    std::shared_ptr<gui::MiniGameScreen> host;
    int completed = 0, closed = 0, removed = 0;
    // Holds the ids of the two actions start() listens for, in the order they were sent. A
    // repeated action shows up as a second entry.
    std::vector<int> actions;
    std::vector<logic::GamePacketSender::ConnectionHandle> connections;
    // Unless cleared, Ann knows every lesson: no tutor overlay covers the host.
    bool taught = true;

    void start(GameDriver::Options options = kiln_test::fast_loading()) {
        driver = std::make_unique<GameDriver>(options);
        kiln_test::start_to_main_menu(*driver);
        controller = driver->screens().session_controller();
        session = controller->session();
        // Ann replaces whichever player the menu start left current, so the play time and lessons
        // read later are hers.
        auto ann = boost::make_shared<core::Profile>("Ann");
        session->profiles().add(ann);
        session->set_current_profile(ann);
        if (taught)
            for (std::size_t kind = 0; kind < 24; ++kind)
                ann->find_property<core::CampaignPlayer>()->mark_lesson_taught(kind);
        // The handlers capture the fixture, so their connections are kept for TearDown() to cut
        // before the fixture goes away.
        for (int id : {logic::action_id::mini_game_complete, 21})
            connections.push_back(session->action_dispatcher().connect(
                id, [this](logic::GameAction& a) { actions.push_back(a.id()); }));
    }
    void TearDown() override {
        // The session stays null if start() never got that far, and then there is nothing to
        // disconnect.
        if (session)
            for (const auto& c : connections) session->action_dispatcher().disconnect(c);
        // The fixture gives up its share of the host while the driver, whose screen system the
        // host was built on, still exists.
        host.reset();
    }

    // Pushes a host of a recording game of the type and steps until it is on
    // top.
    void push_host(const std::string& type = "pipe") {
        auto made = std::make_unique<RecordingGame>();
        // The address must be taken before the move below, which leaves the unique pointer empty.
        game = made.get();
        // The skin key is the same for each type, so a test that passes "puzzle" sees differences
        // that come from the type alone.
        host = std::make_shared<gui::MiniGameScreen>(driver->screens(), "menu/pipe_game", type, std::move(made));
        host->set_on_complete([this] { ++completed; });
        host->set_on_close([this] { ++closed; });
        host->set_on_removed([this] { ++removed; });
        controller->push_screen(host);
        // A fatal failure here returns from this helper only, and the calling test carries on.
        ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == host.get(); }, 5));
    }
    float play_time() const { return session->current_profile()->find_property<core::CampaignPlayer>()->progress()->time_total(); }
    // Converts the frame time from milliseconds to seconds: a frame time of 20 would give 0.02.
    float step_seconds() const { return float(driver->screens().frame_time()) * 0.001f; }
};

// Works first on the game's own data, then points the levels directory at a temporary folder to
// try missing and damaged files. It needs no fake game, so it runs its own driver instead of the
// fixture.
TEST(MiniGameFile, CreatingRefusesAMissingFileAnUnknownTypeAndBadSettings) {
    GameDriver driver(kiln_test::fast_loading());
    kiln_test::start_to_main_menu(driver);
    gui::ScreenSystem& screens = driver.screens();

    auto valve = gui::create_minigame_screen(screens, "pipe", "pipes_valve");
    EXPECT_EQ(valve->key(), "menu/pipe_game") << "menu/ and the screen_skin_name";
    EXPECT_EQ(valve->mini_game_type(), "pipe");
    // The type word picks the class of the game, and the id picks the entry its settings are read
    // from.
    ASSERT_NE(dynamic_cast<pipe::PipeConnection*>(valve->mini_game()), nullptr);
    EXPECT_EQ(dynamic_cast<pipe::PipeConnection*>(valve->mini_game())->elements().size(), 20u);
    EXPECT_EQ(valve->complete_text_key(), "menu/LockOpen");

    // Turns the outcome of a creation into a string: the error's text, or "made" if nothing was
    // thrown. An exception of another kind is not caught and fails the test.
    const auto message = [&](const std::string& type, const std::string& id) -> std::string {
        try {
            gui::create_minigame_screen(screens, type, id);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "made";
    };
    EXPECT_EQ(message("Gears", "pipes_valve"), "Incorrect mini-game type: Gears");
    // In lower case the type is known, so creation gets as far as the settings. The pipes entry
    // gives no points for gears, hence the 0 in the message.
    EXPECT_NE(message("gears", "pipes_valve").find("Gears settings: the ends must name two of the 0 points"),
              std::string::npos);
    EXPECT_NE(message("shifter", "pipes_valve").find("Shifter settings: "), std::string::npos);
    EXPECT_EQ(message("Pipe", "pipes_valve"), "Incorrect mini-game type: Pipe") << "the word as it stands";
    // An unknown id has no error of its own: it surfaces as pipe settings that lack a proper
    // board.
    EXPECT_NE(message("pipe", "no_such_game").find("Pipe settings: the board"), std::string::npos);

    kiln_test::TempDir dir;
    // The directory is joined without a separator, so dir.path() has to end in one.
    kiln::app_config().set<std::string>("levels/@dir", dir.path() + "levels");
    kiln::app_config().bind_all();
    // This must come before the folder and file are created below, because it relies on there
    // being nothing to load.
    EXPECT_EQ(message("pipe", "pipes_valve"), "Could not load: " + dir.path() + "levels/mini_games.xml");
    std::filesystem::create_directories(dir.file("levels"));
    // The smallest file that makes a pipe game: one element type under "pipe", and a board of one
    // cell under "bare" that leaves out screen_skin_name.
    kiln_test::write_file(dir.file("levels/mini_games.xml"),
                          "<mini_games>" + std::string("<pipe><elements size=\"8;8\" time_up=\"1\" time_down=\"1\" "
                                                       "time_activation=\"1\"><element0 id=\"e\" "
                                                       "rows_in_animations=\"1\" connection0=\"U\"/></elements></pipe>") +
                              "<bare><board pos=\"0;0\" rows_cols=\"1;1\"/></bare></mini_games>");
    auto bare = gui::create_minigame_screen(screens, "pipe", "bare");
    EXPECT_EQ(bare->key(), "menu/") << "no screen_skin_name";
    // A file cut short is a file that could not be loaded, not a board of
    // nothing.
    for (const char* cut : {"<mini_games><g><board pos=\"0;0\"", "<mini_games><g><board pos=\"0;0\"/>",
                            "<mini_games><g><board pos=\"0;0\" rows_cols=\"1;1\"/></g>"}) {
        // The cuts fall inside the board's tag, before the entry's end tag and before the root's
        // end tag. The last one holds a whole entry and must still be refused. Rewriting the same
        // path works because the file is read again at each creation.
        kiln_test::write_file(dir.file("levels/mini_games.xml"), cut);
        EXPECT_EQ(message("pipe", "g"), "Could not load: " + dir.path() + "levels/mini_games.xml") << cut;
    }
    // The configuration is reached through a free function and not through this driver, so the
    // directory is put back for the tests that follow.
    kiln::app_config().set<std::string>("levels/@dir", "data/logic/levels");
    kiln::app_config().bind_all();
}

TEST_F(MiniGameHost, CoveredItPausesOnTopItResumesAndPlayTimeGrowsThroughout) {
    start();
    push_host();
    EXPECT_FALSE(game->paused());
    const float before = play_time();
    const int updates = game->updates;
    controller->push_modal_screen(std::make_shared<gui::BasicModalScreen>(driver->screens(), "menu/pipe_game"));
    driver->steps(3);
    EXPECT_TRUE(game->paused()) << "another screen on top";
    // One update is allowed for, as the game may still take a step before the host notices that it
    // is covered.
    EXPECT_LE(game->updates, updates + 1) << "a paused game takes no step";
    // Three steps should add three step lengths. Asking for more than 2.5 leaves half a step of
    // room for rounding and still fails if even one step went uncounted.
    EXPECT_GT(play_time(), before + 2.5f * step_seconds()) << "the play time grows while paused";
    driver->screens().queue_pop_screen();
    driver->steps(2);
    EXPECT_FALSE(game->paused()) << "on top again";
    // The covered phase could add one update at most, so a higher count proves that the game ran
    // again after the pop.
    EXPECT_GT(game->updates, updates + 1);
    const float at = play_time();
    driver->steps(4);
    EXPECT_NEAR(play_time(), at + 4.0f * step_seconds(), 1e-3f);
}

TEST_F(MiniGameHost, InactiveItPausesWithOneNoticeAndSpacePausesToo) {
    start();
    push_host();
    driver->screens().set_app_active(false);
    // Several steps are taken so that a notice pushed anew at each step would show up as more than
    // one in the count below.
    driver->steps(4);
    EXPECT_TRUE(game->paused());
    int notices = 0;
    for (auto* screen : driver->screens().stack()) notices += dynamic_cast<gui::GamePauseScreen*>(screen) != nullptr;
    EXPECT_EQ(notices, 1);
    // Becoming active again does not lift the pause by itself; the player has to dismiss the
    // notice.
    driver->screens().set_app_active(true);
    driver->steps(2);
    EXPECT_TRUE(game->paused()) << "until the notice ends";
    auto* notice = kiln_test::top_as<gui::GamePauseScreen>(*driver);
    ASSERT_NE(notice, nullptr);
    notice->on_any_key();
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == host.get(); }, 10));
    // The host needs a step of its own on top before it lets the game run again.
    driver->step();
    EXPECT_FALSE(game->paused());

    // The same notice and the same way out, this time asked for by the player while the
    // application is active.
    driver->key(SDL_SCANCODE_SPACE);
    driver->steps(2);
    EXPECT_TRUE(game->paused());
    notice = kiln_test::top_as<gui::GamePauseScreen>(*driver);
    ASSERT_NE(notice, nullptr) << "space shows the notice";
    notice->on_any_key();
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == host.get(); }, 10));
    driver->step();
    EXPECT_FALSE(game->paused());
}

TEST_F(MiniGameHost, PressesReachTheGameInItsCoordinatesAndTheCursorFollowsItsRequest) {
    start();
    push_host();
    // The right press lands at another point than the left one, which separates the two checks
    // below: the recorded press keeps (300, 200) while the cursor moves on to (310, 210).
    driver->mouse_button(300, 200, SDL_BUTTON_LEFT, true);
    driver->mouse_button(300, 200, SDL_BUTTON_LEFT, false);
    driver->mouse_button(310, 210, SDL_BUTTON_RIGHT, true);
    driver->steps(2);
    ASSERT_EQ(game->presses.size(), 1u);
    EXPECT_EQ(game->presses[0], (math::Point2<int>{300, 200})) << "the root control is at (0, 0)";
    EXPECT_EQ(host->cursor_position(), (math::Point2<int>{310, 210}));
    EXPECT_EQ(game->releases, 1);
    EXPECT_EQ(game->context_presses, 1);

    struct Case {
        std::uint32_t request;
        int kind;
    };
    // The expected kinds hold for a pipe game; request 3 gives 0 here but 6 for a puzzle. Request
    // 1 is repeated at the end to show that its cursor comes back after the others.
    for (const Case& c : {Case{1, 11}, Case{2, 12}, Case{11, -1}, Case{3, 0}, Case{1, 11}}) {
        game->request = c.request;
        // One step is enough: the update passes the request on and the host applies it within the
        // same step.
        driver->step();
        EXPECT_EQ(driver->screens().cursor_manager().current_kind(), c.kind) << "request " << c.request;
    }
}

TEST_F(MiniGameHost, APuzzleShowsTheAttachCursorForRequestThree) {
    start();
    push_host("puzzle");
    // The completion text depends on the type too: a pipe game uses "menu/LockOpen" instead.
    EXPECT_EQ(host->complete_text_key(), "menu/ObjectComplete");
    game->request = 3;
    driver->step();
    EXPECT_EQ(driver->screens().cursor_manager().current_kind(), 6);
}

TEST_F(MiniGameHost, CompletionSendsActionEighteenAndItsConfirmRunsOnlyTheCompleteCallback) {
    start();
    push_host();
    game->request = 1;
    driver->step();
    game->complete = true;
    // More steps than needed, so that an action sent at each step of a complete game would be
    // recorded more than once.
    driver->steps(3);
    auto* dialog = kiln_test::top_as<gui::MiniGameCompleteScreen>(*driver);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(actions, std::vector<int>{logic::action_id::mini_game_complete}) << "once";
    EXPECT_EQ(dialog->title().text(), kiln::skin().text("menu/LockOpen/@title"));
    // Taken once the dialog is up, so that the new request below is the only thing that could
    // change it.
    const int cursor = driver->screens().cursor_manager().current_kind();
    game->request = 2;
    driver->mouse_button(300, 200, SDL_BUTTON_LEFT, true);
    driver->steps(2);
    EXPECT_TRUE(game->presses.empty()) << "a complete game gets no buttons";
    EXPECT_EQ(driver->screens().cursor_manager().current_kind(), cursor) << "nor cursor changes";
    ASSERT_TRUE(driver->step_past_push_effect(*dialog));
    kiln_test::click_control(*driver, dialog->continue_button());
    // Waits for the removal, the last of the callbacks of interest, so that the two counters below
    // are final when they are read.
    ASSERT_TRUE(driver->step_until([&] { return removed == 1; }, 20));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(host->removed());
    EXPECT_EQ(kiln_test::top_as<gui::MiniGameCompleteScreen>(*driver), nullptr) << "both popped";
}

TEST_F(MiniGameHost, TheCloseButtonRunsOnlyTheCloseCallback) {
    start();
    push_host();
    kiln_test::click_control(*driver, host->close_button());
    ASSERT_TRUE(driver->step_until([&] { return removed == 1; }, 20));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(actions.empty()) << "no action, no dialog";
    // The button is placed from the right edge: with a host 1000 wide, a button 40 wide and an
    // offset of 10, its x would be 950.
    const auto offset = kiln::skin().offset("menu/game/interface/close_dyn_obj");
    EXPECT_EQ(host->close_button().position().x,
              host->size().width - host->close_button().dimensions().width - offset.x);
}

// The host's tutor comes from the application, made for the host, and is
// asked once a step while the game runs: not while paused or complete.
TEST_F(MiniGameHost, TheTutorIsTheApplicationsAndStepsWithThePlay) {
    // Counts into a variable of the test by reference, because the tutor itself is handed over to
    // the host.
    struct CountingTutor : gui::TutorInterface {
        explicit CountingTutor(int& updates) : updates(updates) {}
        void update() override { ++updates; }
        int& updates;
    };
    int updates = 0, made = 0;
    gui::MiniGameScreen* owner = nullptr;
    GameDriver::Options options = kiln_test::fast_loading();
    // The factory has to be in place before the application starts, which is why it goes in
    // through the options.
    options.before_start = [&](kiln_test::DrivenGame& app) {
        app.make_tutor = [&](gui::SessionControllerBase&, const gui::TutorOwner& o) {
            // The factory is asked for other owners as well. They get a plain tutor, so the
            // counters speak for the mini-game host alone.
            if (!o.mini_game_screen) return std::make_unique<gui::TutorInterface>();
            ++made;
            owner = o.mini_game_screen;
            EXPECT_EQ(o.desktop, nullptr);
            EXPECT_EQ(o.trophy_screen, nullptr);
            // The conversion is spelled out because both returns of a lambda without a declared
            // return type must have the same type.
            return std::unique_ptr<gui::TutorInterface>(std::make_unique<CountingTutor>(updates));
        };
    };
    start(options);
    push_host();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(owner, host.get());
    // push_host() has already taken steps, so the count is compared with this value and not with
    // zero.
    const int running = updates;
    driver->steps(3);
    EXPECT_EQ(updates, running + 3);
    controller->push_modal_screen(std::make_shared<gui::BasicModalScreen>(driver->screens(), "menu/pipe_game"));
    // These steps let the pause take hold before the count is taken as the new baseline.
    driver->steps(2);
    const int covered = updates;
    driver->steps(3);
    EXPECT_EQ(updates, covered) << "not while paused";
    driver->screens().queue_pop_screen();
    driver->steps(2);
    game->complete = true;
    // The host gets one step to notice the completion; from then on the count must stand still.
    driver->step();
    const int done = updates;
    driver->steps(3);
    EXPECT_EQ(updates, done) << "not once complete";
}

// The host's real tutor teaches the lesson of its game's type: at the first
// ready step, again a reminder interval of play after a close, and no more
// once the game has told of a move (action 21 for pipes).
TEST_F(MiniGameHost, TheRealTutorTeachesThePipesLessonUntilAnElementTurns) {
    // Must be cleared before start(), which would otherwise mark the lessons as taught and keep
    // the tutor silent.
    taught = false;
    start();
    core::CampaignPlayer& ann = *session->current_profile()->find_property<core::CampaignPlayer>();
    push_host("pipe");
    driver->step();
    gui::EmptyScreen* overlay = kiln_test::top_as<gui::EmptyScreen>(*driver);
    ASSERT_NE(overlay, nullptr) << "shown at the first ready step";
    ASSERT_EQ(overlay->tooltips().size(), 1u);
    EXPECT_EQ(overlay->tooltips()[0]->text(), kiln::skin().text("menu/tutor/pipe"));
    EXPECT_TRUE(game->paused());
    EXPECT_EQ(ann.lesson_shown_count(9), 1);
    // Showing a lesson does not count as teaching it, which is why it can come back after being
    // closed.
    EXPECT_FALSE(ann.lesson_taught(9));

    overlay->tooltips()[0]->close();
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == host.get(); }, 5));
    EXPECT_FALSE(game->paused());
    // Measured on the game's own clock, since the interval is one of play and not of steps taken
    // under the overlay.
    const float closed_at = game->elapsed();
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::top_as<gui::EmptyScreen>(*driver) != nullptr; }, 2000));
    EXPECT_GE(game->elapsed() - closed_at, 3.0f) << "the reminder waits tutor/@remind_interval";
    EXPECT_EQ(ann.lesson_shown_count(9), 2);

    // The fake game makes no moves, so the action that tells of a turned element is sent by hand.
    logic::GameAction turn(logic::action_id::pipe_event);
    session->action_dispatcher().send(turn);
    EXPECT_TRUE(ann.lesson_taught(9)) << "an element turning teaches it";
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == host.get(); }, 5))
        << "the lesson's tooltip closed with it";
    driver->steps(400);
    EXPECT_EQ(kiln_test::top_as<gui::EmptyScreen>(*driver), nullptr);
    EXPECT_EQ(ann.lesson_shown_count(9), 2);
    EXPECT_FALSE(ann.lesson_taught(6)) << "other games' lessons wait for their games";
}

// No lesson covers a game while the player drags in it (the button held
// down, or the game asking for its dragging cursor): the due reminder waits
// for the release.
TEST_F(MiniGameHost, NoLessonComesWhileThePlayerDrags) {
    taught = false;
    GameDriver::Options options = kiln_test::fast_loading();
    // Short intervals make a reminder fall due well within the ten seconds of dragging tried
    // below.
    options.app_config["tutor/@remind_interval"] = "3";
    options.app_config["tutor/@teach_time_interval_min"] = "3";
    start(options);
    push_host("pipe");
    driver->step();
    gui::EmptyScreen* overlay = kiln_test::top_as<gui::EmptyScreen>(*driver);
    ASSERT_NE(overlay, nullptr);
    overlay->tooltips()[0]->close();
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == host.get(); }, 5));
    const auto no_lesson_for = [&](float seconds) {
        const float from = game->elapsed();
        // Time is read from the game, which a lesson pauses. Looking for the overlay after each
        // step ends the loop at once in that case, instead of waiting for a clock that has
        // stopped.
        while (game->elapsed() - from < seconds)
            if (driver->step(), kiln_test::top_as<gui::EmptyScreen>(*driver) != nullptr) return false;
        return true;
    };
    driver->mouse_button(500, 400, SDL_BUTTON_LEFT, true);
    EXPECT_TRUE(no_lesson_for(10.0f)) << "the button held down";
    // The reminder fell due long ago during the drag, so it should come within a few steps and not
    // after another interval.
    driver->mouse_button(500, 400, SDL_BUTTON_LEFT, false);
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::top_as<gui::EmptyScreen>(*driver) != nullptr; }, 5))
        << "the reminder once released";
    kiln_test::top_as<gui::EmptyScreen>(*driver)->tooltips()[0]->close();
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == host.get(); }, 5));
    // The button is up by now, so the dragging cursor alone has to hold the lesson back. The fake
    // game repeats the request at each update until it is set to 0.
    game->request = 2;  // a piece dragged
    EXPECT_TRUE(no_lesson_for(10.0f)) << "the dragging cursor asked for";
    game->request = 0;
    EXPECT_TRUE(driver->step_until([&] { return kiln_test::top_as<gui::EmptyScreen>(*driver) != nullptr; }, 5));
}

TEST_F(MiniGameHost, WithoutAutoCompletionTheCheatKeyCompletes) {
    GameDriver::Options options = kiln_test::fast_loading();
    // Both settings go in before the start: the first keeps a solved game open, the second is on
    // for the cheat key pressed later.
    options.app_config["debug/@disable_auto_mission_complete"] = "true";
    options.app_config["debug/@cheating"] = "true";
    start(options);
    push_host();
    game->complete = true;
    // Gives the host ample time to finish the game by itself, which it must not do here.
    driver->steps(3);
    EXPECT_EQ(driver->screens().top_screen(), host.get()) << "a complete game stays";
    EXPECT_TRUE(actions.empty());
    driver->key(SDL_SCANCODE_C);
    ASSERT_TRUE(driver->step_until(
        [&] { return kiln_test::top_as<gui::MiniGameCompleteScreen>(*driver) != nullptr; }, 5));
    EXPECT_EQ(actions, std::vector<int>{logic::action_id::mini_game_complete});
    // Both switches are turned off again so that later tests do not run with them.
    kiln::app_config().set<std::string>("debug/@disable_auto_mission_complete", "false");
    kiln::app_config().set<std::string>("debug/@cheating", "false");
    kiln::app_config().bind_all();
}

}  // namespace
