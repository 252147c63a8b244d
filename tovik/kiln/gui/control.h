// The base of every skinned control. A control is a thin object in front of
// one framework widget (Control_Impl_), which it creates and owns: a child
// control's widget is a child widget of its parent control's widget, so the
// framework draws, clips and hit-tests through the widget tree. The control
// adds a skin key from which it takes its position and size, live editing of
// that rectangle through the property files, the event interface through
// which the screen system delivers input, hooks around moving and resizing,
// and a liveness record for weak references (ControlWeakRef).
//
// Whoever creates a control owns it: children are not destroyed with their
// parent (the parent's destructor detaches the ones still attached).
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "framework/app/widget.h"
#include "tovik/geometry.h"
#include "tovik/vitality_informer.h"

namespace Kiln {
class Graphics;
}

namespace tovik::kiln {

namespace events {
class Event;
}

class Control;
class ControlPropertyHolder;
class Tooltip;

// The answer of Control::accepts and Control::on_event.
struct EventResult {
    bool taken = false;
};

// The widget behind a control.
class Control_Impl_ : public Kiln::Widget {
public:
    explicit Control_Impl_(Control* owner);
    ~Control_Impl_() override;

    void draw(Kiln::Graphics& g) override;
    void mouse_move(int x, int y) override;
    void mouse_enter() override;
    void mouse_leave() override;
    void mouse_down(int x, int y, int button, int count) override;
    void mouse_up(int x, int y, int button, int count) override;

    // Position, size, multi-instance switch and property holder from the
    // language skin's node of the key (nothing for an empty key).
    void init_from_skin();

    Control* m_owner;
    std::string m_key;
    Control* m_parent = nullptr;
    std::unique_ptr<ControlPropertyHolder> m_holder;
    bool m_multi_instance = false;
};

class Control : public VitalityInformer {
public:
    // No key, no parent: the rectangle stays (0, 0, 0, 0).
    Control();
    // Rectangle from the skin.
    explicit Control(const std::string& key);
    // As with a key, then the last (topmost) child of `parent`.
    Control(Control& parent, const std::string& key);
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The tooltip to show while the cursor rests on the control.
    virtual std::shared_ptr<Tooltip> tooltip() { return {}; }
    // Whether the overlay of rectangles may offer the control for editing.
    virtual bool visual_editable() { return false; }
    // Whether the control takes events of this kind.
    virtual EventResult accepts(const events::Event& event) {
        (void)event;
        return {};
    }
    // Handles a delivered event; taken when the control consumed it.
    virtual EventResult on_event(events::Event& event) {
        (void)event;
        return {};
    }
    virtual void on_draw(Kiln::Graphics* g) { (void)g; }
    virtual void on_child_added() {}
    virtual void adjust_position(math::Point2<int>& position) { (void)position; }
    virtual void on_position_changed() {}
    virtual void adjust_dimensions(math::Dimensions2<int>& dimensions) { (void)dimensions; }
    virtual void on_dimensions_changed() {}
    // The framework's own mouse notifications of the widget.
    virtual void on_mouse_move(int x, int y) { (void)x, (void)y; }
    virtual void on_mouse_enter() {}
    virtual void on_mouse_leave() {}
    virtual void on_left_press(int x, int y) { (void)x, (void)y; }
    virtual void on_left_release(int x, int y) { (void)x, (void)y; }
    virtual void on_left_double_click(int x, int y) { (void)x, (void)y; }
    virtual void on_right_press(int x, int y) { (void)x, (void)y; }
    virtual void on_right_release(int x, int y) { (void)x, (void)y; }
    virtual void on_right_double_click(int x, int y) { (void)x, (void)y; }

    const std::string& key() const { return m_impl->m_key; }
    // Relative to the parent widget; on the screen; the size.
    math::Point2<int> position() const { return {m_impl->x, m_impl->y}; }
    math::Point2<int> absolute_position() const;
    math::Dimensions2<int> dimensions() const { return {m_impl->width, m_impl->height}; }
    // Through adjust_position / adjust_dimensions; the hooks run only when
    // the rectangle really changed. Negative sizes become 0.
    void set_position(const math::Point2<int>& position);
    void set_dimensions(const math::Dimensions2<int>& dimensions);

    void set_visible(bool visible) { m_impl->set_visible(visible); }
    void hide() { set_visible(false); }
    bool visible() const { return m_impl->m_visible; }
    void set_enabled(bool enabled) { m_impl->set_disabled(!enabled); }
    void disable() { set_enabled(false); }
    bool enabled() const { return !m_impl->m_disabled; }
    void mark_dirty() { m_impl->mark_dirty(); }
    // The hand cursor while the mouse is over the control.
    void set_hand_cursor(bool on) { m_impl->m_hand_cursor = on; }
    bool multi_instance() const { return m_impl->m_multi_instance; }

    // Moves the child here (out of its old parent) as the topmost child.
    void add_child(Control& child);
    void detach();
    Control* parent() const { return m_impl->m_parent; }

    // The screen point lies in the control (right and bottom edges outside).
    bool hit(const math::Point2<int>& point) const;
    // The screen this control lies on is the top screen.
    bool on_top_screen() const;
    // Draws the control and its subtree into `g` at (x, y) whatever the
    // widget's flags; nothing when hidden.
    void draw_at(Kiln::Graphics& g, int x, int y);

    Control_Impl_* widget() const { return m_impl.get(); }
    ControlPropertyHolder* property_holder() const { return m_impl->m_holder.get(); }
    // The control a widget draws, or null for other widgets.
    static Control* of_widget(Kiln::WidgetContainer* widget);

private:
    std::unique_ptr<Control_Impl_> m_impl;
};

// A weak reference to a control: empty once the control is destroyed.
class ControlWeakRef : public VitalityRef<Control> {
public:
    using VitalityRef<Control>::VitalityRef;
    static ControlWeakRef make(Control* control) { return ControlWeakRef(control); }
};

}  // namespace tovik::kiln
