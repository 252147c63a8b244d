// The root control of a screen: the parent of all the screen's controls and
// a top-level widget while the screen is on the stack. It draws the
// screen's skinned background, hands the screen its mouse movements, and
// turns what no child consumed into screen operations: on the top screen a
// click calls on_select, Enter on_forward and Escape on_back; a modal
// screen's root consumes whatever its children left. Event delivery stops
// its tooltip search at the first of these (the top screen's), and controls
// ask it whether they lie on the top screen.
#pragma once

#include <string>

#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/skin.h"

namespace Kiln {
class Image;
}

namespace tovik::screens {
class Screen;
}

namespace tovik::kiln {

class ScreenControl : public Control {
public:
    // With a key: the background is the file the language skin names at
    // key + "/background-image" ("path"), else the image resource
    // key + "/background"; a control without a size takes the background's.
    ScreenControl(const std::string& key, screens::Screen& screen);
    // Takes its widget out of the widget manager.
    ~ScreenControl() override;

    screens::Screen& screen() const { return m_screen; }
    Kiln::Image* background() const { return m_background; }
    // Not owned; marks the control dirty.
    void set_background(Kiln::Image* image);
    bool centered() const { return m_centered; }
    // True also moves the control to the middle of the screen.
    void set_centered(bool centered);

    EventResult accepts(const events::Event& event) override {
        (void)event;
        return {true};
    }
    EventResult on_event(events::Event& event) override;
    // The background (stretched when its size differs), then the screen's
    // own drawing.
    void on_draw(Kiln::Graphics* g) override;
    void on_mouse_move(int x, int y) override;

private:
    screens::Screen& m_screen;
    Kiln::Image* m_background = nullptr;
    SkinImagePtr m_file_background;  // keeps a background loaded from a file alive
    bool m_centered = false;
};

}  // namespace tovik::kiln
