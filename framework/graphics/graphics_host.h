// The calls the image and drawing code makes up into the application and its
// display. The application implements this interface and installs itself with
// set_graphics_host when it is constructed (and removes itself, null, when it
// goes); until then, and in tools and tests that run without one,
// graphics_host() is null and images behave as if no display existed: no
// registry of live images, no textures, no 3D, the 32-bit XRGB format.
#pragma once

#include "framework/graphics/pixel_format.h"

namespace Kiln {

class Image;
class MemoryImage;

class GraphicsHost {
public:
    virtual ~GraphicsHost() = default;

    // The application's set of live memory images (kept under the display
    // lock). remove_memory_image also has the 3D driver release the image's
    // texture.
    virtual void add_memory_image(MemoryImage* image) = 0;
    virtual void remove_memory_image(MemoryImage* image) = 0;

    // Has the 3D driver free the image's texture, when a display exists.
    virtual void release_image_texture(MemoryImage* image) = 0;

    // Fills `pixels` (width x height words, freshly allocated) from the
    // image's texture; false when that fails.
    virtual bool read_texture_back(MemoryImage* image, std::uint32_t* pixels) = 0;

    // True while the display draws through Direct3D.
    virtual bool is_3d_enabled() const = 0;

    // The display's pixel format.
    virtual PixelFormat display_pixel_format() const = 0;

    // True when `image` is the surface the display currently draws each frame
    // into while it runs with 3D acceleration: matrix draws are then as cheap
    // as any other and sub-pixel transforms use them.
    virtual bool is_accelerated_drawing_target(const Image* image) const = 0;

    // Asks the application to delete the shared images nobody holds any more,
    // at its next clean-up pass.
    virtual void request_shared_image_cleanup() = 0;
};

// The one application of the process, null before it exists.
GraphicsHost* graphics_host();
// Installs the application (null: none) and returns the previous one.
GraphicsHost* set_graphics_host(GraphicsHost* host);

// What the code below uses when no host is installed.
PixelFormat current_display_format();

}  // namespace Kiln
