// Stretched and mirrored drawing onto surface images: the 3D device, a
// stretching blit between two surfaces, a filtered stretch through a
// temporary image, or nearest sampling straight into the locked surface from
// the source's premultiplied native table.
#include <algorithm>
#include <cstdint>

#include "framework/display/dd_image_surface.h"
#include "framework/graphics/pixel_math.h"
#include "framework/graphics/stretch.h"

namespace Kiln {

using namespace surface_draw;
using pixel::trunc_int;

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

// The nearest loops: (sx, sy, sw, sh) of the source into `dest` of the
// surface, mirrored or not; any non-zero mode draws additively.
bool stretch_nearest(DDImage& image, MemoryImage& source, const Rect& part, const DoubleRect& r, const Rect& dest,
                     const Color& color, int draw_mode, bool mirrored) {
    NativeTexels t;
    if (!native_texels(source, display_format(image), t)) return false;
    LockedSurface s(image);
    if (!s.ok()) return false;
    const bool white = is_white(color);
    const bool additive = draw_mode != DRAW_MODE_NORMAL;
    const u32 A = channel_value(color.alpha);
    u32 k[3];
    // The tint already contains the colour's alpha: red 128 at alpha 128 gives 128 * 128 / 255 =
    // 64.
    for (int c = 0; c < 3; ++c) k[c] = colour_channel(color, c) * A / 255;
    // Steps are 16.16 fixed point: 50 source pixels over 100 destination pixels give 32768, half a
    // source pixel per step. The division relies on stretch_start having refused an empty
    // destination.
    const i64 step_x = trunc_int(r.width * 65536.0 / dest.width);
    const i64 step_y = trunc_int(r.height * 65536.0 / dest.height);
    // Rounding may not carry a sample past the source part.
    auto column = [&](i64 p) { return std::clamp<i64>(p >> 16, part.x, part.x + part.width - 1); };
    auto row_of = [&](i64 p) { return std::clamp<i64>(p >> 16, part.y, part.y + part.height - 1); };
    // The locked size can be smaller than the image that dest was clipped to. The loops still walk
    // all of dest and skip what lies outside area, which keeps the sample positions in step with
    // the pixels.
    const Rect area = dest.intersect(Rect(0, 0, s.width, s.height));
    i64 Y16 = trunc_int(r.y * 65536.0);
    for (int row = 0; row < dest.height; ++row, Y16 += step_y) {
        const int Y = dest.y + row;
        if (Y < area.y || Y >= area.y + area.height) continue;
        const std::size_t base = std::size_t(row_of(Y16)) * std::size_t(t.stride);
        i64 X16 = trunc_int(r.x * 65536.0);
        for (int i = 0; i < dest.width; ++i, X16 += step_x) {
            // Mirroring reverses only the destination column while the source is still read left
            // to right: with dest.x 10 and width 4, i = 0 writes column 13.
            const int X = mirrored ? dest.x + dest.width - 1 - i : dest.x + i;
            if (X < area.x || X >= area.x + area.width) continue;
            const u32 v = t.at(base + std::size_t(column(X16)));
            const u32 d = s.get(X, Y);
            u32 out = 0;
            if (additive) {
                if (v == 0) continue;
                for (int c = 0; c < 3; ++c) {
                    const Channel& ch = s.ch[c];
                    const u32 sum = white ? ((d & ch.mask) + (v & ch.mask)) >> ch.shift
                                          : (ch.field(v) * k[c]) / 256 + ch.field(d);
                    // The cap keeps a sum from spilling into the next channel: 20 + 15 in a 5-bit
                    // channel is stored as 31, not 35.
                    out |= ch.saturate(sum) << ch.shift;
                }
            } else if (white) {
                const u32 a = v >> 24;
                if (a == 0) continue;
                // The source is already multiplied by its alpha, so only the old pixel is scaled:
                // a value of 200 under alpha 128 keeps 200 * 128 / 256 = 100.
                out = v + each_channel(s, [&](const Channel& ch, int) {
                          return u32(((u64(d & ch.mask) * (256 - a)) >> 8) & ch.mask);
                      });
            } else {
                // Alpha 128 in the texel and 128 in the colour give 64, so the old pixel keeps 192
                // of 256 parts. The source is not scaled by L, because it is premultiplied and k
                // holds the colour's alpha.
                const u32 L = (v >> 24) * A / 255;
                if (L == 0) continue;
                out = each_channel(s, [&](const Channel& ch, int c) {
                    return u32(((u64(d & ch.mask) * (256 - L) + u64(v & ch.mask) * k[c]) >> 8) & ch.mask);
                });
            }
            s.put(X, Y, out);
        }
    }
    return true;
}

// What both stretches do first: the 3D device's draw, or the clip; true
// (with the source part, its visible share r and the visible destination)
// when the surface routes are to draw.
bool stretch_start(DDImage& image, Image* source, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                   const Color& color, int draw_mode, bool fast, bool mirrored, Rect& part, DoubleRect& r,
                   Rect& dest) {
    if (!source) return false;
    source->drawn = true;
    image.scan_alpha_after_change();
    // The device gets the uncut rectangles, and without a port nothing is drawn. Both cases return
    // false so that the caller's surface routes do not run as well.
    if (image.is_3d_draw_surface()) {
        note_route(DrawRoute::ThreeD);
        if (D3DDrawPort* port = d3d_draw_port(image))
            port->draw_image_stretched(source, dest_rect, source_rect, clip, color, draw_mode, fast, mirrored);
        return false;
    }
    part = source_rect.intersect(Rect(0, 0, source->width, source->height));
    const Rect dest_clip = clip.intersect(Rect(0, 0, image.width, image.height));
    if (dest_rect.is_empty() || part.is_empty()) return false;
    const bool visible = mirrored ? stretch_clip_mirrored(part, dest_clip, dest_rect, r, dest)
                                  : stretch_clip(part, dest_clip, dest_rect, r, dest);
    return visible && !dest.is_empty();
}

}  // namespace

// The first route that applies ends the call: 3D device, memory stretch, filtered stretch, surface
// blit, then the nearest loops. Only a fast stretch on an image with a display gets as far as the
// last two.
void DDImage::stretch_area(Image* source, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                           const Color& color, int draw_mode, bool fast) {
    Rect part, dest;
    DoubleRect r;
    if (!stretch_start(*this, source, dest_rect, source_rect, clip, color, draw_mode, fast, false, part, r, dest))
        return;

    if (!dd_interface) {
        // No display, no surface: the memory image's stretch.
        note_route(DrawRoute::Memory);
        if (memory_route_ready(source)) MemoryImage::stretch_area(source, dest_rect, part, clip, color, draw_mode, fast);
        return;
    }
    if (!fast) {
        if (draws_in_memory(*this)) {
            note_route(DrawRoute::Memory);
            if (memory_route_ready(source))
                MemoryImage::stretch_area(source, dest_rect, part, clip, color, draw_mode, false);
            return;
        }
        // Filter once into an image the size of the visible part, then let
        // the copy apply colour and mode.
        if (!readable_source(source)) return;
        note_route(DrawRoute::StretchFiltered);
        MemoryImage temporary(app);
        temporary.allocate(dest.width, dest.height);
        // The rectangle is shifted so that dest's corner becomes the temporary's origin, but it
        // keeps its full size and with it the scale: dest_rect.x 10 with dest.x 30 becomes -20.
        const Rect moved(dest_rect.x - dest.x, dest_rect.y - dest.y, dest_rect.width, dest_rect.height);
        // White and normal mode leave the temporary untinted; otherwise the copy below would apply
        // the colour a second time.
        temporary.MemoryImage::stretch_area(source, moved, part, Rect(0, 0, dest.width, dest.height), white_color,
                                            DRAW_MODE_NORMAL, false);
        copy_area(&temporary, dest.x, dest.y, Rect(0, 0, dest.width, dest.height), color, draw_mode);
        return;
    }

    auto* surface_source = dynamic_cast<DDImage*>(source);
    // A blit can copy pixels or key them out, but not tint, add or blend them, so any of those
    // needs sends the draw on to the nearest loops.
    if (surface_source && is_white(color) && draw_mode == DRAW_MODE_NORMAL && !surface_source->blit_only &&
        !surface_source->is_3d_draw_surface()) {
        surface_source->scan_alpha_after_change();
        if (!surface_source->has_translucency && surface_source->get_surface() && get_surface()) {
            note_route(DrawRoute::HardwareBlit);
            const platform::RECT to{dest.x, dest.y, dest.x + dest.width, dest.y + dest.height};
            const platform::RECT from{trunc_int(r.x), trunc_int(r.y), trunc_int(r.x + r.width),
                                      trunc_int(r.y + r.height)};
            surface_written(blit_surfaces(*this, *surface_source, to, from));
            return;
        }
    }
    MemoryImage* image = readable_source(source);
    if (!image || blit_only) return;
    note_route(DrawRoute::StretchNearest);
    surface_written(stretch_nearest(*this, *image, part, r, dest, color, draw_mode, false));
}

// No filtered or memory route exists here: fast reaches only the 3D device, and the surface route
// samples the nearest pixel for either setting.
void DDImage::stretch_area_mirrored(Image* source, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                                    const Color& color, int draw_mode, bool fast) {
    Rect part, dest;
    DoubleRect r;
    if (!stretch_start(*this, source, dest_rect, source_rect, clip, color, draw_mode, fast, true, part, r, dest))
        return;
    MemoryImage* image = readable_source(source);
    if (!image || blit_only) return;
    note_route(DrawRoute::StretchNearest);
    surface_written(stretch_nearest(*this, *image, part, r, dest, color, draw_mode, true));
}

}  // namespace Kiln
