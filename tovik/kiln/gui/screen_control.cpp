#include "tovik/kiln/gui/screen_control.h"

namespace tovik::kiln {

ScreenControl::ScreenControl(const std::string& key, screens::Screen& screen) : Control(key), m_screen(screen) {}

ScreenControl::~ScreenControl() {
    if (Kiln::WidgetContainer* parent = widget()->parent()) parent->remove_widget(widget());
}

}  // namespace tovik::kiln
