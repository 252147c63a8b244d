// The start that the menu and dialog tests share: the real game with the
// fast level loading, stepped past the logos to the main menu.
#pragma once

#include <gtest/gtest.h>

#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"

namespace kiln_test {

// Starts the game and steps past the logos to the main menu.
inline void start_to_main_menu(GameDriver& driver) {
    driver.start();
    driver.steps(2);
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(driver.step_until(
        [&] { return dynamic_cast<tovik::game::gui::MainMenuScreen*>(driver.screens().top_screen()) != nullptr; },
        200));
}

}  // namespace kiln_test
