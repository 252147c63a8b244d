// The start of the real game on the driver: the logos, the start-up loading
// screen over the group "Common" and the main menu.
#include <gtest/gtest.h>

#include "gui/loading_screen.h"
#include "gui/menu_screens.h"
#include "gui/screen_system.h"
#include "gui/session_controller.h"
#include "tests/support/game_driver.h"
#include "tovik/kiln/gui/logo_fader_screen.h"
#include "tovik/kiln/resource_manager.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;

template <class T>
T* top_as(GameDriver& driver) {
    return dynamic_cast<T*>(driver.screens().top_screen());
}

TEST(StartSequence, AClickSkipsTheLogosThenCommonLoadsAndTheMenuFollows) {
    GameDriver driver;
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return top_as<tovik::kiln::LogoFaderScreen>(driver) != nullptr; }, 3))
        << "the logos come first";
    driver.steps(5);
    driver.click(500, 400);
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LoadingScreen>(driver) != nullptr; }, 5));
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::MainMenuScreen>(driver) != nullptr; }, 400));
    EXPECT_EQ(driver.screens().stack().size(), 1u) << "the menu replaced the loading screen and the logos";
}

}  // namespace
