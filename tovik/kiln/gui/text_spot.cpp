/*
 * Wraps text to the spot's width and draws it with a solid part followed by a faded part. Changes
 * to text, font, size or word breaking empty the line list, and the next reader of the lines wraps
 * again. The reveal counts act only while drawing, so a typing effect can change them each step
 * without a new wrap.
 */
#include "tovik/kiln/gui/text_spot.h"

#include <algorithm>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"

namespace tovik::kiln {

namespace {

// Every two-character sequence `from` becomes `to`.
void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::wstring::npos) {
        text.replace(at, from.size(), to);
        // The replacement never forms a new sequence with what precedes it,
        // so the search goes on from here.
    }
}

}  // namespace

void TextSpot::set_text(const std::wstring& text) {
    m_text = text;
    replace_all(m_text, L"\\n", L"\n");
    replace_all(m_text, L"\\t", L" ");
    m_lines.clear();
    // The count comes from the text before replacement, which is at least as long as the stored
    // one, so everything shows.
    m_visible_count = static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF));
}

void TextSpot::set_font(Kiln::Font* font) {
    m_font = font;
    m_lines.clear();
}

void TextSpot::set_break_words(bool break_words) {
    if (break_words == m_break_words) return;
    m_break_words = break_words;
    m_lines.clear();
}

void TextSpot::set_fading(int count, float alpha_factor) {
    m_fading_count = count;
    m_fading_alpha = alpha_factor;
}

const std::vector<std::wstring>& TextSpot::lines() {
    // An empty text or a missing font yields no lines, so in those cases the wrap simply runs
    // again on each call.
    if (m_lines.empty()) wrap();
    return m_lines;
}

void TextSpot::fit_size() {
    if (m_lines.empty()) wrap();
    // When the size differs, set_size empties the lines through on_resized, but the block size
    // survives until the next wrap.
    set_size(m_block_size);
}

math::Dimensions2<int> TextSpot::block_size() {
    if (m_lines.empty()) wrap();
    return m_block_size;
}

void TextSpot::wrap() {
    m_lines.clear();
    m_block_size = {0, 0};
    if (!m_font) return;
    const int width = size().width;
    const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(m_text.size());
    // `start` is the index before the current line.
    std::ptrdiff_t start = -1;
    std::ptrdiff_t last_space = -1;
    // Characters already placed in lines, including the dropped spaces and line feeds; it stays
    // equal to start + 1 until the final line is taken.
    std::ptrdiff_t consumed = 0;
    auto part = [&](std::ptrdiff_t first, std::ptrdiff_t last) {  // first .. last inclusive
        return last < first ? std::wstring() : m_text.substr(std::size_t(first), std::size_t(last - first + 1));
    };
    for (std::ptrdiff_t i = 0; i < length; ++i) {
        const wchar_t c = m_text[std::size_t(i)];
        if (c == L' ') {
            last_space = i;
        } else if (c == L'\n') {
            m_lines.push_back(part(start + 1, i - 1));
            consumed += std::ptrdiff_t(m_lines.back().size()) + 1;
            start = i;
            last_space = -1;
        } else {
            std::wstring candidate = part(start + 1, i);
            if (m_font->string_width(candidate) > width) {
                // The line ends before the last space and the next begins after it. The characters
                // already read past that space stay in the new line and are measured with the next
                // character.
                if (last_space != -1) {
                    m_lines.push_back(part(start + 1, last_space - 1));
                    consumed += std::ptrdiff_t(m_lines.back().size()) + 1;
                    start = last_space;
                    last_space = -1;
                } else if (m_break_words) {
                    m_lines.push_back(part(start + 1, i - 1));
                    consumed += std::ptrdiff_t(m_lines.back().size());
                    // The character that did not fit becomes the first of the next line, and no
                    // separator is counted because none was dropped.
                    start = i - 1;
                }
            } else if (i == length - 1) {
                consumed += std::ptrdiff_t(candidate.size());
                m_lines.push_back(std::move(candidate));
            }
        }
    }
    // Takes what the loop left open. If "ab cd" overflows at the "d", the loop stores "ab" with 3
    // characters consumed, and "cd" is added here. A text ending in a space also arrives here.
    if (consumed < length) m_lines.push_back(m_text.substr(std::size_t(consumed)));

    int widest = 0;
    long long height = 0;
    for (const std::wstring& line : m_lines) {
        widest = std::max(widest, m_font->string_width(line));
        height += m_font->height() + m_font->line_spacing_offset();
    }
    // The offset counts only between lines: three lines of height 20 with an offset of 4 make 68,
    // not 72.
    if (!m_lines.empty()) height -= m_font->line_spacing_offset();
    m_block_size = {widest, spot_detail::add_clamped(height, 0)};
}

int TextSpot::line_x(const std::wstring& line) const {
    if (!m_line_centering) return left();
    // A line of 60 in a spot of 100 starts 20 pixels in; a line wider than the spot gets a
    // negative offset and overhangs both sides.
    return spot_detail::add_clamped(left(), ((long long)size().width - m_font->string_width(line)) / 2);
}

void TextSpot::on_draw(Kiln::Graphics& g) {
    if (!m_font) return;
    if (m_lines.empty()) wrap();
    draw_lines(g);
}

void TextSpot::draw_lines(Kiln::Graphics& g) {
    g.save_state();
    g.clip_rect(left(), top(), size().width, size().height);
    const Kiln::Rect clip = g.clip;
    Kiln::Color faded = m_color;
    faded.alpha = spot_detail::trunc_to_int(double(m_color.alpha) * double(m_fading_alpha));

    long long y = (long long)top() + m_font->ascent();
    // Negative counts are treated as zero, so the comparisons below can test for exactly zero.
    long long shown = std::max(m_visible_count, 0);
    long long fading = std::max(m_fading_count, 0);
    for (const std::wstring& wrapped : m_lines) {
        if (shown == 0 && fading == 0) break;
        std::wstring line = wrapped;
        line.erase(std::remove(line.begin(), line.end(), L'\n'), line.end());
        const long long line_length = static_cast<long long>(line.size());
        const int yi = spot_detail::add_clamped(y, 0);
        int x = line_x(line);
        std::wstring rest = line;
        // With 7 shown and 2 fading over the lines "Hello" and "World", the first line uses 5,
        // then "Wo" is drawn solid and "rl" faded. Separators dropped by wrapping use up no count.
        if (shown > 0 && shown < line_length) {
            const std::size_t n = std::size_t(shown);
            m_font->draw_string(g, x, yi, line.substr(0, n), m_color, clip);
            // Drawing the line in two pieces would lose the kerning between them, so the
            // difference is added to where the faded piece starts.
            const int kerning = m_font->char_width_kern(line[n], line[n - 1]) - m_font->char_width(line[n]);
            x = spot_detail::add_clamped(x, (long long)m_font->string_width(line.substr(0, n)) + kerning);
            rest = line.substr(n);
            shown = 0;
        } else if (shown > 0) {
            m_font->draw_string(g, x, yi, line, m_color, clip);
            shown -= line_length;
            // When the count ends exactly with this line, the empty rest makes the fade begin on
            // the next line.
            rest.clear();
        }
        if (shown == 0 && fading > 0 && !rest.empty()) {
            const long long n = std::min<long long>(fading, static_cast<long long>(rest.size()));
            m_font->draw_string(g, x, yi, rest.substr(0, std::size_t(n)), faded, clip);
            fading -= n;
        }
        y += m_font->height() + m_font->line_spacing_offset();
    }
    g.restore_state();
}

}  // namespace tovik::kiln
