// Where new display images come from. The images the framework keeps for
// drawing (shared images, copies of image parts) are surface-backed images
// of the display when there is one; the display sits above this layer, so it
// installs itself here as the maker of such images, and the graphics code
// asks for "a display image" without knowing the class.
#pragma once

#include <memory>

#include "framework/graphics/memory_image.h"

namespace Kiln {

class DisplayImageMaker {
public:
    virtual ~DisplayImageMaker() = default;
    // A new, empty image of the display.
    virtual std::unique_ptr<MemoryImage> make_display_image() = 0;
};

// The installed maker, null while there is no display.
DisplayImageMaker* display_image_maker();
// Installs a maker (null: none) and returns the previous one.
DisplayImageMaker* set_display_image_maker(DisplayImageMaker* maker);
// Removes `maker` when it is the installed one (a display going away).
void clear_display_image_maker(DisplayImageMaker* maker);

// What the resource code asks of a display image that can keep its picture
// on a display surface (the display's surface-backed image implements it).
class SurfaceHolder {
public:
    virtual ~SurfaceHolder() = default;
    // A surface is wanted: the next purge or deferred step makes one.
    virtual void want_surface() = 0;
    virtual bool holds_surface() const = 0;
};

// A new empty display image: the maker's, or a plain memory image when no
// display exists (tools and tests without one).
std::unique_ptr<MemoryImage> make_display_image();

}  // namespace Kiln
