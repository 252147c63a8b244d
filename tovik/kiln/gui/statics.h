// Controls that only draw: labels (StaticText), pictures (StaticImage) and
// the control that shows a screen's transition effect over the screen and
// swallows all input while it is in the widget tree.
#pragma once

#include <memory>
#include <string>

#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/skin.h"

namespace Kiln {
class Image;
}

namespace tovik::kiln {

class PushScreenEffect;

class BasicStatic : public Control {
public:
    BasicStatic() = default;
    explicit BasicStatic(const std::string& key) : Control(key) {}
    BasicStatic(Control& parent, const std::string& key) : Control(parent, key) {}
    ~BasicStatic() override = default;
};

// One image: the file the key's node names ("path"), else the image
// resource whose id is the key. The control keeps the skin's dimensions of
// the key; the image is drawn unscaled from the control's top-left, cut to
// the control.
class StaticImage : public BasicStatic {
public:
    explicit StaticImage(const std::string& key);
    StaticImage(Control& parent, const std::string& key);
    ~StaticImage() override;

    // Not owned. A new image sets the control's size to the image's; null
    // keeps the size.
    void set_image(Kiln::Image* image);
    Kiln::Image* image() const { return m_image; }
    math::Dimensions2<int> image_size() const;

    void on_draw(Kiln::Graphics* g) override;

private:
    void load_image();

    std::string m_key;
    Kiln::Image* m_image = nullptr;
    SkinImagePtr m_file_image;  // keeps an image loaded from a file alive
};

// Draws a transition effect (not owned) and takes every event while it is
// in the widget tree, so that nothing beneath it sees an unconsumed one.
class PushScreenEffectControl : public Control {
public:
    explicit PushScreenEffectControl(PushScreenEffect* effect = nullptr) : m_effect(effect) {}
    ~PushScreenEffectControl() override = default;

    // Binds the effect and clears the drawn flag.
    void set_effect(PushScreenEffect* effect) {
        m_effect = effect;
        m_drawn = false;
    }
    PushScreenEffect* effect() const { return m_effect; }
    // Drawn since the flag was last cleared.
    bool drawn_once() const { return m_drawn; }
    void clear_drawn() { m_drawn = false; }

    EventResult accepts(const events::Event& event) override {
        (void)event;
        return {true};
    }
    EventResult on_event(events::Event& event) override {
        (void)event;
        return {true};
    }
    void on_draw(Kiln::Graphics* g) override;

private:
    PushScreenEffect* m_effect;
    bool m_drawn = false;
};

}  // namespace tovik::kiln
