// Push buttons: the plain button drawn from images or as a bevelled box with
// a label, the dialog button framed from one image, and the arrow button of
// a scrollbar. Each reports to a ButtonListener given at construction (not
// owned); a listener may change, hide or remove the button from inside a
// call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/app/widget.h"

namespace Kiln {

class Font;

class ButtonListener {
public:
    virtual ~ButtonListener() = default;
    virtual void button_press_with_clicks(int id, int clicks) {
        (void)clicks;
        button_press(id);
    }
    virtual void button_press(int id) { (void)id; }
    virtual void button_depress(int id) { (void)id; }
    virtual void button_down_tick(int id) { (void)id; }
    virtual void button_mouse_enter(int id) { (void)id; }
    virtual void button_mouse_leave(int id) { (void)id; }
    virtual void button_mouse_move(int id, int x, int y) { (void)id, (void)x, (void)y; }
};

class ButtonWidget : public Widget {
public:
    ButtonWidget(int id, ButtonListener* listener);
    ~ButtonWidget() override;

    // The rect part of button_image at (x, y) when rect has a width, else
    // the whole of `image`.
    virtual void draw_button_image(Graphics& g, Image* image, const Rect& rect, int x, int y);
    // Keeps a copy of the font (null: none).
    virtual void set_font(Font* font);
    virtual bool is_button_down() const { return m_is_down && m_is_over && !m_disabled; }

    void update() override;
    void draw(Graphics& g) override;
    void set_disabled(bool disabled) override;
    void mouse_enter() override;
    void mouse_leave() override;
    void mouse_move(int x, int y) override;
    void mouse_down(int x, int y, int button, int count) override;
    void mouse_up(int x, int y, int button, int count) override;

    Font* font() const { return m_font.get(); }

    std::int32_t m_id;
    std::wstring m_label;
    // 0 centred, 1 right-aligned, any other value left-aligned.
    std::int32_t m_label_justification = 0;
    Image* m_button_image = nullptr;
    Image* m_over_image = nullptr;
    Image* m_down_image = nullptr;
    Image* m_disabled_image = nullptr;
    Rect m_normal_rect, m_over_rect, m_down_rect, m_disabled_rect;
    // The pressed and released looks swap.
    bool m_inverted = false;
    bool m_no_draw = false;
    // No face and no bevel in the look without images.
    bool m_frame_off = false;
    ButtonListener* m_listener;

protected:
    // Makes the label font when the button has none and a label to draw.
    void ensure_font(int points, int charset);
    // Where the label's baseline starts, by the justification (0, 0
    // without a font).
    void label_position(int& x, int& y, int ascent_padding);

    std::unique_ptr<Font> m_font;

private:
    bool over_present() const { return m_over_image || m_over_rect.width != 0; }
    bool down_present() const { return m_down_image || m_down_rect.width != 0; }
    bool disabled_present() const { return m_disabled_image || m_disabled_rect.width != 0; }
    bool normal_present() const { return m_button_image || m_normal_rect.width != 0; }
    void draw_label(Graphics& g, const Color& colour, int x, int y);
};

class DialogButton : public ButtonWidget {
public:
    DialogButton(Image* component_image, int id, ButtonListener* listener);
    ~DialogButton() override;

    void draw(Graphics& g) override;

    Image* m_component_image;
    Point m_down_offset{1, 1};
    Point m_label_offset{0, 0};
};

class ScrollbuttonWidget : public ButtonWidget {
public:
    ScrollbuttonWidget(int id, ButtonListener* listener, int arrow_type);
    ~ScrollbuttonWidget() override;

    void draw(Graphics& g) override;

    bool m_horizontal = false;
    // 1 always up, 3 always left; otherwise by id and orientation.
    std::int32_t m_arrow_type;
};

}  // namespace Kiln
