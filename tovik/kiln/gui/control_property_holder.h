// The property holder of a skinned control: its node's "position" and
// "dimensions" in the language property file, as the property window and the
// overlay of rectangles edit them. Joins the published overlay while it
// lives.
#pragma once

#include <string>

#include "tovik/kiln/property_kiln.h"

namespace tovik::kiln {

class Control;

class ControlPropertyHolder : public RectanglePropertyHolderBase {
public:
    ControlPropertyHolder(Control& control, const std::string& key);
    ~ControlPropertyHolder() override;

    // The "position" property of the node as two numbers.
    math::Point2<int> position() override;
    // The control's size.
    math::Dimensions2<int> dimensions() override;
    // Write the properties as text (a control bound to them follows).
    void set_position(const math::Point2<int>& position) override;
    void set_dimensions(const math::Dimensions2<int>& dimensions) override;
    math::Point2<int> absolute_position() override;
    // Editable in the overlay, visible, and on the top screen.
    bool shown() override;

    Control& control() const { return m_control; }

private:
    void write(const std::string& name, const std::string& text);

    Control& m_control;
};

}  // namespace tovik::kiln
