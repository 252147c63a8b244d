/*
 * Translates SDL events into window messages appended to the caller's vector, keeping the state
 * they need: held keys and buttons, modifiers, mouse position, hover box and one timer. pump()
 * reports a pending terminate request, passes the queued SDL events to translate(), then lets
 * tick() add hover and timer messages. Characters have two sources: control characters are made
 * from the key press, the rest come from SDL's text event. Time is passed in as a millisecond tick
 * that may wrap around.
 */
#include "platform/sdl_events.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>

#include "platform/text.h"

namespace platform {

// key_event uses the result unchecked as an index into its 256-entry tables, so a code added here
// must stay below 256.
std::uint32_t virtual_key_of(SDL_Scancode sc) {
    // Keys are named by their place on the keyboard (the scan code), as the
    // system's virtual keys of letters and digits are on a US layout.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    // SDL numbers the digit keys 1 to 9 and then 0, so 0 needs its own test; the keypad is ordered
    // the same way, which is why KP_0 is in the switch.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0) return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
    // KP_3 is 2 past KP_1, giving VK_NUMPAD0 + 1 + 2.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
        case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
        case SDL_SCANCODE_BACKSPACE: return VK_BACK;
        case SDL_SCANCODE_TAB: return VK_TAB;
        case SDL_SCANCODE_SPACE: return VK_SPACE;
        // Left and right modifiers share one code and so one held-key entry; for Ctrl and Alt the
        // KF_EXTENDED bit marks the right one.
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return VK_CONTROL;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT: return VK_MENU;
        case SDL_SCANCODE_PAUSE: return VK_PAUSE;
        case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
        case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
        case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
        case SDL_SCANCODE_END: return VK_END;
        case SDL_SCANCODE_HOME: return VK_HOME;
        case SDL_SCANCODE_LEFT: return VK_LEFT;
        case SDL_SCANCODE_UP: return VK_UP;
        case SDL_SCANCODE_RIGHT: return VK_RIGHT;
        case SDL_SCANCODE_DOWN: return VK_DOWN;
        case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
        case SDL_SCANCODE_INSERT: return VK_INSERT;
        case SDL_SCANCODE_DELETE: return VK_DELETE;
        case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
        case SDL_SCANCODE_KP_PLUS: return VK_ADD;
        case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
        case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
        case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
        case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
        case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
        case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
        case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
        case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
        case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
        case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
        case SDL_SCANCODE_SLASH: return VK_OEM_2;
        case SDL_SCANCODE_GRAVE: return VK_OEM_3;
        case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
        case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
        case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
        case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
        default: return 0;
    }
}

namespace {

bool is_extended(SDL_Scancode sc) {
    switch (sc) {
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_KP_DIVIDE:
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN: return true;
        default: return false;
    }
}

// The character key translation makes of a key that types no text: Enter,
// Backspace, Tab and Escape, and with Ctrl the control characters (Ctrl+A
// = 1 to Ctrl+Z = 26, Ctrl+[ \ ] = 27 to 29). 0: none.
std::uint32_t control_character(std::uint32_t vk, bool ctrl) {
    if (ctrl) {
        // Ctrl+C: 'C' - 'A' + 1 = 3.
        if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
        switch (vk) {
            case VK_OEM_4: return 27;
            case VK_OEM_5: return 28;
            case VK_OEM_6: return 29;
            case VK_RETURN: return 10;
            case VK_BACK: return 127;
            // Tab and Escape have no separate Ctrl form and fall through to the plain table, so
            // Ctrl+Tab still gives 9.
            default: break;
        }
    }
    switch (vk) {
        case VK_RETURN: return 13;
        case VK_BACK: return 8;
        case VK_TAB: return 9;
        case VK_ESCAPE: return 27;
        default: return 0;
    }
}

}  // namespace

void SdlEventTranslator::push(std::vector<WindowMessage>& out, std::uint32_t message, std::uint32_t wparam,
                              std::uint32_t lparam) {
    out.push_back(WindowMessage{m_window, message, wparam, lparam});
}

std::uint32_t SdlEventTranslator::mouse_flags() const {
    return m_buttons | (m_shift ? MK_SHIFT : 0u) | (m_ctrl ? MK_CONTROL : 0u);
}

void SdlEventTranslator::mouse_seen(int x, int y, std::uint32_t now) {
    m_mouse_x = x;
    m_mouse_y = y;
    m_inside = true;
    // A new hover box begins where the mouse left the old one; a rest in
    // it sends one hover.
    if (!m_hover_box || std::abs(x - m_hover_x) > hover_size / 2 || std::abs(y - m_hover_y) > hover_size / 2) {
        m_hover_box = true;
        m_hover_armed = true;
        // The box stays centred here until the mouse leaves it: with hover_size 4 and a centre at
        // x = 100, 98 to 102 are inside, and 103 starts a new box and a new wait.
        m_hover_x = x;
        m_hover_y = y;
        m_hover_since = now;
    }
}

void SdlEventTranslator::key_event(const SDL_KeyboardEvent& key, bool down, std::vector<WindowMessage>& out) {
    const SDL_Scancode sc = key.keysym.scancode;
    const std::uint32_t vk = virtual_key_of(sc);
    // The modifiers change before a message is made, so the release of Alt finds m_alt already
    // false; that is why the tests below name VK_MENU as well.
    if (vk == VK_SHIFT) m_shift = down;
    if (vk == VK_CONTROL) m_ctrl = down;
    if (vk == VK_MENU) m_alt = down;
    if (vk == 0) return;
    const bool was_down = m_keys[vk];
    if (!down && !was_down) return;  // a release whose press went elsewhere
    m_keys[vk] = down;
    // Kept for release_all(), which has no SDL event to take the scan code from.
    m_key_scan[vk] = static_cast<std::uint8_t>(sc);

    // Alt and F10, and every key while Alt is held, are system keys.
    const bool sys = m_alt || vk == VK_MENU || vk == VK_F10;
    // Repeat count 1 in the low word, SDL's scan code in bits 16 to 23: the A key, scan code 4,
    // gives 0x00040001.
    std::uint32_t lparam = 1u | (static_cast<std::uint32_t>(sc & 0xFF) << 16);
    if (is_extended(sc)) lparam |= KF_EXTENDED;
    if (m_alt || vk == VK_MENU) lparam |= KF_ALTDOWN;
    if (down) {
        if (was_down || key.repeat) lparam |= KF_REPEAT;
        push(out, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lparam);
        // Plain letters and digits give 0 here and arrive as SDL_TEXTINPUT instead. With Alt held
        // nothing is added, since Ctrl with Alt types its text through that same event.
        if (!m_alt) {
            if (std::uint32_t c = control_character(vk, m_ctrl)) push(out, WM_CHAR, c, lparam);
        }
    } else {
        // A release gets this far only if the key was held, so the previous-state bit KF_REPEAT
        // belongs on it.
        push(out, sys ? WM_SYSKEYUP : WM_KEYUP, vk, lparam | KF_REPEAT | KF_UP);
    }
}

void SdlEventTranslator::text_event(const char* utf8, std::vector<WindowMessage>& out) {
    // Ctrl without Alt makes control characters, sent with the key; Ctrl
    // with Alt is the keyboard's third level and types text.
    if (m_ctrl && !m_alt) return;
    // One event can carry several characters; each becomes its own message, with repeat count 1
    // and no scan code.
    for (wchar_t c : utf8_decode(utf8)) {
        // Control characters are key_event's to send; letting them through here could give them
        // twice.
        if (static_cast<std::uint32_t>(c) < 0x20 || c == 0x7F) continue;
        push(out, m_alt && !m_ctrl ? WM_SYSCHAR : WM_CHAR, static_cast<std::uint32_t>(c), 1);
    }
}

void SdlEventTranslator::button_event(const SDL_MouseButtonEvent& b, bool down, std::vector<WindowMessage>& out) {
    std::uint32_t flag, down_msg, double_msg, up_msg;
    switch (b.button) {
        case SDL_BUTTON_LEFT: flag = MK_LBUTTON, down_msg = WM_LBUTTONDOWN, double_msg = WM_LBUTTONDBLCLK,
                              up_msg = WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: flag = MK_RBUTTON, down_msg = WM_RBUTTONDOWN, double_msg = WM_RBUTTONDBLCLK,
                               up_msg = WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: flag = MK_MBUTTON, down_msg = WM_MBUTTONDOWN, double_msg = WM_MBUTTONDBLCLK,
                                up_msg = WM_MBUTTONUP; break;
        default: return;
    }
    // The wheel and hover messages take their position from here; the hover box and its clock are
    // left alone.
    m_mouse_x = b.x;
    m_mouse_y = b.y;
    if (down) {
        // Set before the flags are read, so a press lists its own button; a release clears it
        // first and does not.
        m_buttons |= flag;
        // Every second click of a series is the double click, as the system
        // counts them: down, double, down, double...
        const bool second = b.clicks >= 2 && b.clicks % 2 == 0;
        // A count of 3 is a plain press again and 4 a double; 0 is even too, hence the test for at
        // least 2.
        push(out, second ? double_msg : down_msg, mouse_flags(), make_lparam(b.x, b.y));
    } else {
        // The press went elsewhere, or release_all() has already reported this button up.
        if (!(m_buttons & flag)) return;
        m_buttons &= ~flag;
        push(out, up_msg, mouse_flags(), make_lparam(b.x, b.y));
    }
}

// Reports held keys in code order, then held buttons, and clears that state as it goes. A physical
// release that arrives later finds nothing held and is dropped.
void SdlEventTranslator::release_all(std::vector<WindowMessage>& out) {
    for (std::uint32_t vk = 0; vk < 256; ++vk) {
        if (!m_keys[vk]) continue;
        m_keys[vk] = false;
        const std::uint32_t lparam = 1u | (std::uint32_t(m_key_scan[vk]) << 16) | KF_REPEAT | KF_UP;
        push(out, vk == VK_MENU || vk == VK_F10 ? WM_SYSKEYUP : WM_KEYUP, vk, lparam);
    }
    // Cleared before the buttons, so their messages carry no Shift or Ctrl.
    m_ctrl = m_alt = m_shift = false;
    static const std::pair<std::uint32_t, std::uint32_t> buttons[] = {
        {MK_LBUTTON, WM_LBUTTONUP}, {MK_RBUTTON, WM_RBUTTONUP}, {MK_MBUTTON, WM_MBUTTONUP}};
    for (const auto& [flag, message] : buttons) {
        if (!(m_buttons & flag)) continue;
        // With left and right held, the left release still lists MK_RBUTTON and the right one
        // lists nothing.
        m_buttons &= ~flag;
        push(out, message, mouse_flags(), make_lparam(m_mouse_x, m_mouse_y));
    }
}

void SdlEventTranslator::window_event(const SDL_WindowEvent& w, std::uint32_t now, std::vector<WindowMessage>& out) {
    switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: push(out, WM_ACTIVATEAPP, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The releases must precede the deactivation, so the window procedure sees them before
            // it is told the program is inactive.
            release_all(out);
            push(out, WM_ACTIVATEAPP, 0, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED: push(out, WM_SIZE, SIZE_MINIMIZED, 0); break;
        case SDL_WINDOWEVENT_MAXIMIZED: push(out, WM_SIZE, SIZE_MAXIMIZED, 0); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: push(out, WM_SIZE, SIZE_RESTORED, make_lparam(w.data1, w.data2)); break;
        case SDL_WINDOWEVENT_MOVED: push(out, WM_MOVE, 0, make_lparam(w.data1, w.data2)); break;
        case SDL_WINDOWEVENT_EXPOSED: push(out, WM_PAINT, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE:
            push(out, WM_CLOSE, 0, 0);
            m_close_sent = true;
            return;
        case SDL_WINDOWEVENT_ENTER:
            m_inside = true;
            // The box of an earlier visit is dropped, so the hover wait starts with the first
            // motion, not with the entry.
            m_hover_box = m_hover_armed = false;
            (void)now;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            if (m_inside) push(out, WM_MOUSELEAVE, 0, 0);
            m_inside = false;
            m_hover_box = m_hover_armed = false;
            break;
        default: break;
    }
}

void SdlEventTranslator::translate(const SDL_Event& e, std::uint32_t now, std::vector<WindowMessage>& out) {
    // Counted as input even if no message results, as with a key that has no code; window events
    // and SDL_QUIT do not touch the inactivity clock.
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            m_last_input = now;
            m_input_seen = true;
            break;
        default: break;
    }
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: key_event(e.key, e.type == SDL_KEYDOWN, out); break;
        case SDL_TEXTINPUT: text_event(e.text.text, out); break;
        case SDL_MOUSEMOTION:
            mouse_seen(e.motion.x, e.motion.y, now);
            push(out, WM_MOUSEMOVE, mouse_flags(), make_lparam(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: button_event(e.button, e.type == SDL_MOUSEBUTTONDOWN, out); break;
        case SDL_MOUSEWHEEL: {
            // Only vertical scrolling is passed on; a purely sideways turn has y = 0 and gives
            // nothing.
            int steps = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            if (steps == 0) break;
            const std::uint32_t delta = static_cast<std::uint32_t>(steps * WHEEL_DELTA);
            push(out, WM_MOUSEWHEEL, make_lparam(int(mouse_flags()), int(delta)), make_lparam(m_mouse_x, m_mouse_y));
            break;
        }
        // Returning skips the reset at the end, so window events between a close and its SDL_QUIT
        // do not bring a second WM_CLOSE.
        case SDL_WINDOWEVENT: window_event(e.window, now, out); return;
        case SDL_QUIT:
            // Closing the last window sends this after the window's own close.
            if (!m_close_sent) push(out, WM_CLOSE, 0, 0);
            m_close_sent = true;
            return;
        default: return;
    }
    // Reached after input events only: once the user goes on working, a later SDL_QUIT sends
    // WM_CLOSE again.
    m_close_sent = false;
}

void SdlEventTranslator::tick(std::uint32_t now, std::vector<WindowMessage>& out) {
    // Unsigned subtraction survives the tick's wrap-around: a rest since 0xFFFFFF00 seen at
    // 0x00000100 has lasted 0x200 = 512 ms, enough for a hover.
    if (m_inside && m_hover_armed && now - m_hover_since >= hover_time_ms) {
        // Once per rest: the next hover needs a new box.
        m_hover_armed = false;
        push(out, WM_MOUSEHOVER, mouse_flags(), make_lparam(m_mouse_x, m_mouse_y));
    }
    if (m_timer_period > 0 && now - m_timer_last >= m_timer_period) {
        // Counts from now, not from the due time: with period 100, last 1000 and now 1350, one
        // message goes out and the next is due at 1450.
        m_timer_last = now;
        push(out, WM_TIMER, m_timer_id, 0);
    }
}

namespace {

// Written inside a signal handler, where little more than a store to this type is allowed; pump()
// does the rest.
volatile std::sig_atomic_t g_terminate_requested = 0;

extern "C" void on_terminate_signal(int) { request_terminate(); }

}  // namespace

void request_terminate() { g_terminate_requested = 1; }

void install_terminate_handlers() {
    // SDL reads this hint when it starts, so the call belongs before SDL_Init.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = on_terminate_signal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume where they can, instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &action, nullptr);
}

void SdlEventTranslator::pump(std::uint32_t now, std::vector<WindowMessage>& out) {
    // Checked apart from SDL, so a request gets through without video. Several signals before one
    // pump make one message.
    if (g_terminate_requested) {
        g_terminate_requested = 0;
        push(out, WM_ENDSESSION, 1, 0);
    }
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) translate(e, now, out);
    }
    // Runs after the events, so a motion that opened a new hover box has restarted the wait first.
    tick(now, out);
}

void SdlEventTranslator::set_timer(std::uint32_t id, std::uint32_t period_ms, std::uint32_t now) {
    // There is one timer: a second call replaces the first, and the first message comes a full
    // period after now.
    m_timer_id = id;
    m_timer_period = period_ms;
    m_timer_last = now;
}

}  // namespace platform
