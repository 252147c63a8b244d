/*
 * Keeps a scroll value between 0 and the maximum less the page size, and turns presses, drags and
 * held buttons into changes of it. User input goes through set_value, which clamps, reports to the
 * listener and asks for a redraw; changed limits clamp the value again and report only if it
 * moved. Drawing and hit testing compute the thumb from the same value, maximum and page size, so
 * they agree. The bar starts disabled, and clamping enables it and its two buttons once there is
 * something to scroll.
 */
#include "framework/app/scrollbar_widget.h"

#include <cmath>

#include "framework/graphics/graphics.h"

namespace Kiln {

namespace {

const Color track_light(232, 232, 232);
const Color track_dark(48, 48, 48);

// Half added, then truncated toward zero.
int round_half_up(double v) { return int(v + 0.5); }

}  // namespace

ScrollbarWidget::ScrollbarWidget(int id, ScrollListener* listener) : m_id(id), m_listener(listener) {
    m_disabled = true;
    // The ids 0 and 1 come back through button_press and button_down_tick, where arrow_step takes
    // 0 as backward and anything else as forward.
    m_up_button = new ScrollbuttonWidget(0, this, 0);
    m_down_button = new ScrollbuttonWidget(1, this, 0);
    m_up_button->m_disabled = true;
    m_down_button->m_disabled = true;
    add_widget(m_up_button);
    add_widget(m_down_button);
}

ScrollbarWidget::~ScrollbarWidget() { remove_all_widgets(true, false); }

void ScrollbarWidget::report() {
    if (m_listener) m_listener->scroll_position(m_id, m_value);
}

void ScrollbarWidget::clamp_value() {
    const double old = m_value;
    // The upper limit must be applied before the lower one. With maximum 50 and page 80 the limit
    // is -30, and the next test lifts that to 0.
    if (m_value > m_max_value - m_page_size) m_value = m_max_value - m_page_size;
    // No NaN may reach a position (from a NaN asked for, or from limits
    // that are not numbers).
    if (m_value < 0.0 || std::isnan(m_value)) m_value = 0.0;
    const bool scrollable = m_page_size < m_max_value;
    set_disabled(!scrollable);
    m_up_button->set_disabled(!scrollable);
    m_down_button->set_disabled(!scrollable);
    if (m_invisible_if_no_scroll) {
        set_visible(scrollable);
        m_down_button->set_visible(scrollable);
        m_up_button->set_visible(scrollable);
    }
    // Tells the listener only when the clamp changed the value. set_value reports as well, so an
    // out-of-range request is reported twice, both times with the clamped value.
    if (m_value != old) report();
}

void ScrollbarWidget::set_max_value(double max_value) {
    m_max_value = max_value;
    clamp_value();
    mark_dirty();
}

void ScrollbarWidget::set_page_size(double page_size) {
    m_page_size = page_size;
    clamp_value();
    mark_dirty();
}

void ScrollbarWidget::set_value(double value) {
    m_value = value;
    clamp_value();
    report();
    mark_dirty();
}

void ScrollbarWidget::set_invisible_if_no_scroll(bool invisible) {
    m_invisible_if_no_scroll = invisible;
    // Hides at once; the next clamp_value shows the parts again if there is something to scroll.
    // Passing false leaves the current visibility alone.
    if (invisible) {
        set_visible(false);
        m_up_button->set_visible(false);
        m_down_button->set_visible(false);
    }
}

// Does not move the buttons; their places follow from resize_scrollbar, which reads this flag and
// so has to be called after it.
void ScrollbarWidget::set_horizontal(bool horizontal) {
    m_horizontal = horizontal;
    m_up_button->m_horizontal = horizontal;
    m_down_button->m_horizontal = horizontal;
    mark_dirty();
}

void ScrollbarWidget::resize_scrollbar(int nx, int ny, int w, int h) {
    resize(nx, ny, w, h);
    // The buttons are squares as wide as the bar is thick: a horizontal bar of 200 by 16 has its
    // second button at x = 184.
    if (m_horizontal) {
        m_up_button->resize(0, 0, h, h);
        m_down_button->resize(w - h, 0, h, h);
    } else {
        m_up_button->resize(0, 0, w, w);
        m_down_button->resize(0, h - w, w, w);
    }
}

// The buttons are square, so their width serves both directions. A length of 200 with buttons of
// 16 leaves 168.
int ScrollbarWidget::track_size() { return (m_horizontal ? width : height) - 2 * m_up_button->width; }

int ScrollbarWidget::thumb_size() {
    if (m_page_size > m_max_value) return 0;
    // With nothing to scroll (max and page both 0) the thumb keeps its
    // least size instead of dividing by zero.
    if (!(m_max_value > 0.0)) return 8;
    // The thumb takes the page's share of the track: 168 * 100 / 400 gives 42. A page of 10 would
    // give 4, which is raised to 8 so that the thumb can still be grabbed.
    const int size = round_half_up(track_size() * m_page_size / m_max_value);
    return size < 8 ? 8 : size;
}

int ScrollbarWidget::thumb_position() {
    const int start = m_up_button->width;
    if (!(m_page_size < m_max_value)) return start;
    // Uses the real thumb size, least size included, so the thumb ends exactly at the track's end.
    // With track 168, thumb 42, maximum 400 and page 100, value 150 gives 16 + 126 * 150 / 300 =
    // 79.
    return start + round_half_up((track_size() - thumb_size()) * m_value / (m_max_value - m_page_size));
}

int ScrollbarWidget::hit_part(int px, int py) {
    const int c = m_horizontal ? px : py;
    const int position = thumb_position();
    if (c < position) return -1;
    if (c >= position + thumb_size()) return 1;
    return 0;
}

void ScrollbarWidget::set_thumb_position(int position) {
    const int room = track_size() - thumb_size();
    // A thumb that fills the track has nowhere to go.
    if (room <= 0) return;
    // The inverse of thumb_position: 79 in that example gives 300 * 63 / 126 = 150. Positions
    // beyond the track are left to the clamp in set_value.
    set_value((m_max_value - m_page_size) * (position - m_up_button->width) / room);
}

// Allows one unit of slack for fractional values, and is also true when the whole content fits on
// a page.
bool ScrollbarWidget::at_end() { return m_max_value - m_page_size - m_value <= 1.0; }

void ScrollbarWidget::go_to_end() {
    m_value = m_max_value - m_page_size;
    clamp_value();
    set_value(m_value);
}

void ScrollbarWidget::mouse_down(int mx, int my, int, int) {
    if (!m_disabled) {
        switch (hit_part(mx, my)) {
            case -1:
                set_value(m_value - m_page_size);
                m_paging = 1;
                m_page_repeat = 0;
                break;
            case 1:
                set_value(m_value + m_page_size);
                m_paging = 2;
                m_page_repeat = 0;
                break;
            default:
                m_dragging_thumb = true;
                // The thumb's start and the press point are kept so that a drag moves the thumb by
                // the mouse's distance, without a jump to the cursor.
                m_drag_start_thumb = thumb_position();
                m_press_x = mx;
                m_press_y = my;
                break;
        }
    }
    m_last_x = mx;
    m_last_y = my;
}

void ScrollbarWidget::mouse_drag(int mx, int my) {
    // Measured from the press, not from the last event, so rounding does not add up and an
    // overshooting cursor must come back before the thumb moves again.
    if (m_dragging_thumb) set_thumb_position(m_drag_start_thumb + (m_horizontal ? mx - m_press_x : my - m_press_y));
    m_last_x = mx;
    m_last_y = my;
}

void ScrollbarWidget::mouse_up(int, int, int, int) {
    m_paging = 0;
    m_dragging_thumb = false;
    mark_dirty();
}

void ScrollbarWidget::update() {
    Widget::update();
    if (m_paging == 0) return;
    const int part = m_paging == 1 ? -1 : 1;
    if (hit_part(m_last_x, m_last_y) == part) {
        // The first repeat comes after 25 updates; restarting at 20 makes later ones follow every
        // 5. The hit test runs anew each time because paging moves the thumb.
        if (++m_page_repeat >= 25) {
            set_value(m_paging == 1 ? m_value - m_page_size : m_value + m_page_size);
            m_page_repeat = 20;
        }
    } else {
        // The thumb has reached the cursor.
        m_paging = 0;
        mark_dirty();
    }
}

void ScrollbarWidget::arrow_step(int id) { set_value(id == 0 ? m_value - 1.0 : m_value + 1.0); }

void ScrollbarWidget::button_press(int id) {
    m_arrow_repeat = 0;
    arrow_step(id);
}

void ScrollbarWidget::button_down_tick(int id) {
    if (++m_arrow_repeat >= 25) {
        arrow_step(id);
        // After the 25th tick the counter stays one short of the limit, so from then on each tick
        // steps once.
        m_arrow_repeat = 24;
    }
}

void ScrollbarWidget::draw(Graphics& g) {
    const int t = thumb_size();
    const int p = thumb_position();
    // Only the side being paged is dark. With a thumb size of 0 the two fills meet at p and cover
    // the whole bar.
    const Color& before = m_paging == 1 ? track_dark : track_light;
    const Color& after = m_paging == 2 ? track_dark : track_light;
    if (m_horizontal) {
        g.set_color(before);
        g.fill_rect(0, 0, p, height);
        if (t > 0) draw_thumb(g, p, 0, t, height);
        g.set_color(after);
        g.fill_rect(p + t, 0, width - p - t, height);
    } else {
        g.set_color(before);
        g.fill_rect(0, 0, width, p);
        if (t > 0) draw_thumb(g, 0, p, width, t);
        g.set_color(after);
        g.fill_rect(0, p + t, width, height - p - t);
    }
}

// The order matters: the later dark edges overpaint the ends of the white ones at the shared
// corners.
void ScrollbarWidget::draw_thumb(Graphics& g, int tx, int ty, int w, int h) {
    g.set_color(Color(212, 212, 212));
    g.fill_rect(tx, ty, w, h);
    g.set_color(Color(255, 255, 255));
    g.fill_rect(tx + 1, ty + 1, w - 2, 1);
    g.fill_rect(tx + 1, ty + 1, 1, h - 2);
    g.set_color(Color(0, 0, 0));
    g.fill_rect(tx, ty + h - 1, w, 1);
    g.fill_rect(tx + w - 1, ty, 1, h);
    g.set_color(Color(132, 132, 132));
    g.fill_rect(tx + 1, ty + h - 2, w - 2, 1);
    g.fill_rect(tx + w - 2, ty + 1, 1, h - 2);
}

}  // namespace Kiln
