/*
 * Turns mouse input into a value from 0 to 1 and draws the thumb where that value puts it. The
 * thumb's position is not stored: hit testing, dragging and drawing derive it from m_value through
 * thumb_offset, so they agree. A press on the thumb keeps the grab offset and sets m_dragging,
 * which mouse_drag needs and mouse_up_at clears.
 */
#include "framework/app/slider.h"

#include <cmath>
#include <memory>

#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"

namespace Kiln {

namespace {

constexpr int cursor_pointer = 0;
constexpr int cursor_dragging = 2;

// NaN needs its own test because it compares false with both bounds; let through, it would reach
// the conversion to int in thumb_offset.
double clamp_unit(double v) {
    if (std::isnan(v) || v < 0.0) return 0.0;
    return v > 1.0 ? 1.0 : v;
}

}  // namespace

Slider::Slider(Image* track_image, Image* thumb_image, int id, SliderListener* listener)
    : m_listener(listener), m_id(id), m_track_image(track_image), m_thumb_image(thumb_image) {}

int Slider::thumb_extent() const {
    if (!m_thumb_image) return 0;
    return m_horizontal ? m_thumb_image->get_width() : m_thumb_image->get_height();
}

// The thumb travels over the length it does not cover itself: a 200-pixel slider with a 20-pixel
// thumb at 0.5 gives 180 * 0.5 = 90.
int Slider::thumb_offset() const { return int((extent() - thumb_extent()) * m_value); }

// Half-open range; without a thumb image the extent is 0, so no point hits and a press sets the
// value instead.
bool Slider::on_thumb(int x, int y) const {
    const int c = coordinate(x, y);
    const int t = thumb_offset();
    return c >= t && c < t + thumb_extent();
}

void Slider::set_cursor(int kind) {
    if (m_manager && m_manager->app()) m_manager->app()->set_cursor_kind(kind);
}

void Slider::set_value(double value) {
    m_value = clamp_unit(value);
    mark_dirty_full();
}

void Slider::mouse_down_with_clicks(int x, int y, int) {
    if (on_thumb(x, y)) {
        set_cursor(cursor_dragging);
        const int offset = coordinate(x, y) - thumb_offset();
        if (m_horizontal) m_drag_offset_x = offset;
        else m_drag_offset_y = offset;
        m_dragging = true;
    } else {
        // The thumb jumps; the listener hears of it at the release. A
        // slider of no length has no point to jump to.
        const int e = extent();
        // A press at 150 of 200 gives 0.75. m_dragging stays false, so moving on with the button
        // held changes nothing.
        set_value(e > 0 ? double(coordinate(x, y)) / e : 0.0);
    }
}

void Slider::mouse_move(int x, int y) { set_cursor(on_thumb(x, y) ? cursor_dragging : cursor_pointer); }

void Slider::mouse_drag(int x, int y) {
    if (!m_dragging) return;
    // A thumb as long as the slider has no room to move.
    const int room = extent() - thumb_extent();
    if (room <= 0) return;
    const int offset = m_horizontal ? m_drag_offset_x : m_drag_offset_y;
    // Subtracting the grab offset keeps the thumb from jumping under the pointer: grabbed 5 pixels
    // in and moved to 140 with 180 of room, the value is 135 / 180 = 0.75.
    const double value = clamp_unit(double(coordinate(x, y) - offset) / room);
    if (value == m_value) return;
    m_value = value;
    if (m_listener) m_listener->slider_value(m_id, m_value);
    mark_dirty_full();
}

void Slider::mouse_up_at(int, int) {
    m_dragging = false;
    set_cursor(cursor_pointer);
    if (m_listener) m_listener->slider_value(m_id, m_value);
}

void Slider::mouse_leave() {
    if (!m_dragging) set_cursor(cursor_pointer);
}

void Slider::draw(Graphics& g) {
    if (m_track_image) {
        if (m_horizontal) {
            const int cw = m_track_image->get_width() / 3;
            const int ch = m_track_image->get_height();
            // An image narrower than three pixels has no slices to draw.
            if (cw > 0 && ch > 0) {
                const int y0 = (height - ch) / 2;
                g.draw_image(m_track_image, 0, y0, Rect(0, 0, cw, ch));
                auto middle = g.allocate();
                middle->clip_rect(cw, y0, width - 2 * cw, ch);
                // Rounded up so the middle is filled: width 100 and cw 30 give 2 copies, at 30 and
                // 60. The clip ends at 70, where the right slice starts.
                const int copies = (width - cw - 1) / cw;
                for (int i = 1; i <= copies; ++i) middle->draw_image(m_track_image, i * cw, y0, Rect(cw, 0, cw, ch));
                g.draw_image(m_track_image, width - cw, y0, Rect(2 * cw, 0, cw, ch));
            }
        } else {
            const int cw = m_track_image->get_width();
            const int ch = m_track_image->get_height() / 3;
            if (cw > 0 && ch > 0) {
                g.draw_image(m_track_image, 0, 0, Rect(0, 0, cw, ch));
                auto middle = g.allocate();
                middle->clip_rect(0, ch, cw, height - 2 * ch);
                const int copies = (height - ch - 1) / ch;
                for (int i = 1; i <= copies; ++i) middle->draw_image(m_track_image, 0, i * ch, Rect(0, ch, cw, ch));
                g.draw_image(m_track_image, 0, height - ch, Rect(0, 2 * ch, cw, ch));
            }
        }
    }
    if (m_thumb_image) {
        const int t = thumb_offset();
        if (m_horizontal) g.draw_image(m_thumb_image, t, (height - m_thumb_image->get_height()) / 2);
        else g.draw_image(m_thumb_image, (width - m_thumb_image->get_width()) / 2, t);
    }
}

}  // namespace Kiln
