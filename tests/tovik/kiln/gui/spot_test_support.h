// What the spot tests share: a font of solid blocks (every character a
// filled box, so drawn text can be read back pixel by pixel) and the
// pictures of small images as rows of letters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"

namespace spot_test {

// Each character is 3 pixels wide ("W" 5, a space 2): a box of its width
// less one column, ascent 4 over the baseline and descent 1. Lines are 5
// high plus 1 of spacing. "i" after "f" is drawn one pixel closer.
class BlockFont : public Kiln::Font {
public:
    BlockFont() {
        m_ascent = 4;
        m_height = 5;
        m_line_spacing_offset = 1;
    }
    int char_width(wchar_t c) override { return c == L'W' ? 5 : c == L' ' ? 2 : 3; }
    int char_width_kern(wchar_t c, wchar_t previous) override {
        return char_width(c) - (previous == L'f' && c == L'i' ? 1 : 0);
    }
    int string_width(const std::wstring& text) override {
        int w = 0;
        wchar_t previous = 0;
        for (wchar_t c : text) {
            w += char_width_kern(c, previous);
            previous = c;
        }
        return w;
    }
    void draw_string(Kiln::Graphics& g, int x, int y, const std::wstring& text, const Kiln::Color& color,
                     const Kiln::Rect&) override {
        runs.push_back({x, y, text, color});
        g.save_state();
        g.set_color(color);
        wchar_t previous = 0;
        for (wchar_t c : text) {
            const int w = char_width_kern(c, previous);
            if (c != L' ') g.fill_rect(x, y - m_ascent, char_width(c) - 1, m_height);
            x += w;
            previous = c;
        }
        g.restore_state();
    }
    Kiln::Font* duplicate() override { return new BlockFont(*this); }

    struct Run {
        int x;
        int y;
        std::wstring text;
        Kiln::Color color;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> runs;
};

// A transparent w x h image.
inline void blank(Kiln::MemoryImage& image, int w, int h) {
    image.allocate(w, h);
    image.clear();
}

// Whether two 0xAARRGGBB pixels differ by at most 3 in every channel (the
// blits round premultiplied channels, which may lose a unit or two).
inline bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 3 || d < -3) return false;
    }
    return true;
}

// The image as rows of letters: "." for a transparent pixel, otherwise the
// letter `names` gives the pixel's colour ("?" for any other).
inline std::vector<std::string> picture(Kiln::MemoryImage& image, const std::map<std::uint32_t, char>& names) {
    std::vector<std::string> rows;
    const std::uint32_t* p = image.pixels();
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = p[std::size_t(y) * image.width + x];
            char letter = (pixel >> 24) == 0 ? '.' : '?';
            for (const auto& [colour, name] : names)
                if (letter == '?' && near(pixel, colour)) letter = name;
            row += letter;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace spot_test
