/*
 * Checks that SDL video runs on a driver with a real display and then puts up a modal SDL message
 * box, whose button ids are the list indices it answers.
 */
#include "platform/crash_window.h"

#include <SDL.h>

#include <cstring>

namespace platform {

bool crash_box_available() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

int show_crash_box(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                   CrashBoxKind kind) {
    if (!crash_box_available() || buttons.empty()) return -1;
    std::vector<SDL_MessageBoxButtonData> data(buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        data[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        data[i].buttonid = static_cast<int>(i);
        // Borrowed pointers: the caller's strings and `data` stay alive until the modal call below
        // returns.
        data[i].text = buttons[i].c_str();
    }
    SDL_MessageBoxData box{};
    box.flags = kind == CrashBoxKind::error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    // Starts at -1, so a box that reports no button answers like one that failed.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return -1;
    return pressed;
}

}  // namespace platform
