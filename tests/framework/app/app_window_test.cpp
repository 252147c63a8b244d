// The main window's display: the results of its initialisation and what the
// application makes of them, and the recovery of a lost display.
#include <gtest/gtest.h>

#include <SDL.h>

#include "framework/app/display_port_dd.h"
#include "platform/window_messages.h"
#include "tests/support/test_support.h"
#include "window_test_support.h"

namespace {

using kiln_test::WindowApp;

// Each scripted result answers one attempt to initialise the display, in order, and attempts
// beyond the script succeed. With one failure listed, the second entry in inits is therefore the
// recovery that worked.
TEST(MainWindow, DisplayResultsThatTheStartRecoversFrom) {
    struct Case {
        const char* what;
        bool windowed, use_3d;
        std::deque<int> results;
        std::vector<std::string> inits;
        // The flags tell the recoveries apart: a window that was impossible sets
        // force_full_screen, a refused full screen sets full_screen_failed, and dropping 3D sets
        // neither because the window mode stays.
        bool windowed_after, force_full_screen, full_screen_failed, use_3d_after;
    };
    const Case cases[] = {
        {"windowed", true, false, {}, {"window"}, true, false, false, false},
        {"colour depth unusable in a window: full screen", true, false, {Kiln::RESULT_INVALID_COLORDEPTH},
         {"window", "full"}, false, true, false, false},
        {"no exclusive mode: windowed", false, false, {Kiln::RESULT_EXCLUSIVE_FAIL}, {"full", "window"}, true, false,
         true, false},
        {"no mode change: windowed", false, false, {Kiln::RESULT_DISPCHANGE_FAIL}, {"full", "window"}, true, false,
         true, false},
        {"3D device failed: without 3D", true, true, {7}, {"window+3d", "window"}, true, false, false, false},
        {"any failure with 3D: without 3D", true, true, {Kiln::RESULT_SURFACE_FAIL}, {"window+3d", "window"}, true,
         false, false, false},
    };
    for (const Case& c : cases) {
        WindowApp app;
        // The script has to be in place before create_main_window, which makes its first attempt
        // at once.
        app.use_display(c.results);
        app.m_windowed = c.windowed;
        app.m_want_3d = c.use_3d;
        app.create_main_window();
        EXPECT_EQ(app.inits, c.inits) << c.what;
        EXPECT_EQ(app.m_is_windowed, c.windowed_after) << c.what;
        EXPECT_EQ(app.m_force_full_screen, c.force_full_screen) << c.what;
        EXPECT_EQ(app.m_full_screen_failed, c.full_screen_failed) << c.what;
        // False in every case, also where 3D was asked for, since those two start by failing with
        // it.
        EXPECT_EQ(app.display()->is_3d(), c.use_3d_after) << c.what;
        // A recovered start is silent: the user sees no error for an attempt that was replaced.
        EXPECT_TRUE(app.boxes.shown.empty()) << c.what;
        EXPECT_EQ(app.widget_tree()->screen_image(), nullptr) << "the scripted display has no screen image";
    }
}

// Each fallback is tried once. When the replacement fails too, the process ends with the last
// failure instead of switching back to the mode that failed first.
TEST(MainWindow, DisplayResultsThatEndTheStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        bool windowed, use_3d;
        std::deque<int> results;
        const char* message;
    };
    // The message follows the last result: in the second case the mode change fails first, but the
    // colour depth text is shown, because the window attempt ended on that.
    const Case cases[] = {
        // A window was impossible and full screen fails as well: nothing is
        // left, and the start must not go on without a display.
        {"window then full screen", true, false, {Kiln::RESULT_INVALID_COLORDEPTH, Kiln::RESULT_EXCLUSIVE_FAIL},
         "Failed to initialize DirectDraw: RESULT_EXCLUSIVE_FAIL no device"},
        {"full screen then window", false, false, {Kiln::RESULT_DISPCHANGE_FAIL, Kiln::RESULT_INVALID_COLORDEPTH},
         "Please set your desktop color depth to 16 bit."},
        {"creation failed", true, false, {Kiln::RESULT_DD_CREATE_FAIL},
         "Failed to initialize DirectDraw: RESULT_DD_CREATE_FAIL no device"},
        {"3D device failed with 3D off", true, false, {7}, "Failed to initialize DirectDraw: RESULT_UNKNOWN"},
        {"3D off after 3D failed, and that fails too", true, true, {7, Kiln::RESULT_SURFACE_FAIL},
         "RESULT_SURFACE_FAIL"},
    };
    for (const Case& c : cases) {
        WindowApp app;
        app.use_display(c.results);
        app.m_windowed = c.windowed;
        app.m_want_3d = c.use_3d;
        // The child uses up the script and exits; in the parent create_main_window is never run.
        EXPECT_EXIT(app.create_main_window(), ::testing::ExitedWithCode(Kiln::exit_display_failed), c.message)
            << c.what;
    }
}

// The preferred x of 2000 lies beyond the work area, so the window is pulled left until its 640
// pixels end 4 short of the right edge: 1280 - 4 - 640 = 636. The y of 10 fits and is kept.
TEST(MainWindow, TheWindowIsPlacedInTheWorkArea) {
    WindowApp app;
    app.use_display();
    app.work_area = Kiln::Rect(0, 0, 1280, 1000);
    app.m_preferred_x = 2000;
    app.m_preferred_y = 10;
    app.create_main_window();
    ASSERT_EQ(app.placed.size(), 1u);
    EXPECT_EQ(app.placed[0], std::make_pair(1280 - 4 - 640, 10));
}

TEST(MainWindow, ALostDisplayIsMadeAgainWhenTheProgramHasTheFocus) {
    WindowApp app;
    // The application owns the display; this reference is for changing its answers while the
    // application runs.
    kiln_test::ScriptedDisplay& display = app.use_display();
    app.create_main_window();
    // Set by hand, as no window system reports the focus here; the recovery is tested for a
    // program that has it.
    app.m_has_focus = true;
    // Forgets the attempt made by create_main_window, so the sizes below count recovery attempts
    // only.
    app.inits.clear();
    // A failing present is how check_display learns that the display is lost.
    display.present_ok = false;
    display.results = {Kiln::RESULT_SURFACE_FAIL};
    app.check_display(0);
    EXPECT_TRUE(app.m_display_lost);
    EXPECT_EQ(app.inits.size(), 1u) << "a failed attempt is simply tried again later";
    // The scripted failure was used up by the first call. This one has to try again, so a failed
    // attempt must not end the recovery.
    app.check_display(0);
    EXPECT_EQ(app.inits.size(), 2u);
    display.present_ok = true;
    app.check_display(0);
    EXPECT_FALSE(app.m_display_lost);
    EXPECT_TRUE(app.boxes.shown.empty());
}

// A window does not fit on 640x400 and full screen has already failed, so no mode is left: the
// user is told and the program shuts down.
TEST(MainWindow, AGameAreaLargerThanTheDesktopSaysSo) {
    WindowApp app;
    kiln_test::ScriptedDisplay& display = app.use_display();
    app.create_main_window();
    app.m_has_focus = true;
    app.desktop_w = 640;
    app.desktop_h = 400;
    // The deciding difference from the next test, where full screen is still open and is taken
    // without a message.
    app.m_full_screen_failed = true;
    display.present_ok = false;
    app.check_display(0);
    ASSERT_EQ(app.boxes.shown.size(), 1u);
    EXPECT_NE(app.boxes.shown[0].text.find("does not fit"), std::string::npos) << app.boxes.shown[0].text;
    // A wrong colour depth is another reason for losing the window, and its text would mislead
    // here.
    EXPECT_EQ(app.boxes.shown[0].text.find("color depth"), std::string::npos);
    EXPECT_TRUE(app.m_shutdown);
}

TEST(MainWindow, AGameAreaLargerThanTheDesktopGoesFullScreenWhileThatWorks) {
    WindowApp app;
    kiln_test::ScriptedDisplay& display = app.use_display();
    app.create_main_window();
    app.m_has_focus = true;
    // The window is 640 wide in the placement test above, so a desktop that is merely no wider
    // than the game area already counts as too small.
    app.desktop_w = 640;
    app.desktop_h = 480;
    display.present_ok = false;
    app.check_display(0);
    EXPECT_TRUE(app.m_force_full_screen);
    EXPECT_FALSE(app.m_is_windowed);
    EXPECT_TRUE(app.boxes.shown.empty());
}

}  // namespace

namespace {

// The real display in a window on the headless video driver: made, placed,
// switched to full screen and back (Alt+Enter's way).
TEST(MainWindowOnTheDisplay, SwitchesBetweenWindowAndFullScreen) {
    // Collects errors so that the test can require none, and makes the window handle accessible
    // through the using declaration.
    struct RealApp : Kiln::AppBase {
        std::vector<std::wstring> errors;
        void show_error_wide(const std::wstring& text) override { errors.push_back(text); }
        using AppBase::main_window_handle;
    } app;
    // init_app is not called in this test, so the depth is given directly before the window is
    // made.
    app.m_color_depth = 32;
    app.create_main_window();
    ASSERT_NE(app.display(), nullptr);
    ASSERT_NE(app.main_window_handle(), nullptr);
    EXPECT_TRUE(app.m_is_windowed);
    // The widgets must draw into the display's current image; a pointer left over from an earlier
    // display would be stale.
    EXPECT_EQ(app.widget_tree()->screen_image(), app.display()->screen_image());
    // Changing the mode initialises the display anew, so the widget tree needs an image again
    // afterwards.
    app.set_windowed(false);
    EXPECT_FALSE(app.m_is_windowed);
    EXPECT_NE(app.widget_tree()->screen_image(), nullptr);
    app.set_windowed(true);
    EXPECT_TRUE(app.m_is_windowed);
    EXPECT_TRUE(app.errors.empty());
    // After both switches the display has to present normally, or this check would mark it lost.
    app.check_display(0);
    EXPECT_FALSE(app.m_display_lost);
}

// Without a display (a text console, ssh) the start ends with the reason on
// the terminal; the drivers that show nothing serve only when asked for.
TEST(MainWindowOnTheDisplay, NoDisplayEndsTheStartWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nothing is overridden, so the error takes its normal way to the terminal, where the death
    // test looks for it.
    struct RealApp : Kiln::AppBase {};
    // The environment is changed in the child only, so the other tests keep their driver. Closing
    // SDL's video subsystem there makes the next start choose a driver again, this time with none
    // named and no display to connect to.
    EXPECT_EXIT(
        {
            ::unsetenv("SDL_VIDEODRIVER");
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            RealApp app;
            app.m_color_depth = 32;
            app.create_main_window();
        },
        ::testing::ExitedWithCode(Kiln::exit_display_failed), "no display");

    // Asked for by name, the dummy driver serves: the other tests here run on it.
}

// Under a window manager the client area lies inside a frame. The position
// kept is the frame's, so the window reopens where it was closed.
TEST(MainWindowOnTheDisplay, ReopensWhereItWasClosed) {
    // Stands in for a window manager's frame, 1 pixel wide at the left and 20 high at the top, so
    // the sums do not depend on the machine.
    struct FramedApp : Kiln::AppBase {
        void main_window_frame_offset(int& left, int& top) override {
            left = 1;
            top = 20;
        }
        using AppBase::main_window_handle;
        using AppBase::process_queued_messages;
    };
    // Kept outside the first window's scope, to be compared with the second window's position.
    int client_x = 0, client_y = 0;
    {
        FramedApp first;
        first.m_color_depth = 32;
        first.m_preferred_x = 100;
        first.m_preferred_y = 80;
        first.create_main_window();
        // The cast relies on AppBase having created its real display, a DDDisplayPort; a scripted
        // display has no SDL window to ask.
        SDL_Window* window = SDL_GetWindowFromID(
            static_cast<Kiln::DDDisplayPort*>(first.display())->own_window()->window_id());
        ASSERT_NE(window, nullptr);
        SDL_GetWindowPosition(window, &client_x, &client_y);
        // The preferred position is the frame's, so the client area starts at 100 + 1 = 101 and 80
        // + 20 = 100.
        EXPECT_EQ(client_x, 101);
        EXPECT_EQ(client_y, 100);
        // The window system reports the client area where it now is.
        first.m_pending_messages.push_back({static_cast<platform::HWND>(first.main_window_handle()), platform::WM_MOVE,
                                            0, platform::make_lparam(client_x, client_y)});
        // The message carries client coordinates, and the handler takes the frame off again: 101 -
        // 1 = 100 and 100 - 20 = 80. Storing them unchanged would move the window by 1 and 20
        // pixels with each run.
        first.process_queued_messages(false);
        EXPECT_EQ(first.m_preferred_x, 100);
        EXPECT_EQ(first.m_preferred_y, 80);
    }
    // Starts from the values the first window was just shown to have kept, passed on by hand
    // without a settings store.
    FramedApp second;
    second.m_color_depth = 32;
    second.m_preferred_x = 100;
    second.m_preferred_y = 80;
    second.create_main_window();
    int x = 0, y = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(
                              static_cast<Kiln::DDDisplayPort*>(second.display())->own_window()->window_id()),
                          &x, &y);
    // Compares what SDL reports for both windows, so the whole way from kept position to client
    // area must agree.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(client_x, client_y));
}

}  // namespace
