// Solid-colour painting into a memory image: rectangle fills, coverage-map
// fills, straight lines and antialiased lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/pixel_math.h"

namespace Kiln {

using pixel::blend_over;
using pixel::clamp_channel;
using pixel::trunc_int;

// Paints solid colours straight into the image's 32-bit pixels, blending where the colour's alpha
// or a coverage value calls for it. Horizontal and vertical lines become one-pixel-thick rectangle
// fills, and the antialiased line hands them to the plain one. Sloped plain lines share one
// integer walk, which passes each pixel to a normal or additive painter; sloped antialiased lines
// step a fixed-point error of their own. Painters take the buffer from pixels() before writing,
// and every path ends in bits_changed(), even when nothing was painted.
void MemoryImage::fill_rect(const Rect& rect, const Color& color, int /*draw_mode: fills are always normal*/) {
    std::uint32_t* dest = pixels();
    // The caller has clipped; cutting to the image again only guards
    // against a caller that did not.
    const Rect r = rect.intersect(Rect(0, 0, width, height));
    if (!r.is_empty()) {
        const blit_rows::FillRows rows{dest + std::size_t(r.y) * std::size_t(width) + std::size_t(r.x),
                                       std::size_t(width), std::size_t(r.width), std::size_t(r.height)};
        // An alpha of 255 writes the colour as it stands; any other is held
        // to 0..255 and blended over each pixel (0 leaves them).
        if (color.alpha == 255) {
            blit_rows::fill_opaque(rows, color.to_argb());
        } else if (const int a = clamp_channel(color.alpha); a > 0) {
            blit_rows::fill_translucent(
                rows, {std::uint32_t(clamp_channel(color.red)), std::uint32_t(clamp_channel(color.green)),
                       std::uint32_t(clamp_channel(color.blue)), std::uint32_t(a)});
        }
    }
    bits_changed();
}

// Stores zero in all four channels instead of blending, so the cleared pixels end up fully
// transparent whatever they held before.
void MemoryImage::clear_rect(const Rect& rect) {
    std::uint32_t* dest = pixels();
    const Rect r = rect.intersect(Rect(0, 0, width, height));
    for (int y = r.y; y < r.y + r.height; ++y) {
        std::uint32_t* row = dest + std::size_t(y) * std::size_t(width);
        std::fill(row + r.x, row + r.x + r.width, 0u);
    }
    bits_changed();
}

// Cuts each span to the image and blends the colour with a strength read from the coverage map.
// The map has its own origin, (map_x, map_y) in image coordinates, and is read without a bounds
// check, so it must cover every span pixel that lies inside the image.
void MemoryImage::fill_spans_with_coverage(const Span* spans, int count, const Color& color, int,
                                           const std::uint8_t* coverage, int map_x, int map_y, int map_pitch, int) {
    std::uint32_t* dest = pixels();
    for (int i = 0; i < count; ++i) {
        const Span& span = spans[i];
        if (span.y < 0 || span.y >= height) continue;
        const int first = std::max(span.x, 0);
        // The sum is taken in 64 bits because a span's start plus its width could overflow an int
        // before the cut to the image width.
        const int end = int(std::min<long long>(static_cast<long long>(span.x) + span.width, width));
        std::uint32_t* row = dest + std::size_t(span.y) * std::size_t(width);
        const std::uint8_t* map_row = coverage + (long long)(span.y - map_y) * map_pitch;
        for (int x = first; x < end; ++x) {
            // Adding 1 to the coverage lets the shift by 8 stand in for a division and still reach
            // full strength: alpha 255 gives 255 * 256 >> 8 = 255 at coverage 255, 128 at coverage
            // 128, and 0 at coverage 0, which leaves the pixel alone.
            const int a = (color.alpha * (map_row[x - map_x] + 1)) >> 8;
            if (a > 0) row[x] = blend_over(row[x], color, a);
        }
    }
    bits_changed();
}

namespace {

// Paints one pixel of a sloped line; the painters never see a pixel outside
// the image.
struct LinePainter {
    std::uint32_t* dest;
    int width;
    int height;

    // Lines are not clipped before they are walked, so this test on each pixel is what keeps
    // writes inside the buffer. Callers must skip a null result.
    std::uint32_t* at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
        return dest + std::size_t(y) * std::size_t(width) + std::size_t(x);
    }
};

// The integer error-term line over the major axis, shared by the normal and
// the additive line; `paint` gets each pixel.
template <typename Paint>
void walk_line(double x1, double y1, double x2, double y2, bool with_start_fraction, Paint paint) {
    const bool x_major = std::fabs(x2 - x1) > std::fabs(y2 - y1);
    double major1 = x_major ? x1 : y1, minor1 = x_major ? y1 : x1;
    double major2 = x_major ? x2 : y2, minor2 = x_major ? y2 : x2;
    // Swapping both coordinates together lets the loop count upward along the major axis; the
    // minor axis keeps its direction through minor_step.
    if (major2 < major1) {
        std::swap(major1, major2);
        std::swap(minor1, minor2);
    }
    const int minor_step = minor2 - minor1 < 0 ? -1 : 1;
    const double d = std::fabs(minor2 - minor1);
    const double big_d = major2 - major1;

    // The pixels may not leave the box of the two end points.
    const int minor_lo = std::min(trunc_int(minor1), trunc_int(minor2));
    const int minor_hi = std::max(trunc_int(minor1), trunc_int(minor2));

    // For (0,0) to (4,2), two_d is 4, climb is -4 and e starts at 0. The walk then alternates
    // between staying and stepping, giving (0,0), (1,0), (2,1), (3,1), (4,2).
    const long long two_d = trunc_int(2 * d);
    const long long climb = trunc_int(2 * (d - big_d));
    long long e;
    if (with_start_fraction) {
        // A start part-way into its pixel brings the first minor step forward: from (0,0.5) to
        // (4,2.5), e starts at 2 instead of 0, so the line steps at the first pixel after the
        // start.
        const double frac = minor1 - trunc_int(minor1);
        e = trunc_int(frac * double(two_d) + double(trunc_int(2 * d - big_d)));
    } else {
        e = trunc_int(2 * d - big_d);
    }

    int minor = trunc_int(minor1);
    auto emit = [&](int major) {
        if (x_major)
            paint(major, minor);
        else
            paint(minor, major);
    };
    emit(trunc_int(major1));
    for (long long m = trunc_int(major1 + 1); double(m) <= major2; ++m) {
        if (e < 1) {
            e += two_d;
        } else {
            minor += minor_step;
            if (minor < minor_lo || minor > minor_hi) return;
            e += climb;
        }
        emit(int(m));
    }
}

}  // namespace

void MemoryImage::draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) {
    // These two branches return without calling bits_changed() because fill_rect does it. A line
    // whose end points coincide also lands here and fills one pixel.
    if (y1 == y2) {
        const int x = trunc_int(std::min(x1, x2));
        const int y = trunc_int(y1);
        // Both end pixels belong to the line, hence the + 1: x from 2.5 to 6.2 covers pixels 2 to
        // 6, a width of 5.
        fill_rect(Rect(x, y, trunc_int(std::max(x1, x2)) - x + 1, 1), color, draw_mode);
        return;
    }
    if (x1 == x2) {
        const int x = trunc_int(x1);
        const int y = trunc_int(std::min(y1, y2));
        fill_rect(Rect(x, y, 1, trunc_int(std::max(y1, y2)) - y + 1), color, draw_mode);
        return;
    }
    const LinePainter painter{pixels(), width, height};
    if (draw_mode == DRAW_MODE_NORMAL) {
        std::uint32_t solid = 0;
        int a = 255;
        int cr = 0, cg = 0, cb = 0;
        // Scales a channel by 255/256 with rounding, so 255 becomes (65025 + 127) >> 8 = 254 and 0
        // stays 0.
        auto prepare = [](int c) { return (clamp_channel(c) * 255 + 127) >> 8; };
        if (color.alpha == 255) {
            solid = 0xFF000000 | std::uint32_t(prepare(color.red)) << 16 | std::uint32_t(prepare(color.green)) << 8 |
                    std::uint32_t(prepare(color.blue));
        } else {
            a = clamp_channel(color.alpha);
            // The colour is weighted by alpha once here, leaving only the destination's share to
            // work out per pixel. Red 255 at alpha 128 gives 128, then 127 after prepare.
            cr = prepare((clamp_channel(color.red) * a + 128) >> 8);
            cg = prepare((clamp_channel(color.green) * a + 128) >> 8);
            cb = prepare((clamp_channel(color.blue) * a + 128) >> 8);
        }
        walk_line(x1, y1, x2, y2, true, [&](int x, int y) {
            std::uint32_t* p = painter.at(x, y);
            if (!p) return;
            if (color.alpha == 255) {
                *p = solid;
                return;
            }
            // The destination keeps (256 - a)/256 of its value: at a = 128 a channel of 255
            // contributes 127, and adding a prepared 127 gives 254. The pixel is then stored with
            // alpha 255.
            auto mix = [a](std::uint32_t dc, int c) {
                return std::uint32_t(clamp_channel(int((dc * std::uint32_t(256 - a) + 127) >> 8) + c));
            };
            const std::uint32_t d = *p;
            *p = 0xFF000000 | mix((d >> 16) & 0xFF, cr) << 16 | mix((d >> 8) & 0xFF, cg) << 8 | mix(d & 0xFF, cb);
        });
    } else if (draw_mode == DRAW_MODE_ADDITIVE) {
        // The alpha weighting is done once for the whole line: red 200 at alpha 128 adds 25600 /
        // 255 = 100 to each pixel, and saturate limits the sum.
        const int kr = color.red * color.alpha / 255;
        const int kg = color.green * color.alpha / 255;
        const int kb = color.blue * color.alpha / 255;
        walk_line(x1, y1, x2, y2, false, [&](int x, int y) {
            std::uint32_t* p = painter.at(x, y);
            if (!p) return;
            const std::uint32_t d = *p;
            *p = 0xFF000000 | std::uint32_t(saturate(kr + int((d >> 16) & 0xFF))) << 16 |
                 std::uint32_t(saturate(kg + int((d >> 8) & 0xFF))) << 8 |
                 std::uint32_t(saturate(kb + int(d & 0xFF)));
        });
    }
    bits_changed();
}

void MemoryImage::draw_line_aa(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) {
    if (y1 == y2 || x1 == x2) {
        draw_line(x1, y1, x2, y2, color, draw_mode);
        return;
    }
    if (draw_mode != DRAW_MODE_NORMAL) {
        bits_changed();
        return;
    }
    const LinePainter painter{pixels(), width, height};
    auto paint = [&](int x, int y, long long weight) {
        std::uint32_t* p = painter.at(x, y);
        if (!p) return;
        // A start point left of or above its pixel can drive the error
        // negative; weights stay within 0..255.
        const int w = int(std::clamp<long long>(weight, 0, 255));
        // The colour's alpha is folded into the weight here: weight 255 at alpha 128 gives 255 *
        // 129 >> 8 = 128.
        const int a = color.alpha == 255 ? w : (w * (color.alpha + 1)) >> 8;
        *p = blend_over(*p, color, a);
    };

    int x1i = trunc_int(x1), y1i = trunc_int(y1), x2i = trunc_int(x2), y2i = trunc_int(y2);
    // Orders the ends from top to bottom so that y only ever steps down and xstep alone carries
    // the sideways direction. The doubles and their truncated copies must be swapped together,
    // since the starting error and the slope use both.
    if (y1i > y2i) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(x1i, x2i);
        std::swap(y1i, y2i);
    }
    int dxi = x2i - x1i;
    const int dyi = y2i - y1i;
    int xstep = 1;
    if (dxi < 0) {
        xstep = -1;
        dxi = -dxi;
    }
    // The error is 16-bit fixed point: its low 16 bits say how far the line has moved towards the
    // neighbouring pixel, and e >> 8 turns that into a weight of 0 to 255.
    long long e = trunc_int(std::fabs(y1 - y1i) * std::fabs(x1 - x1i) * 65536);
    int x = x1i, y = y1i;
    paint(x, y, 255 - ((e >> 8) & 0xFF));
    if (dxi < dyi) {
        // From (0,0) to (2,4) the step is 32768. Row 1 splits the weight 127 to x = 0 and 128 to x
        // = 1; in row 2 the error reaches 0x10000, so x moves to 1 and takes the full 255.
        const long long step = trunc_int(std::fabs(x2 - x1) / (y2 - y1) * 65536);
        for (int n = std::max(0, dyi - 1); n > 0; --n) {
            e += step;
            if (e >= 0x10000) {
                x += xstep;
                e &= 0xFFFF;
            }
            ++y;
            paint(x, y, 255 - (e >> 8));
            if (x + xstep >= 0 && x + xstep < width) paint(x + xstep, y, e >> 8);
        }
    } else {
        const long long step = trunc_int((y2 - y1) / std::fabs(x2 - x1) * 65536);
        // The two end pixels are painted outside the loop, so only dxi - 1 columns remain. The max
        // covers ends that truncate to the same column, where dxi is 0.
        for (int n = std::max(0, dxi - 1); n > 0; --n) {
            e += step;
            if (e >= 0x10000) {
                ++y;
                e &= 0xFFFF;
            }
            x += xstep;
            paint(x, y, 255 - (e >> 8));
            if (y + 1 < height) paint(x, y + 1, e >> 8);
        }
    }
    paint(x2i, y2i, 255 - (e >> 8));
    bits_changed();
}

}  // namespace Kiln
