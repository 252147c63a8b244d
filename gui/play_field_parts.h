// The parts of the play field that later work fills in, as far as the play
// field itself needs them now:
//   Interface  the in-game interface: its in-level buttons shown or hidden,
//              the menu and leave-level handlers of its buttons, its panel
//              rectangle and pixels (none yet), its restart, the ghosts of
//              its fouls view (none) and its bonus-task box;
//   Tutor      the level's tutor: one update per step of a running level,
//              and whether a bad click counts (always, without lessons).
#pragma once

#include <boost/weak_ptr.hpp>
#include <functional>
#include <memory>
#include <string>

#include "gui/desktop_utils.h"

namespace tovik::game::logic {
class MaterialObj;
}

namespace tovik::game::gui {

class GhostFigure;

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
    // Whether the screen point lies on an opaque pixel of the panel.
    bool panel_hit(const math::Point2<int>&) const { return false; }
    void restart() {}
    // The last ghost of the fouls view, flying out; empty when the view
    // shows none.
    std::shared_ptr<GhostFigure> take_ghost() { return {}; }
    // The bonus task's box in the desktop's coordinates.
    Rect bonus_task_rect() const { return {}; }

private:
    bool m_buttons_shown = true;
    std::function<void()> m_menu;
    std::function<void()> m_leave_level;
};

class Tutor {
public:
    virtual ~Tutor() = default;
    virtual void update() {}
    // False while a lesson on bad clicks waits to be taught.
    virtual bool counts_bad_click() const { return true; }
};

}  // namespace tovik::game::gui
