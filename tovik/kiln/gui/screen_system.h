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
class ResourceLoader;
class WidgetManager;
}

namespace tovik::kiln {

class Tooltip;

class ScreenSystem : public screens::ScreenSystem {
public:
    // The game passes the application's widget manager and resource manager.
    explicit ScreenSystem(Kiln::WidgetManager* widget_manager, Kiln::ResourceLoader* resources = nullptr);
    ~ScreenSystem() override;

    Kiln::WidgetManager* widget_manager() const { return m_widget_manager; }
    Kiln::ResourceLoader* resource_manager() const { return m_resources; }
    const Input& input() const { return m_input; }

    // --- Skinned screens on the widget tree ---
    // A pushed skinned screen (BasicScreen) adds its shade, its root control
    // and, while it runs, its transition effect as top-level widgets, in
    // that order; a pop takes them away again. Other screens are ignored.
    void on_screen_pushed(screens::Screen* screen) override;
    void on_modal_screen_pushed(screens::Screen* screen) override;
    void on_screen_popped() override;
    // The number of modal screens on the stack.
    int modal_count() const { return m_modal_count; }
    // A modal skinned screen is destroyed while on the stack: its entry is
    // popped later as an empty one, which no longer counts it.
    void modal_screen_destroyed() { --m_modal_count; }

    // --- Cursor ---
    // The application's cursor kind (a kind of its own without one).
    int cursor() const;
    // Sets the kind when it differs.
    void set_cursor(int kind);
    // false: remembers the current kind and shows kind 11 (none); true:
    // shows the remembered kind again.
    void set_busy_cursor(bool flag);

    // One window message (queued input, or a hover handed over at once).
    void on_window_message(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
    void dispatch_input(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
    // Collects the takers and delivers one event (only while no screen
    // action is queued).
    void dispatch_event(events::Event& event);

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
    Kiln::ResourceLoader* m_resources;
    Input m_input;
    int m_saved_cursor = 0;
    int m_modal_count = 0;
    // The cursor kind kept when no application shows one.
    int m_own_cursor = 0;
    std::vector<ControlWeakRef> m_takers;
    events::Event* m_current_event = nullptr;
    std::shared_ptr<Tooltip> m_tooltip;
};

// The display mode, the custom cursors and the 3D test of the running
// application; nothing (false) without one.
void change_display_mode(bool windowed, bool use_3d);
void set_custom_cursors(bool enabled);
bool is_3d_test_passed();

}  // namespace tovik::kiln
