// The driver's screens as the tests look at them: the screen on top as a
// kind, a click on the centre of a control, the first player's name that a
// new installation's main menu asks for.
#pragma once

#include <string>

#include "Core/session.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tests/support/game_driver.h"
#include "tovik/kiln/gui/control.h"

namespace kiln_test {

// Options that skip the minimum loading time.
inline GameDriver::Options fast_loading() {
    GameDriver::Options options;
    options.app_config["debug/@fast_game_loading"] = "true";
    return options;
}

// The screen on top when it is a T, else null.
template <class T>
T* top_as(GameDriver& driver) {
    return dynamic_cast<T*>(driver.screens().top_screen());
}

inline void click_control(GameDriver& driver, const tovik::kiln::Control& control) {
    const auto at = control.absolute_position();
    const auto size = control.dimensions();
    driver.click(at.x + size.width / 2, at.y + size.height / 2);
}

inline bool main_menu_on_top(GameDriver& driver) { return top_as<tovik::game::gui::MainMenuScreen>(driver) != nullptr; }

// Types the name (UTF-8) into the new-player dialog on top, once its
// controls show, and presses Enter; false when no such dialog came.
inline bool type_new_player_name(GameDriver& driver, const std::string& utf8_name) {
    using tovik::game::gui::NewPlayerScreen;
    if (!driver.step_until([&] { return top_as<NewPlayerScreen>(driver) != nullptr; }, 20)) return false;
    if (!driver.step_past_push_effect(*top_as<NewPlayerScreen>(driver))) return false;
    driver.text(utf8_name);
    driver.step();
    driver.key(SDL_SCANCODE_RETURN);
    return true;
}

// From the main menu's first showing on: a new installation names its
// player, after which the menu is on top with a player current; false when
// that did not happen.
inline bool name_first_player(GameDriver& driver, const std::string& utf8_name = "Player") {
    using tovik::game::gui::NewPlayerScreen;
    // The menu asks at its activation: the dialog comes in the same step.
    if (!driver.step_until([&] { return main_menu_on_top(driver) || top_as<NewPlayerScreen>(driver); }, 400))
        return false;
    if (top_as<NewPlayerScreen>(driver) != nullptr && !type_new_player_name(driver, utf8_name)) return false;
    tovik::game::core::Session* session = driver.screens().session_controller()->session();
    return driver.step_until([&] { return main_menu_on_top(driver) && session->has_current_profile(); }, 20);
}

// From the main menu with a player whose game has not begun: Play, Next on
// every comics page until the comics close, then the campaign map's first
// level button; false when a screen of that way did not come.
inline bool play_to_first_level(GameDriver& driver) {
    using tovik::game::gui::CampaignScreen;
    using tovik::game::gui::ComicsScreen;
    using tovik::game::gui::MainMenuScreen;
    MainMenuScreen* menu = top_as<MainMenuScreen>(driver);
    if (!menu) return false;
    click_control(driver, menu->play_button());
    if (!driver.step_until([&] { return top_as<ComicsScreen>(driver) || top_as<CampaignScreen>(driver); }, 20))
        return false;
    for (int i = 0; i < 40 && top_as<ComicsScreen>(driver); ++i) {
        ComicsScreen& comics = *top_as<ComicsScreen>(driver);
        if (!driver.step_past_push_effect(comics)) return false;
        click_control(driver, comics.next_button());
        driver.step();
    }
    if (!driver.step_until(
            [&] { return top_as<CampaignScreen>(driver) && !top_as<CampaignScreen>(driver)->level_buttons().empty(); },
            20))
        return false;
    CampaignScreen& map = *top_as<CampaignScreen>(driver);
    if (!driver.step_past_push_effect(map)) return false;
    driver.step();
    click_control(driver, *map.level_buttons().front());
    return driver.step_until([&] { return top_as<CampaignScreen>(driver) == nullptr; }, 20);
}

}  // namespace kiln_test
