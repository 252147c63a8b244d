/*
 * Gives fonts default widths of zero and a drawing call that does nothing, and forwards 8-bit text
 * to the wide overloads, so a subclass that overrides the wide string_width and draw_string serves
 * both kinds.
 */
#include "framework/graphics/font.h"

#include "framework/foundation/string_utils.h"

namespace Kiln {

int Font::string_width(const std::wstring&) { return 0; }

int Font::char_width(wchar_t c) { return string_width(std::wstring(1, c)); }

int Font::char_width_kern(wchar_t c, wchar_t) { return char_width(c); }

void Font::draw_string(Graphics&, int, int, const std::wstring&, const Color&, const Rect&) {}

int Font::string_width(const std::string& text) { return string_width(widen_string(text)); }

// Where char is signed, the unsigned step keeps the byte 0xE9 at 233 instead of a negative code.
int Font::char_width(char c) { return char_width(wchar_t(static_cast<unsigned char>(c))); }

int Font::char_width_kern(char c, char previous) {
    return char_width_kern(wchar_t(static_cast<unsigned char>(c)), wchar_t(static_cast<unsigned char>(previous)));
}

void Font::draw_string(Graphics& g, int x, int y, const std::string& text, const Color& color, const Rect& clip) {
    draw_string(g, x, y, widen_string(text), color, clip);
}

std::wstring text_fitted_to_width(Font& font, const std::wstring& text, int width) {
    if (font.string_width(text) <= width) return text;
    std::wstring shown;
    // "abc" is tried as "ab...", "a..." and "..."; the last is returned even when it is wider than
    // `width`.
    for (std::size_t n = text.size(); n >= 1; --n) {
        shown = text.substr(0, n - 1) + L"...";
        if (font.string_width(shown) <= width) break;
    }
    return shown;
}

}  // namespace Kiln
