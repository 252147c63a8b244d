// A tooltip: a control shown as the widget manager's popup widget while the
// cursor rests on a control that offers it (Control::tooltip). This is the
// bare control the screen system places and hides; the skinned frame and
// the text tooltip build on it.
#pragma once

#include <string>

#include "tovik/kiln/gui/control.h"

namespace tovik::kiln {

class Tooltip : public Control {
public:
    // Keyless: the rectangle is not read from the skin. `key` names the
    // tooltip's skin node for the frame.
    explicit Tooltip(const std::string& key = std::string());
    // Stops being the widget manager's popup when it still is one.
    ~Tooltip() override;

    const std::string& tooltip_key() const { return m_key; }

private:
    std::string m_key;
};

}  // namespace tovik::kiln
