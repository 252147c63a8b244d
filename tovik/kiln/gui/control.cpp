/*
 * Joins each control to its framework widget and keeps the two in step. Framework calls arrive at
 * Control_Impl_, which hands them to the owner's virtual hooks; program calls enter through
 * Control, which changes the widget and then runs the matching hook. A control with a key takes
 * its rectangle from the skin before it joins a parent, and on destruction it unlinks children,
 * parent and container before the widget is freed.
 */
#include "tovik/kiln/gui/control.h"

#include <algorithm>
#include <vector>

#include "framework/graphics/graphics.h"
#include "tovik/kiln/gui/control_property_holder.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/screens.h"
#include "tovik/kiln/property_updaters.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

// --- Control_Impl_ --------------------------------------------------------------

Control_Impl_::Control_Impl_(Control* owner) : m_owner(owner) {}

Control_Impl_::~Control_Impl_() = default;

void Control_Impl_::draw(Kiln::Graphics& g) { m_owner->on_draw(&g); }

void Control_Impl_::mouse_move(int x, int y) {
    Widget::mouse_move(x, y);
    m_owner->on_mouse_move(x, y);
}

void Control_Impl_::mouse_enter() {
    Widget::mouse_enter();
    m_owner->on_mouse_enter();
}

void Control_Impl_::mouse_leave() {
    Widget::mouse_leave();
    m_owner->on_mouse_leave();
}

// Only single and double presses of buttons 0 and 1 reach the owner; a count of 3 or another
// button is dropped.
void Control_Impl_::mouse_down(int x, int y, int button, int count) {
    if (button == 0) {
        if (count == 1) m_owner->on_left_press(x, y);
        else if (count == 2) m_owner->on_left_double_click(x, y);
    } else if (button == 1) {
        if (count == 1) m_owner->on_right_press(x, y);
        else if (count == 2) m_owner->on_right_double_click(x, y);
    }
}

void Control_Impl_::mouse_up(int x, int y, int button, int count) {
    // A release with count 2 is not passed on, so a double-click handler must not wait for a
    // matching release.
    if (count != 1) return;
    if (button == 0) m_owner->on_left_release(x, y);
    else if (button == 1) m_owner->on_right_release(x, y);
}

void Control_Impl_::init_from_skin() {
    if (m_key.empty()) return;
    Skin& language = skin();
    // On the path from the Control constructor, the setters reach Control's own empty hooks,
    // because overrides of a derived class are not yet in force.
    m_owner->set_position(language.position(m_key));
    m_owner->set_dimensions(language.dimensions(m_key));
    m_multi_instance = language.boolean(m_key, "multi_instances");
    // Controls of a multi-instance key share one node, so they get no holder and no live editing
    // of the rectangle.
    if (m_multi_instance) return;
    // The old holder goes first; otherwise both would be registered with the overlay while the new
    // one is built.
    m_holder.reset();
    m_holder = std::make_unique<ControlPropertyHolder>(*m_owner, m_key);
    Control* owner = m_owner;
    m_holder->point_value("position", owner->position(),
                          make_updater<math::Point2<int>>([owner](const math::Point2<int>& p) { owner->set_position(p); }));
    m_holder->point_value("dimensions", owner->dimensions(),
                          make_updater<math::Dimensions2<int>>(
                              [owner](const math::Dimensions2<int>& d) { owner->set_dimensions(d); }));
}

// --- Control --------------------------------------------------------------------

Control::Control() : m_impl(std::make_unique<Control_Impl_>(this)) {}

Control::Control(const std::string& key) : Control() {
    m_impl->m_key = key;
    m_impl->init_from_skin();
}

Control::Control(Control& parent, const std::string& key) : Control(key) { parent.add_child(*this); }

Control::~Control() {
    // Children still attached are detached: they outlive this widget.
    std::vector<Control*> children;
    // The children are collected before any is detached, because detaching changes the list being
    // walked.
    for (Kiln::Widget* w : m_impl->children())
        if (Control* child = of_widget(w); child && child->m_impl->m_parent == this) children.push_back(child);
    for (Control* child : children) child->detach();
    detach();
    // A top-level widget leaves the widget manager as well.
    if (Kiln::WidgetContainer* container = m_impl->parent()) container->remove_widget(m_impl.get());
    m_impl.reset();
}

Control* Control::of_widget(Kiln::WidgetContainer* widget) {
    // A null widget gives null here, as dynamic_cast passes null through.
    auto* impl = dynamic_cast<Control_Impl_*>(widget);
    return impl ? impl->m_owner : nullptr;
}

math::Point2<int> Control::absolute_position() const {
    const Kiln::Point p = m_impl->absolute_position();
    return {p.x, p.y};
}

void Control::set_position(const math::Point2<int>& requested) {
    if (requested == position()) return;
    math::Point2<int> p = requested;
    adjust_position(p);
    // adjust_position may have moved the request back to the current place, in which case the
    // change hook must not run.
    if (p == position()) return;
    m_impl->move(p.x, p.y);
    on_position_changed();
}

void Control::set_dimensions(const math::Dimensions2<int>& requested) {
    // Clamping comes before the comparison, so asking a 0 by 10 control for (-5, 10) returns
    // without running any hook.
    math::Dimensions2<int> d{std::max(requested.width, 0), std::max(requested.height, 0)};
    if (d == dimensions()) return;
    adjust_dimensions(d);
    if (d == dimensions()) return;
    m_impl->resize(m_impl->x, m_impl->y, d.width, d.height);
    on_dimensions_changed();
}

void Control::add_child(Control& child) {
    // This also applies when the old parent is this control: removing and adding again moves the
    // child to the end.
    if (Control* old = child.m_impl->m_parent) old->m_impl->remove_widget(child.m_impl.get());
    m_impl->add_widget(child.m_impl.get());
    child.m_impl->m_parent = this;
    on_child_added();
}

void Control::detach() {
    Control* parent = m_impl->m_parent;
    if (!parent) return;
    parent->m_impl->remove_widget(m_impl.get());
    m_impl->m_parent = nullptr;
}

bool Control::hit(const math::Point2<int>& point) const {
    const math::Point2<int> a = absolute_position();
    return point.x >= a.x && point.x < a.x + m_impl->width && point.y >= a.y && point.y < a.y + m_impl->height;
}

bool Control::on_top_screen() const {
    // The walk starts at the control's own widget, so a ScreenControl answers for itself. Widgets
    // without a control give null and are stepped over.
    for (Kiln::WidgetContainer* w = m_impl.get(); w; w = w->parent()) {
        if (auto* root = dynamic_cast<ScreenControl*>(of_widget(w))) return root->screen().is_top();
    }
    return false;
}

void Control::draw_at(Kiln::Graphics& g, int x, int y) {
    if (!visible()) return;
    // A copy of the graphics carries the translation, so the caller's
    // translation and stretch setting stay as they were.
    Kiln::Graphics moved(g);
    moved.translate(x, y);
    // The flag changes belong to the widget and serve its ordinary drawing too, so they are
    // replaced for this call only and put back afterwards.
    const Kiln::WidgetFlagChanges saved = m_impl->m_flag_changes;
    m_impl->m_flag_changes = Kiln::WidgetFlagChanges{63, 0};
    Kiln::ModalFlagState state;
    state.above = true;
    state.above_flags = 63;
    state.below_flags = 63;
    m_impl->draw_all(state, moved);
    m_impl->m_flag_changes = saved;
}

}  // namespace tovik::kiln
