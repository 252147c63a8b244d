// Controls that only draw: labels (StaticText), pictures (StaticImage) and
// the control that shows a screen's transition effect over the screen and
// swallows all input while it is in the widget tree.
#pragma once

#include <memory>
#include <string>

#include "framework/graphics/color.h"
#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/gui/spot.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/kiln/skin.h"

namespace Kiln {
class Font;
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

// A wrapped, localised text through a text spot that fills the control,
// with an optional typing effect: every step of `seconds` reveals the next
// `characters` characters, and the ones after them fade in meanwhile. The
// caller's fixed step drives it (update_typing) and decides when the text
// is complete; the reveal does not stop at the text's end.
//
// From the key: the size ("dimensions"), the text (the text table's entry of
// the key itself), the font (the "id" of the key's "/font" node, else the
// font resource key + "/font"; none draws no text) and the "color".
class StaticText : public BasicStatic {
public:
    StaticText();
    StaticText(Control& parent, const std::string& key);
    ~StaticText() override;

    // With typing on, the effect starts again from nothing revealed.
    void set_text(const std::wstring& text);
    const std::wstring& text() const { return m_spot.text(); }
    void set_font(Kiln::Font* font);
    Kiln::Font* font() const { return m_spot.font(); }
    void set_color(const Kiln::Color& color);
    // Wraps the text to the control's width and takes the wrapped block's
    // size.
    void fit();

    // Seconds 0 turns typing off (the spot's counts stay as they are).
    void set_typing(int characters_per_step, float seconds_per_step);
    void update_typing(float dt);
    bool typing() const { return m_typing; }
    int revealed() const { return m_revealed; }
    float fraction() const { return m_fraction; }
    TextSpot& spot() { return m_spot; }

    void on_draw(Kiln::Graphics* g) override;
    void adjust_dimensions(math::Dimensions2<int>& dimensions) override;

private:
    void restart_typing();

    TextSpot m_spot;
    bool m_typing = false;
    int m_chars_per_step = 0;
    int m_revealed = 0;
    int m_fading = 0;
    float m_fraction = 0.0f;
    float m_elapsed = 0.0f;
    float m_step = 0.0f;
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
    Kiln::Image* image() const { return m_spot.image(); }
    math::Dimensions2<int> image_size() const { return m_spot.image_size(); }

    void on_draw(Kiln::Graphics* g) override;
    void on_dimensions_changed() override;

private:
    void load_image();

    std::string m_key;
    ImageSpot m_spot;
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
