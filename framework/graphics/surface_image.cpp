/*
 * Keeps one picture in two forms, the memory-side pixels and a surface of words in the display's
 * format, and converts between them. Committing or dropping the pixels with the request flag set
 * builds the surface; the memory forms can then be freed, and a later call for pixels reads the
 * surface back. A change to the memory pixels discards the surface, so that the next request
 * builds it anew.
 */
#include "framework/graphics/surface_image.h"

#include <algorithm>
#include <memory>

namespace Kiln {

bool SurfaceImage::create_surface() {
    if (m_surface_made) return true;
    const std::uint32_t* source = MemoryImage::pixels();
    surface.resize(pixel_count());
    std::transform(source, source + pixel_count(), surface.begin(),
                   [this](std::uint32_t p) { return to_native(p, surface_format); });
    m_surface_made = true;
    return true;
}

void SurfaceImage::drop_memory_pixels() {
    // Without a surface these buffers may be the picture's last copy, so they stay.
    if (!m_surface_made) return;
    argb_pixels.reset();
    palette.reset();
    palette_indices.reset();
    native_data.reset();
    alpha_run_table.reset();
    additive_run_table.reset();
}

void SurfaceImage::commit_pixels() {
    MemoryImage::commit_pixels();
    if (surface_requested) create_surface();
}

void SurfaceImage::drop_pixel_copy() {
    // Made first, while the pixels it is converted from are still there.
    if (surface_requested) create_surface();
    MemoryImage::drop_pixel_copy();
}

std::uint32_t* SurfaceImage::pixels() {
    if (!argb_pixels && !palette_indices && !native_data && m_surface_made && surface.size() == pixel_count()) {
        // Read the surface back, as a locked surface would be.
        argb_pixels = std::make_unique_for_overwrite<std::uint32_t[]>(pixel_count() + 1);
        std::transform(surface.begin(), surface.end(), argb_pixels.get(),
                       [this](std::uint32_t v) { return from_native(v, surface_format); });
        argb_pixels[pixel_count()] = end_marker;
        return argb_pixels.get();
    }
    return MemoryImage::pixels();
}

void SurfaceImage::bits_changed() {
    MemoryImage::bits_changed();
    // Drawing into the memory-side pixels makes the surface stale.
    if (argb_pixels || palette_indices) {
        surface.clear();
        m_surface_made = false;
    }
}

}  // namespace Kiln
