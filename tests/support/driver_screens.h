// The driver's screens as the tests look at them: the screen on top as a
// kind, a click on the centre of a control.
#pragma once

#include "gui/screens/screen_system.h"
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

}  // namespace kiln_test
