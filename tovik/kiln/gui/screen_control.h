// The root control of a screen: the parent of all the screen's controls and
// a top-level widget while the screen is on the stack. Event delivery stops
// its tooltip search at the first of these (the top screen's), and controls
// ask it whether they lie on the top screen. The skinned background and the
// screen's keys come with the skinned screens.
#pragma once

#include <string>

#include "tovik/kiln/gui/control.h"

namespace tovik::screens {
class Screen;
}

namespace tovik::kiln {

class ScreenControl : public Control {
public:
    ScreenControl(const std::string& key, screens::Screen& screen);
    // Takes its widget out of the widget manager.
    ~ScreenControl() override;

    screens::Screen& screen() const { return m_screen; }

private:
    screens::Screen& m_screen;
};

}  // namespace tovik::kiln
