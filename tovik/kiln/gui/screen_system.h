// The screen stack bound to the framework's widget tree, and the delivery of
// input to controls.
//
// Window input reaches the game only at fixed steps: the application queues
// the window messages and each step hands them to on_window_message. There
// each message becomes one or two events, offered to every visible and
// enabled control of every top-level control widget (topmost first; inside a
// control its children from the topmost, then the control itself) and
// delivered to every control that takes it, in that order, also after
// another one consumed it. Hover messages drive the tooltips. A message that
// arrives while a screen change is queued is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/gui/screens.h"

namespace Kiln {
class WidgetManager;
}

namespace tovik::kiln {

class Tooltip;

class ScreenSystem : public screens::ScreenSystem {
public:
    explicit ScreenSystem(Kiln::WidgetManager* widget_manager);
    ~ScreenSystem() override;

    Kiln::WidgetManager* widget_manager() const { return m_widget_manager; }
    const Input& input() const { return m_input; }

    // One window message (queued input, or a hover handed over at once).
    void on_window_message(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
    void dispatch_input(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
    // Collects the takers and delivers one event (only while no screen
    // action is queued).
    void dispatch_event(events::Event& event);
    // The event being delivered, or null.
    events::Event* current_event() const { return m_current_event; }

    // The tooltip of the topmost control under the point, on the top screen
    // or above it; empty when none.
    std::shared_ptr<Tooltip> find_tooltip_control(const math::Point2<int>& point);
    // Over the cursor point, inside the application's width and below y 0.
    void place_tooltip(Tooltip& tooltip, int px, int py);
    // Drops the tooltip shown when the point left it.
    void hide_tooltip_if_left(const math::Point2<int>& point);
    const std::shared_ptr<Tooltip>& tooltip() const { return m_tooltip; }

private:
    void collect_takers(Control& control);
    void deliver_event();
    void hover(const math::Point2<int>& point);
    void drop_tooltip();
    // The window point in logical coordinates.
    math::Point2<int> logical_point(std::uint32_t lparam) const;
    int application_width() const;

    Kiln::WidgetManager* m_widget_manager;
    Input m_input;
    std::vector<ControlWeakRef> m_takers;
    events::Event* m_current_event = nullptr;
    std::shared_ptr<Tooltip> m_tooltip;
};

}  // namespace tovik::kiln
