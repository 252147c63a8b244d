/*
 * Checks the assertion dialog and the exception reporter without opening a window. A script takes
 * the place of the message box: it records each request in m_shown, runs an optional callback
 * while the box counts as open, and gives back the answer the test has chosen. The tests then
 * compare the text shown, the number returned, the log records and what became of a waiting quit
 * request. The script, the log stream, the quit queue and the break switch are shared by the whole
 * program, so the fixture puts them back after each test.
 */
#include "tovik/assertion.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tovik/log_capture.h"
#include "tovik/error_box.h"
#include "tovik/error_box_window.h"

namespace {

// The function is given as a full signature, while the expected texts hold just
// tovik::game::Level::load: return type and parameters are cut off before it is shown.
const tovik::SourceLocation k_site{"tovik/level.cpp", 88, "bool tovik::game::Level::load(const char*)"};
// The leading line break makes the empty line between the details and this hint.
const std::string k_press =
    "\nPress 'Abort'  to stop program execution\n"
    "Press 'Retry'  to debug program\n"
    "Press 'Ignore' to continue program execution\n";

class AssertionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous_stream = tovik::unnamed_info_channel().stream();
        tovik::unnamed_info_channel().set_stream(nullptr);  // no log section: the texts stay short
        m_previous_script = tovik::set_message_box_script([this](const tovik::MessageBoxRequest& request) {
            // Recorded before the callback runs, so an assertion raised inside the callback finds
            // the outer request already counted.
            m_shown.push_back(request);
            if (m_during_box) m_during_box();
            return m_answer;
        });
    }
    // Runs after a failed ASSERT as well, so a broken test does not leave its script behind for
    // the next one. The queue pointer is cleared because it may refer to a local of the test body,
    // which has ended by now.
    void TearDown() override {
        tovik::set_message_box_script(std::move(m_previous_script));
        tovik::unnamed_info_channel().set_stream(m_previous_stream);
        tovik::set_quit_request_queue(nullptr);
        tovik::break_on_exceptions = false;
    }

    tovik::LogStream* m_previous_stream = nullptr;
    tovik::MessageBoxScript m_previous_script;
    std::vector<tovik::MessageBoxRequest> m_shown;
    std::function<void()> m_during_box;
    // Read after the callback has run. With ignore, the default, show_assertion_message() returns
    // 1.
    tovik::BoxAnswer m_answer = tovik::BoxAnswer::ignore;
};

// The returned numbers follow neither the order of the buttons nor that of the enum names: retry
// gives 0, ignore 1 and abort 2.
TEST_F(AssertionFixture, DialogShowsMessageAndDetailsAndMapsTheAnswer) {
    struct Case {
        tovik::BoxAnswer pressed;
        int answer;
    } cases[] = {
        {tovik::BoxAnswer::ignore, 1},
        {tovik::BoxAnswer::retry, 0},
        {tovik::BoxAnswer::abort, 2},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that element 0 is the request of this case.
        m_shown.clear();
        m_answer = c.pressed;
        EXPECT_EQ(t::show_assertion_message(k_site, "index out of range"), c.answer);
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].caption, "Assertion failed!");
        EXPECT_EQ(m_shown[0].buttons, tovik::BoxButtons::abort_retry_ignore);
        EXPECT_EQ(m_shown[0].text, "index out of range\n\n"
                                   "File:     tovik/level.cpp\n"
                                   "Line:     88\n"
                                   "Function: tovik::game::Level::load\n" +
                                       k_press);
    }
}

TEST_F(AssertionFixture, DetailsLeaveOutWhatTheSiteDoesNotGive) {
    t::show_assertion_message(tovik::SourceLocation{"", 0, nullptr}, "x");
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, "x\n\n" + k_press);
}

TEST_F(AssertionFixture, NestedAssertionOnlyLogsAndGoesOn) {
    tovik_test::CapturedChannel assertions(tovik::assertion_channel());
    int inner_answer = -1;
    m_during_box = [&] {
        m_during_box = nullptr;
        inner_answer = t::show_assertion_message(k_site, "inner failure");
    };
    EXPECT_EQ(t::show_assertion_message(k_site, "outer failure"), 1);
    EXPECT_EQ(inner_answer, 1);
    EXPECT_EQ(m_shown.size(), 1u);
    // The exact comparison also shows that the outer failure, which had its box, left no record in
    // this channel.
    EXPECT_EQ(assertions.text(),
              "Nested failed assertion: \n    tovik/level.cpp(88) : tovik::game::Level::load : inner failure\n");

    // The dialog is closed again: the next assertion shows its box.
    t::show_assertion_message(k_site, "later");
    EXPECT_EQ(m_shown.size(), 2u);
}

TEST_F(AssertionFixture, QuitRequestIsHeldWhileTheBoxShowsAndDeliveredAfter) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Removes quit events left from before, so that the one pushed below is the only one the
    // checks can see.
    SDL_FlushEvent(SDL_QUIT);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    // Starts as true so that the check fails if the box, and with it the callback, is never
    // reached.
    bool quit_during_box = true;
    m_during_box = [&] { quit_during_box = SDL_HasEvent(SDL_QUIT); };

    t::show_assertion_message(k_site, "x");
    EXPECT_FALSE(quit_during_box);
    EXPECT_TRUE(SDL_HasEvent(SDL_QUIT));
    SDL_FlushEvent(SDL_QUIT);
    SDL_Quit();
}

// A queue with room for one request: posting again overwrites the code, and taking empties it.
// With throw_on_take set, the failure comes before any state changes.
struct FakeQuitQueue : tovik::QuitRequestQueue {
    bool waiting = false;
    int code = 0;
    bool throw_on_take = false;
    bool take_quit_request(int& exit_code) override {
        if (throw_on_take) throw std::runtime_error("queue gone");
        if (!waiting) return false;
        waiting = false;
        exit_code = code;
        return true;
    }
    void post_quit_request(int exit_code) override {
        waiting = true;
        code = exit_code;
    }
};

// The request with code 3 must be taken out before the box shows and posted again with the same
// code afterwards; a lost code would come back as 0 or some other number.
TEST_F(AssertionFixture, QuitRequestKeepsItsExitCode) {
    FakeQuitQueue queue;
    queue.post_quit_request(3);
    tovik::set_quit_request_queue(&queue);
    bool waiting_during_box = true;
    m_during_box = [&] { waiting_during_box = queue.waiting; };
    t::show_assertion_message(k_site, "x");
    EXPECT_FALSE(waiting_during_box);
    EXPECT_TRUE(queue.waiting);
    EXPECT_EQ(queue.code, 3);
}

// The queue throws when the dialog tries to hold back a quit request, which happens before the
// box, so m_shown stays empty. The result is 2, the same number as for the Abort button.
TEST_F(AssertionFixture, FailureInsideTheDialogIsLoggedAndAborts) {
    FakeQuitQueue queue;
    queue.throw_on_take = true;
    tovik::set_quit_request_queue(&queue);
    tovik_test::CapturedChannel assertions(tovik::assertion_channel());
    EXPECT_EQ(t::show_assertion_message(k_site, "x"), 2);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(assertions.text(),
              "\n    tovik/level.cpp(88) : tovik::game::Level::load : \n"
              "    Unexpected exception within t::show_assertion_message()\n");

    // The lock and the nesting are given back: the next dialog shows.
    tovik::set_quit_request_queue(nullptr);
    t::show_assertion_message(k_site, "x");
    EXPECT_EQ(m_shown.size(), 1u);
}

// With the switch off the result is false although the scripted answer is retry, which proves that
// the dialog is not asked. With it on, retry gives true and ignore gives false.
TEST_F(AssertionFixture, ReporterAsksTheDialogOnlyWhileTheSwitchIsSet) {
    tovik_test::CapturedChannel exceptions(tovik::exception_channel());
    const std::runtime_error error("bad level");
    m_answer = tovik::BoxAnswer::retry;
    EXPECT_FALSE(tovik::report_exception(k_site, error));
    EXPECT_TRUE(m_shown.empty());

    tovik::break_on_exceptions = true;
    EXPECT_TRUE(tovik::report_exception(k_site, error));  // Retry: stop in the debugger
    m_answer = tovik::BoxAnswer::ignore;
    EXPECT_FALSE(tovik::report_exception(k_site, error));
    ASSERT_EQ(m_shown.size(), 2u);
    // Eleven characters are the nine of "bad level" and the two line breaks after it.
    EXPECT_EQ(m_shown[0].text.substr(0, 11), "bad level\n\n");
}

}  // namespace
