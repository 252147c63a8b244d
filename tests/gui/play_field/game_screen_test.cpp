// The screen of a level on the real game: the level's preparation under the
// level-loading screen, the break, pause, options and mission-failed
// dialogs, and the level save written on leaving and restored (paused) at
// the next start.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/objs_data_reader.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/interface.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/simple_game_creator.h"
#include "logic/obj.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "logic/position.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/level_loading_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/mission.h"
#include "platform/paths.h"
#include "tests/support/driver_screens.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/game_driver.h"

namespace fs = std::filesystem;

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
namespace math = tovik::math;

// GameScreenTest and the PlayFlow test both start from these options. The values are strings
// because app_config holds configuration text, and PlayFlow adds its own data edit on top.
GameDriver::Options fast() {
    GameDriver::Options options;
    options.app_config["debug/@fast_game_loading"] = "true";
    options.app_config["debug/@fast_level_loading"] = "true";
    return options;
}

// Each test gets a fresh fixture and so its own driver. SetUp ends with a named player and a plain
// screen on top of the stack; the tests push the level's screen over that one.
class GameScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver.start();
        play_field_test::silence_tutor(driver);
        // The step limit keeps a start that never shows a screen from hanging the test. ASSERT
        // leaves SetUp here, since the click below needs a screen to receive it.
        ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
        driver.click(500, 400);  // past the logos
        ASSERT_TRUE(kiln_test::name_first_player(driver, "Ann"));
        // The same LevelInfo serves every start within a test, so the save path and the restart
        // folder, both built from its id, name the same files the second time.
        level = std::make_shared<gui::LevelInfo>(tovik::StrDup(std::string("0_0")), "level1");
        // A screen below the level's, as the campaign's map is.
        below = std::make_shared<gui::BasicScreen>(driver.screens(), "menu/main");
        // Leaving through the break dialog takes this screen off together with the level, which
        // the stack counts below rely on. The fixture keeps its own pointer, so the object
        // outlives that pop.
        controller().push_screen(below);
        driver.step();
    }

    template <class T>
    T* top() {
        // The cast gives null when the top screen has another type as well as when there is none.
        // A null answer therefore means "not this kind of screen on top", not an empty stack.
        return dynamic_cast<T*>(driver.screens().top_screen());
    }
    gui::SessionControllerBase& controller() { return *driver.screens().session_controller(); }
    core::Session& session() { return *controller().session(); }

    // Pushes the level's screen and steps until its level runs.
    gui::GameScreen* start_level() {
        auto screen = std::make_shared<gui::GameScreen>(driver.screens(), level);
        // The raw pointer stays usable after the shared one is dropped below, as long as the
        // screen stack holds the screen. Tests must not touch it once the level has been popped
        // and released.
        gui::GameScreen* made = screen.get();
        controller().push_screen(screen);
        // Dropping the local reference leaves the lifetime to the screen system. Otherwise the
        // screen would live on in this function after a pop, and whatever it does when it goes
        // would come late.
        screen.reset();
        // Both conditions are needed: started() already holds while the loading worker runs, but
        // the desktop is enabled only afterwards. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value, so a timeout is reported and the pointer is still
        // returned.
        EXPECT_TRUE(driver.step_until([&] { return made->started() && made->desktop().enabled(); }, 400));
        driver.step();  // the loading screen's pop
        return made;
    }

    std::string save_path() { return session().level_save_path(level->id()); }
    // The session gives a path in the game's own terms, and resolve_path turns it into the real
    // one for std::filesystem. The file is looked up at each call, so the answer follows writing
    // and deleting.
    bool save_exists() { return fs::exists(platform::resolve_path(save_path())); }
    std::size_t stack_size() { return driver.screens().stack().size(); }

    // Members are destroyed in reverse order, so the driver, declared first, goes last. The screen
    // below was built on the driver's screen system and must be released before it.
    GameDriver driver{fast()};
    std::shared_ptr<gui::BasicScreen> below;
    gui::LevelInfoPtr level;
};

TEST_F(GameScreenTest, TheFirstStepPreparesTheLevelUnderTheLoadingScreen) {
    // The screen is pushed by hand here because start_level() returns only after loading has
    // finished, and this test has to look at the state in the middle of it.
    auto screen = std::make_shared<gui::GameScreen>(driver.screens(), level);
    gui::GameScreen* game = screen.get();
    controller().push_screen(screen);
    screen.reset();
    ASSERT_TRUE(driver.step_until([&] { return top<gui::LevelLoadingScreen>() != nullptr; }, 5));
    EXPECT_TRUE(game->started());
    EXPECT_FALSE(game->desktop().enabled()) << "not stepped while the worker runs";
    EXPECT_TRUE(game->desktop().level_started());
    EXPECT_TRUE(game->desktop().game().started());
    // The restart copy is already on disk while the loading screen still shows, so a restart has
    // something to go back to from the first moment of play.
    EXPECT_TRUE(fs::exists(platform::resolve_path(session().restart_folder(level->id()) + "/player_data.dat")));
    // The second argument is an upper limit: 20 are asked for and the 10 default entries come
    // back, although nobody has played the level yet.
    EXPECT_EQ(session().results().score_results(level->id(), 20).size(), 10u) << "default best results";
    ASSERT_TRUE(driver.step_until([&] { return game->desktop().enabled(); }, 400));
    driver.step();
    EXPECT_EQ(top<gui::GameScreen>(), game);
    EXPECT_FALSE(game->desktop().is_game_paused());
    EXPECT_EQ(game->playlist(), "data/music/level1.txt");
    // Time is compared before and after three steps rather than with a fixed value, so the check
    // does not depend on how long loading took or on the length of a step.
    const float before = game->desktop().game_time();
    driver.steps(3);
    EXPECT_GT(game->desktop().game_time(), before) << "the game runs";
}

TEST_F(GameScreenTest, LeavingThroughTheBreakDialogWritesTheSaveAndTheNextStartRestoresItPaused) {
    gui::GameScreen* game = start_level();
    ASSERT_NE(game, nullptr);
    driver.steps(5);
    // Taken just before the pause. Game time stands while the break dialog shows, so the save must
    // hold exactly this value, and the restored level is compared with it further down.
    const float played = game->desktop().game_time();
    // A value that a fresh start would not show. Finding 77 points after the second start proves
    // that the save was read and not merely deleted.
    game->desktop().game().set_points(77);
    const std::size_t depth = stack_size();

    // Neither call changes the stack at once; the dialog appears with the next step. The second
    // call comes while the first is still waiting, which is the moment a duplicate could slip in.
    game->show_game_break_screen();
    game->show_game_break_screen();  // twice in a row: one dialog
    driver.step();
    auto* dialog = top<gui::GameBreakScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(stack_size(), depth + 1);
    EXPECT_TRUE(game->desktop().is_game_paused());
    dialog->on_button(gui::GameBreakScreen::exit);
    // The save is written and the level stopped inside on_button(), before any step. Only the
    // screens wait: their removals are queued as actions and carried out by the next step.
    EXPECT_TRUE(save_exists());
    EXPECT_FALSE(game->desktop().level_started());
    EXPECT_EQ(driver.screens().actions().size(), 3u) << "the dialog, the level's screen and the one below";
    driver.step();
    // The depth was taken with the level's screen on top. The dialog made it depth + 1, and the
    // three queued removals bring it to depth + 1 - 3 = depth - 2.
    EXPECT_EQ(stack_size(), depth - 2);
    driver.step();  // the kept screens go

    // The old pointer is stale by now, so it is replaced. The level comes back without the screen
    // that lay below it the first time, since the exit took that one away too.
    game = start_level();
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(save_exists()) << "read and deleted";
    EXPECT_TRUE(game->desktop().is_game_paused()) << "a restored level starts paused";
    // After a restored start the pause dialog, not the level's screen, is on top.
    // top<gui::GameScreen>() would give null here although the level is loaded and enabled.
    ASSERT_NE(top<gui::GamePauseScreen>(), nullptr) << "the pause dialog";
    EXPECT_EQ(game->desktop().game().points(), 77);
    EXPECT_FLOAT_EQ(game->desktop().game_time(), played);
    top<gui::GamePauseScreen>()->on_any_key();
    driver.step();
    EXPECT_FALSE(game->desktop().is_game_paused());
}

TEST_F(GameScreenTest, ASaveWithFlippedBytesStartsTheLevelAfresh) {
    start_level();
    // The screen is popped directly, without the break dialog, to show that the save does not
    // depend on the dialog's exit button.
    driver.screens().queue_pop_screen();
    driver.steps(2);
    ASSERT_TRUE(save_exists()) << "the screen of an unfinished level saves it when it goes";
    const std::string restart = session().restart_folder(level->id()) + "/player_data.dat";
    std::string bytes;
    {
        // The inner block closes the input stream before the same file is opened for writing
        // below. Binary mode keeps the bytes as they are on platforms that translate line ends.
        std::ifstream in(platform::resolve_path(save_path()), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first 40 bytes stay intact and then every seventh byte is inverted: 40, 47, 54 and so
    // on. The file keeps its length and its beginning, so the damage shows only further into the
    // data. A save of 40 bytes or fewer would pass through unchanged.
    for (std::size_t i = 40; i < bytes.size(); i += 7) bytes[i] = char(~bytes[i]);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The next start therefore reads the complete damaged save.
    std::ofstream(platform::resolve_path(save_path()), std::ios::binary) << bytes;

    gui::GameScreen*     game = start_level();
    EXPECT_FALSE(save_exists()) << "deleted";
    // The pause tells the two kinds of start apart: a restored level comes up paused, so a running
    // one shows that the damaged save was not used.
    EXPECT_FALSE(game->desktop().is_game_paused()) << "a fresh start";
    EXPECT_TRUE(game->desktop().game().started());
    EXPECT_TRUE(fs::exists(platform::resolve_path(restart)));
}

TEST_F(GameScreenTest, BreakContinueAndOptionsResume) {
    gui::GameScreen* game = start_level();
    game->show_game_break_screen();
    driver.step();
    // The button's effect on the stack waits for the next step, so the dialog pointer is used once
    // and not kept.
    top<gui::GameBreakScreen>()->on_button(gui::GameBreakScreen::resume);
    driver.step();
    EXPECT_FALSE(game->desktop().is_game_paused());
    EXPECT_EQ(top<gui::GameScreen>(), game);

    game->show_game_break_screen();
    driver.step();
    top<gui::GameBreakScreen>()->on_button(gui::GameBreakScreen::options);
    driver.step();
    auto* options = top<gui::OptionsScreen>();
    ASSERT_NE(options, nullptr);
    // The pause passes from the break dialog to the options without a gap. The level resumes when
    // the options close, not when the break dialog goes.
    EXPECT_TRUE(game->desktop().is_game_paused()) << "paused under the options";
    options->on_button(gui::OptionsScreen::ok);
    driver.step();
    EXPECT_FALSE(game->desktop().is_game_paused());
    EXPECT_EQ(top<gui::GameScreen>(), game);
}

TEST_F(GameScreenTest, LeavingTheWindowPausesOnce) {
    gui::GameScreen* game = start_level();
    const std::size_t depth = stack_size();
    driver.screens().set_app_active(false);
    // Several steps run while the window is inactive, because a pause raised on each inactive step
    // would already have stacked up three dialogs by the check below.
    driver.steps(3);
    EXPECT_EQ(stack_size(), depth + 1) << "one pause dialog";
    EXPECT_TRUE(game->desktop().is_game_paused());
    // Coming back neither adds a dialog nor closes the one that is there. The player ends the
    // pause, not the window's focus.
    driver.screens().set_app_active(true);
    driver.steps(3);
    EXPECT_EQ(stack_size(), depth + 1);
    EXPECT_TRUE(game->desktop().is_game_paused()) << "until the pause ends";
    top<gui::GamePauseScreen>()->on_any_key();
    driver.step();
    EXPECT_FALSE(game->desktop().is_game_paused());
}

// The clock the driver moves per step, beyond which an update slept.
std::uint64_t slept_ms(GameDriver& driver) {
    const std::uint64_t before = driver.clock().now_ns();
    driver.step();
    // The clock moves by one step plus any sleep, so with a sleep of 10 ms the difference less
    // step_ms() is 10. The division drops fractions of a millisecond. The arithmetic is unsigned,
    // so a clock that moved by less than one step would give a huge number, not a negative one.
    return (driver.clock().now_ns() - before) / 1000000ull - driver.app().step_ms();
}

TEST_F(GameScreenTest, WhileThePauseShowsEveryUpdateSleepsTenMilliseconds) {
    gui::GameScreen* game = start_level();
    EXPECT_EQ(slept_ms(driver), 0u) << "the level runs";
    game->show_pause_screen();
    driver.step();
    auto* pause = top<gui::GamePauseScreen>();
    ASSERT_NE(pause, nullptr);
    EXPECT_FALSE(driver.app().update_paused()) << "not while the notice comes in";
    // The slower updates begin only when the notice has finished coming in, so the effect must be
    // stepped through before the flag and the sleep can be checked.
    ASSERT_TRUE(driver.step_past_push_effect(*pause));
    EXPECT_TRUE(driver.app().update_paused());
    EXPECT_EQ(slept_ms(driver), 10u);
    // Other keys leave it; Space closes it and resumes the level once.
    driver.key(SDL_SCANCODE_A);
    driver.steps(2);
    EXPECT_EQ(top<gui::GamePauseScreen>(), pause);
    EXPECT_TRUE(game->desktop().is_game_paused());
    driver.key(SDL_SCANCODE_SPACE);
    driver.steps(2);
    EXPECT_EQ(top<gui::GameScreen>(), game);
    EXPECT_FALSE(driver.app().update_paused()) << "off when it goes";
    EXPECT_FALSE(game->desktop().is_game_paused());
    EXPECT_EQ(slept_ms(driver), 0u);
}

TEST_F(GameScreenTest, AClosingDuringTheLevelHoldsItBehindTheQuestionAndCancelGoesOn) {
    gui::GameScreen* game = start_level();
    driver.close_window();
    driver.step();
    auto* question = top<gui::ConfirmCloseGameScreen>();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(game->desktop().is_game_paused());
    const float held = game->desktop().game_time();
    driver.steps(20);
    // Exact comparison of floats is right here: held time is not recalculated, so even one tiny
    // update during the 20 steps would be an error.
    EXPECT_EQ(game->desktop().game_time(), held) << "game time stands while the question shows";
    question->on_back();
    driver.step();
    EXPECT_EQ(top<gui::GameScreen>(), game);
    EXPECT_FALSE(game->desktop().is_game_paused());
    driver.steps(5);
    EXPECT_GT(game->desktop().game_time(), held) << "cancel resumes";
    EXPECT_FALSE(driver.quit());

    // Escape cancels too; a second close while asked changes nothing.
    driver.close_window();
    driver.step();
    // This close arrives while the question already shows. If it paused the level a second time,
    // the single cancel below would leave the level standing.
    driver.close_window();
    driver.step();
    ASSERT_NE(top<gui::ConfirmCloseGameScreen>(), nullptr);
    EXPECT_TRUE(game->desktop().is_game_paused());
    // The question is given time to finish coming in before the key is pressed; the same is done
    // before the Enter key further down.
    ASSERT_TRUE(driver.step_past_push_effect(*top<gui::ConfirmCloseGameScreen>()));
    driver.key(SDL_SCANCODE_ESCAPE);
    driver.step();
    EXPECT_EQ(top<gui::GameScreen>(), game);
    EXPECT_FALSE(game->desktop().is_game_paused()) << "paused once, resumed once";

    // Asked again, Enter ends the program.
    driver.close_window();
    driver.step();
    ASSERT_NE(top<gui::ConfirmCloseGameScreen>(), nullptr);
    ASSERT_TRUE(driver.step_past_push_effect(*top<gui::ConfirmCloseGameScreen>()));
    driver.key(SDL_SCANCODE_RETURN);
    driver.step();
    EXPECT_TRUE(driver.quit());
}

TEST_F(GameScreenTest, TheInterfacesRestartAsksFirstAndTheAnswerRestartsTheLevel) {
    gui::GameScreen* game = start_level();
    driver.steps(10);
    const std::size_t depth = stack_size();
    // The lambda contains an ASSERT, which leaves only the lambda itself. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that a missing button ends the whole test.
    const auto press_restart = [&] {
        tovik::kiln::Control* button = game->desktop().interface().button("restart");
        ASSERT_NE(button, nullptr);
        const auto at = button->absolute_position();
        const auto size = button->dimensions();
        // The click goes to the middle of the button as laid out on the screen: a button at (100,
        // 40) measuring 60 by 20 is clicked at (130, 50). Moving the button in the skin does not
        // break the test.
        driver.click(at.x + size.width / 2, at.y + size.height / 2);
        driver.step();
        driver.step();
    };
    const float played = game->desktop().game_time();
    ASSERT_GT(played, 0.0f);
    ASSERT_NO_FATAL_FAILURE(press_restart());
    auto* question = top<gui::ConfirmLevelRestartScreen>();
    ASSERT_NE(question, nullptr) << "a question, no restart yet";
    ASSERT_TRUE(driver.step_past_push_effect(*question));
    driver.key(SDL_SCANCODE_ESCAPE);
    driver.step();
    EXPECT_EQ(top<gui::GameScreen>(), game);
    // A restart would have set the clock back, so time at or beyond the earlier value shows that
    // the level went on.
    EXPECT_GE(game->desktop().game_time(), played) << "cancelled";

    ASSERT_NO_FATAL_FAILURE(press_restart());
    question = top<gui::ConfirmLevelRestartScreen>();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(driver.step_past_push_effect(*question));
    driver.key(SDL_SCANCODE_RETURN);
    driver.step();
    EXPECT_EQ(top<gui::ConfirmLevelRestartScreen>(), nullptr) << "the question went";
    // The level is prepared again behind its loading screen.
    ASSERT_TRUE(driver.step_until([&] { return top<gui::GameScreen>() == game; }, 400));
    // The same screen object is on top again at the same depth: a restart prepares the level anew
    // inside its screen and does not push a second one.
    EXPECT_EQ(stack_size(), depth);
    // This needs the ten steps played at the start of the test. Without them the old time could be
    // too small to tell from that of a restarted level.
    EXPECT_LT(game->desktop().game_time(), played) << "restarted";
}

TEST_F(GameScreenTest, MissionFailedWaitsForItsButtonThenTheLevelGoes) {
    gui::GameScreen* game = start_level();
    int failed = 0;
    game->set_on_level_failed([&] { ++failed; });
    const std::size_t depth = stack_size();
    game->on_level_failed();
    // The callback runs inside on_level_failed() itself, before any step, while the dialog appears
    // only with the next one.
    EXPECT_EQ(failed, 1);
    driver.step();
    auto* dialog = top<gui::MissionFailedScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->push_screen_effect(), nullptr) << "it comes at once";
    EXPECT_TRUE(game->desktop().is_game_paused());
    driver.key(SDL_SCANCODE_RETURN);
    driver.key(SDL_SCANCODE_ESCAPE);
    driver.steps(2);
    EXPECT_EQ(top<gui::MissionFailedScreen>(), dialog) << "Enter and Escape do nothing";
    dialog->on_button(gui::MissionFailedScreen::restart);
    EXPECT_FALSE(game->desktop().level_started());
    driver.step();
    // From depth + 1 two screens go, which leaves depth - 1. The screen below the level stays,
    // unlike after the break dialog's exit, which takes it along.
    EXPECT_EQ(stack_size(), depth - 1) << "the dialog and the level go";
}

TEST_F(GameScreenTest, LeavingTheProgramDuringTheLevelLoadingStopsTheWorker) {
    auto screen = std::make_shared<gui::GameScreen>(driver.screens(), level);
    gui::GameScreen* game = screen.get();
    controller().push_screen(screen);
    screen.reset();
    ASSERT_TRUE(driver.step_until([&] { return top<gui::LevelLoadingScreen>() != nullptr; }, 5));
    gui::LevelLoadingScreen* loading = top<gui::LevelLoadingScreen>();
    logic::GameAction leaving(logic::action_id::leaving);
    // No step follows before the check: the worker has to be stopped by the time send() returns,
    // because the program may tear down what the worker uses right afterwards.
    session().action_dispatcher().send(leaving);
    EXPECT_FALSE(loading->worker_running());
    (void)game;
}

// A renderer of the play field that draws an object (or none).
struct FieldRenderer : gui::BasicGameRenderer {
    // The parameter has the member's name. In the initializer the outer obj is the member and the
    // one inside std::move is the parameter.
    FieldRenderer(gui::GameDesktop& desktop, boost::weak_ptr<logic::MaterialObj> obj)
        : BasicGameRenderer(desktop, 0), obj(std::move(obj)) {}
    // The test sets the flag by hand to decide when the desktop may let the renderer go.
    bool is_finished() override { return finished; }
    void draw(Kiln::Graphics&) override {}
    void draw_under(Kiln::Graphics&) override {}
    void update(float) override {}
    boost::weak_ptr<logic::MaterialObj> drawn_object() const override { return obj; }
    bool draw_when_paused() const override { return true; }
    boost::weak_ptr<logic::MaterialObj> obj;
    bool finished = false;
};
// It differs from its base only by the tag. That is how the test shows that has_ghosts() goes by
// the tag: the plain renderers added before leave it false.
struct Ghost : FieldRenderer, gui::GhostRendererTag {
    using FieldRenderer::FieldRenderer;
};

TEST_F(GameScreenTest, TheDesktopFindsRenderersAndGhosts) {
    gui::GameScreen* game = start_level();
    gui::GameDesktop& desktop = game->desktop();
    boost::shared_ptr<logic::MaterialObj> obj;
    // The assignment inside the condition is intended. The loop stops at the first material
    // object; if there is none, the last failed cast leaves obj null and the ASSERT below ends the
    // test.
    for (const auto& o : desktop.game().objs())
        if ((obj = boost::dynamic_pointer_cast<logic::MaterialObj>(o))) break;
    ASSERT_TRUE(obj);
    // The object renderer made when the object joined the level comes first.
    const gui::RendererPtr own = desktop.renderer_of_obj(obj.get());
    ASSERT_TRUE(dynamic_cast<gui::ObjRenderer*>(own.get()));
    auto first = boost::make_shared<FieldRenderer>(desktop, obj);
    auto second = boost::make_shared<FieldRenderer>(desktop, obj);
    // A renderer without an object goes in ahead of the other two, so the lookup has to cope with
    // an empty weak pointer on its way through the list.
    desktop.add_renderer(boost::make_shared<FieldRenderer>(desktop, boost::weak_ptr<logic::MaterialObj>()));
    desktop.add_renderer(first);
    desktop.add_renderer(second);
    // Three renderers now report this object, and the earliest one still answers. Renderers added
    // later for effects do not take over the object's place.
    EXPECT_EQ(desktop.renderer_of_obj(obj.get()), own);
    // The shared pointer is found by the renderer's own address. Going by the drawn object would
    // not do, since first and second draw the same one.
    EXPECT_EQ(desktop.shared_renderer(second.get()), second);
    EXPECT_FALSE(desktop.has_ghosts());

    auto ghost = boost::make_shared<Ghost>(desktop, boost::weak_ptr<logic::MaterialObj>());
    desktop.add_renderer(ghost);
    EXPECT_TRUE(desktop.has_ghosts());
    ghost->finished = true;
    // The test gives up its own reference so that the desktop holds the last one. Otherwise the
    // ghost would survive its release and still be counted.
    ghost.reset();
    driver.step();  // the drawing releases it; its weak pointer stays
    EXPECT_FALSE(desktop.has_ghosts());
}

TEST_F(GameScreenTest, TheCreatorAnswersThroughTheDesktopAndTheSession) {
    gui::GameScreen* game = start_level();
    gui::GameDesktop& desktop = game->desktop();
    gui::SimpleGameCreator& creator = desktop.creator();
    EXPECT_EQ(creator.level_file(), "data/logic/levels/level1");
    const auto player = creator.campaign_player();
    ASSERT_TRUE(player);
    EXPECT_EQ(creator.campaign_data(), static_cast<logic::CampaignProgressData*>(player->progress().get()));
    EXPECT_NE(creator.create_mission(), nullptr);
    int heard = 0;
    session().action_dispatcher().connect(logic::action_id::not_implemented, [&](logic::GameAction&) { ++heard; });
    creator.action_func()(boost::make_shared<logic::GameAction>(logic::action_id::not_implemented));
    EXPECT_EQ(heard, 1);
    // The data object carries the answer back: whoever handles the action writes its sender into
    // it. The test keeps a shared pointer to read the result after the call.
    auto sender = boost::make_shared<logic::GameActionData_GamePacketSender>();
    creator.action_func()(boost::make_shared<logic::GameAction>(logic::action_id::which_sender, sender));
    EXPECT_EQ(sender->game_packet_sender, &session().action_dispatcher());
    driver.mouse_move(123, 45);
    driver.step();
    EXPECT_EQ(creator.cursor_func()(), (math::Point2<float>{123.0f, 45.0f}));
    const logic::ImageParams defaults;
    EXPECT_EQ(creator.image_params_func()("no such presentation"), defaults);
    // Addresses are compared, so the creator must hand out the session's own object data and not a
    // copy of it.
    EXPECT_EQ(&creator.objs_data_manager().data(), session().objects_data().data().get());
    // A background level of a dialog: no id, the name with its folder.
    gui::LevelInfo background("/dialogs/level1");
    // The folder, a slash and the name are joined as they are. The name brings its own leading
    // slash, hence the two in a row.
    EXPECT_EQ(gui::level_file_of(background), "data/logic/levels//dialogs/level1");
}

TEST_F(GameScreenTest, LivesAndPointsCarryOverFromAWonLevelInCampaignModeOnly) {
    const auto player = session().current_profile()->find_property<core::CampaignPlayer>();
    struct Case {
        bool won;
        std::int32_t mode;
        bool carried;
    };
    const Case cases[] = {{true, core::CampaignPlayer::campaign_mode, true},
                          {false, core::CampaignPlayer::campaign_mode, false},
                          {true, core::CampaignPlayer::single_mode, false}};
    for (const Case& c : cases) {
        // The carried values are set in campaign mode and the case's mode is chosen afterwards. In
        // the third case a valid carry of 7 lives and 1234 points thus exists, and only the single
        // mode keeps it from being used.
        player->set_game_mode(core::CampaignPlayer::campaign_mode);
        player->set_carry(core::CarryOver(7, 1234));
        player->set_carry_valid(c.won);
        player->set_game_mode(c.mode);
        gui::GameScreen* game = start_level();
        const logic::Game& g = game->desktop().game();
        // Both values must match for a carry, so a level that took over just the points or just
        // the lives counts as not carried.
        EXPECT_EQ(g.points() == 1234 && g.lifes() == 7, c.carried) << c.won << " " << c.mode;
        EXPECT_EQ(player->level_play_stats().points(), g.points()) << "the statistics start from the game";
        // Stopping the game first keeps the departing screen from writing a save. With one on disk
        // the next case would restore this level and never reach the carry-over.
        game->desktop().stop_game();  // no level save
        driver.screens().queue_pop_screen();
        driver.steps(2);
    }
}

// The real flow: Play in the main menu, the intro comics and the campaign
// map's first button run the first open level; leaving it through the
// break returns to the menu; there Play asks to continue, and
// loading the saved game resumes the level at once.
TEST(PlayFlow, PlayReachesTheLevelAndLeavingThroughTheBreakKeepsItForTheNextPlay) {
    GameDriver::Options options = fast();
    // The first level without its story: Play goes straight to the game.
    options.edit_data = [](const std::string& data) {
        // The temporary stream closes at the end of the statement, so the short campaign with its
        // single level is complete on disk before anything reads it.
        std::ofstream(data + "logic/levels/campaign.xml", std::ios::trunc)
            << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
               "<campaign type=\"graph\" num_fouls_for_level=\"3\" score_group_0=\"10;20\" score_group_1=\"5;5\">"
               "<chapter0 background=\"map_chapter0\"><level0 level_button_id=\"level_button0\">"
               "<action0 type=\"game\" fname=\"level1.xml\"/></level0></chapter0></campaign>";
    };
    // This has to come before the driver is built, so that the run works from the campaign written
    // by the edit above and not from one read earlier in the same process.
    core::forget_campaign_xml();
    GameDriver driver(options);
    driver.start();
    play_field_test::silence_tutor(driver);
    // It gives null while a loading screen or dialog covers the level, so waiting conditions test
    // it before using it.
    auto top_game = [&] { return dynamic_cast<gui::GameScreen*>(driver.screens().top_screen()); };
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    driver.click(500, 400);
    ASSERT_TRUE(kiln_test::name_first_player(driver));
    auto* menu = dynamic_cast<gui::MainMenuScreen*>(driver.screens().top_screen());
    ASSERT_TRUE(kiln_test::play_to_first_level(driver));
    ASSERT_TRUE(driver.step_until([&] { return top_game() && top_game()->desktop().enabled(); }, 400));
    gui::GameScreen* game = top_game();
    EXPECT_EQ(game->desktop().level_info().path(), "data/logic/levels/level1.xml");
    driver.steps(3);
    game->desktop().game().set_points(55);
    // Here the id comes from the campaign: chapter 0 and level 0 give "0;0", unlike the hand-made
    // "0_0" of the fixture. The save checks below must use this form.
    EXPECT_EQ(game->desktop().level_info().id().str(), "0;0");
    // on_menu() returns the stored handler and the second pair of parentheses calls it.
    game->desktop().on_menu()();  // the interface's menu button
    driver.step();
    auto* dialog = dynamic_cast<gui::GameBreakScreen*>(driver.screens().top_screen());
    ASSERT_NE(dialog, nullptr);
    dialog->on_button(gui::GameBreakScreen::exit);
    // The level's exit takes the map below it along.
    ASSERT_TRUE(driver.step_until([&] { return dynamic_cast<gui::MainMenuScreen*>(driver.screens().top_screen()) == menu; }, 10))
        << "the menu stays";
    EXPECT_FALSE(driver.quit());
    core::Session& session = *driver.screens().session_controller()->session();
    EXPECT_TRUE(session.level_save_exists(tovik::StrDup(std::string("0;0"))));

    kiln_test::click_control(driver, menu->play_button());
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::ContinueSavedGameScreen>(driver) != nullptr; }, 10))
        << "a player with play time is asked";
    kiln_test::top_as<gui::ContinueSavedGameScreen>(driver)->on_button(gui::ContinueSavedGameScreen::load_saved_game);
    // First the menu must give way to at least three screens with something other than the level
    // on top. The next wait then asks for the pause dialog itself.
    ASSERT_TRUE(driver.step_until([&] { return top_game() == nullptr && driver.screens().stack().size() >= 3; }, 400));
    ASSERT_TRUE(driver.step_until(
        [&] {
            auto* t = driver.screens().top_screen();
            return dynamic_cast<gui::GamePauseScreen*>(t) != nullptr;
        },
        400));
    gui::GameScreen* again = nullptr;
    // The pause dialog covers the level, so the screen is searched for in the whole stack. If
    // several matched, the last one visited would be taken.
    for (auto* screen : driver.screens().stack())
        if (auto* g = dynamic_cast<gui::GameScreen*>(screen)) again = g;
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->desktop().is_game_paused()) << "restored paused";
    EXPECT_EQ(again->desktop().game().points(), 55);
    EXPECT_FALSE(session.level_save_exists(again->desktop().level_info().id()));
}

}  // namespace
