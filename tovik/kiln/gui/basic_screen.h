// A skinned screen: a screen of the stack whose controls hang below one
// root control (ScreenControl) that becomes a top-level widget while the
// screen is on the stack. A modal screen darkens what lies below it with a
// shade (black at 128 / (modal screens on the stack at construction + 1));
// a screen may cover its first frames with a transition effect returned by
// push_screen_effect. The screen system (tovik::kiln::ScreenSystem) adds and
// removes the widgets as the stack changes.
//
// A screen's controls exist from construction to destruction; only their
// widgets come and go. A disabled screen's root widget has all its widget
// flags removed, so that it is neither drawn nor given framework input.
#pragma once

#include <memory>
#include <string>

#include "framework/graphics/memory_image.h"
#include "tovik/geometry.h"
#include "tovik/kiln/gui/screens.h"

namespace Kiln {
class Graphics;
}

namespace tovik::kiln {

class Control;
class PushScreenEffect;
class PushScreenEffectControl;
class ScreenControl;
class ScreenSystem;
class StaticImage;

class BasicScreen : public screens::Screen {
public:
    // `key` is the screen's skin node ("menu/game"), read by its root control.
    BasicScreen(ScreenSystem& system, const std::string& key);
    ~BasicScreen() override;

    void on_enabled() override;
    void on_disabled() override;
    void on_activated() override;
    // Keeps a running transition effect going; screens that override it
    // call it.
    void on_calculate() override;

    // Add and remove the shade's widget (only a modal screen shows it).
    virtual void show_shade();
    // Asks push_screen_effect for an effect and, when there is one, shows it
    // in place of the screen's controls and starts it.
    virtual void start_push_effect();
    virtual void hide_shade();
    // After the screen left the stack.
    virtual void on_removed() {}
    // Escape, Enter and a click that nothing else took, on the top screen.
    virtual void on_back() {}
    virtual void on_forward() {}
    virtual void on_select() {}
    // Drawing over the background, by the root control.
    virtual void on_screen_control_draw(Kiln::Graphics* g) { (void)g; }
    // The mouse moved over the root control (its own coordinates).
    virtual void on_mouse_move(int x, int y) { (void)x, (void)y; }
    // A new transition effect for this screen (kept by the screen), or null.
    virtual PushScreenEffect* push_screen_effect() { return nullptr; }
    // After the transition effect ended.
    virtual void on_push_effect_finished() {}

    const std::string& key() const { return m_key; }
    // The root control; raises when there is none.
    ScreenControl& control() const;
    math::Dimensions2<int> size() const;
    // For a modal screen first the shade, then the root control.
    void set_control_visible(bool visible);
    void hide_control() { set_control_visible(false); }
    float shade_alpha() const { return m_shade_alpha; }
    // x from 0 to 1.
    void set_shade_alpha(float x);
    // Clears the shade and fills it with black of this alpha (0 to 255).
    void fill_shade(int alpha);

    ScreenSystem& kiln_system() const { return m_kiln_system; }
    StaticImage& shade_control() const { return *m_shade_control; }
    PushScreenEffectControl& effect_control() const { return *m_push_effect_control; }
    // The running effect, or null.
    PushScreenEffect* push_effect() const { return m_push_effect; }

private:
    void add_top_level(Control& control);
    void remove_top_level(Control& control);
    void stop_push_effect();
    // Paints the shade picture for the last fill asked, unless already done.
    void paint_shade();
    void set_shade_visible(bool visible);

    ScreenSystem& m_kiln_system;
    std::string m_key;
    Kiln::MemoryImage m_shade_image;
    std::unique_ptr<ScreenControl> m_root_control;
    std::unique_ptr<StaticImage> m_shade_control;
    std::unique_ptr<PushScreenEffectControl> m_push_effect_control;
    float m_shade_alpha = 0.0f;
    int m_shade_fill = 0;
    bool m_shade_painted = false;
    PushScreenEffect* m_push_effect = nullptr;
};

}  // namespace tovik::kiln
