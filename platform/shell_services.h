// The desktop's small services: message boxes, the clipboard and opening a
// web page in the user's browser. Text crosses this layer as UTF-8.
//
// Message boxes show through the window system when it can show them (a
// real video driver); otherwise, and whenever a sink is installed (tests),
// they go to the sink. Without an installed sink the headless answer is the
// box's first button, and the box is written to standard error.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Message-box flags: the buttons in the low four bits, the icon above.
enum : std::uint32_t {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
// Message-box answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The answer of a box's first button (OK or Yes).
int first_button_answer(std::uint32_t flags);

class MessageBoxSink {
public:
    virtual ~MessageBoxSink() = default;
    virtual int show(const std::string& text_utf8, const std::string& title_utf8, std::uint32_t flags) = 0;
};

// A sink for programs without a screen: writes each box to standard error,
// keeps it, and answers from a script (the first button once the script
// has run out).
class HeadlessMessageBoxes : public MessageBoxSink {
public:
    struct Shown {
        std::string text, title;
        std::uint32_t flags;
    };
    std::deque<int> answers;
    std::vector<Shown> shown;
    int show(const std::string& text_utf8, const std::string& title_utf8, std::uint32_t flags) override;
};

// Installs a sink (null: none) and returns the previous one.
MessageBoxSink* set_message_box_sink(MessageBoxSink* sink);
// Shows a box and answers which button closed it.
int message_box(const std::string& text_utf8, const std::string& title_utf8, std::uint32_t flags);

// The text of a box with every line longer than `columns` characters broken
// (after its last space or path separator within the limit, else at the
// limit), so that a long path or text stays within the screen. The box on
// the screen takes as many columns as fit in 3/4 of a screen `screen_width`
// pixels wide (message_box_columns).
std::string wrap_message_text(const std::string& text_utf8, std::size_t columns);
std::size_t message_box_columns(int screen_width);

// The clipboard's text; false when there is no clipboard or no text.
bool set_clipboard_text(const std::string& text_utf8);
bool get_clipboard_text(std::string& text_utf8);

// Whether a text is a web address this program may hand to the browser:
// "http://" or "https://" (in any letter case) followed by a host, with no
// blanks or control characters anywhere.
bool is_openable_url(const std::string& url);
// Opens the address in the browser, without a shell; false for an address
// that is not openable or when the desktop refused it.
bool open_url(const std::string& url);
// Replaces what open_url calls to reach the browser (tests); empty: the
// desktop's own. Returns the previous one.
using UrlOpener = std::function<bool(const std::string&)>;
UrlOpener set_url_opener(UrlOpener opener);

}  // namespace platform
