// What the session controller asks of a screen it keeps alive after a push
// (SessionControllerBase::push_screen): whether the screen has left the
// stack. gui::BasicScreen answers; any other screen is kept until the
// controller goes.
#pragma once

namespace tovik::game::gui {

class KeptScreen {
public:
    virtual bool removed() const = 0;

protected:
    ~KeptScreen() = default;
};

}  // namespace tovik::game::gui
