// A slider with a skinned look: the framework's slider drawn from the skin's
// thumb and track images, reporting its value in percent.
//
// Skin: the node's "position" and "dimensions"; the image resources
// key + "/thumb" (required: a missing one raises the skin's error from the
// constructor) and key + "/track" (optional).
#pragma once

#include <functional>
#include <string>

#include "framework/app/slider.h"
#include "tovik/kiln/gui/widget_registry.h"

namespace Kiln {
class WidgetContainer;
}

namespace tovik::kiln {

class Slidebar : public Kiln::Slider {
public:
    // Reads the skin and adds the slider to `parent`.
    Slidebar(Kiln::WidgetContainer& parent, const std::string& key);
    // Leaves its parent and the registry.
    ~Slidebar() override;

    // The value becomes percent × 0.01 (the callback is not called).
    void set_value_percent(int percent);
    // Receives trunc(value × 100) whenever the framework reports a value.
    void set_on_value(std::function<void(int)> callback) { m_on_value = std::move(callback); }

    // The framework's report of a new value (0 to 1).
    void on_value(double value);

    const std::string& key() const { return m_key; }
    bool dragging() const { return m_dragging; }

private:
    std::string m_key;
    std::function<void(int)> m_on_value;
    impl::RegistryEntry m_entry;
};

}  // namespace tovik::kiln
