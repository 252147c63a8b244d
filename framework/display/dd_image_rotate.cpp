// Rotated (and sub-pixel) drawing onto surface images: bilinear samples of
// the source blended straight into the locked surface. Each row's source
// position is worked out afresh in floating point and then stepped in 16.16
// fixed point; the row's span is cut beforehand so that every 2 x 2 block of
// source pixels it samples lies inside the source part.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/display/dd_image_surface.h"
#include "framework/graphics/pixel_math.h"
#include "framework/graphics/transformed_drawing.h"

namespace Kiln {

using namespace surface_draw;

namespace {

using u32 = std::uint32_t;
using i64 = std::int64_t;

// A 16.16 position from a double, truncated, held inside the int range.
i64 fixed(double v) { return i64(pixel::trunc_int(v * 65536.0)); }

// The pixels first .. last of a row whose samples are usable; false when the
// row draws nothing. u, v: the position of column 0; du, dv: steps.
bool row_span(i64 u, i64 v, i64 du, i64 dv, i64 W, i64 H, i64& first, i64& last) {
    // The part's size in 16.16. A sample reads its own pixel plus the ones to the right and below,
    // so a part only one pixel wide or high has no usable sample and draws nothing.
    const i64 w16 = W << 16, h16 = H << 16;
    if (du < 0) {
        if ((u >> 16) < 0) return false;
        // The divisions truncate, so the limits sit further in than the 2 x 2 block strictly
        // needs. A row running leftwards enters at the right edge, so the part's width limits
        // first and its left edge limits last.
        first = std::max(first, (w16 - u - 0x27FFF) / du);
        last = std::min(last, (0x7FFF - u) / du);
    } else if (du > 0) {
        // Column 0 is already too far right and the row moves further right, so no later column
        // can come back into the part.
        if ((u >> 16) >= W - 1) return false;
        first = std::max(first, (0x10000 - u) / du);
        // With W = 10, u = -0x8000 and du = 0x10000, first becomes 0x18000 / 0x10000 = 1 and last
        // 0x90001 / 0x10000 = 9. Column 9 samples at 8.5 and reads source columns 8 and 9, the
        // last pair there is.
        last = std::min(last, (w16 - u - 0x17FFF) / du);
    } else if (u < 0 || u >= w16 - 0x10000) {
        return false;
    }
    if (dv < 0) {
        if ((v >> 16) < 0) return false;
        first = std::max(first, (h16 - v - 0x27FFF) / dv);
        // Here v is not negative and dv is, so this is v over the size of the step: the last
        // column whose position has not gone above the part's top row.
        last = std::min(last, -(v / dv));
    } else if (dv > 0) {
        if ((v >> 16) >= H - 1) return false;
        first = std::max(first, (0x10000 - v) / dv);
        last = std::min(last, (h16 - v - 0x17FFF) / dv);
    } else if (v < 0 || v >= h16 - 0x10000) {
        return false;
    }
    // The bounds above come from rounded divisions; the two ends are checked
    // outright (the span is straight, so its ends bound every sample).
    auto usable = [&](i64 j) {
        const i64 pu = u + j * du, pv = v + j * dv;
        return pu >= 0 && pv >= 0 && (pu >> 16) + 1 < W && (pv >> 16) + 1 < H;
    };
    while (first <= last && !usable(first)) ++first;
    while (first <= last && !usable(last)) --last;
    return first <= last;
}

}  // namespace

// Picks one route and leaves: the 3D device, the memory pixels, or the loop below on the locked
// surface. That loop walks the destination pixels inside the rotated bounds and maps each one back
// into the source, so the result has no holes.
void DDImage::draw_rotated(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                           const Color& color, int draw_mode, double angle, float center_x, float center_y) {
    if (!source) return;
    source->drawn = true;
    if (blit_only) return;
    scan_alpha_after_change();
    if (is_3d_draw_surface()) {
        note_route(DrawRoute::ThreeD);
        if (D3DDrawPort* port = d3d_draw_port(*this))
            port->draw_image_rotated(source, x, y, source_rect, clip, color, draw_mode, angle, center_x, center_y);
        return;
    }
    if (draws_in_memory(*this)) {
        note_route(DrawRoute::Memory);
        if (memory_route_ready(source))
            MemoryImage::draw_rotated(source, x, y, source_rect, clip, color, draw_mode, angle, center_x, center_y);
        return;
    }
    const Rect dest_clip = clip.intersect(Rect(0, 0, width, height));
    const Rect part = source_rect.intersect(Rect(0, 0, source->width, source->height));
    DoubleRect box;
    if (dest_clip.is_empty() || part.is_empty() ||
        !rotated_bounds(x, y, part, dest_clip, angle, box, center_x, center_y))
        return;
    // The source pixels are made ready before the surface is locked; a source that cannot supply
    // them ends the draw with nothing written.
    MemoryImage* image = readable_source(source);
    if (!image || !image->source_pixels_ready()) return;

    // Every mode other than the normal one is drawn as additive here.
    const bool additive = draw_mode != DRAW_MODE_NORMAL;
    note_route(additive ? DrawRoute::RotatedAdditive : DrawRoute::Rotated);
    bool written = false;
    {
        LockedSurface s(*this);
        if (!s.locked()) return;  // the memory copies stay
        if (s.ok()) {
            // Set once the lock is usable, even if no row turns out to have a sample.
            written = true;
            const double c = std::cos(angle), sn = std::sin(angle);
            // The source step for one destination pixel to the right. At 60 degrees du is 32768
            // and dv 56755. Neither exceeds one source pixel, which the margins in row_span count
            // on.
            const i64 du = i64(c * 65536.0), dv = i64(sn * 65536.0);
            const int ix = int(box.x), iy = int(box.y);
            const i64 last0 = i64(box.width - 1.0);
            const bool white = is_white(color);
            const u32 A = channel_value(color.alpha);
            const u32 tint[3] = {colour_channel(color, 0), colour_channel(color, 1), colour_channel(color, 2)};
            // The additive rule applies alpha here, through the tint, so the sample weights below
            // leave it out.
            u32 k_add[3];
            for (int k = 0; k < 3; ++k) k_add[k] = tint[k] * A / 255;
            // The packed blend puts red, green and blue at fixed places, hence the demand for
            // rgb_order; tinted and additive draws go channel by channel.
            const Packing packing = !additive && white && s.rgb_order ? s.packing() : Packing::None;
            const std::size_t stride = std::size_t(image->width);
            const std::size_t origin = std::size_t(part.y) * stride + std::size_t(part.x);

            for (int row = 0; row < box.height; ++row) {
                const int Y = iy + row;
                if (Y < 0 || Y >= s.height) continue;
                // The offset of the row's first pixel from the turning centre on the destination.
                // At angle 0 the centre cancels out: with x = 10.5 and ix = 11, u is 0.5, or
                // 0x8000.
                const double A_ = double(ix) - center_x - x, B = double(Y) - center_y - y;
                const i64 u = fixed(center_x + c * A_ - sn * B);
                const i64 v = fixed(center_y + sn * A_ + c * B);
                // Columns count from ix, so a box starting left of the surface skips its first -ix
                // columns.
                i64 first = std::max<i64>(0, -ix), last = std::min<i64>(last0, i64(s.width) - 1 - ix);
                if (!row_span(u, v, du, dv, part.width, part.height, first, last)) continue;
                i64 pu = u + first * du, pv = v + first * dv;
                for (i64 j = first; j <= last; ++j, pu += du, pv += dv) {
                    const std::size_t base = origin + std::size_t(pv >> 16) * stride + std::size_t(pu >> 16);
                    const u32 t[4] = {image->source_pixel(base), image->source_pixel(base + 1),
                                      image->source_pixel(base + stride), image->source_pixel(base + stride + 1)};
                    // Forcing the fractions odd keeps them within 1 .. 0xFFFF. A zero fraction
                    // would make the first product below 0x10000 x 0x10000, which wraps to 0 in 32
                    // bits and loses the whole weight.
                    const u32 fu = (u32(pu) & 0xFFFEu) + 1, fv = (u32(pv) & 0xFFFEu) + 1;
                    const u32 w[4] = {((0x10000u - fu) * (0x10000u - fv)) >> 16, (fu * (0x10000u - fv)) >> 16,
                                      ((0x10000u - fu) * fv) >> 16, (fu * fv) >> 16};
                    u32 W[4], total = 0;
                    for (int n = 0; n < 4; ++n) {
                        // Weight times texel alpha, so the total is at most 255. Halfway between
                        // four opaque texels each weight is 63 and the total 252, which leaves the
                        // destination 4 parts in 256.
                        W[n] = (w[n] * (t[n] >> 24)) >> 16;
                        if (!additive && !white) W[n] = (W[n] * A) >> 8;
                        total += W[n];
                    }
                    u32 S[3];
                    for (int k = 0; k < 3; ++k) {
                        const u32 p = 16 - 8 * u32(k);
                        S[k] = 0;
                        // Each channel is summed at its own place in the ARGB pixel and grows by
                        // eight bits. Red then reaches bit 31 and still fits, because the weights
                        // total no more than 255.
                        for (int n = 0; n < 4; ++n) S[k] += (t[n] & (0xFFu << p)) * W[n];
                    }
                    const int X = ix + int(j);
                    const u32 d = s.get(X, Y);
                    u32 out = 0;
                    if (additive) {
                        // Red is shifted down before the multiplication, since its sum already
                        // fills 32 bits; green and blue have room to multiply first. Full red in a
                        // 5-bit channel at weight 254 with k_add 255 gives 31 x 255 >> 8 = 30.
                        const u32 idx[3] = {((S[0] >> (32 - s.ch[0].bits)) * k_add[0]) >> 8,
                                            (S[1] * k_add[1]) >> (24 - s.ch[1].bits + 8),
                                            (S[2] * k_add[2]) >> (16 - s.ch[2].bits + 8)};
                        // The sums are of the ARGB channels; each goes to the
                        // surface channel of its colour.
                        for (int k = 0; k < 3; ++k)
                            out |= s.ch[k].saturate(idx[k] + s.ch[k].field(d)) << s.ch[k].shift;
                    } else {
                        // The source weights and D add up to 256, so the two halves of the blend
                        // fit their field together and need no cap.
                        const u32 D = 256 - total;
                        if (packing != Packing::None) {
                            const u32 r8 = S[0] >> 24, g8 = S[1] >> 16, b8 = S[2] >> 8;
                            u32 sum = ((s.spread(d) * (D >> 3)) >> 5) & s.spread_mask();
                            // In the spread form green sits 16 bits above its usual place, hence
                            // the shift by 21, clear of red and blue.
                            if (packing == Packing::P565)
                                sum += ((r8 >> 3) << 11) + ((g8 >> 2) << 21) + (b8 >> 3);
                            else
                                sum += ((r8 >> 3) << 10) + ((g8 >> 3) << 21) + (b8 >> 3);
                            out = fold(sum);
                        } else {
                            for (int k = 0; k < 3; ++k) {
                                const Channel& ch = s.ch[k];
                                const u32 p = 16 - 8 * u32(k);
                                // Brings the top bits of the sum down to the channel's own width:
                                // for red in 5 bits, 16 + 16 - 5 = 27.
                                const u32 down = p + 16 - u32(ch.bits);
                                // Dropping eight bits first makes room for the tint factor of up
                                // to 256.
                                const u32 src = white ? S[k] >> down : ((S[k] >> 8) * (tint[k] + 1)) >> down;
                                out += ((src << ch.shift) & ch.mask) +
                                       u32(((std::uint64_t(d & ch.mask) * D) >> 8) & ch.mask);
                            }
                        }
                    }
                    s.put(X, Y, out);
                }
            }
        }
    }
    // Called after the block above has closed, so the LockedSurface is already gone.
    surface_written(written);
}

}  // namespace Kiln
