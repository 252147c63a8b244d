// The window procedure, its queue and the message step that hands the
// queued input to the widget tree.
#include <SDL.h>
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace {

using namespace platform;
using kiln_test::WindowApp;

// Reduces a queue to its message numbers in order, since the checks here do not look at the
// parameters.
std::vector<std::uint32_t> queued(const std::deque<WindowMessage>& q) {
    std::vector<std::uint32_t> out;
    for (const WindowMessage& m : q) out.push_back(m.message);
    return out;
}

TEST(WindowQueue, CoalescingRules) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> arriving;
        std::vector<std::uint32_t> kept;
    };
    // The rules differ in how far they look. A timer is dropped only if the last message waiting
    // is a timer, so one behind a mouse move is kept. A colour or display change is dropped if
    // either kind waits anywhere in the queue, even with a key in between. A waiting close drops
    // whatever comes after it, another close included.
    const Case cases[] = {
        {"nothing after a close", {WM_KEYDOWN, WM_CLOSE, WM_KEYDOWN, WM_TIMER, WM_CLOSE}, {WM_KEYDOWN, WM_CLOSE}},
        {"no timer right behind a timer", {WM_TIMER, WM_TIMER, WM_MOUSEMOVE, WM_TIMER, WM_TIMER},
         {WM_TIMER, WM_MOUSEMOVE, WM_TIMER}},
        {"one colour or display change at a time",
         {WM_DISPLAYCHANGE, WM_KEYDOWN, WM_SYSCOLORCHANGE, WM_DISPLAYCHANGE, WM_CHAR},
         {WM_DISPLAYCHANGE, WM_KEYDOWN, WM_CHAR}},
        {"input is never merged", {WM_MOUSEMOVE, WM_MOUSEMOVE, WM_KEYDOWN, WM_KEYDOWN},
         {WM_MOUSEMOVE, WM_MOUSEMOVE, WM_KEYDOWN, WM_KEYDOWN}},
    };
    for (const Case& c : cases) {
        std::deque<WindowMessage> q;
        for (std::uint32_t m : c.arriving) Kiln::queue_window_message(q, WindowMessage{nullptr, m, 0, 0});
        EXPECT_EQ(queued(q), c.kept) << c.what;
    }
}

TEST(WindowProc, AltKeysCloseOnlyWithF4AndNeverOpenTheSystemMenu) {
    WindowApp app;
    // The result 0 tells the system that the key was dealt with. Its default handling, which would
    // open the menu, does not run.
    EXPECT_EQ(app.send(WM_SYSKEYDOWN, VK_MENU), 0);
    EXPECT_EQ(app.send(WM_SYSKEYDOWN, 'X'), 0);
    EXPECT_TRUE(app.m_alt_down);
    EXPECT_EQ(queued(app.m_pending_messages), (std::vector<std::uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYDOWN}));
    // Alt+R and Alt+Enter are swallowed so that they do not beep.
    EXPECT_EQ(app.send(WM_SYSCHAR, 'r'), 0);
    app.send(WM_SYSKEYDOWN, VK_F4);
    // Only the end of the queue is checked, as the two earlier key messages are still waiting in
    // front of the close.
    EXPECT_EQ(app.m_pending_messages.back().message, WM_CLOSE);
    EXPECT_FALSE(app.m_shutdown) << "the window procedure only queues";
    // The shutdown happens in the message step and not while the window procedure runs.
    app.drain();
    EXPECT_TRUE(app.m_close_requested);
    EXPECT_TRUE(app.m_shutdown);
}

TEST(WindowProc, ACloseBlocksEverythingAfterIt) {
    WindowApp app;
    app.send(WM_CLOSE);
    app.send(WM_KEYDOWN, 'A');
    app.send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(5, 5));
    app.drain();
    EXPECT_TRUE(app.m_shutdown);
    // Keys are logged as "key_down 65" and presses as "down(5,5) ...", so two searches are needed
    // to show that neither got through.
    for (const std::string& e : app.log.take()) {
        EXPECT_EQ(e.find("key_down"), std::string::npos) << e;
        EXPECT_EQ(e.find("down("), std::string::npos) << e;
    }
}

TEST(WindowProc, TheMessageStepHandsOnOneMessageAtATime) {
    WindowApp app;
    app.send(WM_KEYDOWN, 'A');
    app.send(WM_KEYUP, 'A', KF_UP);
    // The result says whether more messages wait. With two queued, the first call handles one and
    // returns true, the second handles the last and returns false, and the third finds the queue
    // empty.
    EXPECT_TRUE(app.process_queued_messages(true));
    EXPECT_FALSE(app.process_queued_messages(true));
    EXPECT_FALSE(app.process_queued_messages(true));
}

TEST(WindowMessages, InputReachesTheWidgetsAsTheShellTranslatesIt) {
    struct Case {
        const char* what;
        std::vector<WindowMessage> messages;
        std::vector<std::string> expected;
    };
    auto msg = [](std::uint32_t m, std::uint32_t w = 0, std::uint32_t l = 0) { return WindowMessage{nullptr, m, w, l}; };
    // Buttons travel as a signed click count, so the right double click arrives as button 1 with
    // count 2. The wheel's distance is the high word of wparam, in units of 120: -240 gives -2
    // notches, while 100 is less than one and arrives as 0. That event is still handed on. The
    // character 0x416 is 1046 and must not be cut to one byte.
    const Case cases[] = {
        {"left click",
         {msg(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(10, 20)), msg(WM_LBUTTONUP, 0, make_lparam(10, 20))},
         {"w:down(10,20) b0 n1", "w:drag(10,20)", "w:up(10,20) b0 n1"}},
        {"right double click is a down with -2",
         {msg(WM_RBUTTONDBLCLK, MK_RBUTTON, make_lparam(3, 4))}, {"w:down(3,4) b1 n2"}},
        {"middle double click is not handed on", {msg(WM_MBUTTONDBLCLK, MK_MBUTTON, make_lparam(3, 4))}, {}},
        {"keys and characters",
         {msg(WM_KEYDOWN, VK_LEFT), msg(WM_CHAR, 0x416), msg(WM_KEYUP, VK_LEFT, KF_UP)},
         {"w:key_down 37", "w:char 1046", "w:key_up 37"}},
        {"the wheel in whole notches", {msg(WM_MOUSEWHEEL, make_lparam(0, -240)), msg(WM_MOUSEWHEEL, make_lparam(0, 100))},
         {"w:wheel -2", "w:wheel 0"}},
    };
    for (const Case& c : cases) {
        WindowApp app;
        // Keys and the wheel go to the focus widget, so without this those cases would log
        // nothing.
        app.widget_tree()->set_focus(app.root.get());
        app.root->log_moves = false;
        app.log.take();
        for (const WindowMessage& m : c.messages) app.send(m.message, m.wparam, m.lparam);
        app.drain();
        // Enter and focus entries come along with the first mouse message and the presses. They
        // are left out so that the cases list only the translated input.
        std::vector<std::string> got;
        for (const std::string& e : app.log.take())
            if (e.find("enter") == std::string::npos && e.find("focus") == std::string::npos) got.push_back(e);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(WindowMessages, LosingTheFocusMutesAndLetsGoOfTheMouse) {
    WindowApp app;
    // The flag alone does not make the app active. update_active_state works m_active out from it.
    app.m_has_focus = true;
    app.update_active_state();
    ASSERT_TRUE(app.m_active);
    app.send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(1, 1));
    app.drain();
    EXPECT_TRUE(app.captured);
    // The window procedure changes the focus flag at once. The active state, the muting and the
    // release of the mouse follow only when the queue is worked off.
    app.send(WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(app.m_has_focus);
    app.drain();
    EXPECT_FALSE(app.m_active);
    EXPECT_TRUE(app.is_muted());
    EXPECT_FALSE(app.captured);
    // The button was never released by a message, so losing the focus has to clear it, or the tree
    // would go on treating it as held.
    EXPECT_EQ(app.widget_tree()->m_down_buttons, 0);
    app.send(WM_ACTIVATEAPP, 1);
    app.drain();
    EXPECT_TRUE(app.m_active);
    EXPECT_FALSE(app.is_muted());
}

TEST(WindowMessages, AltEnterTogglesTheModeUnlessFullScreenFailedOrIsForced) {
    struct Case {
        bool force_full_screen, full_screen_failed;
        bool windowed_after;
    };
    // The app starts out windowed. Only the first case leaves that mode; the other two refuse the
    // change and stay as they were.
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases) {
        WindowApp app;
        app.use_display();
        app.create_main_window();
        app.m_force_full_screen = c.force_full_screen;
        app.m_full_screen_failed = c.full_screen_failed;
        app.send(WM_SYSKEYDOWN, VK_RETURN);
        app.drain();
        EXPECT_EQ(app.m_windowed, c.windowed_after) << c.force_full_screen << c.full_screen_failed;
        // The Alt state is cleared in all three cases, also when the mode change is refused.
        EXPECT_FALSE(app.m_alt_down);
    }
}

TEST(WindowMessages, TheTimerNoticesTheMouseLeavingTheGameArea) {
    WindowApp app;
    app.use_display();
    app.m_running = true;
    app.mouse_over = true;
    app.mouse_x = 100;
    app.mouse_y = 100;
    // No mouse message is sent in this test. The timer asks for the cursor's position itself,
    // which is how a mouse that has left without a message is noticed.
    app.send(WM_TIMER, 100);
    app.drain();
    EXPECT_TRUE(app.m_mouse_in);
    app.mouse_x = 700;  // over the window, beyond the game area
    app.send(WM_TIMER, 100);
    app.drain();
    EXPECT_FALSE(app.m_mouse_in);
}

TEST(WindowPlacement, PreferredPositionsArePulledIntoTheWorkArea) {
    struct Case {
        int px, py;
        int x, y;
    };
    const Kiln::Rect work(0, 0, 1024, 738);  // a panel below
    // The pair -1, -1 means no preference, while -50, -20 is taken as a real position. Centred, x
    // is (1024 - 640) / 2 = 192 and y is 38.2 % of 738 - 480 = 258, cut to 98. At the far edges 4
    // pixels stay free: 1024 - 640 - 4 = 380 and 738 - 480 - 4 = 254.
    const Case cases[] = {
        {-1, -1, 192, 98},     // centred across, 38.2 % of the free height above
        {100, 50, 100, 50},    // inside: kept
        {-50, -20, 4, 4},      // off the top left: 4 pixels in
        {900, 600, 380, 254},  // off the bottom right: 4 pixels in
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        Kiln::AppBase::windowed_position(work, 640, 480, c.px, c.py, x, y);
        EXPECT_EQ(x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(y, c.y) << c.px << "," << c.py;
    }
}

}  // namespace

namespace {

TEST(ScreenSaver, SmallJittersDoNotEndTheSaverTheFourthMoveDoes) {
    WindowApp app;
    app.m_screen_saver_mode = true;
    // The first message only sets the position to compare with and does not count as a move.
    EXPECT_EQ(app.send(WM_MOUSEMOVE, 0, make_lparam(50, 50)), 0);  // where the mouse rests
    for (int i = 1; i <= 3; ++i) {
        // x goes 51, 50, 51, so each message differs from the one before and counts. Three such
        // moves are still let pass.
        app.send(WM_MOUSEMOVE, 0, make_lparam(50 + (i % 2), 50));
        EXPECT_TRUE(app.m_pending_messages.empty()) << "jitter " << i << " is swallowed";
    }
    app.send(WM_MOUSEMOVE, 0, make_lparam(51, 50));  // unchanged: not a move
    EXPECT_TRUE(app.m_pending_messages.empty());
    // This is the fourth change of position. The close goes into the queue in place of the mouse
    // move.
    app.send(WM_MOUSEMOVE, 0, make_lparam(60, 50));
    ASSERT_FALSE(app.m_pending_messages.empty());
    EXPECT_EQ(app.m_pending_messages.front().message, WM_CLOSE);
    app.drain();
    EXPECT_TRUE(app.m_shutdown);
}

TEST(ScreenSaver, KeysClicksAndLostActivationEndTheSaverAndSystemCommandsAreRefused) {
    struct Case {
        std::uint32_t message, wparam;
        bool ends;
    };
    // Of the activation messages only the loss ends the saver. The system commands must not end it
    // either, not even the one that asks for closing.
    const Case cases[] = {
        {WM_KEYDOWN, 'A', true},         {WM_LBUTTONDOWN, MK_LBUTTON, true}, {WM_ACTIVATEAPP, 0, true},
        {WM_ACTIVATEAPP, 1, false},      {WM_TIMER, 100, false},             {WM_SYSCOMMAND, SC_SCREENSAVE, false},
        {WM_SYSCOMMAND, SC_CLOSE, false},
    };
    for (const Case& c : cases) {
        WindowApp app;
        app.m_screen_saver_mode = true;
        app.send(c.message, c.wparam);
        // front() must not be called on an empty queue, so that is checked first. Messages that do
        // not end the saver may still be queued.
        const bool closing = !app.m_pending_messages.empty() && app.m_pending_messages.front().message == WM_CLOSE;
        EXPECT_EQ(closing, c.ends) << std::hex << c.message << " " << c.wparam;
    }
}

TEST(DemoPlayback, TypedKeysSteerThePlaybackAndLiveInputIsIgnored) {
    WindowApp app;
    app.m_demo_playing = true;
    app.m_update_count = 40;
    // Each plus multiplies the speed by 1.5, from 1 to 1.5 to 2.25, and p pauses. The keys take
    // effect in the window procedure, before any drain.
    for (char c : std::string("++p")) app.send(WM_CHAR, static_cast<std::uint32_t>(c));
    EXPECT_DOUBLE_EQ(app.m_update_multiplier, 2.25);
    EXPECT_TRUE(app.m_demo_paused);
    app.send(WM_CHAR, 'n');
    // The step goes one update past the current count: 40 + 1.
    EXPECT_EQ(app.m_demo_target_update, 41);
    EXPECT_TRUE(app.m_demo_single_step);
    app.send(WM_CHAR, '=');
    EXPECT_DOUBLE_EQ(app.m_update_multiplier, 1.0);
    app.log.take();
    app.send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(4, 4));
    app.drain();
    EXPECT_TRUE(app.log.take().empty()) << "the recording's input stands in for the user's";
}

}  // namespace

namespace {

// The whole way from the window system's queue to the widgets.
TEST(WindowPump, EventsOfTheWindowSystemReachTheWidgets) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        WindowApp app;
        app.widget_tree()->set_focus(app.root.get());
        app.log.take();
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        // Only the scan code is filled in, so the key code 32 expected below has to be worked out
        // from it.
        e.key.keysym.scancode = SDL_SCANCODE_SPACE;
        SDL_PushEvent(&e);
        // The event is a union. Clearing it removes what the key event left behind and also ends
        // the one-character text with a zero.
        e = SDL_Event{};
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = ' ';
        SDL_PushEvent(&e);
        // Two steps are needed: the pump turns the system's events into window messages in the
        // app's queue, and drain hands those to the widgets.
        app.pump_window_messages();
        app.drain();
        // The window system may add events of its own, so only key and character entries are
        // compared.
        std::vector<std::string> got;
        for (const std::string& entry : app.log.take())
            if (entry.find("key") != std::string::npos || entry.find("char") != std::string::npos) got.push_back(entry);
        EXPECT_EQ(got, (std::vector<std::string>{"w:key_down 32", "w:char 32"}));
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
