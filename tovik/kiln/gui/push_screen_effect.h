// Transition effects that a screen shows in place of its controls right
// after it was pushed, and the capture of a screen into an image for them.
//
// A screen returns a new effect from BasicScreen::push_screen_effect (and
// keeps it). The screen binds it to its effect control, hides its controls,
// starts it, and then calls update once per fixed step, but only after a
// frame showed the effect, until update returns false; then the controls
// come back and on_push_effect_finished runs.
#pragma once

#include <memory>

namespace Kiln {
class Graphics;
class MemoryImage;
}

namespace tovik::kiln {

class BasicScreen;
class PushScreenEffectControl;

class PushScreenEffect {
public:
    explicit PushScreenEffect(BasicScreen& screen) : m_screen(screen) {}
    virtual ~PushScreenEffect() = default;
    PushScreenEffect(const PushScreenEffect&) = delete;
    PushScreenEffect& operator=(const PushScreenEffect&) = delete;

    // Begins the effect.
    virtual void start() {}
    // One step; true while the effect still runs.
    virtual bool update() { return false; }
    virtual void on_draw(Kiln::Graphics* g) { (void)g; }

    BasicScreen& screen() const { return m_screen; }
    PushScreenEffectControl* control() const { return m_control; }
    void set_control(PushScreenEffectControl* control) { m_control = control; }
    bool running() const { return m_running; }
    void set_running(bool running) { m_running = running; }

private:
    BasicScreen& m_screen;
    PushScreenEffectControl* m_control = nullptr;
    bool m_running = false;
};

// The screen's root control with all its children as they would be drawn
// now, also when the root control is hidden. The caller owns the image.
std::unique_ptr<Kiln::MemoryImage> create_screen_image(BasicScreen& screen);

}  // namespace tovik::kiln
