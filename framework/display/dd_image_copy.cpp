// Image copies onto surface images: the route each copy takes (the 3D
// device, a blit between surfaces, the memory pixels or a loop on the locked
// surface) and the loops themselves. The loops read the source's
// premultiplied native table in the display's format and its run tables, so
// that whole runs of transparent pixels are skipped and opaque ones copied.
#include <cstdint>

#include "framework/display/dd_image_surface.h"
#include "framework/graphics/blit_rows.h"
#include "framework/graphics/transformed_drawing.h"

namespace Kiln {

using namespace surface_draw;

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The blend of the blended copy (mirrored or not): untinted, grey-tinted and
// colour-tinted pixels of opaque and translucent runs.
struct BlendRule {
    const LockedSurface& s;
    bool white;
    u32 A = 255, tint[3] = {255, 255, 255};
    bool grey = false;
    Packing packing;

    BlendRule(const LockedSurface& surface, const Color& color)
        : s(surface), white(is_white(color)), packing(surface.packing()) {
        A = channel_value(color.alpha);
        for (int k = 0; k < 3; ++k) tint[k] = colour_channel(color, k) * A / 255;
        grey = tint[0] == tint[1] && tint[1] == tint[2];
    }

    u32 operator()(u32 d, u32 v, bool opaque_run) const {
        const u32 a = v >> 24;
        if (white) {
            if (opaque_run) return v & s.value_mask();
            if (packing != Packing::None)
                return (fold(((((256 - a) >> 3) * s.spread(d)) >> 5) & s.spread_mask()) + v) & 0xFFFFu;
            if (s.bpp == 16)
                return (each_channel(s, [&](const Channel& c, int) { return u32((u64(d & c.mask) * (256 - a)) >> 8) & c.mask; }) + v) & 0xFFFFu;
            return v + ((((d & 0xFF00FFu) * (256 - a)) >> 8) & 0xFF00FFu) + ((((d & 0xFF00u) * (256 - a)) >> 8) & 0xFF00u);
        }
        const u32 ta = a * A / 255;
        const bool plain = opaque_run && A == 255;
        if (grey && packing != Packing::None) {
            const u32 k = tint[0] >> 3;
            const u32 low = packing == Packing::P565 ? 0xF81Fu : 0x7C1Fu;
            const u32 sv = ((v << 16) | (v & low)) & s.spread_mask();
            if (plain) return fold(((sv * k) >> 5) & s.spread_mask());
            return fold(((sv * k + s.spread(d) * ((256 - ta) >> 3)) >> 5) & s.spread_mask());
        }
        if (grey && s.bpp == 32) {
            const u64 k = tint[0];
            if (plain) return u32((((v & 0xFF00u) * k) >> 8) & 0xFF00u) | u32((((v & 0xFF00FFu) * k) >> 8) & 0xFF00FFu);
            const u64 w = 256 - ta;
            return u32((((d & 0xFF00u) * w + (v & 0xFF00u) * k) >> 8) & 0xFF00u) |
                   u32((((d & 0xFF00FFu) * w + (v & 0xFF00FFu) * k) >> 8) & 0xFF00FFu);
        }
        // Each channel's factor is the tint of the colour channel stored
        // there.
        return each_channel(s, [&](const Channel& c, int k) {
            const u64 f = tint[k];
            if (plain) return u32(((u64(v & c.mask) * f) >> 8) & c.mask);
            return u32(((u64(d & c.mask) * (256 - ta) + u64(v & c.mask) * f) >> 8) & c.mask);
        });
    }
};

// Additive: each channel is the destination's plus the (tinted) source's,
// capped at the channel's maximum.
struct AdditiveRule {
    const LockedSurface& s;
    bool white;
    u32 factor[3];

    AdditiveRule(const LockedSurface& surface, const Color& color) : s(surface), white(is_white(color)) {
        const u32 A = channel_value(color.alpha);
        for (int k = 0; k < 3; ++k) factor[k] = colour_channel(color, k) * A / 255;
    }
    u32 operator()(u32 d, u32 v) const {
        u32 out = 0;
        for (int k = 0; k < 3; ++k) {
            const Channel& c = s.ch[k];
            const u32 sum = white ? ((d & c.mask) + (v & c.mask)) >> c.shift
                                  : c.field(d) + (factor[k] * c.field(v)) / 256;
            out |= c.saturate(sum) << c.shift;
        }
        return out;
    }
};

// Multiply: each channel is the product of the two, scaled back to the
// channel's width.
struct MultiplyRule {
    const LockedSurface& s;
    u32 operator()(u32 d, u32 v) const {
        u32 out = 0;
        for (const Channel& c : s.ch) out |= ((c.field(d) * c.field(v)) >> c.bits) << c.shift;
        return out;
    }
};

// Walks the part row by row in runs of the run table: `draw(row, column, v,
// opaque_run)` for each pixel of a run whose class `keep(first value)`
// accepts.
template <typename Keep, typename Draw>
void walk_runs(const NativeTexels& t, const std::uint8_t* runs, const Rect& part, Keep keep, Draw draw) {
    for (int r = 0; r < part.height; ++r) {
        const std::size_t base = std::size_t(part.y + r) * std::size_t(t.stride) + std::size_t(part.x);
        int i = 0;
        while (i < part.width) {
            const int n = std::clamp(int(runs[base + std::size_t(i)]), 1, part.width - i);
            const u32 first = t.at(base + std::size_t(i));
            if (keep(first)) {
                const bool opaque = first >= 0xFF000000u;
                for (int k = i; k < i + n; ++k) draw(r, k, t.at(base + std::size_t(k)), opaque);
            }
            i += n;
        }
    }
}

bool visible(u32 v) { return v >= 0x01000000u; }
bool coloured(u32 v) { return (v & 0xFFFFFFu) != 0; }

// The surface (locked) and the source tables a loop needs.
struct CopySetup {
    LockedSurface& surface;
    NativeTexels texels;
};

// Whether the part's rows, placed at (x, y), lie whole on the surface, its
// pitch a whole number of pixels, and the source's native values are one
// word per pixel: the row kernels can then take them.
bool whole_rows_fit(const LockedSurface& s, const NativeTexels& t, int x, int y, const Rect& part) {
    return !t.indices && s.pitch > 0 && s.pitch % (s.bpp / 8) == 0 && part.width > 0 && part.height > 0 &&
           x >= 0 && y >= 0 && x + part.width <= s.width && y + part.height <= s.height;
}

// A 32-bit surface whose three channels are its low three bytes.
bool byte_channels(const LockedSurface& s) {
    return s.bpp == 32 && s.colour_bits == 0xFFFFFFu && s.ch[0].bits == 8 && s.ch[1].bits == 8 && s.ch[2].bits == 8;
}

// The part's rows at (x, y) for a row kernel (see whole_rows_fit).
blit_rows::Rows surface_rows(const LockedSurface& s, const NativeTexels& t, int x, int y, const Rect& part) {
    const std::size_t pitch = std::size_t(s.pitch) / 4;
    return blit_rows::Rows{reinterpret_cast<std::uint32_t*>(s.bits) + std::size_t(y) * pitch + std::size_t(x), pitch,
                           t.native + std::size_t(part.y) * std::size_t(t.stride) + std::size_t(part.x),
                           std::size_t(t.stride), std::size_t(part.width), std::size_t(part.height)};
}

// The same on a 16-bit surface.
blit_rows::Rows16 surface_rows16(const LockedSurface& s, const NativeTexels& t, int x, int y, const Rect& part) {
    const std::size_t pitch = std::size_t(s.pitch) / 2;
    return blit_rows::Rows16{reinterpret_cast<std::uint16_t*>(s.bits) + std::size_t(y) * pitch + std::size_t(x),
                             pitch, t.native + std::size_t(part.y) * std::size_t(t.stride) + std::size_t(part.x),
                             std::size_t(t.stride), std::size_t(part.width), std::size_t(part.height)};
}

// The channel masks of a 16-bit surface, red, green, blue.
struct ChannelMasks {
    std::uint16_t mask[3];
    operator const std::uint16_t*() const { return mask; }
};
ChannelMasks channel_masks(const LockedSurface& s) {
    return {{std::uint16_t(s.ch[0].mask), std::uint16_t(s.ch[1].mask), std::uint16_t(s.ch[2].mask)}};
}

// The destination column of part column i.
int column_of(int x, int width, int i, bool mirrored) { return mirrored ? x + width - 1 - i : x + i; }

// The colour-tinted rule on a 16-bit surface (each channel its own factor)
// for whole rows: the row kernel's groups of eight pixels, the rest of each
// row by the rule. Clear pixels are left as they are, as the runs leave them.
void tinted_rows16(LockedSurface& s, const NativeTexels& t, int x, int y, const Rect& part, const BlendRule& rule) {
    const blit_rows::SurfaceTint16 tint{{std::uint16_t(s.ch[0].mask), std::uint16_t(s.ch[1].mask),
                                         std::uint16_t(s.ch[2].mask)},
                                        {rule.tint[0], rule.tint[1], rule.tint[2]},
                                        rule.A};
    const int done = int(blit_rows::over_premultiplied_tinted_16(surface_rows16(s, t, x, y, part), tint));
    for (int r = 0; r < part.height; ++r) {
        const auto* const out =
            reinterpret_cast<const std::uint16_t*>(s.bits + std::size_t(y + r) * std::size_t(s.pitch)) + x;
        const u32* const src = t.native + std::size_t(part.y + r) * std::size_t(t.stride) + std::size_t(part.x);
        for (int i = done; i < part.width; ++i) {
            const u32 v = src[i];
            if (visible(v)) s.put(x + i, y + r, rule(out[i], v, v >= 0xFF000000u));
        }
    }
}

bool blended_copy(DDImage& dest, MemoryImage& source, int x, int y, const Rect& part, const Color& color,
                  bool mirrored) {
    if (dest.blit_only) return false;
    LockedSurface s(dest);
    NativeTexels t;
    if (!s.ok() || !native_texels(source, display_format(dest), t)) return false;
    const BlendRule rule(s, color);
    if (!mirrored && rule.white && rule.packing != Packing::None && whole_rows_fit(s, t, x, y, part)) {
        // The packed 16-bit blend, channel by channel (its channels never
        // reach one another in the spread word).
        blit_rows::over_premultiplied_16(surface_rows16(s, t, x, y, part), channel_masks(s),
                                         std::uint16_t(s.colour_bits));
        return true;
    }
    if (!mirrored && s.bpp == 16 && !rule.white && !(rule.grey && rule.packing != Packing::None) &&
        whole_rows_fit(s, t, x, y, part)) {
        // Each pixel's own alpha classes it as the runs do.
        tinted_rows16(s, t, x, y, part, rule);
        return true;
    }
    if (!mirrored && s.bpp == 32 && whole_rows_fit(s, t, x, y, part)) {
        // Each pixel's own alpha classes it as the runs do (transparent
        // ones left, opaque ones copied, the rest blended), so the rows
        // are blended whole.
        if (rule.white) {
            blit_rows::over_premultiplied(surface_rows(s, t, x, y, part), s.colour_bits);
            return true;
        }
        if (byte_channels(s)) {
            blit_rows::SurfaceTint tint{{0, 0, 0}, rule.A, rule.grey};
            for (int k = 0; k < 3; ++k) tint.factor[s.ch[k].shift / 8] = rule.tint[k];
            blit_rows::over_premultiplied_tinted(surface_rows(s, t, x, y, part), tint);
            return true;
        }
    }
    // Only the pixel by pixel walk reads the run table: a source changed
    // since its last blit makes it again here and not for the rows above.
    const std::uint8_t* runs = source.alpha_runs();
    if (!runs) return false;
    walk_runs(t, runs, part, visible, [&](int r, int i, u32 v, bool opaque) {
        const int X = column_of(x, part.width, i, mirrored), Y = y + r;
        s.put(X, Y, rule(s.get(X, Y), v, opaque));
    });
    return true;
}

template <typename Rule>
bool colour_run_copy(DDImage& dest, MemoryImage& source, int x, int y, const Rect& part, bool mirrored,
                     const Rule& make_rule) {
    if (dest.blit_only) return false;
    LockedSurface s(dest);
    NativeTexels t;
    if (!s.ok() || !native_texels(source, display_format(dest), t)) return false;
    const std::uint8_t* runs = source.additive_runs(display_format(dest));
    if (!runs) return false;
    const auto rule = make_rule(s);
    walk_runs(t, runs, part, coloured, [&](int r, int i, u32 v, bool) {
        const int X = column_of(x, part.width, i, mirrored), Y = y + r;
        s.put(X, Y, rule(s.get(X, Y), v));
    });
    return true;
}

// The additive copy: untinted onto a 32-bit surface whose channels are its
// low three bytes or onto a 16-bit surface, whole rows at a time (each
// pixel's own colour classes it as the runs do); otherwise the runs and the
// rule.
bool additive_copy(DDImage& dest, MemoryImage& source, int x, int y, const Rect& part, bool mirrored,
                   const Color& color) {
    if (is_white(color) && !mirrored && !dest.blit_only) {
        LockedSurface s(dest);
        NativeTexels t;
        if (!s.ok() || !native_texels(source, display_format(dest), t)) return false;
        if (byte_channels(s) && whole_rows_fit(s, t, x, y, part)) {
            blit_rows::add_premultiplied(surface_rows(s, t, x, y, part));
            return true;
        }
        if (s.bpp == 16 && whole_rows_fit(s, t, x, y, part)) {
            blit_rows::add_premultiplied_16(surface_rows16(s, t, x, y, part), channel_masks(s));
            return true;
        }
    }
    return colour_run_copy(dest, source, x, y, part, mirrored,
                           [&](const LockedSurface& ls) { return AdditiveRule(ls, color); });
}

// The source's own pixels blended in, for sources that change too often for
// tables (their uncached-draw flag).
bool raw_blend(DDImage& dest, MemoryImage& source, int x, int y, const Rect& part) {
    if (!source.source_pixels_ready()) return false;
    LockedSurface s(dest);
    if (!s.ok()) return false;
    const Packing packing = s.rgb_order ? s.packing() : Packing::None;
    for (int r = 0; r < part.height; ++r) {
        const std::size_t base = std::size_t(part.y + r) * std::size_t(source.width) + std::size_t(part.x);
        for (int i = 0; i < part.width; ++i) {
            const u32 p = source.source_pixel(base + std::size_t(i));
            const u32 a = p >> 24;
            const u32 d = s.get(x + i, y + r);
            u32 out;
            if (packing == Packing::P565) {
                const u32 sp = ((p & 0xFC00u) << 11) + ((p >> 3) & 0x1Fu) + ((p >> 8) & 0xF800u);
                out = fold(((((sp - spread565(d)) * (p >> 27)) >> 5) + spread565(d)) & mask565);
            } else if (packing == Packing::P555) {
                const u32 sp = ((p >> 3) & 0x1Fu) + ((p >> 9) & 0x7C00u) + ((p & 0xF800u) << 10);
                out = fold(((((sp - spread555(d)) * (p >> 27)) >> 5) + spread555(d)) & mask555);
            } else if (s.bpp == 16) {
                out = each_channel(s, [&](const Channel& c, int k) {
                    const u64 cv = argb_channel(p, k);
                    return u32(((u64(d & c.mask) * (256 - a) + ((cv * a * c.mask) >> 8) + (c.mask >> 1)) >> 8) & c.mask);
                });
            } else if (s.rgb_order) {
                out = ((((((p & 0xFF00FFu) - (d & 0xFF00FFu)) * a) >> 8) + (d & 0xFF00FFu)) & 0xFF00FFu) |
                      ((((((p & 0xFF00u) - (d & 0xFF00u)) * a) >> 8) + (d & 0xFF00u)) & 0xFF00u);
            } else {
                out = each_channel(s, [&](const Channel& c, int k) {
                    const u64 cv = argb_channel(p, k);
                    return u32(((u64(d & c.mask) * (256 - a) + u64(c.mask) * ((cv * a) / 256) + (c.mask >> 1)) >> 8) & c.mask);
                });
            }
            s.put(x + i, y + r, out);
        }
    }
    return true;
}

// Native values written as they are; transparent ones skipped.
bool opaque_copy(DDImage& dest, MemoryImage& source, int x, int y, const Rect& part) {
    LockedSurface s(dest);
    NativeTexels t;
    if (!s.ok() || !native_texels(source, display_format(dest), t)) return false;
    const bool keyed = source.has_transparency;
    for (int r = 0; r < part.height; ++r) {
        const std::size_t base = std::size_t(part.y + r) * std::size_t(t.stride) + std::size_t(part.x);
        for (int i = 0; i < part.width; ++i) {
            const u32 v = t.at(base + std::size_t(i));
            if (!keyed || v > 0x00FFFFFFu) s.put(x + i, y + r, v & s.value_mask());
        }
    }
    return true;
}

platform::RECT rect_of(int x, int y, int w, int h) { return platform::RECT{x, y, x + w, y + h}; }

bool copy_by_blit(DDImage& dest, DDImage& source, int x, int y, const Rect& part) {
    note_route(DrawRoute::HardwareBlit);
    return blit_surfaces(dest, source, rect_of(x, y, part.width, part.height),
                         rect_of(part.x, part.y, part.width, part.height));
}

}  // namespace

// The untinted or tinted normal copy of an already clipped part; true when
// the surface was written.
bool surface_copy(DDImage& dest, Image* source_image, int x, int y, const Rect& part, const Color& color) {
    source_image->drawn = true;
    const bool white = is_white(color);
    // A source on a surface of its own is blitted when it can be, which
    // needs no pixels of it (a blit-only source has none to read).
    auto* surface_source = dynamic_cast<DDImage*>(source_image);
    const bool source_on_surface =
        surface_source && surface_source->surface && !surface_source->is_3d_draw_surface();
    if (source_on_surface && white && !surface_source->has_translucency &&
        !(!dest.video_memory && surface_source->video_memory))
        return copy_by_blit(dest, *surface_source, x, y, part);
    MemoryImage* source = readable_source(source_image);
    if (!source) return false;
    if (source->draw_from_pixels && !source_on_surface && !dest.blit_only && white) {
        note_route(DrawRoute::RawBlend);
        return raw_blend(dest, *source, x, y, part);
    }
    if (!source->has_translucency && white) {
        if (dest.blit_only) return false;
        note_route(DrawRoute::OpaqueCopy);
        return opaque_copy(dest, *source, x, y, part);
    }
    note_route(DrawRoute::BlendedCopy);
    return blended_copy(dest, *source, x, y, part, color, false);
}

void DDImage::copy_area(Image* source, int x, int y, const Rect& source_rect, const Color& color, int draw_mode) {
    if (!source) return;
    Rect part = source_rect;
    if (!clip_copy(*source, Rect(0, 0, width, height), x, y, part)) return;
    source->drawn = true;
    scan_alpha_after_change();
    if (is_3d_draw_surface()) {
        auto* surface_source = dynamic_cast<DDImage*>(source);
        if (surface_source && surface_source->surface && draw_mode == DRAW_MODE_NORMAL && is_white(color) &&
            !surface_source->has_translucency) {
            copy_by_blit(*this, *surface_source, x, y, part);
            return;
        }
        note_route(DrawRoute::ThreeD);
        if (const D3DDrawPort port = d3d_draw_port(*this)) port.draw_image(source, float(x), float(y), part, color, draw_mode, false);
        return;
    }
    const bool cursor_area = dd_interface && (this == dd_interface->old_cursor_image.get() ||
                                              this == dd_interface->new_cursor_image.get());
    if (has_translucency || has_transparency || !dd_interface || (three_d_on(*this) && !cursor_area)) {
        note_route(DrawRoute::Memory);
        if (memory_route_ready(source)) MemoryImage::copy_area(source, x, y, part, color, draw_mode);
        return;
    }
    bool written = false;
    switch (draw_mode) {
        case 0:
            written = surface_copy(*this, source, x, y, part, color);
            break;
        case 1:
            if (MemoryImage* s = readable_source(source)) {
                note_route(DrawRoute::AdditiveCopy);
                written = additive_copy(*this, *s, x, y, part, false, color);
            }
            break;
        case 2:
            if (MemoryImage* s = readable_source(source)) {
                note_route(DrawRoute::MultiplyCopy);
                written = colour_run_copy(*this, *s, x, y, part, false,
                                          [](const LockedSurface& ls) { return MultiplyRule{ls}; });
            }
            break;
        default:
            break;
    }
    surface_written(written);
}

void DDImage::copy_area_mirrored(Image* source, int x, int y, const Rect& source_rect, const Color& color,
                                 int draw_mode) {
    if (!source) return;
    scan_alpha_after_change();
    if (is_3d_draw_surface()) {
        source->drawn = true;
        note_route(DrawRoute::ThreeD);
        if (const D3DDrawPort port = d3d_draw_port(*this))
            port.draw_image_mirrored(source, float(x), float(y), source_rect, color, draw_mode, false);
        return;
    }
    // Cut the part to the source, then to the image; a column cut away at
    // the left of the destination is one at the right of the source.
    Rect part = source_rect.intersect(Rect(0, 0, source->width, source->height));
    if (part.is_empty()) return;
    const int right_end = x + (source_rect.x + source_rect.width) - (part.x + part.width) + part.width;
    x = right_end - part.width;
    y += part.y - source_rect.y;
    const Rect dest = Rect(x, y, part.width, part.height).intersect(Rect(0, 0, width, height));
    if (dest.is_empty()) return;
    part = Rect(part.x + (x + part.width) - (dest.x + dest.width), part.y + dest.y - y, dest.width, dest.height);
    x = dest.x;
    y = dest.y;
    source->drawn = true;

    MemoryImage* s = readable_source(source);
    bool written = false;
    if (s && draw_mode == DRAW_MODE_NORMAL) {
        note_route(DrawRoute::MirroredCopy);
        written = blended_copy(*this, *s, x, y, part, color, true);
    } else if (s && draw_mode == DRAW_MODE_ADDITIVE) {
        note_route(DrawRoute::MirroredAdditiveCopy);
        written = colour_run_copy(*this, *s, x, y, part, true,
                                  [&](const LockedSurface& ls) { return AdditiveRule(ls, color); });
    }
    surface_written(written);
}

void DDImage::copy_area_at_float(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                                 const Color& color, int draw_mode) {
    if (!source) return;
    source->drawn = true;
    if (!is_3d_draw_surface()) {
        draw_rotated(source, x, y, source_rect, clip, color, draw_mode, 0.0, 0.0f, 0.0f);
        return;
    }
    const DoubleRect box = DoubleRect(clip.x, clip.y, clip.width, clip.height)
                               .intersect(DoubleRect(x, y, source_rect.width, source_rect.height));
    const D3DDrawPort port = d3d_draw_port(*this);
    note_route(DrawRoute::ThreeD);
    if (!port) return;
    if (box.width == source_rect.width && box.height == source_rect.height)
        port.draw_image(source, x, y, source_rect, color, draw_mode, true);
    else if (box.width > 0 && box.height > 0)
        port.draw_image_at_float(source, x, y, source_rect, clip, color, draw_mode);
}

namespace {

// The rasteriser's pixel-format code of a locked surface; 0 for a layout it
// has no code for.
int rasteriser_format(const LockedSurface& s) {
    if (s.bpp == 32) return 0x888;
    if (s.ch[0].mask == 0xF800 && s.ch[1].mask == 0x07E0 && s.ch[2].mask == 0x001F) return 0x565;
    if (s.ch[0].mask == 0x7C00 && s.ch[1].mask == 0x03E0 && s.ch[2].mask == 0x001F) return 0x555;
    return 0;
}

}  // namespace

void DDImage::draw_with_matrix_memo(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                    const Color& color, int draw_mode, const Rect& source_rect, bool smooth,
                                    MatrixDrawMemo*) {
    DDImage::draw_with_matrix(source, x, y, matrix, clip, color, draw_mode, source_rect, smooth);
}

void DDImage::draw_with_matrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                               const Color& color, int draw_mode, const Rect& source_rect, bool smooth) {
    if (!source) return;
    source->drawn = true;
    if (is_3d_draw_surface()) {
        note_route(DrawRoute::ThreeD);
        if (const D3DDrawPort port = d3d_draw_port(*this))
            port.draw_image_transformed(source, x, y, matrix, clip, color, draw_mode, source_rect, smooth, true);
        return;
    }
    if (!dd_interface) {
        note_route(DrawRoute::Memory);
        if (memory_route_ready(source))
            MemoryImage::draw_with_matrix(source, x, y, matrix, clip, color, draw_mode, source_rect, smooth);
        return;
    }
    MemoryImage* texture = readable_source(source);
    const Rect part = source_rect.intersect(Rect(0, 0, source->width, source->height));
    const Rect dest_clip = clip.intersect(Rect(0, 0, width, height));
    if (!texture || part.is_empty() || dest_clip.is_empty() || blit_only) return;
    note_route(DrawRoute::Rasteriser);
    bool written = false;
    {
        LockedSurface s(*this);
        // A 16-bit layout the rasteriser has no code for draws nothing.
        const int format = s.ok() ? rasteriser_format(s) : 0;
        if (format != 0) {
            draw_quad_transformed_software(texture, x, y, matrix, dest_clip, color, draw_mode, part, s.bits,
                                           int(s.pitch), format, smooth);
            written = true;
        }
    }
    surface_written(written);
}

void DDImage::draw_with_matrix_run(const MatrixDraw* draws, std::size_t count, float x, float y, const Rect& clip,
                                   bool smooth) {
    if (!is_3d_draw_surface()) {
        Image::draw_with_matrix_run(draws, count, x, y, clip, smooth);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (draws[i].source) draws[i].source->drawn = true;
        note_route(DrawRoute::ThreeD);
    }
    if (const D3DDrawPort port = d3d_draw_port(*this)) port.draw_images_transformed(draws, count, x, y, clip, smooth, true);
}

void DDImage::draw_triangles(Image* source, const TriangleVertex* vertices, int triangle_count, const Rect& clip,
                             const Color& color, int draw_mode, float offset_x, float offset_y, bool smooth) {
    if (source) source->drawn = true;
    if (is_3d_draw_surface()) {
        note_route(DrawRoute::ThreeD);
        if (const D3DDrawPort port = d3d_draw_port(*this))
            port.draw_triangles(source, vertices, triangle_count, clip, color, draw_mode, offset_x, offset_y, smooth);
        return;
    }
    if (!dd_interface) {
        note_route(DrawRoute::Memory);
        if (memory_route_ready(source))
            MemoryImage::draw_triangles(source, vertices, triangle_count, clip, color, draw_mode, offset_x, offset_y,
                                        smooth);
        return;
    }
    const Rect dest_clip = clip.intersect(Rect(0, 0, width, height));
    if (!vertices || triangle_count <= 0 || dest_clip.is_empty() || blit_only) return;
    // A texture whose pixels cannot be read draws nothing; anything that is
    // not a memory image draws untextured, as on memory images.
    MemoryImage* texture = dynamic_cast<MemoryImage*>(source);
    if (texture && !readable_source(texture)) return;
    note_route(DrawRoute::Rasteriser);
    bool written = false;
    {
        LockedSurface s(*this);
        const int format = s.ok() ? rasteriser_format(s) : 0;
        if (format != 0) {
            draw_triangle_list_software(vertices, triangle_count, offset_x, offset_y, texture, &color, draw_mode,
                                        &dest_clip, s.bits, int(s.pitch), format, smooth);
            written = true;
        }
    }
    surface_written(written);
}

}  // namespace Kiln
