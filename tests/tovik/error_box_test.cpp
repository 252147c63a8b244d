/*
 * Checks the text, buttons and answers of the error box without opening a window. A script set in
 * place of the box records each request and returns the answer the test chose, so a call of
 * report_error runs through to its result. The recent log lines in the box come from the file
 * behind the unnamed info channel, which the tests point at a log in a temporary folder or leave
 * without a stream. Script and channel belong to the whole process, so the fixture saves both
 * before a test and puts them back after it. The last tests cover how a recorded request is laid
 * out for a screen and as a single line.
 */
#include "tovik/error_box.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/shell_services.h"
#include "platform/text.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/error_box_window.h"
#include "tovik/log_file.h"

namespace {

// Answers every box from a script and keeps what each box would have shown;
// the unnamed info channel is put back as it was afterwards.
class ErrorBoxFixture : public ::testing::Test {
protected:
    // Keeps the previous stream and script for TearDown.
    void SetUp() override {
        m_previous_stream = tovik::unnamed_info_channel().stream();
        // Setting a script hands back the one before it. The lambda reads m_answer when a box is
        // asked for, so a test can change the answer between two boxes.
        m_previous_script = tovik::set_message_box_script([this](const tovik::MessageBoxRequest& request) {
            m_shown.push_back(request);
            return m_answer;
        });
    }
    // Must run before the members go: the script holds this fixture's address, and the channel may
    // still point at m_stream.
    void TearDown() override {
        tovik::set_message_box_script(std::move(m_previous_script));
        tovik::unnamed_info_channel().set_stream(m_previous_stream);
    }
    // The info channel writes into a log whose file is `name` (empty: the
    // state after the file failed to open).
    void use_log_file(const std::string& name) {
        // An empty name leaves the buffer without a file, which is how the failed open is played.
        m_buffer.set_file(name, std::ios_base::out | std::ios_base::trunc);
        tovik::unnamed_info_channel().set_stream(&m_stream);
    }

    // Members are destroyed in reverse order, so the stream goes before the buffer it writes to,
    // and the buffer before the folder that holds its file.
    kiln_test::TempDir m_dir;
    tovik::LogFileBuf m_buffer;
    tovik::LogStream m_stream{&m_buffer};
    tovik::LogStream* m_previous_stream = nullptr;
    tovik::MessageBoxScript m_previous_script;
    std::vector<tovik::MessageBoxRequest> m_shown;
    tovik::BoxAnswer m_answer = tovik::BoxAnswer::ok;
};

// Both ends are included: (6, 14) gives nine lines, each with its newline.
std::string numbered_lines(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i) out += "line " + std::to_string(i) + "\n";
    return out;
}

// The box text is the message with a blank line, then the log section, then the extra text. A null
// message drops its blank line too, and a null extra adds nothing.
TEST_F(ErrorBoxFixture, TextHoldsMessageRecentLogLinesAndExtra) {
    const std::string long_line(300, 'L');
    const std::string long_middle = std::string(400, 'M');
    struct Case {
        const char* label;
        bool has_stream;
        bool failed_open;
        std::string log;  // written to the log file before the box
        const char* text;
        const char* extra;
        // An '@' stands for the log path, which is known only at run time.
        std::string expected_section;  // between the message and the extra
    } cases[] = {
        {"before any info message passed", false, false, "", "Level failed", "details", ""},
        {"after the log file failed to open", true, true, "", "Level failed", nullptr,
         "Recent log entries (\"\"):\n\n"},
        {"last line of 300 characters", true, false, "first\nsecond\n" + long_line + "\n", "Level failed", nullptr,
         "Recent log entries (\"@\"):\nfirst\nsecond\n" + long_line.substr(0, 258) + "\n\n"},
        {"more than 9 lines: the last 9", true, false, numbered_lines(1, 14), nullptr, "x",
         "Recent log entries (\"@\"):\n" + numbered_lines(6, 14) + "\n"},
        {"long line in the middle is cut and reading goes on", true, false,
         numbered_lines(1, 3) + long_middle + "\n" + numbered_lines(4, 6), "t", nullptr,
         "Recent log entries (\"@\"):\n" + numbered_lines(1, 3) + long_middle.substr(0, 258) + "\n" +
             numbered_lines(4, 6) + "\n"},
        {"empty lines take a place but are not shown", true, false, numbered_lines(1, 5) + "\n\n\n" + "tail", "t",
         nullptr, "Recent log entries (\"@\"):\n" + numbered_lines(1, 5) + "tail\n\n"},
    };
    for (const Case& c : cases) {
        const std::string log_path = m_dir.file("game.log");
        kiln_test::write_file(log_path, c.log);
        // Takes away the stream of the case before. Without a stream the whole section is missing,
        // heading included, while a log without a file still gets a heading with an empty name.
        tovik::unnamed_info_channel().set_stream(nullptr);
        // Nothing is written through the channel in this test, so the lines in the box can come
        // only from the file prepared above.
        if (c.has_stream) use_log_file(c.failed_open ? "" : log_path);
        m_shown.clear();

        EXPECT_EQ(t::report_error(c.text, "Caption", 0, nullptr, c.extra), t::error_box_answer_ok) << c.label;
        ASSERT_EQ(m_shown.size(), 1u) << c.label;
        std::string section = c.expected_section;
        const std::size_t at = section.find('@');
        // Only the first '@' is replaced, so a case may not use one in its log lines.
        if (at != std::string::npos) section.replace(at, 1, log_path);
        const std::string expected = (c.text ? std::string(c.text) + "\n\n" : std::string()) + section +
                                     (c.extra ? std::string(c.extra) : std::string());
        EXPECT_EQ(m_shown[0].text, expected) << c.label;
        EXPECT_EQ(m_shown[0].caption, "Caption") << c.label;
    }
}

TEST_F(ErrorBoxFixture, ShowsWhatTheLogWroteWhileItHoldsTheFileOpen) {
    use_log_file(m_dir.file("game.log"));
    // std::endl pushes the line out of the buffer, so it is in the file when the box reads it,
    // though the log has not closed that file.
    tovik::unnamed_info_channel().begin() << "loading level 3" << std::endl;
    t::report_error("boom", "Caption", 0, nullptr, nullptr);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_NE(m_shown[0].text.find("loading level 3\n"), std::string::npos) << m_shown[0].text;
}

TEST_F(ErrorBoxFixture, ButtonSetsAndAnswers) {
    using tovik::BoxAnswer;
    using tovik::BoxButtons;
    // The button number is the sum of the results on offer: 3 = 1 + 2 for cancel and retry, 7 = 1
    // + 2 + 4 for abort, retry and ignore. 5 = 1 + 4 matches no set, so it falls back to a lone
    // OK, which answers 0.
    struct Case {
        int buttons;
        BoxAnswer answer;
        BoxButtons shown;
        int result;
    } cases[] = {
        {0, BoxAnswer::ok, BoxButtons::ok, 0},
        {5, BoxAnswer::ok, BoxButtons::ok, 0},
        {3, BoxAnswer::retry, BoxButtons::retry_cancel, 2},
        {3, BoxAnswer::cancel, BoxButtons::retry_cancel, 1},
        {7, BoxAnswer::abort, BoxButtons::abort_retry_ignore, 1},
        {7, BoxAnswer::retry, BoxButtons::abort_retry_ignore, 2},
        {7, BoxAnswer::ignore, BoxButtons::abort_retry_ignore, 4},
    };
    // Only the address matters: it must reach the request unchanged.
    int owner_window = 0;
    for (const Case& c : cases) {
        m_shown.clear();
        m_answer = c.answer;
        EXPECT_EQ(t::report_error("x", "y", c.buttons, &owner_window, nullptr), c.result) << c.buttons;
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].buttons, c.shown) << c.buttons;
        EXPECT_EQ(m_shown[0].owner, &owner_window);
    }
}

// With no stream there is no log section, so the text is just the message and its blank line.
TEST_F(ErrorBoxFixture, ExceptionBoxIsCaptionedWithItsTypeName) {
    tovik::unnamed_info_channel().set_stream(nullptr);
    tovik::report_error_for_exception(std::out_of_range("index 7"));
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].caption, "std::out_of_range");
    EXPECT_EQ(m_shown[0].text, "index 7\n\n");
    EXPECT_EQ(m_shown[0].buttons, tovik::BoxButtons::ok);
}

// An error inside the box must not reach the caller, who is often handling another error already.
// It is logged on the error channel, with its text if it is a std::exception, and the call answers
// 1, the same value as abort or cancel.
TEST_F(ErrorBoxFixture, FailureInsideIsLoggedAndAnswersOne) {
    struct Case {
        void (*fail)();
        std::string logged;
    } cases[] = {
        {[] { throw std::runtime_error("no window"); }, "t::report_error() failed with std::exception: no window\n"},
        {[] { throw 42; }, "t::report_error() failed\n"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the text compared below holds only that case's line.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        // Replaces the fixture's script for the rest of this test; TearDown still restores the one
        // from before SetUp.
        tovik::set_message_box_script([&c](const tovik::MessageBoxRequest&) -> tovik::BoxAnswer {
            // Always throws, so the return below is there only to give the lambda its result.
            c.fail();
            return tovik::BoxAnswer::ok;
        });
        EXPECT_EQ(t::report_error("x", "y", 7, nullptr, nullptr), 1);
        EXPECT_EQ(errors.text(), c.logged);
    }
}

// A path with letters the code page lacks (a home folder "home-né") shows
// as the system names it, in the message and in the log lines the box
// repeats (the log itself is UTF-8); and the box stays within the screen,
// its long lines broken at their blanks and separators.
TEST_F(ErrorBoxFixture, PathsShowAsTheSystemNamesThemAndTheBoxFitsTheScreen) {
    use_log_file(m_dir.file("game.log"));
    const std::string home = "/home/home-né/.local/share/Kavrosta17/Amber Vale/Standard/";
    const std::string level = "/home/home-né/games/amber vale/data/levels/chapter one/level three";
    // This line comes back in the box as a recent log entry, giving the second place where the
    // home folder must show correctly.
    tovik::unnamed_info_channel().begin() << "System's product path: " << platform::narrow_path(std::string_view(home))
                                          << std::endl;
    const std::string message = "Could not open: " + platform::narrow_path(std::string_view(level)) + ".xml";
    t::report_error(message.c_str(), "std::runtime_error", 0, nullptr, nullptr);
    ASSERT_EQ(m_shown.size(), 1u);
    // The request is recorded once and laid out for each width, so both rounds start from the same
    // text.
    for (const int screen_width : {1024, 640}) {
        SCOPED_TRACE(screen_width);
        const std::string shown = tovik::message_box_screen_text(m_shown[0], screen_width);
        std::size_t count = 0;
        for (std::size_t at = shown.find("home-né"); at != std::string::npos; at = shown.find("home-né", at + 1))
            ++count;
        // One match is from the message and one from the repeated log line. Wrapping must not
        // split the folder name either, or a match would be lost.
        EXPECT_EQ(count, 2u) << shown;
        // U+FFFD is what a decoder puts in place of bytes that are not valid UTF-8.
        EXPECT_EQ(platform::utf8_decode(shown).find(L'\xFFFD'), std::wstring::npos) << shown;
        // Every line fits: at most as many characters as the box's columns.
        const std::wstring text = platform::utf8_decode(shown);
        // Counts decoded characters, not bytes: "é" takes two bytes in UTF-8 but one column.
        std::size_t line = 0;
        for (const wchar_t c : text) {
            line = c == L'\n' ? 0 : line + 1;
            EXPECT_LE(line, platform::message_box_columns(screen_width)) << shown;
            // One line that is too long is enough; going on would report a failure for each
            // further character.
            if (line > platform::message_box_columns(screen_width)) break;
        }
    }
}

// The caption is joined on with a colon, each run of newlines becomes one " | ", and the newline
// at the end is dropped. Blanks inside a line stay as they are.
TEST(MessageBoxLineTest, OneLineOnStandardError) {
    tovik::MessageBoxRequest request;
    request.caption = "Assertion failed!";
    request.text = "bad index\n\nRecent log entries (\"\"):\n\nFile:     a.cpp\n";
    EXPECT_EQ(tovik::message_box_line(request),
              "Assertion failed!: bad index | Recent log entries (\"\"): | File:     a.cpp");
}

}  // namespace
