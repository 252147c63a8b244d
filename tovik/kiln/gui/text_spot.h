// A wrapped multi-line text with a typewriter reveal: the first
// visible-count characters show in the text colour, the next fading-count
// characters in a fainter copy of it, the rest not at all. Lines break at
// spaces (the space is dropped) and at line feeds; a word wider than the
// spot is cut where it stops fitting unless word breaking is off. The text
// is drawn cut to the spot's rectangle.
#pragma once

#include <string>
#include <vector>

#include "framework/graphics/color.h"
#include "tovik/kiln/gui/spot.h"

namespace Kiln {
class Font;
}

namespace tovik::kiln {

class TextSpot : public BasicSpot {
public:
    void on_draw(Kiln::Graphics& g) override;
    // The lines are wrapped again at the new width.
    void on_resized() override { m_lines.clear(); }

    // Backslash + "n" in the text becomes a line feed and backslash + "t"
    // one space; the whole text shows.
    void set_text(const std::wstring& text);
    const std::wstring& text() const { return m_text; }
    // Not owned. The lines are wrapped again.
    void set_font(Kiln::Font* font);
    Kiln::Font* font() const { return m_font; }
    void set_color(const Kiln::Color& color) { m_color = color; }
    const Kiln::Color& color() const { return m_color; }
    void set_line_centering(bool centering) { m_line_centering = centering; }
    void set_break_words(bool break_words);
    // How many characters show in the text colour.
    void set_visible_count(int count) { m_visible_count = count; }
    int visible_count() const { return m_visible_count; }
    // How many characters after those show faded, and the factor of the
    // colour's alpha they show with.
    void set_fading(int count, float alpha_factor);
    int fading_count() const { return m_fading_count; }

    // The wrapped lines (wrapped first when due).
    const std::vector<std::wstring>& lines();
    // Wraps when due, then sizes the spot to the wrapped block.
    void fit_size();
    // The width of the widest line and the height of all lines.
    math::Dimensions2<int> block_size();

private:
    void wrap();
    void draw_lines(Kiln::Graphics& g);
    int line_x(const std::wstring& line) const;

    std::wstring m_text;
    Kiln::Font* m_font = nullptr;
    Kiln::Color m_color{0, 0, 0, 255};
    bool m_line_centering = false;
    int m_visible_count = 0;
    int m_fading_count = 0;
    float m_fading_alpha = 0.5f;
    math::Dimensions2<int> m_block_size;
    bool m_break_words = true;
    // Empty when a new wrap is due.
    std::vector<std::wstring> m_lines;
};

}  // namespace tovik::kiln
