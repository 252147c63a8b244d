/*
 * Computes test pictures, text and positions from fixed formulas and an integer hash, with no
 * stored random state, so equal arguments give equal results whatever the order of calls. The
 * palette-sized sheet is a reduced copy of the ordinary sprite sheet, and the text line picks its
 * characters from the range the glyph row covers. The rotation count draws nothing and only tests
 * pixel centres.
 */
#include "bench_scenes.h"

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

// Every step is reversible (xor with a shifted copy, product with an odd number), so different
// inputs never collide. Zero stays zero.
std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Coverage 0..255 of a disc of radius r at distance d, with a rim about two
// pixels wide.
std::uint32_t disc_alpha(double d, double r) {
    // The rim lies inside the radius: alpha is 255 up to d = r - 2, 128 at r - 1 and 0 from r on.
    const double c = std::clamp((r - d) / 2.0, 0.0, 1.0);
    return std::uint32_t(std::lround(c * 255));
}

}  // namespace

std::vector<std::uint32_t> sprite_sheet(int width, int height, int tile) {
    std::vector<std::uint32_t> p(std::size_t(width) * height);
    // The half pixel puts the centre between the two middle pixels of an even tile: for 32 it is
    // 15.5, equally far from pixels 0 and 31.
    const double centre = tile / 2.0 - 0.5;
    const double radius = tile * 0.45;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x % tile - centre, dy = y % tile - centre;
            const std::uint32_t a = disc_alpha(std::sqrt(dx * dx + dy * dy), radius);
            // The noise adds at most 0x3F to a channel, giving at most 0xBF9F7F, so no channel
            // carries into the next.
            const std::uint32_t rgb = (hash(std::uint32_t(y * width + x)) & 0x3F3F3F) + 0x806040;
            p[std::size_t(y) * width + x] = a << 24 | rgb;
        }
    }
    return p;
}

std::vector<std::uint32_t> background(int width, int height) {
    std::vector<std::uint32_t> p(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t n = hash(std::uint32_t(y * width + x)) & 0x0F;
            const std::uint32_t r = std::uint32_t(x * 200 / std::max(width, 1)) + n;
            const std::uint32_t g = std::uint32_t(y * 200 / std::max(height, 1)) + n;
            const std::uint32_t b = 0x60 + n;
            p[std::size_t(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return p;
}

std::vector<std::uint32_t> premultiplied(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint32_t> out(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t p = pixels[i], a = p >> 24;
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. At
        // alpha 255 a channel is unchanged.
        auto ch = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255 << shift; };
        out[i] = a << 24 | ch(16) | ch(8) | ch(0);
    }
    return out;
}

std::vector<std::uint32_t> glyph_row() {
    const int w = glyph_width * glyph_count;
    std::vector<std::uint32_t> p(std::size_t(w) * glyph_height);
    for (int g = 0; g < glyph_count; ++g) {
        // An elliptic ring whose radii differ a little per glyph.
        const double rx = 3.0 + (g % 3) * 0.4, ry = 6.0 + (g % 5) * 0.5;
        for (int y = 0; y < glyph_height; ++y) {
            for (int x = 0; x < glyph_width; ++x) {
                const double dx = (x - 4.5) / rx, dy = (y - 10.5) / ry;
                const double ring = std::abs(std::sqrt(dx * dx + dy * dy) - 1.0) * std::min(rx, ry);
                // Solid up to 0.6 from the outline, then fading to nothing at 1.6.
                const double c = std::clamp(1.6 - ring, 0.0, 1.0);
                const std::uint32_t a = std::uint32_t(std::lround(c * 255));
                p[std::size_t(y) * w + g * glyph_width + x] = a << 24 | 0xFFFFFF;
            }
        }
    }
    return p;
}

std::string text_line(int length, int seed) {
    std::string s;
    for (int i = 0; i < length; ++i) {
        // Lines of different seeds share no hash input as long as a line has at most 1000
        // characters.
        const std::uint32_t h = hash(std::uint32_t(seed * 1000 + i));
        s += (h % 7 == 0) ? ' ' : char('!' + h % glyph_count);
    }
    return s;
}

std::vector<Point> sprite_positions(int count, int size) {
    std::vector<Point> out;
    for (int i = 0; i < count; ++i) {
        // The size must be below frame_height, or the remainder divides by zero or wraps. Within
        // that limit the sprite lies wholly inside the frame.
        out.push_back({int(hash(std::uint32_t(2 * i + 1)) % std::uint32_t(frame_width - size)),
                       int(hash(std::uint32_t(2 * i + 2)) % std::uint32_t(frame_height - size))});
    }
    return out;
}

std::vector<std::uint32_t> few_colour_sheet(int width, int height, int tile) {
    std::vector<std::uint32_t> p = sprite_sheet(width, height, tile);
    for (auto& v : p) {
        const std::uint32_t a = v >> 24;
        // Alpha is rounded down to a multiple of 32, so 254 becomes 224; 255 is kept apart, or the
        // opaque body would turn translucent.
        const std::uint32_t level = a == 255 ? 255 : (a / 32) * 32;
        v = level << 24 | (v & 0x00C0C0C0) | 0x00204060;
    }
    return p;
}

long long rotated_cover(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double cx = frame_width / 2.0, cy = frame_height / 2.0;
    long long covered = 0;
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Turns the destination point back into the picture's own coordinates. At angle 0 all
            // 786432 pixels count.
            const double u = c * dx + s * dy + cx, v = -s * dx + c * dy + cy;
            if (u >= 0 && v >= 0 && u < frame_width && v < frame_height) ++covered;
        }
    }
    return covered;
}

}  // namespace bench
