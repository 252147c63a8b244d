/*
 * Connects a control's rectangle to its skin node for editing. Position is read from the node's
 * text, while size and screen position come from the control itself. Changes are written to the
 * properties and not to the control, which follows through its own bindings.
 */
#include "tovik/kiln/gui/control_property_holder.h"

#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/property_updaters.h"

namespace tovik::kiln {

ControlPropertyHolder::ControlPropertyHolder(Control& control, const std::string& key)
    : RectanglePropertyHolderBase(key, false), m_control(control) {
    if (KilnVisualHoldersManager* overlay = visual_holders_manager()) overlay->add_holder(this);
}

ControlPropertyHolder::~ControlPropertyHolder() {
    // The manager is looked up again because it may be absent now even if it existed at
    // construction.
    if (KilnVisualHoldersManager* overlay = visual_holders_manager()) overlay->remove_holder(this);
}

math::Point2<int> ControlPropertyHolder::position() {
    // This initial value is returned when no set is bound or the node has no position.
    math::Point2<int> result{};
    if (properties::Properties* set = bound_set())
        if (properties::Property* property = set->find_property("position"))
            parse_property_value(property->value(), result);
    return result;
}

math::Dimensions2<int> ControlPropertyHolder::dimensions() { return m_control.dimensions(); }

void ControlPropertyHolder::write(const std::string& name, const std::string& text) {
    properties::Properties* set = bound_set();
    // Without a bound set the edit is dropped silently.
    if (!set) return;
    if (properties::Property* property = set->find_property(name))
        property->set_value(text);
    else
        value(name, text);
}

void ControlPropertyHolder::set_position(const math::Point2<int>& position) { write("position", pair_text(position)); }

void ControlPropertyHolder::set_dimensions(const math::Dimensions2<int>& dimensions) {
    write("dimensions", pair_text(dimensions));
}

math::Point2<int> ControlPropertyHolder::absolute_position() { return m_control.absolute_position(); }

bool ControlPropertyHolder::shown() {
    return m_control.visual_editable() && m_control.visible() && m_control.on_top_screen();
}

}  // namespace tovik::kiln
