// The window procedure and the queue through which input reaches the widget
// tree: the procedure only records, queues and answers; the message step
// hands the queued messages to the widgets, on the main thread.
#include <cstdio>

#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace Kiln {

using namespace platform;

namespace {

// Decides which messages wait for the message step. A message that returns false here gets its
// whole answer inside the window procedure.
bool is_queued_message(std::uint32_t message) {
    switch (message) {
        case WM_MOVE:
        case WM_SIZE:
        case WM_CLOSE:
        case WM_SYSCOLORCHANGE:
        case WM_DISPLAYCHANGE:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_TIMER:
        case WM_MOUSEWHEEL:
        case WM_ACTIVATEAPP: return true;
        // The mouse messages form one unbroken range, from the move through the presses, releases
        // and double clicks to the middle button's release. The wheel message lies outside it, so
        // it has its own case.
        default: return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP;
    }
}

}  // namespace

bool queue_window_message(std::deque<WindowMessage>& queue, const WindowMessage& m) {
    if (!queue.empty()) {
        const std::uint32_t last = queue.back().message;
        // Nothing follows a close; timers do not pile up; one colour or
        // display change stands for a burst of them.
        if (last == WM_CLOSE) return false;
        // Looks at the back of the queue alone: timer, key, timer keeps both timers, while timer,
        // timer keeps one.
        if (m.message == WM_TIMER && last == WM_TIMER) return false;
        if (m.message == WM_SYSCOLORCHANGE || m.message == WM_DISPLAYCHANGE) {
            // The whole queue is searched, since the waiting change may have other messages behind
            // it. Either kind stands for the other because the message step handles both in the
            // same case.
            for (const WindowMessage& q : queue)
                if (q.message == WM_SYSCOLORCHANGE || q.message == WM_DISPLAYCHANGE) return false;
        }
    }
    queue.push_back(m);
    return true;
}

// Answers 0 for every message. The nested call for Alt+F4 goes one level deep: WM_CLOSE does not
// match the test here if it comes back.
std::intptr_t AppBase::default_window_proc(HWND window, std::uint32_t message, std::uint32_t wparam,
                                           std::uint32_t) {
    // Alt+F4 closes the window, as the system's own handling does.
    if (message == WM_SYSKEYDOWN && wparam == VK_F4) window_proc(window, WM_CLOSE, 0, 0);
    return 0;
}

// Works in stages: the screen saver filter may swallow the message, the first switch answers what
// cannot wait, and the rest updates the live state before queuing. State set here is therefore
// ahead of the messages still waiting in the queue.
std::intptr_t AppBase::window_proc(HWND window, std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    if (m_screen_saver_mode) {
        std::intptr_t result = 0;
        if (screen_saver_password_check(this, result, window, message, wparam, lparam)) return result;
    }
    const bool main_window = window == static_cast<HWND>(main_window_handle());
    switch (message) {
        case WM_DESTROY: {
            char line[64];
            std::snprintf(line, sizeof line, "DESTROYED HWND: %d\r\n", static_cast<int>(reinterpret_cast<std::intptr_t>(window)));
            platform::OutputDebugString(line);
            return default_window_proc(window, message, wparam, lparam);
        }
        case WM_ENABLE:
            m_disabled = wparam == 0;
            return default_window_proc(window, message, wparam, lparam);
        case WM_PAINT:
            if (m_init_done && !m_hidden) {
                if (m_running) check_display(0);
                return 0;
            }
            return default_window_proc(window, message, wparam, lparam);
        case WM_QUERYOPEN: return is_enabled() ? default_window_proc(window, message, wparam, lparam) : 0;
        // A nonzero answer tells the system that the background is already erased, so it does not
        // paint one of its own.
        case WM_ERASEBKGND: return 1;
        case WM_ENDSESSION:
            shutdown();
            return default_window_proc(window, message, wparam, lparam);
        case WM_SETCURSOR:
            if (!m_hidden) update_cursor();
            return 1;
        case WM_NCLBUTTONDOWN: {
            const std::intptr_t result = default_window_proc(window, message, wparam, lparam);
            // Read after the default handling returns, so time spent in there lies before the new
            // starting point and leaves no debt.
            m_last_time = GetTickCount();
            m_time_debt = 0;
            return result;
        }
        case WM_SYSCHAR:
            return swallow_sys_char(wparam) ? 0 : default_window_proc(window, message, wparam, lparam);
        case WM_SYSCOMMAND:
            // The system uses the low four bits of a system command for itself, so they are masked
            // off before comparing.
            if ((wparam & 0xFFF0) == SC_MONITORPOWER) {
                // Remembered for the screen saver filter. For the next 1000 ms it does not take a
                // deactivation, close or mouse move as a sign that the user is back.
                m_power_command_tick = GetTickCount();
                return m_allow_power_off && m_loaded ? default_window_proc(window, message, wparam, lparam) : 0;
            }
            if ((wparam & 0xFFF0) == SC_SCREENSAVE)
                return m_loaded && m_is_windowed ? default_window_proc(window, message, wparam, lparam) : 0;
            return default_window_proc(window, message, wparam, lparam);
        default: break;
    }
    // Zero means that no notify message is set. Without that test, WM_NULL, whose number is 0,
    // would match.
    if (m_notify_message != 0 && message == m_notify_message && main_window) {
        on_notify_message(wparam, lparam);
        return 0;
    }
    if (!is_queued_message(message)) return default_window_proc(window, message, wparam, lparam);

    // Set when the message arrives, not when it is taken from the queue. The queued handler reads
    // m_has_focus instead of its own wparam, so after a quick switch away and back it sees the
    // latest state.
    if (message == WM_ACTIVATEAPP && !m_demo_playing && main_window) m_has_focus = wparam != 0;
    // While a message box is up in full screen the input is the box's.
    if (m_gdi_mode) return default_window_proc(window, message, wparam, lparam);

    // The modifier flags change before intercept_key is asked, so pressing Ctrl itself is reported
    // with Ctrl down. An intercepted press is not queued, but its release still is, so the widgets
    // can get a key_up without a key_down.
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        if (wparam == VK_CONTROL) m_ctrl_down = true;
        if (wparam == VK_MENU) m_alt_down = true;
        if (intercept_key(static_cast<int>(wparam), m_ctrl_down, m_alt_down)) return 0;
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        if (wparam == VK_CONTROL) m_ctrl_down = false;
        if (wparam == VK_MENU) m_alt_down = false;
    }
    if (m_demo_playing && !m_demo_dialog_open) {
        // Live keys steer the playback (not while they are typed into one
        // of its dialogs).
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) debug_key(static_cast<int>(wparam));
        else if (message == WM_CHAR) demo_playback_char(static_cast<int>(wparam));
    }
    // Input is queued during demo playback too; the message step drops it there. The result is
    // ignored because a message left out of the queue is answered the same way.
    queue_window_message(m_pending_messages, WindowMessage{window, message, wparam, lparam});

    switch (message) {
        case WM_SIZE:
            // Follows the window at once, while m_minimized waits for the queue. When minimizing
            // queues a WM_MOVE ahead of this message, the move handler already sees the flag and
            // leaves the preferred position alone.
            m_minimized_now = wparam == SIZE_MINIMIZED;
            return default_window_proc(window, message, wparam, lparam);
        // For Alt+F4 the key press is queued first; the default handling then sends WM_CLOSE,
        // which queues behind it. Other Alt keys are answered here, so they get no system
        // handling.
        case WM_SYSKEYDOWN: return wparam == VK_F4 ? default_window_proc(window, message, wparam, lparam) : 0;
        case WM_CLOSE:
            // Returning 0 without the default handling keeps the window alive. The actual shutdown
            // starts when the queued WM_CLOSE is reached.
            close_request_hook();
            return 0;
        default: return default_window_proc(window, message, wparam, lparam);
    }
}


// Returns true when the message is swallowed, with the answer in result, and false when
// window_proc should carry on with it. Once the saver is closing, everything passes through.
bool AppBase::screen_saver_password_check(AppBase* app, std::intptr_t& result, HWND window, std::uint32_t message,
                                          std::uint32_t wparam, std::uint32_t lparam) {
    if (!app || app->m_saver.closing) return false;
    ScreenSaverFilter& saver = app->m_saver;
    result = 0;
    bool activation = false;
    switch (message) {
        case WM_SYSCOMMAND: {
            const std::uint32_t command = wparam & 0xFFF0;
            // Closing, switching windows and starting another saver are swallowed while the saver
            // runs. Other commands, monitor power among them, go on to window_proc.
            return command == SC_CLOSE || command == SC_NEXTWINDOW || command == SC_PREVWINDOW ||
                   command == SC_SCREENSAVE;
        }
        case WM_MOUSEMOVE: {
            const int x = signed_low_word(lparam), y = signed_high_word(lparam);
            // The first position seen is where the mouse rests.
            if (!saver.have_position || (x == saver.x && y == saver.y)) {
                saver.have_position = true;
                saver.x = x;
                saver.y = y;
                return true;
            }
            saver.x = x;
            saver.y = y;
            // Moves that repeat the last position are not counted, since the system can send them
            // with the mouse at rest. After a first position of (100, 100), moves to x = 101, 102
            // and 103 are swallowed, and the one to 104 is the fourth and goes on to the checks
            // below.
            if (++saver.moves < 4) return true;
            break;
        }
        case WM_ACTIVATE:
        case WM_ACTIVATEAPP:
        case WM_NCACTIVATE:
            // Gaining activation is passed on; losing it counts as a sign that the saver should
            // end.
            if (wparam != 0) return false;
            activation = true;
            break;
        case WM_CLOSE:
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: break;
        default: return false;
    }
    // The user is back: the saver ends (its main window only).
    if (window != static_cast<HWND>(app->main_window_handle())) return false;
    // A monitor switching power makes activations, closes and moves of its
    // own; they do not end the saver.
    if ((activation || message == WM_CLOSE || message == WM_MOUSEMOVE) && app->m_power_command_tick != 0 &&
        GetTickCount() - app->m_power_command_tick < 1000)
        return message == WM_MOUSEMOVE;
    // No password check here: the desktop's own locker guards the session.
    saver.closing = true;
    // The closing flag has to be set before this call, or the WM_CLOSE would come back into this
    // filter and repeat without end. The message that woke the saver then continues through
    // window_proc; if it reaches the queue, it finds the close at the back and is dropped.
    app->window_proc(window, WM_CLOSE, 0, 0);
    return false;
}

// Handles one message or drains the queue, and returns whether messages are still waiting. With
// only_one, an input message skipped during playback counts as the one.
bool AppBase::process_queued_messages(bool only_one) {
    do {
        if (m_pending_messages.empty()) return false;
        // Copied and removed before it is handled, because handling can re-enter window_proc and
        // add to the queue.
        const WindowMessage m = m_pending_messages.front();
        m_pending_messages.pop_front();
        const bool main_window = m.window == static_cast<HWND>(main_window_handle());
        if (m_demo_recording)
            demo_record_message(main_window || m.window == static_cast<HWND>(invisible_window_handle()),
                                main_window, m.message, m.wparam, m.lparam);
        // During playback the recorded input stands in for the user's,
        // except that closing the window still ends the program and that a
        // playback dialog takes the live input.
        if (m_demo_playing && !m_demo_dialog_open && m.message != WM_CLOSE) continue;
        WidgetManager* tree = widget_tree();
        switch (m.message) {
            case WM_MOVE:
                if (main_window && m_is_windowed && !m_minimized_now) {
                    // The message gives the client area's position; the
                    // window is placed again by its frame.
                    int left = 0, top = 0;
                    main_window_frame_offset(left, top);
                    // The words are signed because a window on a monitor left of or above the main
                    // one has negative coordinates. With a client area at (108, 130) and a frame
                    // offset of (8, 30), the preferred position is (100, 100).
                    m_preferred_x = signed_low_word(m.lparam) - left;
                    m_preferred_y = signed_high_word(m.lparam) - top;
                }
                break;
            case WM_SIZE:
                if (main_window && !m_shutdown) {
                    const bool minimized = m.wparam == SIZE_MINIMIZED;
                    // Muting and redrawing happen only when the minimized state flips, not on each
                    // change of size.
                    if (minimized != m_minimized) {
                        m_minimized = minimized;
                        if (m_sound.mute_when_inactive()) {
                            if (minimized) mute(true);
                            else unmute(true);
                        }
                        if (!minimized && m_widget_manager) m_widget_manager->mark_all_dirty();
                    }
                    update_active_state();
                    if (m.wparam == SIZE_MAXIMIZED) set_windowed(false);
                }
                break;
            case WM_ACTIVATEAPP:
                if (main_window && !m_hidden && !m_shutdown) {
                    update_active_state();
                    if (m_has_focus && !m_is_windowed && m_widget_manager) m_widget_manager->mark_all_dirty();
                    // Losing the focus while a URL is waiting is taken to mean that the browser
                    // has come to the front.
                    if (m_url_pending && !m_has_focus) url_opened(m_pending_url);
                }
                break;
            case WM_SYSCOLORCHANGE:
            case WM_DISPLAYCHANGE:
                if (tree) tree->system_colours_changed_all();
                if (m_widget_manager) m_widget_manager->mark_all_dirty();
                break;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN: {
                // Input is stamped with the tick of the last timer message, so its time is no
                // finer than the timer's interval.
                m_last_input_tick = m_last_timer_tick;
                const int key = static_cast<int>(m.wparam);
                if (m.message == WM_SYSKEYDOWN && key == VK_RETURN && !m_force_full_screen && !m_full_screen_failed) {
                    set_windowed(!m_windowed);
                    clear_key_states();
                    break;
                }
                // Asks the tree for the modifiers rather than m_ctrl_down and m_alt_down, which
                // may already reflect keys still in the queue. There is no break, so the D goes on
                // to the tests below.
                if (key == 'D' && tree && tree->key_held(VK_CONTROL) && tree->key_held(VK_MENU)) {
                    play_confirmation_sound();
                    m_debug_keys = !m_debug_keys;
                }
                if (m_debug_keys && debug_key(key)) break;
                if (tree) tree->key_down(key);
                break;
            }
            case WM_KEYUP:
            case WM_SYSKEYUP:
                m_last_input_tick = m_last_timer_tick;
                if (tree) tree->key_up(static_cast<int>(m.wparam));
                break;
            case WM_CHAR:
                m_last_input_tick = m_last_timer_tick;
                if (tree) tree->key_char(static_cast<wchar_t>(m.wparam));
                break;
            case WM_TIMER:
                if (!m_hidden && m_running) timer_tick(m.window);
                break;
            // The division rounds toward zero: with a WHEEL_DELTA of 120, a turn of 240 gives 2
            // steps, -180 gives -1 and 100 gives 0.
            case WM_MOUSEWHEEL:
                // Whole notches; a part of one is dropped.
                if (tree) tree->mouse_wheel(signed_high_word(m.wparam) / WHEEL_DELTA);
                break;
            case WM_CLOSE:
                m_close_requested = true;
                shutdown();
                break;
            default:
                if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONUP && !m_hidden) mouse_message(m);
                break;
        }
    } while (!only_one);
    return !m_pending_messages.empty();
}

// Each mouse message first counts as a move, so the tree knows the position before it gets a press
// or release. A plain WM_MOUSEMOVE needs nothing more and falls to the default case.
void AppBase::mouse_message(const WindowMessage& m) {
    WidgetManager* tree = widget_tree();
    int x = signed_low_word(m.lparam), y = signed_high_word(m.lparam);
    if (tree) tree->map_mouse(x, y);
    m_last_input_tick = m_last_timer_tick;
    if (tree) tree->mouse_move(x, y);
    if (!m_mouse_in) {
        demo_record_mouse_in(true);
        m_mouse_in = true;
        update_cursor();
    }
    if (!tree) return;
    // The capture ends when the last held button is let go.
    auto release_when_alone = [&](std::uint32_t button) {
        // The mask drops Shift and Ctrl, and the released button's own bit is cleared as well.
        // Letting go of left with right still held leaves MK_RBUTTON, so the capture stays until
        // right is released too.
        if ((m.wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON) & ~button) == 0) set_mouse_capture(false);
    };
    switch (m.message) {
        // The capture is taken before the press is delivered, so that a release outside the window
        // still arrives here.
        case WM_LBUTTONDOWN: set_mouse_capture(true), tree->mouse_down(x, y, 1); break;
        case WM_LBUTTONDBLCLK: set_mouse_capture(true), tree->mouse_down(x, y, 2); break;
        case WM_RBUTTONDOWN: set_mouse_capture(true), tree->mouse_down(x, y, -1); break;
        case WM_RBUTTONDBLCLK: set_mouse_capture(true), tree->mouse_down(x, y, -2); break;
        case WM_MBUTTONDOWN: set_mouse_capture(true), tree->mouse_down(x, y, 3); break;
        case WM_LBUTTONUP: release_when_alone(MK_LBUTTON), tree->mouse_up(x, y, 1); break;
        case WM_RBUTTONUP: release_when_alone(MK_RBUTTON), tree->mouse_up(x, y, -1); break;
        case WM_MBUTTONUP: release_when_alone(MK_MBUTTON), tree->mouse_up(x, y, 3); break;
        default: break;
    }
}

void AppBase::timer_tick(HWND window) {
    const std::uint32_t now = GetTickCount();
    // A gap of more than 500 ms between timer messages means the program was held up, so the count
    // of steady running starts again.
    if (now - m_last_timer_tick > 500) m_active_since = now;
    m_last_timer_tick = now;
    // Judged only after 5 seconds of steady ticks. For a URL opened at tick 10000, being without
    // the focus after 18000 counts as opened; still having it after 22000 counts as failed. In
    // between, with the focus, it keeps waiting.
    if (m_url_pending && now - m_active_since > 5000) {
        if (now - m_url_open_tick > 8000 && !m_has_focus) url_opened(m_pending_url);
        else if (now - m_url_open_tick > 12000 && m_has_focus) url_open_failed(m_pending_url);
    }
    (void)window;
    // Inside: over the window and within the game area (the window
    // system gives the mouse in game pixels).
    int x = 0, y = 0;
    bool inside = mouse_over_window(x, y);
    if (inside) inside = x >= 0 && y >= 0 && x < m_width && y < m_height;
    // Acts on a change only. Leaving is noticed here, since the window gets no mouse messages once
    // the cursor is gone; entering may be noticed here or by mouse_message, whichever runs first.
    if (inside == m_mouse_in) return;
    demo_record_mouse_in(inside);
    if (!inside) {
        if (WidgetManager* tree = widget_tree()) {
            // mouse_exit takes tree coordinates, so the position is mapped first, as it is for the
            // other mouse calls.
            tree->map_mouse(x, y);
            tree->mouse_exit(x, y);
        }
    }
    m_mouse_in = inside;
    update_cursor();
}

}  // namespace Kiln
