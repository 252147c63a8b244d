// The message box under the error box and the assertion dialog. With a window
// system it is an SDL message box; without one (or while a script answers,
// as in tests) the box becomes one line on standard error and the answer
// comes from the script, else from the box's default button.
#pragma once

#include <functional>
#include <string>

namespace tovik {

enum class BoxButtons { ok, retry_cancel, abort_retry_ignore };

// The button that closed a box. A box closed without a button answers
// cancel (Retry/Cancel), abort (Abort/Retry/Ignore) or ok.
enum class BoxAnswer { ok, cancel, abort, retry, ignore };

struct MessageBoxRequest {
    std::string text;     // Windows-1251, line feeds between lines
    std::string caption;  // Windows-1251
    BoxButtons buttons = BoxButtons::ok;
    void* owner = nullptr;  // the owning window (an SDL window), may be null
};

// Answers a box without showing it.
using MessageBoxScript = std::function<BoxAnswer(const MessageBoxRequest&)>;

// Installs the script that answers every box from now on (empty: none) and
// gives back the previous one.
MessageBoxScript set_message_box_script(MessageBoxScript script);

// Shows an error box: topmost where the window system allows it, with the
// error icon; Retry is the default of Retry/Cancel and Abort/Retry/Ignore.
BoxAnswer show_message_box(const MessageBoxRequest& request);

// The window a box should belong to: the window that has the keyboard focus,
// null when there is none (or no window system).
void* active_window_for_box();

// What a box shows on a screen `screen_width` pixels wide, in UTF-8: the
// request's text as the person reads it (paths as the system names them),
// every line too long for the box broken so that the box stays within the
// screen.
std::string message_box_screen_text(const MessageBoxRequest& request, int screen_width);

// The headless form of a box: caption, ": " and the text on one line (its
// line feeds shown as " | ", empty lines left out).
std::string message_box_line(const MessageBoxRequest& request);

}  // namespace tovik
