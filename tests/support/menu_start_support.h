// The start that the menu and dialog tests share: the real game with the
// fast level loading, stepped past the logos to the main menu, where a new
// installation names its first player; and a stroke painted with the mouse
// on the menu's colouring canvas.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "Core/campaign_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/painter.h"
#include "gui/screens/screen_system.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "main/campaign_manager.h"

namespace kiln_test {

// Starts the game and steps past the logos to the main menu, with the
// player "Player" current.
inline void start_to_main_menu(GameDriver& driver) {
    driver.start();
    driver.steps(2);
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(name_first_player(driver)) << "the main menu with a player";
}

// The campaign and its quests are read again at their next use (a test's
// copy of the data may differ from the last one's).
inline void fresh_campaign() {
    tovik::game::CampaignManager::forget_quests();
    tovik::game::core::forget_campaign_xml();
}

inline tovik::game::core::Session& driver_session(GameDriver& driver) {
    return *driver.screens().session_controller()->session();
}

// The campaign record of the current player.
inline boost::shared_ptr<tovik::game::core::CampaignPlayer> current_campaign_player(GameDriver& driver) {
    return driver_session(driver).current_profile()->find_property<tovik::game::core::CampaignPlayer>();
}

// A short stroke dragged with the mouse across a point of the board that
// takes paint; the board point where it began (none without such a point).
inline std::optional<std::pair<int, int>> paint_stroke(GameDriver& driver, tovik::game::gui::Painter& painter) {
    const auto& box = painter.box();
    int px = -1, py = -1;
    for (int y = 100; y < 200 && px < 0; ++y)
        for (int x = 100; x < 200 && px < 0; ++x)
            if (painter.paintable(x, y) && painter.paintable(x + 20, y)) px = x, py = y;
    if (px < 0) return std::nullopt;
    driver.mouse_move(box[0] + px, box[1] + py);
    driver.step();
    driver.mouse_button(box[0] + px, box[1] + py, SDL_BUTTON_LEFT, true);
    driver.step();
    driver.mouse_move(box[0] + px + 20, box[1] + py);
    driver.step();
    driver.mouse_button(box[0] + px + 20, box[1] + py, SDL_BUTTON_LEFT, false);
    driver.steps(2);
    return std::pair{px, py};
}

}  // namespace kiln_test
