/*
 * Shows a request as an SDL message box, or writes it as one line to standard error and answers
 * without a window. show_message_box makes the choice: an installed script wins, then SDL is tried
 * if a display seems present, and a failed SDL call falls back to the line. The script is the
 * state shared between threads, and it is read and replaced under one mutex. Text arrives narrow
 * and is converted to UTF-8 on either way out.
 */
#include "tovik/error_box_window.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/paths.h"
#include "platform/shell_services.h"
#include "platform/text.h"

namespace tovik {

namespace {

std::mutex& script_mutex() {
    static std::mutex* m = new std::mutex;  // boxes may show during exit
    return *m;
}

// Never deleted, like the mutex, so it outlives static destruction. Hold script_mutex while using
// the reference.
MessageBoxScript& script_slot() {
    static MessageBoxScript* s = new MessageBoxScript;
    return *s;
}

BoxAnswer default_answer(BoxButtons buttons) {
    return buttons == BoxButtons::ok ? BoxAnswer::ok : BoxAnswer::retry;
}

// The answer for a box that SDL reports as closed without one of its buttons.
BoxAnswer closed_answer(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::retry_cancel: return BoxAnswer::cancel;
    case BoxButtons::abort_retry_ignore: return BoxAnswer::abort;
    case BoxButtons::ok: break;
    }
    return BoxAnswer::ok;
}

// A window system is there when SDL is not told to run without one and the
// session names a display.
bool window_system_present() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void write_line_to_stderr(const std::string& line) {
    // Same conversion as message_box_screen_text, so both forms name files alike.
    const std::string out = platform::utf8_encode(platform::wide_path(line)) + "\n";
    std::size_t done = 0;
    while (done < out.size()) {
        // write may take only part of the line, so the loop goes on from what was accepted. An
        // error ends it and the rest is dropped.
        const ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

// -1 when SDL could not show the box.
int show_sdl_box(const MessageBoxRequest& request) {
    struct Button {
        BoxAnswer answer;
        const char* text;
        Uint32 flags;
    };
    // SDL lays buttons out in the order given.
    static const Button ok[] = {{BoxAnswer::ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
    static const Button retry_cancel[] = {{BoxAnswer::retry, "Retry", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT},
                                          {BoxAnswer::cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
    static const Button abort_retry_ignore[] = {{BoxAnswer::abort, "Abort", 0},
                                                {BoxAnswer::retry, "Retry", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT},
                                                {BoxAnswer::ignore, "Ignore", 0}};
    const Button* set = ok;
    int count = 1;
    if (request.buttons == BoxButtons::retry_cancel) set = retry_cancel, count = 2;
    if (request.buttons == BoxButtons::abort_retry_ignore) set = abort_retry_ignore, count = 3;

    // Sized for the largest set. The button id is its index in the set, which lets the pressed id
    // be mapped back to an answer below.
    SDL_MessageBoxButtonData data[3];
    for (int i = 0; i < count; ++i) data[i] = SDL_MessageBoxButtonData{set[i].flags, i, set[i].text};
    SDL_DisplayMode mode{};
    // 1024 stands in when SDL cannot tell the desktop size, so the text can still be wrapped.
    const int screen_width = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 ? mode.w : 1024;
    const std::string text = message_box_screen_text(request, screen_width);
    // The box holds bare pointers into text and caption, so both strings must live until
    // SDL_ShowMessageBox returns.
    const std::string caption = platform::cp1251_to_utf8(request.caption);
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.window = static_cast<SDL_Window*>(request.owner);
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = count;
    box.buttons = data;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) < 0) return -1;
    // The id stays outside the set when no button was pressed. Answers are returned as int, and
    // since the enum starts at 0, -1 is free to mean failure.
    if (pressed < 0 || pressed >= count) return static_cast<int>(closed_answer(request.buttons));
    return static_cast<int>(set[pressed].answer);
}

}  // namespace

// Gives the old script back so that a caller can restore it later.
MessageBoxScript set_message_box_script(MessageBoxScript script) {
    std::lock_guard<std::mutex> guard(script_mutex());
    MessageBoxScript previous = std::move(script_slot());
    script_slot() = std::move(script);
    return previous;
}

std::string message_box_screen_text(const MessageBoxRequest& request, int screen_width) {
    // The text may name files by the system's own paths.
    return platform::wrap_message_text(platform::utf8_encode(platform::wide_path(request.text)),
                                       platform::message_box_columns(screen_width));
}

std::string message_box_line(const MessageBoxRequest& request) {
    std::string line = request.caption;
    line += ':';
    std::size_t start = 0;
    bool first = true;
    // Caption "Err" with text "a", an empty line and "b" gives "Err: a | b". The last piece ends
    // at size(), which puts start at size() + 1 and ends the loop; an empty text leaves just
    // "Err:".
    while (start <= request.text.size()) {
        std::size_t end = request.text.find('\n', start);
        if (end == std::string::npos) end = request.text.size();
        if (end > start) {
            line += first ? " " : " | ";
            line.append(request.text, start, end - start);
            first = false;
        }
        start = end + 1;
    }
    return line;
}

BoxAnswer show_message_box(const MessageBoxRequest& request) {
    MessageBoxScript script;
    {
        // The script is copied under the lock and called after it is released, so it may itself
        // show a box or install another script without a deadlock.
        std::lock_guard<std::mutex> guard(script_mutex());
        script = script_slot();
    }
    if (!script && window_system_present()) {
        const int answer = show_sdl_box(request);
        if (answer >= 0) return static_cast<BoxAnswer>(answer);
    }
    write_line_to_stderr(message_box_line(request));
    return script ? script(request) : default_answer(request.buttons);
}

void* active_window_for_box() {
    // Without the video subsystem there can be no SDL window to own the box.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    return SDL_GetKeyboardFocus();
}

}  // namespace tovik
