// The boxes a crash report shows. They are shown only from a process that
// already had its display open (SDL video started on a real driver): a crash
// in a program without a window, or in a test, shows nothing.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class CrashBoxKind { error, warning };

// Whether the process has a display on which a box can be shown.
bool crash_box_available();

// Shows a modal box with the buttons, the first one the default; answers the
// index of the pressed button, or -1 when the box could not be shown or was
// closed without a button. Texts are UTF-8.
int show_crash_box(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                   CrashBoxKind kind);

}  // namespace platform
