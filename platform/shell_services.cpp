/*
 * Shows message boxes, moves text to and from the clipboard and opens web addresses, through SDL
 * unless a replacement is installed. message_box() tries the installed sink, then an SDL box with
 * its text wrapped to the screen, and falls back to standard error, so the caller gets an answer
 * even if no box can appear. The sink and the URL opener are globals whose setters return the old
 * value, so that it can be put back later.
 */
#include "platform/shell_services.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace platform {

namespace {

// Not owned: whoever installs a sink keeps it alive until it is replaced.
MessageBoxSink* g_sink = nullptr;
UrlOpener g_opener;

// Whether the window system can show a box: not on the headless drivers,
// where a box would either fail or appear on a desktop nobody watches.
bool can_show_boxes() {
    // Before SDL's video starts there is no current driver, so the variable SDL would choose it by
    // is read instead.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return false;
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// Whether a byte starts a character of UTF-8 text.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

int show_with_sdl(const std::string& text, const std::string& title, std::uint32_t flags, bool& shown) {
    struct Button {
        int id;
        const char* label;
    };
    std::vector<Button> buttons;
    switch (flags & 0x0F) {
        case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
        case MB_YESNOCANCEL: buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
        case MB_YESNO: buttons = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
        // An unlisted button set gets OK alone, in step with first_button_answer().
        default: buttons = {{IDOK, "OK"}}; break;
    }
    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Uint32 button_flags = 0;
        if (i == 0) button_flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // A lone OK answers both Enter and Escape.
        if (buttons[i].id == IDCANCEL || (buttons.size() == 1)) button_flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{button_flags, buttons[i].id, buttons[i].label});
    }
    Uint32 box_flags = SDL_MESSAGEBOX_INFORMATION;
    const std::uint32_t icon = flags & 0xF0;
    if (icon == MB_ICONERROR) box_flags = SDL_MESSAGEBOX_ERROR;
    else if (icon == MB_ICONWARNING) box_flags = SDL_MESSAGEBOX_WARNING;
    SDL_DisplayMode mode{};
    const int screen_width = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 ? mode.w : 1024;
    const std::string wrapped = wrap_message_text(text, message_box_columns(screen_width));
    const SDL_MessageBoxData box{box_flags,   nullptr, title.c_str(), wrapped.c_str(),
                                 int(data.size()), data.data(),          nullptr};
    int answer = 0;
    shown = SDL_ShowMessageBox(&box, &answer) == 0;
    // Closing the box without a button is its escape button.
    if (shown && answer < 0) answer = buttons.size() == 1 ? IDOK : IDCANCEL;
    return answer;
}

}  // namespace

std::size_t message_box_columns(int screen_width) {
    // About 8 pixels a character in the boxes' font.
    return std::max<std::size_t>(40, std::size_t(std::max(screen_width, 0)) * 3 / 4 / 8);
}

std::string wrap_message_text(const std::string& text, std::size_t columns) {
    // A limit of 0 could match only at the start of a line, and nothing after that would be
    // broken.
    if (columns == 0) columns = 1;
    std::string out;
    std::size_t line_start = 0;  // in `out`
    std::size_t count = 0;       // characters since line_start
    std::size_t break_at = std::string::npos;  // in `out`: where a break may go
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            out += c;
            line_start = out.size();
            count = 0;
            break_at = std::string::npos;
            continue;
        }
        // Only the first byte of a character is counted, so a break never splits a UTF-8 sequence.
        if (starts_character(c)) {
            if (count == columns) {
                // With 5 columns, "ab cdef" reaches the e with "ab cd" in out and break_at 3: "cd"
                // moves to the new line, and the result is "ab" above "cdef".
                if (break_at != std::string::npos && break_at > line_start) {
                    // After the space (dropped) or the separator (kept).
                    const bool space = out[break_at - 1] == ' ';
                    out.insert(break_at, "\n");
                    if (space) out.erase(break_at - 1, 1);
                    // Dropping the space shifts the tail back by one, so it starts at break_at
                    // itself; after a kept separator it starts one past the inserted line break.
                    line_start = break_at + (space ? 0 : 1);
                } else {
                    out += '\n';
                    line_start = out.size();
                }
                count = 0;
                // The tail carried over already fills part of the new line.
                for (std::size_t k = line_start; k < out.size(); ++k) count += starts_character(out[k]) ? 1 : 0;
                break_at = std::string::npos;
            }
            ++count;
        }
        out += c;
        if (c == ' ' || c == '/' || c == '\\') break_at = out.size();
    }
    return out;
}

int first_button_answer(std::uint32_t flags) {
    const std::uint32_t kind = flags & 0x0F;
    return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDYES : IDOK;
}

int HeadlessMessageBoxes::show(const std::string& text, const std::string& title, std::uint32_t flags) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    shown.push_back(Shown{text, title, flags});
    if (answers.empty()) return first_button_answer(flags);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

MessageBoxSink* set_message_box_sink(MessageBoxSink* sink) {
    MessageBoxSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

int message_box(const std::string& text, const std::string& title, std::uint32_t flags) {
    if (g_sink) return g_sink->show(text, title, flags);
    if (can_show_boxes()) {
        bool shown = false;
        const int answer = show_with_sdl(text, title, flags, shown);
        if (shown) return answer;
    }
    // A fresh object has no scripted answers, so this gives the box's first button.
    HeadlessMessageBoxes headless;
    return headless.show(text, title, flags);
}

bool set_clipboard_text(const std::string& text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

bool get_clipboard_text(std::string& text) {
    text.clear();
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return false;
    char* got = SDL_GetClipboardText();
    if (!got) return false;
    text = got;
    // The buffer from SDL belongs to the caller and must go back through SDL_free.
    SDL_free(got);
    return !text.empty();
}

bool is_openable_url(const std::string& url) {
    std::size_t host = 0;
    if (url.size() > 7 && ascii_upper_copy(url.substr(0, 7)) == "HTTP://") host = 7;
    else if (url.size() > 8 && ascii_upper_copy(url.substr(0, 8)) == "HTTPS://") host = 8;
    else return false;
    if (url[host] == '/') return false;  // no host
    // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and fail as
    // control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool open_url(const std::string& url) {
    // Checked ahead of the installed opener too, so a replacement gets only addresses that passed.
    if (!is_openable_url(url)) return false;
    if (g_opener) return g_opener(url);
    // The desktop's opener starts the browser with the address as one
    // argument; no shell sees it.
    return SDL_OpenURL(url.c_str()) == 0;
}

UrlOpener set_url_opener(UrlOpener opener) {
    UrlOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

}  // namespace platform
