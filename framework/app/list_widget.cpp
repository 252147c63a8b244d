/*
 * Keeps a scrollable column of text lines and turns mouse movement, clicks and the wheel into
 * hilites, listener calls and scrolling. Text and colour live in two parallel vectors, so code
 * that inserts, removes or reorders lines must change both alike. Scrolling is counted in lines,
 * with fractions: resize works out how many lines fit, the scrollbar reports a position through
 * scroll_position, and draw and mouse_move both use that position to map lines to pixels. A click
 * carries no line of its own but goes to whichever line the last mouse move hilited.
 */
#include "framework/app/list_widget.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "framework/app/control_app.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"

namespace Kiln {

// The line height is taken from the font once, here. Without a font it stays -1, and line_height
// then asks m_font at each call.
ListWidget::ListWidget(int id, Font* font, ListListener* listener)
    : m_id(id), m_font(font), m_listener(listener), m_item_height(font ? font->height() : -1) {
    // By index: background, frame, text colour given to new lines, hilited text, band behind the
    // selected line, selected text.
    static const int rows[6][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                   {0, 192, 0},     {0, 0, 128},     {255, 255, 255}};
    set_colours_rgb(rows, 6);
}

ListWidget::~ListWidget() = default;

// Gives 0 when there is neither a set height nor a font, so code that divides by it must check
// first, as resize and mouse_move do.
int ListWidget::line_height() const {
    if (m_item_height != -1) return m_item_height;
    return m_font ? m_font->height() : 0;
}

void ListWidget::set_cursor(int kind) { set_control_cursor(this, kind); }

// Virtual, so a derived list can sort by something other than the visible text; sort fetches its
// keys through here.
std::wstring ListWidget::sort_key(int line) { return valid_line(line) ? m_lines[std::size_t(line)] : std::wstring(); }

void ListWidget::sort(bool ascending) {
    const int n = int(m_lines.size());
    std::vector<std::wstring> keys;
    keys.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) keys.push_back(sort_key(i));
    // Indices are sorted rather than the lines, so that one order can then be applied to both text
    // and colours.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Stable, so that lines with equal keys keep their order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Descending swaps the operands instead of negating the result. Negation would call equal
        // keys "less" than each other, which breaks the ordering std::stable_sort requires.
        return ascending ? keys[std::size_t(a)] < keys[std::size_t(b)] : keys[std::size_t(b)] < keys[std::size_t(a)];
    });
    std::vector<std::wstring> lines;
    std::vector<Color> colours;
    for (int i : order) {
        lines.push_back(m_lines[std::size_t(i)]);
        colours.push_back(m_line_colours[std::size_t(i)]);
    }
    m_lines.swap(lines);
    m_line_colours.swap(colours);
    mark_dirty();
}

std::wstring ListWidget::line_text(int line) { return valid_line(line) ? m_lines[std::size_t(line)] : std::wstring(); }

int ListWidget::add_line(const std::wstring& text, bool sorted) {
    int index = int(m_lines.size());
    if (sorted) {
        // Stops at the first greater line, so equal text lands after its equals: into "a", "c",
        // "c", a new "b" goes to index 1 and a new "c" to index 3. The comparison uses the text
        // itself, not sort_key.
        for (int i = 0; i < int(m_lines.size()); ++i) {
            if (text < m_lines[std::size_t(i)]) {
                index = i;
                break;
            }
        }
    }
    m_lines.insert(m_lines.begin() + index, text);
    m_line_colours.insert(m_line_colours.begin() + index, colour(2));
    mark_dirty();
    if (m_scrollbar) m_scrollbar->set_max_value(double(m_lines.size()));
    return index;
}

void ListWidget::set_line_text(int line, const std::wstring& text) {
    if (!valid_line(line)) return;
    m_lines[std::size_t(line)] = text;
    mark_dirty();
}

int ListWidget::line_count() { return int(m_lines.size()); }

int ListWidget::find_line(const std::wstring& text) {
    const auto it = std::find(m_lines.begin(), m_lines.end(), text);
    return it == m_lines.end() ? -1 : int(it - m_lines.begin());
}

void ListWidget::set_line_colour_by_text(const std::wstring& text, const Color& c) {
    // An unknown text gives -1 here, which set_line_colour ignores. With duplicates, the first
    // match is coloured.
    set_line_colour(find_line(text), c);
}

void ListWidget::set_line_colour(int line, const Color& c) {
    if (!valid_line(line)) return;
    m_line_colours[std::size_t(line)] = c;
    mark_dirty();
}

void ListWidget::remove_line(int line) {
    if (valid_line(line)) {
        m_lines.erase(m_lines.begin() + line);
        m_line_colours.erase(m_line_colours.begin() + line);
        // A line below the removed one keeps its index (it now names the
        // next line), but one pointing at the removed line, or past the
        // end, points at nothing.
        const int count = int(m_lines.size());
        if (m_hilite == line || m_hilite >= count) m_hilite = -1;
        if (m_selected == line || m_selected >= count) m_selected = -1;
        mark_dirty();
    }
    if (m_scrollbar) m_scrollbar->set_max_value(double(m_lines.size()));
}

void ListWidget::remove_all() {
    m_lines.clear();
    m_line_colours.clear();
    m_hilite = -1;
    m_selected = -1;
    mark_dirty();
    if (m_scrollbar) m_scrollbar->set_max_value(0.0);
}

int ListWidget::max_line_width() {
    int widest = 0;
    if (m_font)
        for (const std::wstring& line : m_lines) widest = std::max(widest, m_font->string_width(line));
    return 16 + widest;
}

// The 8 is the 4-pixel margin above and below that draw and mouse_move also assume: 10 lines of 15
// pixels need 158.
int ListWidget::optimal_height() { return line_height() * int(m_lines.size()) + 8; }

void ListWidget::set_selected(int line) {
    m_selected = valid_line(line) ? line : -1;
    mark_dirty();
}

void ListWidget::removed_from_manager(WidgetManager* m) {
    WidgetContainer::removed_from_manager(m);
    if (m_listener) m_listener->list_closed(m_id);
}

void ListWidget::order_changed() {
    WidgetManager* m = manager();
    // The scrollbar goes with the list, when both are the manager's children.
    if (m_scrollbar && m && parent() == m && m_scrollbar->parent() == m) m->put_in_front(m_scrollbar, this);
}

void ListWidget::resize(int nx, int ny, int w, int h) {
    Widget::resize(nx, ny, w, h);
    const int lh = line_height();
    // Lines per page, fractions kept: a height of 158 with 15-pixel lines gives 150 / 15 = 10. If
    // not even one line fits between the margins, or the line height is 0, the page counts as one
    // line.
    m_page_size = (lh > 0 && lh + 8 < height) ? double(height - 8) / double(lh) : 1.0;
    if (m_scrollbar) m_scrollbar->set_page_size(m_page_size);
}

void ListWidget::mouse_leave() {
    if (m_hilite != -1) {
        const int old = m_hilite;
        // Cleared before the call, so a listener that looks at the list already sees no hilite.
        m_hilite = -1;
        if (m_listener) m_listener->list_hilite_changed(m_id, old, -1);
    }
    mark_dirty();
    set_cursor(0);
}

void ListWidget::mouse_move(int, int my) {
    const int lh = line_height();
    int line = -1;
    if (lh > 0) {
        // Truncated toward zero: the top margin still counts as line 0.
        const double at = double(my - 4) / double(lh) + m_position;
        if (at > -1.0 && at < double(m_lines.size())) line = int(std::trunc(at));
    }
    // Moves within one line end here, so the listener hears only of real changes.
    if (line == m_hilite) return;
    const int old = m_hilite;
    m_hilite = line;
    if (m_listener) m_listener->list_hilite_changed(m_id, old, line);
    mark_dirty();
    set_cursor(m_hilite != -1 ? 1 : 0);
}

void ListWidget::mouse_down(int, int, int, int count) {
    if (m_hilite != -1 && m_listener) m_listener->list_clicked(m_id, m_hilite, count);
}

void ListWidget::mouse_wheel(int steps) {
    if (!m_scrollbar) return;
    // The step is 5 whatever the size of `steps`; only its sign counts.
    if (steps > 0) m_scrollbar->set_value(m_scrollbar->m_value - 5);
    else if (steps < 0) m_scrollbar->set_value(m_scrollbar->m_value + 5);
}

void ListWidget::scroll_position(int, double position) {
    m_position = position;
    mark_dirty();
}

void ListWidget::draw(Graphics& g) {
    g.set_color(colour(0));
    g.fill_rect(0, 0, width, height);

    const int lh = line_height();
    std::unique_ptr<Graphics> text_g = g.allocate();
    text_g->clip_rect(4, 4, width - 8, height - 8);
    text_g->set_font(m_font);
    // Bands may run the full width, while text is kept inside the side margins, hence two clipped
    // contexts.
    std::unique_ptr<Graphics> band_g = g.allocate();
    band_g->clip_rect(0, 4, width, height - 8);

    const int count = int(m_lines.size());
    const int first = std::max(0, int(std::trunc(m_position)));
    const int last = std::min(count - 1, int(std::trunc(m_position)) + int(std::trunc(m_page_size)) + 1);
    const int text_offset = (m_item_height == -1 || !m_font) ? 0 : (m_item_height - m_font->height()) / 2;
    const int ascent = m_font ? m_font->ascent() : 0;
    for (int i = first; i <= last; ++i) {
        const int ly = int(std::trunc((i - m_position) * lh)) + 4;
        if (i == m_selected) {
            band_g->set_color(colour(4));
            band_g->fill_rect(0, ly, width, lh);
        }
        Color text_colour = m_line_colours[std::size_t(i)];
        // The hilite wins over the selection for the text colour, though the band stays. With
        // fewer than six colours the selected line keeps its own colour.
        if (i == m_hilite) text_colour = colour(3);
        else if (i == m_selected && m_colours.size() >= 6) text_colour = colour(5);
        text_g->set_color(text_colour);
        draw_text(*text_g, m_lines[std::size_t(i)], 4, ly + ascent + text_offset);
    }

    // Drawn last, because the selection band spans the full width and would cover the frame's
    // sides.
    g.set_color(colour(1));
    g.draw_rect(0, 0, width - 1, height - 1);
}

}  // namespace Kiln
