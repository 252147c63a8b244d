// Pieces the surface drawing routines of DDImage share: the locked surface
// with its channel layout, the packed 16-bit forms, the source tables and the
// blit between two surfaces. Internal to the display library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "framework/display/dd_image.h"
#include "framework/display/dd_image_draw.h"
#include "framework/display/dd_interface.h"

namespace Kiln::surface_draw {

// 16-bit 5-6-5 and 5-5-5 values with green moved to the upper half, so that
// three channels blend in one 32-bit multiply.
inline std::uint32_t spread565(std::uint32_t d) { return (d * 0x10001u) & 0x07E0F81Fu; }
inline std::uint32_t spread555(std::uint32_t d) { return (d * 0x10001u) & 0x03E07C1Fu; }
inline std::uint32_t fold(std::uint32_t x) { return (x | (x >> 16)) & 0xFFFFu; }

constexpr std::uint32_t mask565 = 0x07E0F81Fu;
constexpr std::uint32_t mask555 = 0x03E07C1Fu;

inline bool is_white(const Color& c) { return c.red == 255 && c.green == 255 && c.blue == 255 && c.alpha == 255; }
inline std::uint32_t channel_value(int v) { return std::uint32_t(std::clamp(v, 0, 255)); }

// One colour channel of a surface: its mask, the position of its lowest bit
// and its width. Additive sums are capped at the channel's maximum.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    std::uint32_t top() const { return bits > 0 ? (std::uint32_t(1) << bits) - 1u : 0u; }
    std::uint32_t saturate(std::uint32_t i) const { return std::min(i, top()); }
    std::uint32_t field(std::uint32_t v) const { return (v & mask) >> shift; }
};

Channel channel_of(std::uint32_t mask);

enum class Packing { None, P565, P555 };

// The image's surface, locked for the lifetime of this object through the
// image's counted lock (the surface is made when missing). Every access is
// inside width x height, the part both the image and the surface have.
class LockedSurface {
public:
    explicit LockedSurface(DDImage& image);
    ~LockedSurface();
    LockedSurface(const LockedSurface&) = delete;
    LockedSurface& operator=(const LockedSurface&) = delete;

    // Locked, and of a depth the loops draw (16 or 32 bits) with three
    // channels.
    bool ok() const { return m_locked && (bpp == 16 || bpp == 32) && ch[0].bits && ch[1].bits && ch[2].bits; }
    bool locked() const { return m_locked; }

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::uint32_t get(int x, int y) const {
        const std::uint8_t* row = bits + std::ptrdiff_t(y) * pitch;
        return bpp == 16 ? reinterpret_cast<const std::uint16_t*>(row)[x] : reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    // Bits outside the three channels are written 0 (the premultiplied
    // values carry their alpha there), so that a surface value is its colour.
    void put(int x, int y, std::uint32_t v) {
        v &= colour_bits;
        std::uint8_t* row = bits + std::ptrdiff_t(y) * pitch;
        if (bpp == 16)
            reinterpret_cast<std::uint16_t*>(row)[x] = std::uint16_t(v);
        else
            reinterpret_cast<std::uint32_t*>(row)[x] = v;
    }
    // The packed 16-bit form the layout allows (none for other layouts).
    Packing packing() const;
    // What the spread form of d is for the packing.
    std::uint32_t spread(std::uint32_t d) const { return packing() == Packing::P565 ? spread565(d) : spread555(d); }
    std::uint32_t spread_mask() const { return packing() == Packing::P565 ? mask565 : mask555; }
    // The mask of the bits a pixel value holds.
    std::uint32_t value_mask() const { return bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu; }

    int bpp = 0;
    int width = 0, height = 0;
    std::uint8_t* bits = nullptr;
    std::ptrdiff_t pitch = 0;
    Channel ch[3];  // red, green, blue
    std::uint32_t colour_bits = 0;
    // Red above green above blue, as the source's ARGB words have them.
    bool rgb_order = false;

private:
    DDImage& m_image;
    bool m_locked = false;
};

// Per channel: sum over red, green, blue of f(channel, channel's 8-bit colour).
template <typename F>
std::uint32_t each_channel(const LockedSurface& s, F f) {
    return f(s.ch[0], 0) + f(s.ch[1], 1) + f(s.ch[2], 2);
}

// The 8-bit value of channel k (0 red, 1 green, 2 blue) of a colour.
inline std::uint32_t colour_channel(const Color& c, int k) {
    return channel_value(k == 0 ? c.red : k == 1 ? c.green : c.blue);
}
// The 8-bit value of channel k of an ARGB word.
inline std::uint32_t argb_channel(std::uint32_t p, int k) { return (p >> (16 - 8 * k)) & 0xFFu; }

// The 3D device's image draws, when the display has a device offering them.
D3DDrawPort* d3d_draw_port(const DDImage& image);

// True while 3D is on (the display draws through the 3D device).
inline bool three_d_on(const DDImage& image) { return image.dd_interface && image.dd_interface->is_3d; }

// The picture is drawn in the memory pixels: its surface could not hold the
// result (transparent or translucent pixels), 3D is on, or the image
// belongs to no display and never gets a surface.
inline bool draws_in_memory(const DDImage& image) {
    return image.has_translucency || image.has_transparency || three_d_on(image) || !image.dd_interface;
}

// The display format the source tables are built in.
PixelFormat display_format(const DDImage& image);

// A source's premultiplied native table in the display format, looked up by
// pixel index (through the colour indices for a palette-form image).
struct NativeTexels {
    const std::uint32_t* native = nullptr;
    const std::uint8_t* indices = nullptr;
    int stride = 0;
    std::uint32_t at(std::size_t i) const { return native[indices ? indices[i] : i]; }
};

// The source as a memory image whose pixels can be read, after its alpha
// scan; null when it is none or its pixels are unavailable (the 3D draw
// surface, a blit-only image), which then draws nothing.
MemoryImage* readable_source(Image* source);
// Its native table; false when it cannot be built.
bool native_texels(MemoryImage& source, const PixelFormat& format, NativeTexels& out);

// Blits src_rect of the source's surface onto dest_rect of the destination's
// (stretching when the sizes differ), with the source's colour key when it
// has transparent pixels. A destination locked by an outer caller is
// unlocked around the blit and locked again. False when nothing was blitted
// or the surface could not be locked again.
bool blit_surfaces(DDImage& dest, DDImage& source, const platform::RECT& dest_rect,
                   const platform::RECT& source_rect);

// Source rectangle cut to the source image and destination cut to
// `dest_bounds`, moved together: false when nothing is left. `x`, `y` (the
// destination of the part's corner) and `part` are updated.
bool clip_copy(const Image& source, const Rect& dest_bounds, int& x, int& y, Rect& part);

}  // namespace Kiln::surface_draw
