/*
 * Draws push buttons and passes mouse events on to their listener. The base class repaints when an
 * event may change the look, and works out at each draw, from the pressed, hover and disabled
 * flags, which picture or bevel to show. The label font is made at the first draw that needs it,
 * before the label is measured. The dialog and scrollbar buttons replace only the drawing and
 * share the event handling, so a click means the same for all three.
 */
#include "framework/app/button_widget.h"

#include "framework/app/widget_fonts.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"

namespace Kiln {

namespace {

const Color face_grey(212, 212, 212);
const Color shadow_grey(132, 132, 132);
const Color white(255, 255, 255);
const Color black(0, 0, 0);

void fill(Graphics& g, const Color& c, int x, int y, int w, int h) {
    g.set_color(c);
    g.fill_rect(x, y, w, h);
}

}  // namespace

// --- ButtonWidget ---

ButtonWidget::ButtonWidget(int id, ButtonListener* listener) : m_id(id), m_listener(listener) {
    m_transparent = true;
    // By their use in draw, the entries are: 0 the label, 1 the label under the mouse, 2 the dark
    // edge, 3 the light edge, 4 the inner shade and 5 the face.
    m_colours = {black, black, black, white, shadow_grey, face_grey};
}

ButtonWidget::~ButtonWidget() = default;

// The button owns the duplicate and the caller keeps its own font. After null, the next draw with
// a label makes the default font again through ensure_font.
void ButtonWidget::set_font(Font* font) { m_font.reset(font ? font->duplicate() : nullptr); }

void ButtonWidget::update() {
    Widget::update();
    // Repeats at each update while the button is held with the mouse over it. The listener is
    // called last, since it may delete the button.
    if (m_is_down && m_is_over && m_listener) m_listener->button_down_tick(m_id);
}

void ButtonWidget::set_disabled(bool disabled) {
    Widget::set_disabled(disabled);
    if (disabled_present()) mark_dirty();
}

void ButtonWidget::mouse_enter() {
    // Repaints only when crossing the edge can show: a held button changes between pressed and
    // released, or there is a hover picture or a separate hover colour for the label.
    if (m_is_down || over_present() || colour(1) != colour(0)) mark_dirty();
    if (m_listener) m_listener->button_mouse_enter(m_id);
}

void ButtonWidget::mouse_leave() {
    if (m_is_down || over_present() || colour(1) != colour(0)) mark_dirty();
    if (m_listener) m_listener->button_mouse_leave(m_id);
}

void ButtonWidget::mouse_move(int x, int y) {
    if (m_listener) m_listener->button_mouse_move(m_id, x, y);
}

// The button is marked before its listener hears of it: the listener may
// remove or delete the button.
void ButtonWidget::mouse_down(int, int, int, int count) {
    mark_dirty();
    if (m_listener) m_listener->button_press_with_clicks(m_id, count);
}

void ButtonWidget::mouse_up(int, int, int, int) {
    mark_dirty();
    // A release away from the button, or while another program has the
    // keyboard, is no click.
    if (m_is_over && m_manager && m_manager->m_app_has_focus && m_listener) m_listener->button_depress(m_id);
}

void ButtonWidget::ensure_font(int points, int charset) {
    // An existing font is kept whatever size is asked, so the size counts only for the first font
    // made.
    if (m_font || m_label.empty()) return;
    m_font.reset(make_system_font(m_manager ? m_manager->app() : nullptr, "Arial Unicode MS", points, charset));
}

void ButtonWidget::draw_label(Graphics& g, const Color& colour, int x, int y) {
    if (!m_font) return;
    g.set_color(colour);
    draw_text(g, m_label, x, y);
}

void ButtonWidget::draw_button_image(Graphics& g, Image* image, const Rect& rect, int x, int y) {
    if (rect.width != 0) {
        if (m_button_image) g.draw_image(m_button_image, x, y, rect);
    } else if (image) {
        g.draw_image(image, x, y);
    }
}

// With a width of 100 and a label 40 wide, x is 30 centred and 60 right-aligned. With a height of
// 30, an ascent of 12 and no padding, the baseline is (30 - 2 + 12 - 1) / 2 = 19.
void ButtonWidget::label_position(int& x, int& y, int ascent_padding) {
    x = 0;
    y = 0;
    if (!m_font) return;
    const int ascent = m_font->ascent();
    if (m_label_justification == 0) x = (width - m_font->string_width(m_label)) / 2;
    else if (m_label_justification == 1) x = width - m_font->string_width(m_label);
    y = (height - ascent / 6 - ascent_padding + ascent - 1) / 2;
}

void ButtonWidget::draw(Graphics& g) {
    if (m_no_draw) return;
    // Comes before label_position, which needs the font to measure the label and gives 0, 0
    // without one.
    ensure_font(10, 0);
    bool down_look = m_is_down && m_is_over && !m_disabled;
    if (m_inverted) down_look = !down_look;
    int lx = 0, ly = 0;
    label_position(lx, ly, 0);
    g.set_font(m_font.get());
    const Color label_colour = m_is_over ? colour(1) : colour(0);

    // A hover or disabled image alone does not prevent the bevel; only the normal or the down
    // image does.
    if (!m_button_image && !m_down_image) {
        // The bevelled look.
        if (!m_frame_off) fill(g, colour(5), 0, 0, width, height);
        if (!down_look) {
            if (!m_frame_off) {
                // The light lines stop one pixel short and the dark ones run the full length, so
                // the corners at the top right and bottom left belong to the dark edge.
                fill(g, colour(3), 0, 0, width - 1, 1);
                fill(g, colour(3), 0, 0, 1, height - 1);
                fill(g, colour(2), 0, height - 1, width, 1);
                fill(g, colour(2), width - 1, 0, 1, height);
                fill(g, colour(4), 1, height - 2, width - 2, 1);
                fill(g, colour(4), width - 2, 1, 1, height - 2);
            }
            draw_label(g, label_colour, lx, ly);
        } else {
            if (!m_frame_off) {
                fill(g, colour(2), 0, 0, width - 1, 1);
                fill(g, colour(2), 0, 0, 1, height - 1);
                fill(g, colour(3), 0, height - 1, width, 1);
                fill(g, colour(3), width - 1, 0, 1, height);
                fill(g, colour(4), 1, 1, width - 3, 1);
                fill(g, colour(4), 1, 1, 1, height - 3);
            }
            draw_label(g, label_colour, lx + 1, ly + 1);
        }
        return;
    }

    if (!down_look) {
        // The disabled picture goes before the hover one, and the hover one before the normal one.
        // A button held with the mouse moved off it keeps the hover picture.
        if (m_disabled && disabled_present()) draw_button_image(g, m_disabled_image, m_disabled_rect, 0, 0);
        else if ((m_is_over || m_is_down) && over_present()) draw_button_image(g, m_over_image, m_over_rect, 0, 0);
        else if (normal_present()) draw_button_image(g, m_button_image, m_normal_rect, 0, 0);
        draw_label(g, label_colour, lx, ly);
    } else {
        if (down_present()) draw_button_image(g, m_down_image, m_down_rect, 0, 0);
        else if (over_present()) draw_button_image(g, m_over_image, m_over_rect, 1, 1);
        else if (normal_present()) draw_button_image(g, m_button_image, m_normal_rect, 1, 1);
        draw_label(g, colour(1), lx + 1, ly + 1);
    }
}

// --- DialogButton ---

DialogButton::DialogButton(Image* component_image, int id, ButtonListener* listener)
    : ButtonWidget(id, listener), m_component_image(component_image) {
    m_hand_cursor = true;
    m_colours = {white, white, black, white, shadow_grey, face_grey};
}

DialogButton::~DialogButton() = default;

void DialogButton::draw(Graphics& g) {
    if (m_no_draw) return;
    if (!m_component_image) {
        ButtonWidget::draw(g);
        return;
    }
    ensure_font(12, 1);
    const bool down = is_button_down();
    // The translation for the pressed look must not reach what is drawn after the button;
    // restore_state at the end undoes it, so no path may return in between.
    g.save_state();
    const Rect area(0, 0, width, height);
    if (m_normal_rect.width == 0) {
        // With the whole image as the frame, the box and the label move together.
        if (down) g.translate(m_down_offset.x, m_down_offset.y);
        g.draw_framed_box(area, m_component_image);
    } else {
        Rect part = m_normal_rect;
        if (m_disabled && m_disabled_rect.width > 0 && m_disabled_rect.height > 0) part = m_disabled_rect;
        else if (down) part = m_down_rect;
        else if (m_is_over) part = m_over_rect;
        g.draw_framed_box(part, area, m_component_image);
        // Only the label moves.
        if (down) g.translate(m_down_offset.x, m_down_offset.y);
    }
    if (m_font) {
        const int ascent = m_font->ascent();
        // Centred regardless of m_label_justification, then shifted by m_label_offset. Unlike the
        // base class, the height also allows for the font's ascent padding.
        const int lx = (width - m_font->string_width(m_label)) / 2 + m_label_offset.x;
        const int ly = (height - ascent / 6 - m_font->ascent_padding() + ascent - 1) / 2 + m_label_offset.y;
        g.set_font(m_font.get());
        g.set_color(m_is_over ? colour(1) : colour(0));
        draw_text(g, m_label, lx, ly);
    }
    g.restore_state();
}

// --- ScrollbuttonWidget ---

ScrollbuttonWidget::ScrollbuttonWidget(int id, ButtonListener* listener, int arrow_type)
    : ButtonWidget(id, listener), m_arrow_type(arrow_type) {}

ScrollbuttonWidget::~ScrollbuttonWidget() = default;

void ScrollbuttonWidget::draw(Graphics& g) {
    fill(g, face_grey, 0, 0, width, height);
    const bool pressed = m_is_down && m_is_over && !m_disabled;
    int p = 0;
    if (pressed) {
        g.set_color(shadow_grey);
        g.draw_rect(0, 0, width - 1, height - 1);
        p = 1;
    } else {
        fill(g, white, 1, 1, width - 2, 1);
        fill(g, white, 1, 1, 1, height - 2);
        fill(g, black, 0, height - 1, width, 1);
        fill(g, black, width - 1, 0, 1, height);
        fill(g, shadow_grey, 1, height - 2, width - 2, 1);
        fill(g, shadow_grey, width - 2, 1, 1, height - 2);
    }
    g.set_color(m_disabled ? shadow_grey : black);
    // Arrow types 3 and 4 lie sideways even when m_horizontal is off.
    const bool vertical = !m_horizontal && m_arrow_type != 3 && m_arrow_type != 4;
    // Builds the arrow from four bars 1, 3, 5 and 7 pixels long, the tip first. In a 16x16 button
    // that is not pressed, the upward arrow has its tip at row 6 and its base at row 9; the
    // downward one fills the same rows from 9 back to 6. Pressing moves it by one pixel both ways
    // through p.
    for (int i = 0; i < 4; ++i) {
        if (vertical) {
            // Id 0 points up, or left in the sideways case; any other id points down or right
            // unless the arrow type fixes the direction.
            const bool points_down = m_id != 0 && m_arrow_type != 1;
            const int row = points_down ? (height - 4) / 2 - i + p + 3 : (height - 4) / 2 + i + p;
            g.fill_rect(width / 2 - i - 1 + p, row, 2 * i + 1, 1);
        } else {
            const bool points_right = m_id != 0 && m_arrow_type != 3;
            const int column = points_right ? (width - 4) / 2 - i + p + 3 : (width - 4) / 2 + i + p;
            g.fill_rect(column, height / 2 - i - 1 + p, 1, 2 * i + 1);
        }
    }
}

}  // namespace Kiln
