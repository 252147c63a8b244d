/*
 * Builds a framework slider from skin entries and converts between the framework's fraction and
 * whole percent. Images load and the rectangle is set before the slider joins its parent, so a
 * skin error leaves the parent untouched.
 */
#include "tovik/kiln/gui/slidebar.h"

#include <cmath>

#include "tovik/kiln/skin.h"

namespace tovik::kiln {

Slidebar::Slidebar(Kiln::WidgetContainer& parent, const std::string& key)
    : Kiln::Slider(nullptr, nullptr, WidgetRegistry::instance(WidgetKind::slide_bar).add(nullptr),
                   WidgetRegistry::instance(WidgetKind::slide_bar).slider_listener()),
      m_key(key),
      m_entry(WidgetKind::slide_bar, m_id, this) {
    Skin& language = skin();
    // Raises when the thumb is missing; the registry entry goes with it.
    m_thumb_image = language.image(key + "/thumb");
    m_track_image = language.find_image(key + "/track");
    const math::Point2<int> position = language.position(key);
    const math::Dimensions2<int> size = language.dimensions(key);
    resize(position.x, position.y, size.width, size.height);
    parent.add_widget(this);
}

Slidebar::~Slidebar() {
    // The parent can already be null here, in which case there is nothing to leave.
    if (Kiln::WidgetContainer* container = parent()) container->remove_widget(this);
}

void Slidebar::set_value_percent(int percent) { set_value(percent * 0.01); }

void Slidebar::on_value(double value) {
    // Truncation, not rounding: 0.999 reports 99, and 100 needs a full 1.0.
    if (m_on_value) m_on_value(static_cast<int>(std::trunc(value * 100.0)));
}

}  // namespace tovik::kiln
