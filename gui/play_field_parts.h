// The parts of the play field that later work fills in, as far as the play
// field itself needs them now:
//   Interface  the in-game interface: its in-level buttons shown or hidden,
//              the menu and leave-level handlers of its buttons, its panel
//              rectangle (none yet) and its restart;
//   Tutor      the level's tutor: one update per step of a running level.
#pragma once

#include <functional>
#include <string>

#include "gui/desktop_utils.h"

namespace tovik::game::gui {

class Interface {
public:
    void hide_buttons() { m_buttons_shown = false; }
    void show_buttons() { m_buttons_shown = true; }
    bool buttons_shown() const { return m_buttons_shown; }
    void set_menu_handler(std::function<void()> handler) { m_menu = std::move(handler); }
    const std::function<void()>& menu_handler() const { return m_menu; }
    void set_leave_level_handler(std::function<void()> handler) { m_leave_level = std::move(handler); }
    const std::function<void()>& leave_level_handler() const { return m_leave_level; }
    // The panel in the desktop's coordinates; empty while there is none.
    Rect panel_rect() const { return {}; }
    void restart() {}

private:
    bool m_buttons_shown = true;
    std::function<void()> m_menu;
    std::function<void()> m_leave_level;
};

class Tutor {
public:
    virtual ~Tutor() = default;
    virtual void update() {}
};

}  // namespace tovik::game::gui
