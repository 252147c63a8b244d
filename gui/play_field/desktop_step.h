// The play field's fixed step, a part of the desktop: the game, the camera
// (the arrow keys held, the zones at the field's sides, and a scripted
// scroll that brings a tip's objects into view), the play time, the tutor,
// the mission's state (handed to the level's end), the cursor the play field
// puts over the application's own (the ghosts' kinds, the play mode's, the
// fouls' fading), the system cursor hidden for a foul, the need-candle /
// need-match tip, the ambient sounds and the fairies.
#pragma once

#include <limits>
#include <memory>

#include "gui/play_field/game_desktop.h"

namespace tovik::kiln {
class TextTooltip;
}

namespace tovik::game::gui {

class DesktopStep {
public:
    explicit DesktopStep(GameDesktop::Impl_& desktop) : d(desktop) {}

    // One step of a loaded level (the desktop enabled and its level
    // started).
    void calculate();
    // Every step: the system cursor hidden for a foul comes back when its
    // time is up.
    void show_cursor_when_due();

    // An arrow key pressed (down) or released.
    void set_scroll_key(bool left, bool down);
    // A scripted scroll of the camera by the distance, at the camera's
    // speed; a new level starts without one.
    void scroll_by(float distance);
    void stop_scroll();

    // Hides the system cursor for the seconds (a foul), or longer by them
    // while it is hidden.
    void hide_cursor_for(float seconds);
    bool cursor_hidden_for_foul() const { return m_foul_cursor_until != infinity; }
    // The application's cursor back where the play field put its own.
    void restore_cursor();

private:
    static constexpr float infinity = std::numeric_limits<float>::infinity();

    void scroll_camera(float dt);
    void add_play_time(float dt);
    void update_cursor();
    void update_tip_tooltip();
    void drop_tip_tooltip();

    GameDesktop::Impl_& d;
    bool m_scroll_left_key = false, m_scroll_right_key = false;
    bool m_auto_scroll = false;
    float m_auto_scroll_left = 0.0f;
    // The cursor kind the play field put over the application's own.
    bool m_cursor_overridden = false;
    int m_saved_cursor = 0;
    float m_foul_cursor_until = infinity;
    // The need-candle / need-match tip while it shows.
    std::shared_ptr<kiln::TextTooltip> m_tip_tooltip;
};

}  // namespace tovik::game::gui
