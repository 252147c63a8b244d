/*
 * Supplies the groundwork for drawing onto a surface: a scoped lock that records size, pitch and
 * channel layout, tests of whether a source can be read, clipping, and the blit between surfaces.
 * A stretch first asks for a readable source and its native table, then holds a LockedSurface
 * while it touches pixels. Locks are counted in the image, so the blit has to lift a lock held by
 * an outer caller and renew its description afterwards.
 */
#include "framework/display/dd_image_surface.h"

#include <bit>

namespace Kiln {

std::vector<DrawRoute>* draw_route_log = nullptr;

namespace surface_draw {

using namespace platform;

Channel channel_of(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    // A green mask of 0x07E0 gives shift 5 and 32 - 21 - 5 = 6 bits. A zero mask keeps width 0,
    // which makes ok() refuse the surface.
    c.bits = std::min(32 - std::countl_zero(mask) - c.shift, 16);
    return c;
}

LockedSurface::LockedSurface(DDImage& image) : m_image(image) {
    if (!image.lock_surface()) return;
    m_locked = true;
    const DDSURFACEDESC& d = image.lock_desc;
    bpp = int(d.pixel_format.bit_count);
    width = std::min(image.width, int(d.width));
    height = std::min(image.height, int(d.height));
    bits = static_cast<std::uint8_t*>(d.surface);
    pitch = d.pitch;
    ch[0] = channel_of(d.pixel_format.red_mask);
    ch[1] = channel_of(d.pixel_format.green_mask);
    ch[2] = channel_of(d.pixel_format.blue_mask);
    colour_bits = ch[0].mask | ch[1].mask | ch[2].mask;
    rgb_order = ch[0].mask > ch[1].mask && ch[1].mask > ch[2].mask;
    // Depth 0 makes ok() fail, while m_locked stays set so that the destructor still unlocks.
    if (!bits) bpp = 0;  // nothing to draw into
}

LockedSurface::~LockedSurface() {
    if (m_locked) m_image.unlock_surface();
}

Packing LockedSurface::packing() const {
    if (bpp != 16) return Packing::None;
    if (ch[1].mask == 0x07E0 && ch[0].bits == 5 && ch[2].bits == 5) return Packing::P565;
    if (ch[1].mask == 0x03E0 && ch[0].bits == 5 && ch[2].bits == 5) return Packing::P555;
    return Packing::None;
}

D3DDrawPort* d3d_draw_port(const DDImage& image) {
    if (!image.dd_interface) return nullptr;
    return dynamic_cast<D3DDrawPort*>(image.dd_interface->d3d.get());
}

PixelFormat display_format(const DDImage& image) {
    return image.dd_interface ? image.dd_interface->pixel_format() : xrgb8888_format;
}

MemoryImage* readable_source(Image* source) {
    auto* image = dynamic_cast<MemoryImage*>(source);
    if (!image || image->width <= 0 || image->height <= 0) return nullptr;
    if (auto* surface_image = dynamic_cast<DDImage*>(image)) {
        // The 3D device alone reads the draw surface, and a blit-only
        // surface is never read back.
        if (surface_image->is_3d_draw_surface() || surface_image->blit_only) return nullptr;
    }
    image->scan_alpha_after_change();
    if (!image->native_data && !image->source_pixels_ready()) return nullptr;
    return image;
}

bool native_texels(MemoryImage& source, const PixelFormat& format, NativeTexels& out) {
    const std::uint32_t* native = source.native_pixels(format);
    if (!native) return false;
    out.native = native;
    out.indices = source.palette && source.palette_indices ? source.palette_indices.get() : nullptr;
    out.stride = source.width;
    return true;
}

bool blit_surfaces(DDImage& dest, DDImage& source, const RECT& dest_rect, const RECT& source_rect) {
    // Memory pixels newer than an adopted surface go in first, or they
    // would later be written over what the blit put there.
    dest.flush_to_surface();
    source.flush_to_surface();
    DirectDrawSurface* to = dest.get_surface();
    DirectDrawSurface* from = source.get_surface();
    if (!to || !from) return false;
    // DirectDraw does not blit to a locked surface, so the outer lock is lifted for the call.
    // lock_count keeps its value, since the outer caller still counts on its lock.
    if (dest.lock_count > 0) to->Unlock(nullptr);
    DDBLTFX fx;
    fx.size = DDBLTFX_SIZE;
    const std::uint32_t flags = DDBLT_WAIT | (source.has_transparency ? DDBLT_KEYSRC : 0u);
    const HRESULT hr = to->Blt(&dest_rect, from, &source_rect, flags, &fx);
    if (dest.lock_count > 0) {
        // The new lock may give another address or pitch, so the description is rebuilt; a pointer
        // taken from the old one must not be used after this call.
        dest.lock_desc = DDSURFACEDESC{};
        dest.lock_desc.size = DDSURFACEDESC_SIZE;
        if (FAILED(to->Lock(nullptr, &dest.lock_desc, DDLOCK_WAIT, nullptr))) return false;
    }
    return SUCCEEDED(hr);
}

bool clip_copy(const Image& source, const Rect& dest_bounds, int& x, int& y, Rect& part) {
    const Rect inside = part.intersect(Rect(0, 0, source.width, source.height));
    if (inside.is_empty()) return false;
    x += inside.x - part.x;
    y += inside.y - part.y;
    const Rect dest = Rect(x, y, inside.width, inside.height).intersect(dest_bounds);
    if (dest.is_empty()) return false;
    // A part starting at -5 and aimed at x 10 has become column 0 aimed at 15. Bounds starting at
    // 20 then move it to source column 5, drawn at 20.
    part = Rect(inside.x + dest.x - x, inside.y + dest.y - y, dest.width, dest.height);
    x = dest.x;
    y = dest.y;
    return true;
}

}  // namespace surface_draw
}  // namespace Kiln
