/*
 * Renders a screen's control tree into a new memory image of the screen's size, for use by
 * transition effects.
 */
#include "tovik/kiln/gui/push_screen_effect.h"

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/profiler.h"

namespace tovik::kiln {

std::unique_ptr<Kiln::MemoryImage> create_screen_image(BasicScreen& screen) {
    ProfileScope scope("create_screen_image");
    const math::Dimensions2<int> size = screen.size();
    auto image = std::make_unique<Kiln::MemoryImage>();
    image->allocate(size.width, size.height);
    image->clear();
    ScreenControl& root = screen.control();
    const bool was_visible = root.visible();
    // A screen may have its root hidden at this moment, so it is shown for the capture and its
    // former state put back afterwards.
    root.set_visible(true);
    {
        Kiln::Graphics g(image.get());
        root.draw_at(g, 0, 0);
    }
    root.set_visible(was_visible);
    return image;
}

}  // namespace tovik::kiln
