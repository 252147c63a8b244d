// Turns the window system's (SDL's) events into the window messages the
// application's window procedure expects: key messages with virtual-key
// codes and the repeat bit, characters (including the control characters
// that key translation makes, such as Ctrl+A = 1), mouse messages with
// double clicks and the wheel in steps of WHEEL_DELTA, activation, size,
// move and close, and hover and leave with the semantics of tracked mouse
// events (hover once after the mouse rested in a small box, leave when it
// left the window). A lost focus first releases every key and button still
// held, so that nothing stays down while the program is in the background.
//
// Main thread only; translate() needs no video system, so tests feed it
// events they make themselves.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/window_messages.h"

namespace platform {

// The virtual-key code of a key, 0 for keys that have none.
std::uint32_t virtual_key_of(SDL_Scancode scancode);

// Terminate requests: SIGTERM (a logout, `kill`, a time limit) and SIGINT
// (Ctrl+C in a terminal) end the program as the end of the user's session
// does: the next pump gives WM_ENDSESSION with wparam 1, without the close
// question a window close asks. install_terminate_handlers() puts the
// handlers in place (the program calls it; SDL keeps its own away);
// request_terminate() is what a handler does, async-signal-safe.
void install_terminate_handlers();
void request_terminate();

class SdlEventTranslator {
public:
    // The hover rectangle's size and the rest before a hover message.
    static constexpr int hover_size = 4;
    static constexpr std::uint32_t hover_time_ms = 400;

    explicit SdlEventTranslator(HWND window = nullptr) : m_window(window) {}
    void set_window(HWND window) { m_window = window; }
    HWND window() const { return m_window; }

    // Appends the messages one event becomes (none for most events).
    void translate(const SDL_Event& event, std::uint32_t now, std::vector<WindowMessage>& out);
    // The messages that come without an event: a due timer and a hover.
    void tick(std::uint32_t now, std::vector<WindowMessage>& out);
    // Takes every pending event of the video system, then tick().
    void pump(std::uint32_t now, std::vector<WindowMessage>& out);

    // A window timer: WM_TIMER with `id` every `period_ms` (0 stops it).
    // As with the system's timers, a late timer fires once, not once for
    // every period missed.
    void set_timer(std::uint32_t id, std::uint32_t period_ms, std::uint32_t now);

    // Where the mouse was last seen, in client coordinates, and whether it
    // is over the window.
    bool mouse_inside() const { return m_inside; }
    int mouse_x() const { return m_mouse_x; }
    int mouse_y() const { return m_mouse_y; }
    bool key_held(std::uint32_t vk) const { return vk < 256 && m_keys[vk]; }
    // The tick of the last key, character or mouse event; false before the
    // first one.
    bool last_input_tick(std::uint32_t& tick) const {
        tick = m_last_input;
        return m_input_seen;
    }

private:
    void push(std::vector<WindowMessage>& out, std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
    void key_event(const SDL_KeyboardEvent& key, bool down, std::vector<WindowMessage>& out);
    void text_event(const char* utf8, std::vector<WindowMessage>& out);
    void button_event(const SDL_MouseButtonEvent& button, bool down, std::vector<WindowMessage>& out);
    void window_event(const SDL_WindowEvent& window, std::uint32_t now, std::vector<WindowMessage>& out);
    void release_all(std::vector<WindowMessage>& out);
    void mouse_seen(int x, int y, std::uint32_t now);
    std::uint32_t mouse_flags() const;

    HWND m_window;
    std::array<bool, 256> m_keys{};
    std::array<std::uint8_t, 256> m_key_scan{};
    std::uint32_t m_buttons = 0;  // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
    bool m_ctrl = false, m_alt = false, m_shift = false;
    bool m_inside = false;
    int m_mouse_x = 0, m_mouse_y = 0;
    // Hover: armed when the mouse entered a new hover box, sent once.
    bool m_hover_box = false, m_hover_armed = false;
    int m_hover_x = 0, m_hover_y = 0;
    std::uint32_t m_hover_since = 0;
    bool m_close_sent = false;
    std::uint32_t m_timer_id = 0, m_timer_period = 0, m_timer_last = 0;
    std::uint32_t m_last_input = 0;
    bool m_input_seen = false;
};

}  // namespace platform
