// The main window: its creation for windowed or full-screen mode, the
// display made for it and the recovery from display failures, activation,
// and the window system's side of it (placement, focus, the mouse).
#include <SDL.h>

#include "framework/app/app_base.h"
#include "framework/app/display_port_dd.h"
#include "framework/app/widget_manager.h"
#include "platform/clock.h"
#include "platform/sdl_events.h"
#include "platform/shell_services.h"
#include "platform/text.h"

namespace Kiln {

namespace {

// Yields null for a display that is not a DDDisplayPort, for one without a window of its own, and
// while SDL's video part is not running. The callers below treat null as having no window to act
// on. The window is looked up by its id on each call, so no SDL pointer is kept across a
// re-creation of the display.
SDL_Window* sdl_window_of(DisplayPort* display) {
    auto* port = dynamic_cast<DDDisplayPort*>(display);
    if (!port || !port->own_window() || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    return SDL_GetWindowFromID(port->own_window()->window_id());
}

}  // namespace

// Only preferred_x is compared with -1, the sign that no position was remembered. The window is
// then centred across and set a little above the middle: an 800x600 window in a 1920x1040 work
// area at 0, 0 gets x = 560 and y = 440 * 0.382, cut to 168.
void AppBase::windowed_position(const Rect& work, int width, int height, int preferred_x, int preferred_y, int& x,
                                int& y) {
    const int left = work.x, top = work.y, right = work.x + work.width, bottom = work.y + work.height;
    if (preferred_x == -1) {
        x = left + (work.width - width) / 2;
        y = top + static_cast<int>((work.height - height) * 0.382);
        return;
    }
    // A remembered position is pulled inside the work area, 4 pixels in.
    x = std::max(preferred_x, left + 4);
    y = std::max(preferred_y, top + 4);
    // The right and bottom limits are applied last and so win over the left and top ones. A window
    // 1100 wide in a work area 1000 wide, starting at 0, ends at x = -104, its right edge still 4
    // pixels inside.
    if (x + width >= right - 4) x = right - 4 - width;
    if (y + height >= bottom - 4) y = bottom - 4 - height;
}

// Makes or remakes the display and then brings focus, images and widgets into line with it. A
// failed mode is left through set_windowed, which can come back into this method, or through
// set_3d_enabled, which sets the display up again itself. Those branches therefore return at once
// instead of running the remaining steps on a failed display.
void AppBase::create_main_window() {
    if (WidgetManager* tree = widget_tree()) tree->set_screen_image(nullptr);
    // m_windowed is the mode asked for, m_is_windowed the one in effect. A playing demo gets a
    // window without changing what was asked for.
    m_is_windowed = m_demo_playing || m_windowed;

    if (!m_display) {
        m_display = create_display();
        std::int32_t is_3d = 0;
        // The stored choice is read only when the display object is first made; later passes keep
        // m_want_3d. A stored 0 with m_auto_3d set gives m_test_3d true and m_want_3d false. With
        // no stored value all three flags stay as they were.
        if (registry_read_dword("Is3D", is_3d)) {
            if (m_auto_3d) {
                m_auto_3d = false;
                m_test_3d = true;
            }
            if (is_3d) m_test_3d = true;
            m_want_3d = is_3d != 0;
        }
    }
    if (!m_display) return;

    const int result = init_display();
    // A test that has just run makes the stored answer out of date, whether or not the set-up
    // succeeded. ask_hardware_acceleration_questions can store a new one.
    if (m_display->test_3d_ran()) registry_delete_value(L"Is3D");

    if (result != RESULT_OK) {
        if (m_is_windowed && result == RESULT_INVALID_COLORDEPTH) {
            if (m_full_screen_failed) {
                show_error_wide(get_string("PLEASE_SET_COLOR_DEPTH", L"Please set your desktop color depth to 16 bit."));
                fatal_exit(exit_display_failed);
            }
            // From here on switch_screen_mode turns every request for a window into full screen,
            // so the flag has to be set before the mode changes.
            m_force_full_screen = true;
            set_windowed(false);
            return;
        }
        if (!m_is_windowed && (result == RESULT_EXCLUSIVE_FAIL || result == RESULT_DISPCHANGE_FAIL)) {
            m_full_screen_failed = true;
            // When a window was impossible before, there is nothing left to
            // fall back to: the start ends here, with the reason, rather
            // than going on without a display.
            if (m_force_full_screen) show_display_failure(result);
            set_windowed(true);
            return;
        }
        // A failed 3D set-up is retried without 3D; without 3D there is
        // nothing to retry, and the failure is fatal like any other.
        if (m_want_3d) {
            // This call runs init_display again with m_want_3d off, and reports the failure itself
            // if that attempt fails too.
            set_3d_enabled(false, true);
            return;
        }
        show_display_failure(result);
    }

    if (m_is_windowed) {
        Rect work;
        // The position is worked out for the window with its frame, since the frame has to fit
        // into the work area as well. If the work area can't be read, the window stays where it
        // is.
        if (desktop_work_area(work)) {
            int outer_w = m_width, outer_h = m_height, x = 0, y = 0;
            main_window_outer_size(outer_w, outer_h);
            windowed_position(work, outer_w, outer_h, m_preferred_x, m_preferred_y, x, y);
            place_main_window(x, y);
        }
    }

    // The focus is asked anew because the window may be a different one now. The old value is kept
    // to tell whether the active state needs another look; a call too many does no harm, as
    // update_active_state acts only on a change.
    const bool had_focus = m_has_focus;
    m_has_focus = main_window_focused();
    m_minimized_now = false;
    if (m_minimized) {
        if (m_sound.mute_when_inactive()) unmute(true);
        m_minimized = false;
        update_active_state();
    }
    if (m_has_focus != had_focus) update_active_state();
    restore_all_images();
    if (WidgetManager* tree = widget_tree()) tree->set_screen_image(m_display->screen_image());
    if (m_widget_manager) m_widget_manager->mark_all_dirty();
    // The lower bound of 1 matters for the cast too: a frame time of -1 would otherwise become an
    // interval of 4294967295.
    m_events->set_timer(100, static_cast<std::uint32_t>(std::max(m_frame_time, 1)), platform::GetTickCount());
}

void AppBase::show_display_failure(int result) {
    std::wstring text = get_string("FAILED_INIT_DIRECTDRAW", L"Failed to initialize DirectDraw: ");
    text += platform::widen_bytes(display_result_text(result));
    text += L" " + platform::widen_bytes(m_display ? m_display->error_text() : std::string());
    show_error_wide(text);
    fatal_exit(exit_display_failed);
}

// One attempt to set up the display in the current mode, used by the first creation, the 3D switch
// and the recovery in check_display. It only returns the result; each caller picks its own
// fallback, and after success the callers restore the images and hand the new screen image to the
// widgets.
int AppBase::init_display() {
    before_display_init_hook();
    release_all_surfaces();
    const int result = m_display->init(m_is_windowed, m_width, m_height, m_want_3d);
    // A capability test that ran now decided for or against 3D; later
    // re-creations of the display keep to its decision.
    if (m_display->test_3d_ran()) m_want_3d = m_display->is_3d();
    // Done before the result is looked at, so a failed attempt is recorded as well.
    record_display_state();
    if (result == RESULT_OK) {
        int w = m_width, h = m_height;
        if (Image* screen = m_display->screen_image()) {
            w = screen->width;
            h = screen->height;
        }
        // A screen image of another size than the game is centred on the game's area: 640x480 for
        // a game of 800x600 gives the rectangle 80, 60, 640, 480.
        m_screen_rect = Rect((m_width - w) / 2, (m_height - h) / 2, w, h);
        if (m_widget_manager)
            m_widget_manager->set_areas(m_screen_rect.x, m_screen_rect.y, m_screen_rect.width, m_screen_rect.height);
        after_display_init_hook();
    }
    return result;
}

// The common route for changes of mode. When the mode stays the same and nothing is forced, only
// the 3D setting is changed and the window is kept.
void AppBase::switch_screen_mode(bool windowed, bool use_3d, bool force) {
    if (m_force_full_screen) windowed = false;
    if (windowed == m_windowed && !force) {
        set_3d_enabled(use_3d, true);
        return;
    }
    // Passing false only notes the 3D choice here; create_main_window sets up the display right
    // after, and doing it in both places would be double work.
    set_3d_enabled(use_3d, false);
    m_windowed = windowed;
    create_main_window();
    show_main_window();
    // The sound manager is given the handle again, as the window may have been replaced.
    // m_is_windowed is passed rather than the argument because create_main_window may have fallen
    // back to the other mode.
    if (SoundManager* sounds = m_sound.sound_manager()) sounds->set_cooperative_window(main_window_handle(), m_is_windowed);
}

void AppBase::set_windowed(bool windowed) { switch_screen_mode(windowed, m_want_3d, false); }

// Forced, because the mode asked for equals the current one and switch_screen_mode would otherwise
// leave the window alone.
void AppBase::recreate_window() { switch_screen_mode(m_windowed, m_want_3d, true); }

void AppBase::set_3d_enabled(bool use_3d, bool reinitialise) {
    if (m_want_3d == use_3d) return;
    // Set for a change in either direction; ask_hardware_acceleration_questions looks at it to
    // decide whether the choice needs storing.
    m_3d_switched_on = true;
    m_want_3d = use_3d;
    if (!reinitialise || !m_display) return;
    const int result = init_display();
    if (result != RESULT_OK) {
        if (use_3d) {
            // The retry passes false, so it can't come through this branch again: its own failure
            // goes to show_display_failure.
            set_3d_enabled(false, true);
            return;
        }
        show_display_failure(result);
    }
    restore_all_images();
    if (WidgetManager* tree = widget_tree()) tree->set_screen_image(m_display->screen_image());
    if (m_widget_manager) m_widget_manager->mark_all_dirty();
}

// Presents the screen and, when that fails, tries to set the display up again. m_display_lost
// stays set after a successful set-up and is cleared by the next present that works.
void AppBase::check_display(int) {
    if (m_drawing || m_shutdown || m_blanked || !m_display) return;
    if (m_display->present()) {
        if (m_display_lost) {
            m_display_lost = false;
            m_last_display_attempt = 0;
        }
        ++m_display_checks;
        return;
    }
    m_display_lost = true;
    const std::uint32_t now = platform::GetTickCount();
    // With the focus, each check may try again; without it, only a windowed game does, at most
    // once a second. The unsigned subtraction survives the wrap of the tick counter: from
    // 4294967000 to 704 it gives 1000.
    const bool may_try = m_has_focus || (now - m_last_display_attempt >= 1000 && m_is_windowed);
    if (may_try && !m_minimized && !m_minimized_now) {
        m_last_display_attempt = now;
        if (WidgetManager* tree = widget_tree()) tree->set_screen_image(nullptr);
        int desktop_w = 0, desktop_h = 0;
        // The game has to be strictly smaller than the desktop both ways, so a 1920x1080 game does
        // not fit in a window on a 1920x1080 desktop. Full screen is then tried, unless it has
        // failed before, in which case the program shuts down with a message.
        if (m_windowed && desktop_client_area(desktop_w, desktop_h) &&
            !(m_width < desktop_w && m_height < desktop_h)) {
            if (!m_full_screen_failed) {
                m_force_full_screen = true;
                set_windowed(false);
            } else {
                show_error_wide(get_string("GAME_AREA_TOO_LARGE",
                                           L"The game does not fit in a window on this desktop; please choose a "
                                           L"larger screen resolution."));
                shutdown();
            }
            return;
        }
        const int result = init_display();
        if (m_windowed && result == RESULT_INVALID_COLORDEPTH) {
            if (m_has_focus) {
                set_windowed(false);
                m_force_full_screen = true;
            }
            return;
        }
        if (result == 7) {
            set_3d_enabled(false, true);
            return;
        }
        if (result != RESULT_OK) return;  // tried again later
        restore_all_images();
        if (WidgetManager* tree = widget_tree()) tree->set_screen_image(m_display->screen_image());
        if (m_widget_manager) m_widget_manager->mark_all_dirty();
    }
    ++m_display_checks;
}

// Being active means having the focus and not being minimised. Callers may call this after any
// change to either flag: the hooks, the sound and the widgets hear of it only when the combined
// state really flips.
void AppBase::update_active_state() {
    const bool active = m_has_focus && !m_minimized;
    if (active == m_active) return;
    m_active = active;
    WidgetManager* tree = widget_tree();
    if (active) {
        if (m_sound.mute_when_inactive()) unmute(true);
        if (tree) tree->app_got_focus();
        app_activated_hook();
    } else {
        if (m_sound.mute_when_inactive()) mute(true);
        if (tree) tree->app_lost_focus();
        app_deactivated_hook();
        // The capture is given up so that the mouse is no longer tracked outside the window while
        // another program is in use.
        set_mouse_capture(false);
        if (tree) tree->release_mouse();
    }
}

void AppBase::clear_key_states() {
    if (WidgetManager* tree = widget_tree()) {
        for (int key = 0; key < 255; ++key) tree->m_keys[key] = false;
    }
    m_ctrl_down = false;
    m_alt_down = false;
}

void AppBase::hide_app() {
    set_music_volume(0.0);
    hide_main_window();
    m_hidden = true;
    update_cursor();
}

bool AppBase::swallow_sys_char(std::uint32_t c) { return c == 13 || c == 'r' || c == 'R'; }

bool AppBase::intercept_key(int, bool, bool) { return false; }

bool AppBase::is_enabled() { return !m_disabled; }

void AppBase::on_notify_message(std::uint32_t wparam, std::uint32_t) {
    if (wparam == 0) bring_to_front();
}

// --- The window system's side ---

void* AppBase::main_window_handle() {
    auto* port = dynamic_cast<DDDisplayPort*>(m_display.get());
    return port ? port->window() : nullptr;
}

void AppBase::show_main_window() {
    if (SDL_Window* window = sdl_window_of(m_display.get())) {
        SDL_ShowWindow(window);
        // Right after a web page was opened the browser keeps the focus.
        if (!m_url_pending) SDL_RaiseWindow(window);
    }
}

void AppBase::hide_main_window() {
    if (SDL_Window* window = sdl_window_of(m_display.get())) SDL_HideWindow(window);
}

bool AppBase::desktop_client_area(int& width, int& height) {
    SDL_Rect r;
    // The bounds of the first display in full, with any space taken by a task bar;
    // desktop_work_area leaves that space out. On failure both leave the caller's values
    // untouched.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayBounds(0, &r) != 0) return false;
    width = r.w;
    height = r.h;
    return true;
}

bool AppBase::desktop_work_area(Rect& area) {
    SDL_Rect r;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    area = Rect(r.x, r.y, r.w, r.h);
    return true;
}

// The values passed in are overwritten with the game's size, and the frame is added when SDL can
// tell it. With borders of 8 at the left, right and bottom and 31 at the top, 800x600 becomes
// 816x639.
void AppBase::main_window_outer_size(int& width, int& height) {
    width = m_width;
    height = m_height;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_Window* window = sdl_window_of(m_display.get())) {
        if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
            width += left + right;
            height += top + bottom;
        }
    }
}

void AppBase::place_main_window(int x, int y) {
    SDL_Window* window = sdl_window_of(m_display.get());
    if (!window) return;
    // SDL places the client area; the position asked is the frame's.
    int left = 0, top = 0;
    main_window_frame_offset(left, top);
    SDL_SetWindowPosition(window, x + left, y + top);
}

// Falls back to 0, 0 when the borders are unknown, and place_main_window then puts the client area
// itself at the position asked.
void AppBase::main_window_frame_offset(int& left, int& top) {
    left = top = 0;
    int bottom = 0, right = 0;
    SDL_Window* window = sdl_window_of(m_display.get());
    if (!window || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) left = top = 0;
}

bool AppBase::main_window_focused() {
    SDL_Window* window = sdl_window_of(m_display.get());
    // Without a window the last known focus is kept. With no SDL video at all the answer is true,
    // so the program does not count as inactive for lack of a window.
    if (!window) return m_has_focus || !SDL_WasInit(SDL_INIT_VIDEO);
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool AppBase::mouse_over_window(int& x, int& y) {
    x = m_events->mouse_x();
    y = m_events->mouse_y();
    return m_events->mouse_inside();
}

void AppBase::set_mouse_capture(bool on) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void AppBase::bring_to_front() {
    if (SDL_Window* window = sdl_window_of(m_display.get())) {
        // Restored first, so that a minimised window is visible again when it is raised.
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
        SDL_RaiseWindow(window);
    }
}

// Gives the position copied at the last pump, whereas mouse_over_window asks the event source
// directly.
bool AppBase::mouse_client_position(int& x, int& y) {
    x = m_live_mouse_x;
    y = m_live_mouse_y;
    return m_live_mouse_known;
}

void AppBase::pump_window_messages() {
    // Set before each pump, because re-creating the display can change the handle.
    m_events->set_window(static_cast<platform::HWND>(main_window_handle()));
    std::vector<platform::WindowMessage> messages;
    m_events->pump(platform::GetTickCount(), messages);
    // Copied before the messages are handed out, so every handler sees the mouse as it stood at
    // the end of the pump, not at the time of its own message.
    m_live_mouse_x = m_events->mouse_x();
    m_live_mouse_y = m_events->mouse_y();
    m_live_mouse_known = m_events->mouse_inside();
    for (const platform::WindowMessage& m : messages) {
        // A handler may start the shutdown; the messages still waiting are then dropped.
        if (m_shutdown) break;
        window_proc(m.window, m.message, m.wparam, m.lparam);
    }
}

void AppBase::ask_hardware_acceleration_questions() {
    if (!m_display) return;
    const std::wstring title =
        platform::widen_bytes(m_display_name) + L" " +
        get_string("HARDWARE_ACCEL_CONFIRMATION", L"Hardware Acceleration Confirmation");
    const std::uint32_t question = platform::MB_YESNO | platform::MB_ICONQUESTION;
    bool asked = false;
    if (m_3d_switched_on) {
        std::int32_t stored = 0;
        // A stored choice, or a test that came out clean, makes the question unnecessary, and the
        // mode in use is stored silently. Only the presence of the value counts here, not what it
        // says.
        if (registry_read_dword("Is3D", stored) || m_display->test_3d_clean()) {
            registry_write_dword("Is3D", m_display->is_3d() ? 1 : 0);
        } else if (m_display->is_3d()) {
            const bool keep =
                message_box_wide(get_string("HARDWARE_ACCEL_SWITCHED_ON",
                                            L"Hardware Acceleration was switched on during this session.\r\n"
                                            L"If this resulted in slower performance, it should be switched off.\r\n"
                                            L"Would you like to keep Hardware Acceleration switched on?"),
                                 title, question) == platform::IDYES;
            m_display->set_3d(keep);
            asked = true;
            if (keep) registry_write_dword("Is3D", 1);
        }
    }
    // At most one of the two questions is put: after the first one this condition stops before the
    // failure is even looked up.
    if (!asked && m_display->take_3d_frame_failed() && !m_screen_saver_mode) {
        const bool keep =
            message_box_wide(get_string("HARDWARE_ACCEL_NOT_WORKING",
                                        L"Hardware Acceleration may not have been working correctly during this "
                                        L"session.\r\nIf you noticed graphics problems, you may want to turn off "
                                        L"Hardware Acceleration.\r\nWould you like to keep Hardware Acceleration "
                                        L"switched on?"),
                             title, question) == platform::IDYES;
        // The 0 is read by create_main_window when it first makes the display, which then starts
        // without 3D. Answering yes leaves the stored value as it is.
        if (!keep) registry_write_dword("Is3D", 0);
    }
}

}  // namespace Kiln
