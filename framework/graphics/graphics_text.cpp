// The drawing context's text operations that sit above any font: colour
// escapes with justification, and word wrapping.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"

namespace Kiln {

namespace {

// Packs as 0xAARRGGBB: alpha 255, red 255, green 128, blue 0 becomes 0xFFFF8000.
std::uint32_t pack(const Color& c) {
    return (std::uint32_t(c.alpha) << 24) | (std::uint32_t(c.red & 0xFF) << 16) | (std::uint32_t(c.green & 0xFF) << 8) |
           std::uint32_t(c.blue & 0xFF);
}

// A character that is not a hex digit counts as 0, so a malformed colour escape still yields a
// colour.
int hex_digit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return 0;
}

// Positions are summed in 64 bits and then pinned to the int range, so extreme coordinates
// saturate instead of overflowing.
int clamp_int(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

// Collects characters into a run until an escape changes the colour, then draws and measures that
// run and starts the next one after it. When only measuring, the context's colour is left alone.
int Graphics::write_string(const std::wstring& text, int x, int y, int width, int justification, bool draw, int first,
                           int count, int previous_color) {
    if (!font) return 0;
    const std::uint32_t previous = previous_color == -1 ? pack(color) : std::uint32_t(previous_color);
    // Alignment needs the full width first, so the same part is measured by a left-aligned,
    // non-drawing call. With x 10, width 100 and a text 40 wide, centring starts at 40 and right
    // alignment at 70.
    if (draw && (justification == 0 || justification == 1)) {
        const int w = write_string(text, x, y, width, -1, false, first, count, int(previous));
        x = clamp_int(justification == 0 ? (long long)x + ((long long)width - w) / 2 : (long long)x + width - w);
    }
    const std::size_t length = text.size();
    const std::size_t start = std::min<std::size_t>(std::size_t(std::max(first, 0)), length);
    std::size_t end = length;
    // Comparing with the remaining length keeps a large count from running past the end; a start
    // beyond the text was already cut to its length, giving an empty part.
    if (count >= 0 && std::size_t(count) < length - start) end = start + std::size_t(count);

    std::wstring run;
    long long advance = 0;
    std::size_t i = start;
    while (i < end) {
        const wchar_t c = text[i];
        if (c != L'^' || !color_escapes) {
            run += c;
            ++i;
            continue;
        }
        if (i + 1 < end && text[i + 1] == L'^') {
            run += L'^';
            i += 2;
            continue;
        }
        // A cut-short escape ends the part: it and what follows are neither
        // drawn nor measured.
        if (end - i < 8) break;
        std::uint32_t rgb = 0;
        if (text[i + 1] == L'o') {
            rgb = text.compare(i + 1, 6, L"oldclr") == 0 ? (previous & 0xFFFFFF) : 0;
        } else {
            // Each digit shifts the value by four bits, so FF8000 becomes 0xFF8000.
            for (std::size_t k = 1; k <= 6; ++k) rgb = (rgb << 4) | std::uint32_t(hex_digit(text[i + k]));
        }
        // The pending run precedes the escape, so it must be drawn before the colour changes.
        // Alpha is not touched: escapes recolour text but keep its opacity.
        if (draw) {
            font->draw_string(*this, clamp_int(x + advance), y, run, color, clip);
            color.red = int((rgb >> 16) & 0xFF);
            color.green = int((rgb >> 8) & 0xFF);
            color.blue = int(rgb & 0xFF);
        }
        advance += font->string_width(run);
        run.clear();
        // Eight characters make up an escape: the opening caret, six for the colour and the
        // closing one.
        i += 8;
    }
    if (draw && !run.empty()) font->draw_string(*this, clamp_int(x + advance), y, run, color, clip);
    return clamp_int(advance + font->string_width(run));
}

void Graphics::draw_string(const std::wstring& text, int x, int y) {
    if (font) font->draw_string(*this, x, y, text, color, clip);
}

void Graphics::draw_string(const std::string& text, int x, int y) {
    if (font) font->draw_string(*this, x, y, text, color, clip);
}

// Runs the real wrapping code on a context without an image, so the measured height follows the
// same line breaks as drawing does. This context's colour and state stay untouched.
int Graphics::word_wrapped_height(int width, const std::wstring& text, int line_spacing, int* max_width) {
    Graphics scratch;  // no image: measures only
    scratch.font = font;
    return scratch.write_word_wrapped(Rect(0, 0, width, 0), text, line_spacing, -1, max_width, -1, nullptr);
}

// Walks the text with a running pen and, once a character passes the right edge, ends the line at
// the last space, or inside the word if the line has none. Each line goes through write_string,
// and the remainder is drawn after the loop.
int Graphics::write_word_wrapped(const Rect& rect, const std::wstring& text, int line_spacing, int justification,
                                 int* max_width, int max_chars, int* last_line_width) {
    if (!font) return 0;
    const Color color_before = color;
    std::uint32_t packed = pack(color);
    // Opaque white would pack to 0xFFFFFFFF, which as an int is -1, the value write_string reads
    // as "use the current colour". Dropping the alpha avoids that, and only the RGB part is used
    // for the old colour.
    if (color.alpha == 255) packed &= 0x00FFFFFF;
    const std::size_t length = text.size();
    const std::size_t limit = max_chars < 0 ? length : std::min<std::size_t>(std::size_t(max_chars), length);
    // Offset of the current line's baseline from the top of the rectangle.
    long long e = font->ascent() - font->ascent_padding();
    if (line_spacing == -1) line_spacing = font->line_spacing();
    int start_width = last_line_width ? *last_line_width : 0;
    int widest = 0;

    auto draw_line = [&](std::size_t from, std::size_t count) {
        const int w = write_string(text, clamp_int((long long)rect.x + start_width), clamp_int(rect.y + e),
                                   rect.width, justification, true, int(from), int(count), int(packed));
        widest = std::max(widest, w);
        if (last_line_width) *last_line_width = w;
    };

    long long pen = start_width;
    std::size_t line_start = 0;
    // The largest size_t value means no break position has been seen on this line.
    std::size_t last_space = std::size_t(-1);
    wchar_t previous = 0;
    wchar_t last_read = 0;
    std::size_t i = 0;
    bool stopped = false;
    while (i < length) {
        wchar_t c = text[i];
        if (c == L'^' && color_escapes && i + 1 < length) {
            if (text[i + 1] != L'^') {
                // The escape is not measured; the index may only run up to
                // the end of the text.
                i = std::min(length, i + 8);
                continue;
            }
            // Moves to the second caret of a doubled pair, so the pair is measured as one
            // character.
            ++i;
        }
        last_read = c;
        if (c == L' ') {
            last_space = i;
        } else if (c == L'\n') {
            // Puts the pen past the right edge so that the overflow branch below ends the line
            // here, with the newline as its break position.
            pen = (long long)rect.width + 1;
            last_space = i;
        }
        pen += font->char_width_kern(c, previous);
        previous = c;
        if (pen <= rect.width) {
            ++i;
            continue;
        }
        if (last_space == std::size_t(-1)) {
            // Breaks before the character that did not fit, but takes at least one, so a rectangle
            // narrower than a single character still makes progress.
            std::size_t count = std::max<std::size_t>(i - line_start, 1);
            if (line_start + count > limit) {
                if (limit <= line_start) {
                    stopped = true;
                    break;
                }
                count = limit - line_start;
            }
            draw_line(line_start, count);
            i = line_start + count;
        } else {
            std::size_t count = last_space - line_start;
            if (line_start + count > limit) count = limit > line_start ? limit - line_start : 0;
            // Lines far outside the clip are not drawn but still take up height. The clip already
            // includes the translation, so trans_y is added: y 5, offset 10 and translation 20
            // give 35. The extra line spacing at the bottom keeps lines whose glyphs rise into the
            // clip from a baseline below it.
            const long long baseline = (long long)std::trunc(double(rect.y) + double(e) + double(trans_y));
            if (count > 0 && baseline >= clip.y && baseline < (long long)clip.y + clip.height + line_spacing)
                write_string(text, clamp_int((long long)rect.x + start_width), clamp_int(rect.y + e), rect.width,
                             justification, true, int(line_start), int(count), int(packed));
            widest = std::max(widest, clamp_int(pen));
            i = last_space + 1;
            // Spaces after a wrapped line are swallowed so the next one does not start indented;
            // after a newline they are kept.
            if (c != L'\n')
                while (i < length && text[i] == L' ') ++i;
        }
        e += line_spacing;
        start_width = 0;
        pen = 0;
        previous = 0;
        line_start = i;
        last_space = std::size_t(-1);
    }
    if (!stopped) {
        if (line_start < limit) {
            draw_line(line_start, limit - line_start);
            // Text ending in a newline has nothing left to draw but still gains an empty line.
            e += line_spacing;
        } else if (last_read == L'\n') {
            if (last_line_width) *last_line_width = 0;
            e += line_spacing;
        }
    }
    // Escapes drawn above may have changed the context's colour; the caller gets its own back.
    color = color_before;
    if (max_width) *max_width = widest;
    // The offset has moved one line beyond the last one, so that step is taken back and the
    // descent added. With ascent 10, no padding, descent 3 and spacing 15, two lines move it from
    // 10 to 40 and give 28.
    return clamp_int(e + font->descent() - line_spacing);
}

}  // namespace Kiln
