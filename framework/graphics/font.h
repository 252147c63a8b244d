// The font interface every piece of text goes through: line metrics, the
// widths of characters and strings, and drawing a string at a baseline
// through a drawing context. Wide text holds one character code per unit;
// 8-bit text is bytes in the program's code page, which by default are taken
// as the character codes of the same value.
#pragma once

#include <string>

#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"

namespace Kiln {

class Graphics;

class Font {
public:
    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = delete;
    virtual ~Font() = default;

    virtual int ascent() { return m_ascent; }
    // The part of the ascent that stacked lines do not need.
    virtual int ascent_padding() { return m_ascent_padding; }
    virtual int descent() { return m_height - m_ascent; }
    virtual int height() { return m_height; }
    virtual int line_spacing_offset() { return m_line_spacing_offset; }
    virtual int line_spacing() { return m_height + m_line_spacing_offset; }

    virtual int string_width(const std::wstring& text);
    virtual int char_width(wchar_t c);
    // The width of `c` following `previous` (0: none).
    virtual int char_width_kern(wchar_t c, wchar_t previous);
    // x is the left end of the text, y its baseline.
    virtual void draw_string(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                             const Rect& clip);
    // A new font equal to this one, owned by the caller.
    virtual Font* duplicate() = 0;

    // 8-bit text: each byte is widened to the code of its value.
    virtual int string_width(const std::string& text);
    virtual int char_width(char c);
    virtual int char_width_kern(char c, char previous);
    virtual void draw_string(Graphics& g, int x, int y, const std::string& text, const Color& color,
                             const Rect& clip);

protected:
    int m_ascent = 0;
    int m_ascent_padding = 0;
    int m_height = 0;
    int m_line_spacing_offset = 0;
};

// The text as it fits `width` pixels in the font: whole when it fits, else
// cut with "..." at its end (only "..." when nothing more fits).
std::wstring text_fitted_to_width(Font& font, const std::wstring& text, int width);

}  // namespace Kiln
