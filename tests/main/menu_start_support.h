// The start that the menu and dialog tests share: the real game with the
// fast level loading, stepped past the logos to the main menu, where a new
// installation names its first player.
#pragma once

#include <gtest/gtest.h>

#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"

namespace kiln_test {

// Starts the game and steps past the logos to the main menu, with the
// player "Player" current.
inline void start_to_main_menu(GameDriver& driver) {
    driver.start();
    driver.steps(2);
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(name_first_player(driver)) << "the main menu with a player";
}

}  // namespace kiln_test
