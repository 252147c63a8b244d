// The start of the real game on the driver: the logos, the start-up loading
// screen over the group "Common", the main menu, and the system cursor over
// the window.
#include <gtest/gtest.h>

#include <memory>

#include "gui/screens/accessors.h"
#include "gui/screens/loading_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/screens/tessellon_loading.h"
#include "platform/cursors.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tovik/config_store.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/logo_fader_screen.h"
#include "tovik/kiln/resource_manager.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;

using kiln_test::top_as;
tovik::kiln::ResourceManager& resources(GameDriver& driver) {
    return dynamic_cast<tovik::kiln::ResourceManager&>(*driver.app().resource_manager());
}

// The system cursor's show count (read by raising and lowering it).
int show_count() {
    const int count = platform::show_cursor(true) - 1;
    platform::show_cursor(false);
    return count;
}

void skip_logos(GameDriver& driver) {
    ASSERT_TRUE(driver.step_until([&] { return top_as<tovik::kiln::LogoFaderScreen>(driver) != nullptr; }, 3));
    driver.click(500, 400);
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LoadingScreen>(driver) != nullptr; }, 5));
}

TEST(StartSequence, CommonLoadsOverStepsWaitsForTheMinimumTimeThenTheMenuReplacesIt) {
    GameDriver::Options options;
    options.app_config["loading_screen/@loading_tick"] = "0";  // one resource a step
    GameDriver driver(options);
    driver.start();
    skip_logos(driver);
    gui::LoadingScreen* loading = top_as<gui::LoadingScreen>(driver);
    const std::uint64_t shown_at = driver.clock().now_ns() / 1000000;
    const int total = resources(driver).group_total();
    ASSERT_GT(total, 5);
    const std::uint64_t ticks = gui::loading_statistics().ticks_num;
    ASSERT_TRUE(driver.step_until([&] { return resources(driver).loaded_count() == total; }, 200));
    EXPECT_GE(gui::loading_statistics().ticks_num - ticks, std::uint64_t(total - 1)) << "one resource a step";
    EXPECT_FALSE(loading->done()) << "the animation's minimum time has not passed";
    EXPECT_NE(tovik::kiln::skin().find_image("menu/main/background"), nullptr);

    ASSERT_TRUE(driver.step_until([&] { return loading->finished(); }, 400));
    ASSERT_NE(loading->animation(), nullptr);
    // The loading screen is made at the logos' last step and shown at the
    // next: its minimum time counts from the first.
    EXPECT_GE(driver.clock().now_ns() / 1000000 - shown_at + driver.screens().frame_time(),
              std::uint64_t(loading->animation()->loading_time_min() * 1000.0f));
    EXPECT_EQ(driver.screens().cursor_manager().is_enabled(), true) << "the cursors after the loading";
    // The loading screen queues its pop, then the menu's push follows: the
    // two are applied together, so the logos below never show again.
    EXPECT_EQ(top_as<gui::LoadingScreen>(driver), loading);
    ASSERT_TRUE(driver.step_until([&] { return !driver.screens().actions_empty(); }, 10));
    const auto& actions = driver.screens().actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, tovik::screens::ScreenActionKind::pop_screen);
    EXPECT_EQ(actions[1].kind, tovik::screens::ScreenActionKind::push_screen);
    EXPECT_NE(dynamic_cast<gui::MainMenuScreen*>(actions[1].screen), nullptr);
    // A new installation: the menu asks for the first player's name as it
    // comes in, and the dialog cannot be cancelled.
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().actions_empty(); }, 10));
    auto* name = top_as<gui::NewPlayerScreen>(driver);
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->cancel_allowed());
    ASSERT_EQ(driver.screens().stack().size(), 2u);
    EXPECT_NE(dynamic_cast<gui::MainMenuScreen*>(driver.screens().stack().front()), nullptr);
    EXPECT_EQ(gui::logo_screen(), nullptr) << "the logos were deleted";
}

TEST(StartSequence, WithoutCloseAutoTheContinueButtonLeaves) {
    GameDriver::Options options;
    options.app_config["loading_screen/@close_auto"] = "false";
    options.app_config["debug/@fast_game_loading"] = "true";
    GameDriver driver(options);
    driver.start();
    skip_logos(driver);
    gui::LoadingScreen* loading = top_as<gui::LoadingScreen>(driver);
    ASSERT_TRUE(driver.step_until([&] { return loading->done(); }, 100));
    EXPECT_TRUE(loading->continue_button().visible()) << "all loaded";
    driver.steps(3);
    EXPECT_EQ(top_as<gui::LoadingScreen>(driver), loading) << "waits for the player";
    loading->on_continue();
    driver.step();
    ASSERT_EQ(driver.screens().stack().size(), 2u) << "the menu, asking for a name";
    EXPECT_NE(dynamic_cast<gui::MainMenuScreen*>(driver.screens().stack().front()), nullptr);
}

TEST(StartSequence, KeptScreensGoOneStepAfterTheyLeftTheStack) {
    GameDriver::Options options;
    options.app_config["debug/@fast_game_loading"] = "true";
    GameDriver driver(options);
    driver.start();
    skip_logos(driver);
    ASSERT_TRUE(kiln_test::name_first_player(driver));
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    std::weak_ptr<tovik::kiln::BasicScreen> kept, staying;
    {
        auto screen = std::make_shared<gui::BasicScreen>(driver.screens(), "menu/main");
        kept = screen;
        controller.push_modal_screen(screen);
    }
    driver.step();
    EXPECT_EQ(driver.screens().top_screen(), kept.lock().get());
    EXPECT_EQ(controller.kept_screens().size(), 1u);
    driver.screens().queue_pop_screen();
    EXPECT_FALSE(kept.expired()) << "still queued for its pop";
    driver.step();
    EXPECT_TRUE(kept.expired()) << "released at the step of the pop";
    {
        auto screen = std::make_shared<gui::BasicScreen>(driver.screens(), "menu/main");
        staying = screen;
        controller.push_screen(screen);
    }
    driver.steps(3);
    EXPECT_FALSE(staying.expired()) << "on the stack";
}

// The system cursor: hidden over the window while the custom cursors are
// on, shown outside it, one change of the show count per crossing; the
// loading screen's leaving goes through the same mirror.
TEST(SystemCursor, HiddenInsideShownOutsideOneCallPerCrossing) {
    GameDriver::Options options;
    options.app_config["debug/@fast_game_loading"] = "true";
    GameDriver driver(options);
    driver.start();
    const int base = show_count();
    gui::ScreenSystem& screens = driver.screens();
    driver.step();
    ASSERT_TRUE(screens.cursor_manager().is_enabled()) << "screen/@custom_cursors is on by default";
    EXPECT_TRUE(screens.system_cursor_shown()) << "the mouse is not over the window";
    driver.mouse_enter();
    driver.mouse_move(300, 300);
    driver.step();
    EXPECT_FALSE(screens.system_cursor_shown());
    EXPECT_EQ(show_count(), base - 1);
    driver.steps(3);
    EXPECT_EQ(show_count(), base - 1) << "no call while nothing changes";
    driver.mouse_leave();
    driver.step();
    EXPECT_EQ(show_count(), base);
    driver.mouse_enter();
    driver.mouse_move(300, 300);
    driver.step();
    EXPECT_EQ(show_count(), base - 1);

    // Through the loading: its leaving shows the cursor through the mirror,
    // and the next step hides it again over the window.
    driver.click(500, 400);
    ASSERT_TRUE(driver.step_until(
        [&] { return dynamic_cast<gui::MainMenuScreen*>(driver.screens().stack().front()) != nullptr; }, 200));
    driver.step();
    EXPECT_FALSE(screens.system_cursor_shown());
    EXPECT_EQ(show_count(), base - 1) << "hidden inside after the loading";

    // Custom cursors off: shown at the next step.
    tovik::kiln::user_config().set<bool>("screen/@custom_cursors", false);
    driver.step();
    EXPECT_TRUE(screens.system_cursor_shown());
    EXPECT_EQ(show_count(), base);
    driver.steps(2);
    EXPECT_EQ(show_count(), base);
}

}  // namespace
