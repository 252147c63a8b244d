// A test double of the display's surface-backed image: a memory image that
// can also hold its picture as a "surface", a pixel buffer in the display's
// pixel format (32-bit XRGB while there is no display). The program itself
// makes its display images through make_display_image (display_image.h),
// which gives the display's own surface-backed image; nothing but tests
// should make this one.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/graphics_host.h"
#include "framework/graphics/memory_image.h"

namespace Kiln {

class SurfaceImage : public MemoryImage {
public:
    using MemoryImage::MemoryImage;

    // The surface's pixel format and words (premultiplied, as native_data);
    // empty until made.
    PixelFormat surface_format = current_display_format();
    std::vector<std::uint32_t> surface;
    // With the flag set, committing or purging the pixels makes the surface,
    // after which the memory-side pixels may be freed.
    bool surface_requested = false;

    bool has_surface() const { return m_surface_made; }
    // Builds the surface from the pixels when there is none; true when the
    // image has a surface afterwards.
    bool create_surface();
    // Frees every memory-side form of the picture, leaving the surface.
    void drop_memory_pixels();

    void commit_pixels() override;
    void drop_pixel_copy() override;
    // Built from the surface when no memory-side form is left.
    std::uint32_t* pixels() override;
    void bits_changed() override;

private:
    bool m_surface_made = false;
};

}  // namespace Kiln
