// The play field played with the mouse on the real game: a click through
// the input queue takes a task object, misses commit a foul, the game's
// actions get their sounds and effects, the cursor follows the ghosts and a
// cursor-hiding foul, the tip button follows the tip charge, and the
// mission's end runs the level's callback once.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/font.h"
#include "gui/play_field/desktop_effects_host.h"
#include "gui/renderers/fairy_renderer.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/renderers/coin_renderer.h"
#include "gui/play_field/game_tip_button.h"
#include "gui/play_field/interface.h"
#include "gui/renderers/ghost_renderer.h"
#include "gui/screens/purchase_dialogs.h"
#include "gui/play_field/level_sounds_player.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/menu_screens.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/renderers/purse_renderer.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/renderers/star_effects.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/dynamic_obj.h"
#include "logic/game_packet_sender.h"
#include "logic/obj_data.h"
#include "logic/play_params.h"
#include "logic/mission.h"
#include "logic/obj.h"
#include "logic/shape.h"
#include "logic/tasks_list.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/skin.h"
#include "platform/text.h"
#include "tests/tovik/log_capture.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;

// A sound layer that makes no noise and writes down each requested path in order, repeats
// included. A test can thus compare the whole sequence through played, or ask for one path through
// count().
class RecordingSounds : public gui::SoundLayer {
public:
    // Returns the same handle, 0, for each sound and ignores the flag, so a test cannot tell two
    // running sounds apart. stop() leaves no trace either.
    int play(const std::string& path, bool) override {
        played.push_back(path);
        return 0;
    }
    void stop(int) override {}
    // Compares the path as text, so "data//sound//game//foul" and "data/sound/game/foul" would
    // count as different sounds. The expectations must spell the slashes just as the game does.
    std::size_t count(const std::string& path) const {
        return std::size_t(std::count(played.begin(), played.end(), path));
    }
    std::vector<std::string> played;
};

using play_field_test::StillGhost;

// Starts a real game, names a player, opens level 0_0 and hands over to the test body once the
// level can be played. The helpers look their objects up anew through game and driver on each
// call, so they are valid between the end of SetUp() and the driver's reset in TearDown().
class PlayFieldTest : public ::testing::Test {
protected:
    // A derived fixture overrides this to change the data files of the run. The call comes out of
    // SetUp(), when the whole test object exists, so the virtual call reaches the override.
    virtual void edit_data(const std::string&) {}

    void SetUp() override {
        GameDriver::Options options;
        options.app_config["debug/@fast_game_loading"] = "true";
        options.app_config["debug/@fast_level_loading"] = "true";
        // The objects by title, whatever mode the draw would give.
        options.app_config["debug/@play_mode_prefer"] = "by_title";
        options.edit_data = [this](const std::string& folder) { edit_data(folder); };
        // The driver sits in an optional because it can be built only after the options are
        // filled, and TearDown() must be able to destroy it before the other members go.
        driver.emplace(options);
        driver->start();
        play_field_test::silence_tutor(*driver);
        ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() != nullptr; }, 3));
        driver->click(500, 400);  // past the logos
        // A failed ASSERT here leaves SetUp(), and gtest then skips the test body but still runs
        // TearDown(). At this point game is still null, which is why TearDown() checks it.
        ASSERT_TRUE(kiln_test::name_first_player(*driver, "Ann"));
        auto level = std::make_shared<gui::LevelInfo>(tovik::StrDup(std::string("0_0")), "level1");
        auto screen = std::make_shared<gui::GameScreen>(driver->screens(), level);
        // game does not own the screen. The local shared pointer is dropped after push_screen(),
        // so the test does not prolong the screen's life, and game must not be used once the
        // screen has gone.
        game = screen.get();
        // The callbacks are set before the screen is pushed, so no end of the level can slip by.
        // They count instead of setting a flag, which makes a second run visible.
        game->set_on_level_won([this] { ++won; });
        game->set_on_level_failed([this] { ++failed; });
        controller().push_screen(screen);
        screen.reset();
        // The level loads over several frames. Both conditions are needed before a test may click:
        // the screen has started and the desktop accepts play.
        ASSERT_TRUE(driver->step_until([&] { return game->started() && game->desktop().enabled(); }, 400));
        driver->step();  // the loading screen's pop
        // The recorder is attached after loading, so sounds requested earlier are not in played
        // and the tests start from an empty list.
        desktop().set_sound_layer(&sounds);
        // Counts the two actions as they pass through the session's dispatcher. An id that was not
        // heard reads as 0, since the map's operator[] creates the entry with that value.
        for (int id : {logic::action_id::foul, logic::action_id::take_obj})
            session().action_dispatcher().connect(id, [this](logic::GameAction& a) { ++heard[a.id()]; });
    }
    void TearDown() override {
        // The desktop holds a bare pointer to sounds, so it is detached while both still exist,
        // and the driver is destroyed after that.
        if (game) desktop().set_sound_layer(nullptr);
        driver.reset();
    }

    gui::SessionControllerBase& controller() { return *driver->screens().session_controller(); }
    core::Session& session() { return *controller().session(); }
    gui::GameDesktop& desktop() { return game->desktop(); }
    logic::Game& the_game() { return desktop().game(); }
    // Goes through the current profile on each call, so a test that restarts the level reads the
    // progress that is current then. Keep the numbers for a comparison, not the reference.
    core::CampaignProgressBase& progress() {
        return *session().current_profile()->find_property<core::CampaignPlayer>()->progress();
    }
    // Calls the desktop's handler directly, with no click and without passing the action to the
    // session's dispatcher itself. Actions without details are sent with a null data pointer.
    void send(int id, boost::shared_ptr<logic::GameActionData> data = {}) {
        desktop().on_game_action(boost::make_shared<logic::GameAction>(id, std::move(data)));
    }
    // Counts by dynamic_cast, so renderers of classes derived from T are included. The tests use
    // it to see an effect appear, stay single and go away.
    template <class T>
    std::size_t renderers_of() {
        std::size_t n = 0;
        for (const gui::RendererPtr& r : desktop().renderers()) n += dynamic_cast<T*>(r.get()) ? 1 : 0;
        return n;
    }

    // A point in the middle of the field (outside the scrolling zones)
    // where the object is the first one hit; none when it is covered.
    std::optional<tovik::math::Point2<int>> point_of(const logic::MaterialObj& obj, int step = 3) {
        // An object without a shape has no box to search, so it counts as having no point.
        if (!obj.shape()) return std::nullopt;
        const logic::Shape::Box box = obj.shape()->visible_box();
        // Tries the box on a grid of step pixels, row by row from the top. An object whose
        // uncovered part falls between the grid points is reported as covered; a smaller step
        // finds more and costs more hit tests.
        for (int y = int(box.min.y); y < int(box.max.y); y += step)
            for (int x = int(box.min.x); x < int(box.max.x); x += step) {
                // Leaves x from 200 to 823 and y from 10 to 739. A box starting at x = 190.6 is
                // tried at 190, 193, 196 and 199, which are skipped, and 202 is the first column
                // tested.
                if (x < 200 || x >= 824 || y < 10 || y >= 740) continue;
                // Compares addresses: the topmost object at the point must be this very one, so a
                // click there cannot land on something lying over it.
                if (the_game().top_obj_at({float(x), float(y)}).lock().get() == &obj)
                    return tovik::math::Point2<int>{x, y};
            }
        return std::nullopt;
    }
    tovik::math::Point2<int> empty_point() { return play_field_test::empty_point(the_game()); }
    // The pixel of the last presented frame, HUD included.
    std::uint32_t pixel(const tovik::math::Point2<int>& p) {
        const kiln_test::Frame frame = driver->frame();
        // EXPECT records the failure but goes on, because ASSERT cannot be used in a function that
        // returns a value. The return line therefore checks the range again and gives 0 instead of
        // reading outside the frame.
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < frame.width && p.y < frame.height) << frame.width << "x" << frame.height;
        return p.x >= 0 && p.y >= 0 && p.x < frame.width && p.y < frame.height ? frame.at(p.x, p.y) : 0u;
    }
    // Adds a frame after the click, so that its outcome can be checked as soon as this returns.
    void click(const tovik::math::Point2<int>& p) {
        driver->click(p.x, p.y);
        driver->step();
    }

    // Declared before driver, so it is destroyed after it even if TearDown() did not get to detach
    // it.
    RecordingSounds sounds;
    std::map<int, int> heard;
    int won = 0, failed = 0;
    std::optional<GameDriver> driver;
    gui::GameScreen* game = nullptr;
};

// Plays with real clicks from start to end: first one hit on a task object, checked in the tasks
// list, the dispatcher, the renderers, the sounds and the picture, then a run of misses that fills
// the bad-click meter.
TEST_F(PlayFieldTest, AClickOnATaskObjectTakesItAndQuickMissesCommitAFoul) {
    logic::TasksList* tasks = the_game().tasks_list();
    ASSERT_NE(tasks, nullptr);
    // Called for its effect, the result being dropped, before the loop asks which objects are
    // tasks.
    tasks->output_group_0_cur();  // what the HUD's tasks list shows
    boost::shared_ptr<logic::MaterialObj> target;
    tovik::math::Point2<int> at{0, 0};
    for (const auto& o : the_game().objs()) {
        auto m = boost::dynamic_pointer_cast<logic::MaterialObj>(o);
        if (!m || !tasks->is_task_obj(*m)) continue;
        // Tasks that are covered or outside the middle of the field give no point and are passed
        // over; the first reachable one is taken.
        if (auto p = point_of(*m)) {
            target = m;
            at = *p;
            break;
        }
    }
    ASSERT_TRUE(target) << "a task object in view";
    const unsigned left = tasks->num_left();
    // The colour under the click point while the object is still there, to be compared with the
    // same pixel after the taking.
    const std::uint32_t before = pixel(at);
    // Kept as an address to look the renderer up by, and not dereferenced after the click. The
    // shared pointer is released so that the test does not keep the taken object alive.
    logic::MaterialObj* taken = target.get();
    target.reset();

    click(at);
    EXPECT_EQ(tasks->num_left(), left - 1);
    EXPECT_EQ(heard[logic::action_id::take_obj], 1);
    EXPECT_EQ(desktop().renderer_of_obj(taken), nullptr);
    EXPECT_EQ(renderers_of<gui::TakeObjRenderer>(), 1u) << "stars and the silhouette";
    // Either sound is right, depending on what was taken. The sum being 1 also rules out both
    // playing together.
    EXPECT_EQ(sounds.count("data//sound//game//take_obj") + sounds.count("data//sound//game//take_obj_to_inventory"),
              1u);
    // The stars and the silhouette may cover the pixel, so the comparison waits until their
    // renderer is gone, and one more step presents a frame without them.
    ASSERT_TRUE(driver->step_until([&] { return renderers_of<gui::TakeObjRenderer>() == 0; }, 600));
    driver->step();
    EXPECT_NE(pixel(at), before) << "the object is gone from the picture";

    // The misses: the meter reaches a foul at the third, which takes a
    // ghost from the HUD's fouls view and lets it fly; the next clicks go
    // to the ghost, not to the game.
    const std::int32_t fouls_left = progress().fouls_left(0);
    const tovik::math::Point2<int> miss = empty_point();
    // Five clicks give three bad-click sounds: the third brings the foul, and the fourth and fifth
    // fall while its ghost is flying.
    for (int i = 0; i < 5; ++i) click(miss);
    EXPECT_EQ(sounds.count("data//sound//game//bad_click"), 3u);
    const int fouls = heard[logic::action_id::foul];
    EXPECT_GE(fouls, 1);
    EXPECT_EQ(sounds.count("data//sound//game//foul"), std::size_t(fouls));
    // The count of fouls left stops at 0. With 3 left and one foul it becomes 2; with 0 left it
    // stays 0.
    EXPECT_EQ(progress().fouls_left(0), std::max(0, fouls_left - fouls));
    EXPECT_EQ(renderers_of<gui::GhostRenderer>(), 1u);
    EXPECT_FALSE(desktop().no_ghosts());
}

// Sends actions straight to the desktop and checks its answers, then uses the same level for a tip
// and for the win. The won mission comes last because it ends the play.
TEST_F(PlayFieldTest, TheGamesActionsGetTheirSoundsAndEffects) {
    using namespace logic::action_id;
    const auto chest = the_game().dyn_obj_at(0);
    ASSERT_FALSE(chest.expired());
    // sounds is the complete expected list for the action, in order, so an empty one demands
    // silence.
    struct Case {
        const char* name;
        int id;
        boost::shared_ptr<logic::GameActionData> data;
        std::vector<std::string> sounds;
    };
    // Held by name because the handler is given this same object, and its fields are read after
    // the loop.
    auto bad = boost::make_shared<logic::GameActionData_BadClick>();
    const std::vector<Case> cases = {
        {"compound", compound_obj_changed, {}, {"data//sound//game//compound_obj_changed"}},
        {"light", light_source_change, boost::make_shared<logic::GameActionLightSourceChange>(
                                           boost::weak_ptr<logic::MaterialObj>()),
         {"data//sound//game//light_source_changed"}},
        {"unlock without renderer", dyn_obj_unlock, boost::make_shared<logic::GameActionDynObjUnlock>(nullptr, boost::function<bool()>()), {}},
        {"state without sound", dyn_obj_next_state, boost::make_shared<logic::GameActionData_DynObj>(chest), {}},
        {"not implemented", not_implemented, {}, {}},
        {"bad click", bad_click, bad, {"data//sound//game//bad_click"}},
        {"foul", foul, {}, {"data//sound//game//foul"}},
        {"bonus", bonus_task_complete, boost::make_shared<logic::GameActionData_BonusTaskComplete>(7),
         {"data/sound/game/BonusTask/success"}},
    };
    // Both numbers are taken before the loop, so the later differences cover the whole table. Of
    // its rows the bonus alone may add money, 7, and the foul alone may use up a foul.
    const std::int32_t money = progress().score(1);
    const std::int32_t fouls_left = progress().fouls_left(0);
    for (const Case& c : cases) {
        // Cleared for each row, so that a sound is charged to the action that caused it.
        sounds.played.clear();
        send(c.id, c.data);
        EXPECT_EQ(sounds.played, c.sounds) << c.name;
    }
    EXPECT_TRUE(bad->counts);
    EXPECT_FALSE(bad->reset_on_foul) << "ghost fouls keep the meter";
    EXPECT_EQ(progress().score(1), money + 7);
    EXPECT_EQ(renderers_of<gui::TextRenderer>(), 1u) << "+7!";
    EXPECT_EQ(progress().fouls_left(0), std::max(0, fouls_left - 1));
    EXPECT_EQ(renderers_of<gui::GhostRenderer>(), 1u) << "the fouls view's last ghost flies";

    // This action is a question: the handler writes the answer into the data object, and the
    // sender it names must be the session's own dispatcher.
    auto which = boost::make_shared<logic::GameActionData_GamePacketSender>();
    send(which_sender, which);
    EXPECT_EQ(which->game_packet_sender, &session().action_dispatcher());

    // The tip: lights on the object's renderer, the sound, and sparkles.
    EXPECT_THROW(desktop().obj_shape_function(nullptr), std::exception);
    sounds.played.clear();
    // A tip with no objects must stay silent, so the check for exactly one tip sound below starts
    // from an empty record.
    desktop().play_tip_effect({});
    EXPECT_TRUE(sounds.played.empty());
    // The tip needs an object that is visible and has a point in the middle of the field, so it
    // lies at least partly on the screen.
    logic::MaterialObj* shown = nullptr;
    for (const auto& o : the_game().objs())
        if (auto m = boost::dynamic_pointer_cast<logic::MaterialObj>(o); m && m->position().m_visible && point_of(*m)) {
            shown = m.get();
            break;
        }
    ASSERT_NE(shown, nullptr);
    desktop().play_tip_effect({shown});
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"data//sound//game//tip"}));
    auto* r = dynamic_cast<gui::ObjRenderer*>(desktop().renderer_of_obj(shown).get());
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->tip_lights_left(), 0u);
    // The lights are there as soon as the tip starts, while the sparkles are renderers that come
    // within the next frames, hence the short wait.
    EXPECT_TRUE(driver->step_until([&] { return renderers_of<gui::EffectTipRenderer>() > 0; }, 10));

    // The mission won: the callback runs once.
    the_game().mission()->complete();
    // More frames than one, so that a callback repeated on a later frame would raise won above 1.
    driver->steps(3);
    EXPECT_EQ(won, 1);
    EXPECT_EQ(failed, 0);
}

// Puts a ghost on the field that stays until the test ends it, and follows the cursor and the
// clicks before, during and after its flight. The mission fails at the end, once the clicks are
// checked.
TEST_F(PlayFieldTest, TheCursorFollowsTheGhostsAndClicksWaitForThem) {
    CursorManager& cursors = driver->screens().cursor_manager();
    // The test shares the figure with its renderer, so setting finished here ends the ghost at a
    // moment the test chooses.
    auto figure = std::make_shared<StillGhost>();
    desktop().add_renderer(boost::make_shared<gui::GhostRenderer>(desktop().effects_host(), figure));
    EXPECT_FALSE(desktop().no_ghosts());
    driver->step();
    EXPECT_EQ(cursors.current_kind(), 10) << "a ghost is active";
    desktop().note_ghost_kick();
    driver->step();
    EXPECT_EQ(cursors.current_kind(), 9) << "the kick shows first";
    // Moves the game's clock by 0.6 s in one go, which lets the kick run out without playing the
    // frames in between. The cursor itself changes in the step that follows.
    the_game().update(0.6f);
    driver->step();
    EXPECT_EQ(cursors.current_kind(), 10) << "after game/@ghost_kick_time";

    // While the ghost flies, a click reaches the ghosts and action 24 only.
    const tovik::math::Point2<int> miss = empty_point();
    // The same click on empty ground is made twice, with the ghost and without it. It makes no
    // bad-click sound here and one below, so the ghost is what holds it back.
    click(miss);
    EXPECT_EQ(sounds.count("data//sound//game//bad_click"), 0u);

    figure->finished = true;
    figure.reset();
    driver->steps(2);
    EXPECT_TRUE(desktop().no_ghosts());
    EXPECT_NE(cursors.current_kind(), 10) << "the cursor is the game's again";
    click(miss);
    EXPECT_EQ(sounds.count("data//sound//game//bad_click"), 1u);

    // The mission failed: the level's callback runs once.
    the_game().mission()->fail();
    driver->steps(3);
    EXPECT_EQ(failed, 1) << "once";
}

TEST_F(PlayFieldTest, ADialogOverTheLevelPutsTheOverriddenCursorBackAtOnce) {
    CursorManager& cursors = driver->screens().cursor_manager();
    auto figure = std::make_shared<StillGhost>();
    desktop().add_renderer(boost::make_shared<gui::GhostRenderer>(desktop().effects_host(), figure));
    driver->step();
    ASSERT_EQ(cursors.current_kind(), 10) << "a ghost is active";
    // The dialog becomes the top screen during the next step, so the cast below must come after
    // it.
    game->show_game_break_screen();
    driver->step();
    ASSERT_NE(dynamic_cast<gui::GameBreakScreen*>(driver->screens().top_screen()), nullptr);
    EXPECT_NE(cursors.current_kind(), 10) << "the dialog shows the cursor the level replaced";
    figure->finished = true;
}

// The button is built beside the HUD's own one and drawn by hand, so the test decides when a draw
// happens. The mode is chosen in on_draw() from the tip charge, and state_image() keeps showing
// the last choice until the next draw.
TEST_F(PlayFieldTest, TheTipButtonShowsTheModeOneFrameLate) {
    ASSERT_TRUE(gui::tip_buy_enabled());
    gui::GameTipButton button(desktop(), "menu/game/interface/tip", desktop());
    int tips = 0;
    button.set_on_tip([&] { ++tips; });
    // An image in memory of 1024 by 768 serves as the drawing target. It must be allocated before
    // Graphics draws on it and must outlive it.
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(1024, 768);
    Kiln::Graphics g(&frame);
    tovik::kiln::Skin& skin = tovik::kiln::skin();
    // The images are compared by address below, which relies on the skin handing out one and the
    // same object for an id.
    Kiln::Image* use = skin.find_image("menu/game/interface/tip/normal");
    Kiln::Image* buy = skin.find_image("menu/game/interface/tip/buy-normal");
    ASSERT_NE(use, nullptr);
    ASSERT_NE(buy, nullptr);

    the_game().set_tip_charge(1.0f);
    button.on_draw(&g);
    EXPECT_EQ(button.state_image(0), use);
    button.click();
    EXPECT_EQ(tips, 1);

    the_game().set_tip_charge(0.5f);
    EXPECT_EQ(button.state_image(0), use) << "not before the next draw";
    button.on_draw(&g);
    EXPECT_EQ(button.state_image(0), buy);
    // In purchase mode the mask still has the width of the normal picture, so the clickable area
    // does not follow the purchase picture's width.
    EXPECT_EQ(button.input_mask()->width, use->width);
    button.click();
    EXPECT_EQ(tips, 1) << "a purchase is offered instead";
    // The click puts the purchase screen among the pending screen actions. It is looked for there
    // first, and the next step makes it the top screen.
    bool offered = false;
    for (const auto& action : driver->screens().actions())
        offered = offered || dynamic_cast<gui::TipBuyScreen*>(action.screen) != nullptr;
    EXPECT_TRUE(offered);
    driver->step();
    auto* purchase = dynamic_cast<gui::TipBuyScreen*>(driver->screens().top_screen());
    ASSERT_NE(purchase, nullptr);
    purchase->on_back();  // closed unbought
    driver->steps(3);

    the_game().set_tip_charge(1.0f);
    EXPECT_EQ(button.state_image(0), buy) << "the frame right after still shows the purchase";
    button.on_draw(&g);
    EXPECT_EQ(button.state_image(0), use);
}

// Checks two ways of moving the camera: the mouse near a side edge, at a steady speed, and a tip
// for an object out of view, which must stop at an exact place.
TEST_F(PlayFieldTest, TheCameraScrollsAtTheEdgesAndATipScrollsExactlyToItsObjects) {
    const auto plane = the_game().plane(0);
    ASSERT_TRUE(plane);
    // Reads the plane's offset afresh on each call. The offset falls when the camera goes right,
    // hence the minus sign for the right zone.
    auto x = [&] { return plane->offset().x; };
    // 100 px a second of game time.
    const float step = 100.0f * float(driver->screens().frame_time()) * 0.001f;
    struct Case {
        const char* name;
        int mouse_x;
        float moved;  // by 5 steps
    };
    // The right zone comes first, so that the camera has room to go back when the left zone is
    // tried. At the level's left end it could not move.
    const Case cases[] = {{"right zone", 1000, -5 * step}, {"middle", 512, 0.0f}, {"left zone", 20, 5 * step}};
    for (const Case& c : cases) {
        driver->mouse_move(c.mouse_x, 300);
        // One frame to take the new mouse position in; the five measured steps then all run with
        // the mouse in its zone.
        driver->step();
        const float before = x();
        driver->steps(5);
        EXPECT_NEAR(x() - before, c.moved, 0.01f * step) << c.name;
    }

    // The tip of an object right of the screen scrolls until its right edge
    // meets the screen's, the last step taking only the remainder.
    driver->mouse_move(512, 300);
    the_game().scroll(-1000.0f);  // the camera at the level's left end
    driver->step();
    logic::MaterialObj* right = nullptr;
    float right_edge = 0.0f;
    for (const auto& o : the_game().objs())
        if (auto m = boost::dynamic_pointer_cast<logic::MaterialObj>(o); m && m->shape()) {
            const logic::Shape::Box box = m->shape()->bounding_box();
            // Wants an object wholly beyond the 1024 px wide screen, with a few pixels to spare,
            // and not past 1280. Among these the one with the farthest right edge is kept.
            if (box.min.x > 1030.0f && box.max.x <= 1280.0f && box.max.x > right_edge) {
                right = m.get();
                right_edge = box.max.x;
            }
        }
    ASSERT_NE(right, nullptr) << "an object right of the screen";
    const float start = x();
    desktop().play_tip_effect({right});
    // With a right edge at 1200 the offset must change by 1024 - 1200 = -176. The wait ends when
    // it is within 0.001 of that.
    EXPECT_TRUE(driver->step_until([&] { return std::abs(x() - start + (right_edge - 1024.0f)) < 0.001f; }, 400));
    // Further frames after the target is reached, so a scroll that went on would fail the next
    // check.
    driver->steps(3);
    EXPECT_NEAR(x() - start, -(right_edge - 1024.0f), 0.001f) << "ends exactly";
}

// Compares two ways a purse can go before its coins are paid in: with a restart, where its money
// is lost, and with a new preparation of the game, where it is paid out.
TEST_F(PlayFieldTest, APurseOfAFailedAttemptPaysNothingIntoTheRestoredProgress) {
    const std::int32_t money = progress().score(1);  // as the restart copy has it
    logic::MaterialObj* shown = nullptr;
    for (const auto& o : the_game().objs())
        if (auto m = boost::dynamic_pointer_cast<logic::MaterialObj>(o);
            m && m->placement().m_score_group == 0 && desktop().renderer_of_obj(m.get()))
            shown = m.get();
    ASSERT_NE(shown, nullptr) << "an object of score group 0 (10 to 19)";
    // The object is reported as taken by a direct action, so the prize, the purse and the
    // silhouette appear without a click.
    send(logic::action_id::take_obj, boost::make_shared<logic::GameActionTakeObj>(shown, false));
    ASSERT_EQ(renderers_of<gui::PurseRenderer>(), 1u);
    EXPECT_EQ(renderers_of<gui::TakeObjRenderer>(), 1u);
    desktop().restart_level();  // the purse goes with the attempt
    EXPECT_EQ(progress().score(1), money);
    ASSERT_TRUE(driver->step_until([&] { return desktop().enabled(); }, 400));
    driver->step();
    // The next attempt's prizes pay again.
    shown = nullptr;
    // The object is searched for again because the former pointer belongs to the attempt that the
    // restart threw away.
    for (const auto& o : the_game().objs())
        if (auto m = boost::dynamic_pointer_cast<logic::MaterialObj>(o);
            m && m->placement().m_score_group == 0 && desktop().renderer_of_obj(m.get()))
            shown = m.get();
    ASSERT_NE(shown, nullptr);
    send(logic::action_id::take_obj, boost::make_shared<logic::GameActionTakeObj>(shown, false));
    ASSERT_EQ(renderers_of<gui::PurseRenderer>(), 1u);
    desktop().stop_game();
    // No coins need to fly here: the sum must be in the score as soon as this returns, one prize
    // of 10 to 19.
    desktop().prepare_game();  // releases the purse, which pays what it holds
    EXPECT_GE(progress().score(1), money + 10);
    EXPECT_LE(progress().score(1), money + 19);
    // Waits until the newly prepared level can be played, so that the test does not end in the
    // middle of loading.
    ASSERT_TRUE(driver->step_until([&] { return desktop().enabled(); }, 400));
}

// The real host answers the purse from the level's play mode: in the pairs
// mode the two prizes of a pair fill one purse with the first of them; in
// another mode both are poured in.
TEST_F(PlayFieldTest, ThePurseOfAPairPaysOnePrizeAndOfTwoTakesOtherwiseBoth) {
    // The same two objects serve both modes, since their taking is reported by direct actions. The
    // size check in the loop stops the filling at two.
    std::vector<logic::MaterialObj*> shown;
    for (const auto& o : the_game().objs())
        if (auto m = boost::dynamic_pointer_cast<logic::MaterialObj>(o);
            m && m->placement().m_score_group == 0 && desktop().renderer_of_obj(m.get()) && shown.size() < 2)
            shown.push_back(m.get());
    ASSERT_EQ(shown.size(), 2u) << "two objects of score group 0 (10 to 19)";
    for (const logic::PlayMode mode : {logic::search_pairs, logic::by_title}) {
        // A copy of the current parameters with just the mode changed, so the rest of the level's
        // play stays as it was.
        logic::PlayParams params = the_game().play_params();
        params.m_play_mode = mode;
        the_game().set_play_params(params);
        EXPECT_EQ(desktop().effects_host().search_pairs_mode(), mode == logic::search_pairs);
        const std::int32_t before = progress().score(1);
        for (logic::MaterialObj* obj : shown)
            send(logic::action_id::take_obj, boost::make_shared<logic::GameActionTakeObj>(obj, false));
        ASSERT_EQ(renderers_of<gui::PurseRenderer>(), 1u) << "one purse takes both";
        // Waits for the purse and the coins alike, as the score is read when nothing that may
        // still pay is left on the field.
        ASSERT_TRUE(driver->step_until(
            [&] { return renderers_of<gui::PurseRenderer>() == 0 && renderers_of<gui::CoinRenderer>() == 0; }, 900));
        const std::int32_t paid = progress().score(1) - before;
        if (mode == logic::search_pairs) {
            EXPECT_GE(paid, 10);
            EXPECT_LE(paid, 19) << "one prize of the pair";
        } else {
            EXPECT_GE(paid, 20);
            // Two prizes of 10 to 19 give 20 to 38. Prizes of 12 and 17 would pay 12 in the pairs
            // mode and 29 here.
            EXPECT_LE(paid, 38) << "both prizes";
        }
    }
}

// A fairy comes while the tip is not charged; a click on it, on the real
// field, catches it: it flies to the HUD's tip button and charges the tip.
TEST_F(PlayFieldTest, AFairyCaughtByAClickFliesToTheTipButtonAndChargesTheTip) {
    // Well below a full charge, which leaves room to see the catch add its part.
    the_game().set_tip_charge(0.25f);
    auto fairy = boost::make_shared<gui::FairyRenderer>(desktop().effects_host());
    desktop().add_renderer(fairy);
    driver->steps(3);
    // Read right before the click, because the fairy moves from frame to frame and an older
    // position could miss it.
    const tovik::math::Point2<float> at = fairy->centre();
    driver->click(int(at.x), int(at.y));
    driver->step();
    ASSERT_TRUE(fairy->caught());
    const tovik::math::Point2<int> button = desktop().interface().tip_button_rect().center();
    // An empty rectangle has a centre too, so without this check the arrival could be compared
    // with a meaningless point.
    ASSERT_GT(desktop().interface().tip_button_rect().right, desktop().interface().tip_button_rect().left);
    // Read after the catch and before the arrival, so the difference at the end belongs to the
    // flight and what comes with it.
    const float charge = the_game().tip_charge();
    // With the test's own shared pointer gone, the weak one expires when the field drops the
    // renderer, and that is how the arrival is noticed.
    const boost::weak_ptr<gui::FairyRenderer> flying = fairy;
    fairy.reset();
    tovik::math::Point2<float> last{};
    ASSERT_TRUE(driver->step_until(
        [&] {
            // Keeps the centre from the last check in which the fairy still existed. That may be a
            // little short of the button, hence the tolerance of 40 px below.
            if (const auto f = flying.lock()) last = f->centre();
            return flying.expired();
        },
        3000))
        << "the caught fairy arrives";
    EXPECT_NEAR(last.x, float(button.x), 40.0f) << "at the tip button";
    EXPECT_NEAR(last.y, float(button.y), 40.0f);
    // The expected charge is capped at 1. From 0.25 it must reach at least 0.499; more is
    // accepted, since the charge may also grow with time.
    EXPECT_GE(the_game().tip_charge(), std::min(1.0f, charge + 0.25f) - 0.001f) << "the catch charges the tip";
}

TEST_F(PlayFieldTest, AFailedBonusTaskShowsItsTextInItsFont) {
    sounds.played.clear();
    ASSERT_NO_THROW(send(logic::action_id::bonus_task_failed));
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"data/sound/game/BonusTask/fail"}));
    EXPECT_EQ(renderers_of<gui::TextRenderer>(), 1u);
    Kiln::Font* font = tovik::kiln::common_skin().find_font("menu/game/interface/BonusTask/fail");
    ASSERT_NE(font, nullptr);
    // The text lies within the bonus task's panel, clear of its frame.
    const gui::TextRenderer* text = nullptr;
    // Keeps the last text renderer found, which is the bonus text because the count above is 1.
    for (const auto& r : desktop().renderers())
        if (auto* t = dynamic_cast<const gui::TextRenderer*>(r.get())) text = t;
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->lines(), std::vector<std::wstring>{L"Bonus failed"});
    const gui::Rect panel = desktop().interface().bonus_task_rect();
    const int width = font->string_width(text->lines()[0]);
    // The position is the middle of the text, so half the width lies on each side. A text 100 wide
    // at x = 500 spans 450 to 550 and needs the panel's edges at least 12 px farther out.
    EXPECT_GE(int(text->position().x) - width / 2, panel.left + 12) << "the left edge of " << width;
    EXPECT_LE(int(text->position().x) + width / 2, panel.right - 12) << "the right edge of " << width;
    EXPECT_NO_THROW(driver->steps(3));
}

// The bonus task's fonts gone from the resources: the level still starts
// and plays; what would be written in them is not drawn.
class MissingBonusFontsTest : public PlayFieldTest {
protected:
    // Renames the two fonts instead of removing them, so the file stays well formed and the ids
    // the game asks for are not found. A failed ASSERT returns from this method before anything is
    // written.
    void edit_data(const std::string& folder) override {
        std::string resources = kiln_test::read_file(folder + "resources.xml");
        for (const char* id : {"menu/game/interface/BonusTask/title", "menu/game/interface/BonusTask/fail"}) {
            // The closing quote is part of the search text, so a longer id that starts the same
            // way is not taken by mistake.
            const std::string font = std::string("<Font id=\"") + id + "\"";
            const std::size_t at = resources.find(font);
            ASSERT_NE(at, std::string::npos) << id;
            // The id becomes gone/menu/game/interface/BonusTask/fail, for example, and the rest of
            // the element is kept.
            resources.replace(at, font.size(), std::string("<Font id=\"gone/") + id + "\"");
        }
        kiln_test::write_file(folder + "resources.xml", resources);
    }
};

TEST_F(MissingBonusFontsTest, AMissingFontDuringPlayIsNotFatal) {
    ASSERT_NE(game, nullptr);
    // Reaching this point already proves much: SetUp() has loaded the level with the fonts
    // missing.
    EXPECT_TRUE(desktop().enabled()) << "the level started";
    EXPECT_NO_THROW(send(logic::action_id::bonus_task_failed));
    // The text's renderer is made even without its font, so the frames stepped below do go through
    // drawing it.
    EXPECT_EQ(renderers_of<gui::TextRenderer>(), 1u);
    EXPECT_NO_THROW(driver->steps(3));
    EXPECT_FALSE(driver->quit());
    EXPECT_TRUE(driver->app().boxes.empty()) << "no error box";
}

// A cursor-hiding foul of 10 s, and no tip purchase.
class CursorFoulTest : public PlayFieldTest {
protected:
    // Swaps the ghost penalty for one that hides the cursor for 10 s and removes the purchase
    // attribute. Each replacement changes the first occurrence and fails the test if the text is
    // not there, so a changed skin file is noticed.
    void edit_data(const std::string& folder) override {
        const std::string file = folder + "/common_skin.xml";
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"type=\"ghosts\" value=\"3\"",
                                                                           "type=\"cursor_hide\" value=\"10\""},
                                       {" tip_buy=\"true\"", ""}}) {
            const std::size_t at = s.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            s.replace(at, from.size(), to);
        }
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // this method returns.
        std::ofstream(file, std::ios::trunc) << s;
    }
};

TEST_F(CursorFoulTest, AFoulHidesTheCursorForItsTimeAndASecondOneExtendsIt) {
    CursorManager& cursors = driver->screens().cursor_manager();
    ASSERT_TRUE(cursors.is_system_cursor_shown());
    the_game().set_tip_charge(1.0f);  // no fairy comes to catch the clicks
    // All the later times count from here, the game time of the first foul.
    const float start = the_game().time();
    send(logic::action_id::foul);
    EXPECT_FALSE(cursors.is_system_cursor_shown());
    EXPECT_EQ(sounds.count("data//sound//game//foul"), 1u);
    // While it is hidden, misses do not reach the game.
    click(empty_point());
    EXPECT_EQ(sounds.count("data//sound//game//bad_click"), 0u);

    // Brings the clock to exactly start + 5, whatever time the click's frames have used up. The
    // first foul then has 5 s left.
    the_game().update(start + 5.0f - the_game().time());
    send(logic::action_id::foul);  // ends at start + 20
    struct Step {
        float at;
        bool shown;
    };
    // A second foul that merely began its 10 s anew would end at start + 15, and one that was
    // ignored at start + 10. Hidden at 19.5 and shown at 20.5 proves that the times are added.
    for (const Step s : {Step{start + 15.0f, false}, Step{start + 19.5f, false}, Step{start + 20.5f, true}}) {
        the_game().update(s.at - the_game().time());
        // The clock is moved without stepping frames, so the desktop is made to bring the cursor
        // up to date by hand.
        desktop().calculate();
        EXPECT_EQ(cursors.is_system_cursor_shown(), s.shown) << s.at - start;
    }

    // The cursor fades with the bad-click meter.
    click(empty_point());
    EXPECT_EQ(sounds.count("data//sound//game//bad_click"), 1u);
    const float meter = the_game().bad_clicks().value();
    EXPECT_GT(meter, 0.0f);
    // A meter of 0 leaves the cursor opaque and 5 makes it vanish; at 1 the alpha is 0.8 * 255 =
    // 204. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(cursors.alpha(), int((1.0f - meter / 5.0f) * 255.0f), 1);

    // Without "tip_buy" the tip button never offers a purchase.
    EXPECT_FALSE(gui::tip_buy_enabled());
    gui::GameTipButton button(desktop(), "menu/game/interface/tip", desktop());
    int tips = 0;
    button.set_on_tip([&] { ++tips; });
    // The same half charge that offers a purchase in the other button test. Here the click goes to
    // the tip callback.
    the_game().set_tip_charge(0.5f);
    EXPECT_FALSE(button.buy_mode());
    button.click();
    EXPECT_EQ(tips, 1);
}

// Level 2 by pictures: the start finds its fonts and animation files, and the
// HUD's list holds every task the play shows at a time, so no picture is
// left out (a soft check) at any refill.
TEST(PictureTasks, TheListHoldsEveryPictureThePlayShows) {
    GameDriver::Options options;
    options.app_config["debug/@fast_game_loading"] = "true";
    options.app_config["debug/@fast_level_loading"] = "true";
    options.app_config["debug/@play_mode_prefer"] = "by_image";
    // A local driver, without the fixture, because this test plays another level in another mode.
    // It repeats the same start: logos, player name, then the level's screen.
    GameDriver driver(options);
    driver.start();
    play_field_test::silence_tutor(driver);
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    driver.click(500, 400);  // past the logos
    ASSERT_TRUE(kiln_test::name_first_player(driver, "Ann"));
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    auto level = std::make_shared<gui::LevelInfo>(tovik::StrDup(std::string("0_1")), "level2");
    auto screen = std::make_shared<gui::GameScreen>(driver.screens(), level);
    gui::GameScreen* game = screen.get();
    controller.push_screen(screen);
    screen.reset();
    // The captures start after the screen is pushed and before the frames that load it, so they
    // hold what the level's loading and start report.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    tovik_test::CapturedChannel io_warnings(tovik::io_warning_channel());
    ASSERT_TRUE(driver.step_until([&] { return game->started() && game->desktop().enabled(); }, 400));
    // The level's start finds every font and animation file it asks for.
    EXPECT_EQ(errors.text().find("font for"), std::string::npos) << errors.text();
    EXPECT_EQ(io_warnings.text().find("_anim.dat"), std::string::npos) << io_warnings.text();
    logic::Game& the_game = game->desktop().game();
    // The mode is a wish in the configuration, so the test makes sure it was granted before it
    // looks at the pictures.
    ASSERT_EQ(the_game.play_params().m_play_mode, logic::by_image);
    ASSERT_TRUE(the_game.tasks_list());
    // Gives the list some frames to lay out and draw its pictures, as a picture that does not fit
    // is reported in the log.
    driver.steps(20);
    // The list shows every picture of the play at once, side by side.
    EXPECT_EQ(the_game.tasks_list()->output_group_0_cur().size(), std::size_t(the_game.tasks_list()->size()));
    // With few tasks the list would hold everything by itself, so at least four make the check
    // worth something.
    EXPECT_GE(the_game.tasks_list()->size(), 4u);
    // The literal is UTF-8 and the log is searched for it in code page 1251. Without the
    // conversion the search could not match, and the check would pass whatever the log says.
    const std::string left_out = platform::utf8_to_cp1251("В список задания не влезла картинка объекта");
    EXPECT_EQ(errors.text().find(left_out), std::string::npos) << errors.text();
}

}  // namespace
