/*
 * Holds the one installed maker in an atomic pointer, without owning it, and makes display images
 * through it.
 */
#include "framework/graphics/display_image.h"

#include <atomic>

namespace Kiln {

namespace {
std::atomic<DisplayImageMaker*> installed_maker{nullptr};
}  // namespace

DisplayImageMaker* display_image_maker() { return installed_maker; }

DisplayImageMaker* set_display_image_maker(DisplayImageMaker* maker) { return installed_maker.exchange(maker); }

void clear_display_image_maker(DisplayImageMaker* maker) {
    DisplayImageMaker* expected = maker;
    // Takes effect only if `maker` is still installed, so a newer one stays.
    installed_maker.compare_exchange_strong(expected, nullptr);
}

std::unique_ptr<MemoryImage> make_display_image() {
    if (DisplayImageMaker* maker = display_image_maker()) {
        // A null answer falls through to the plain image.
        if (auto image = maker->make_display_image()) return image;
    }
    return std::make_unique<MemoryImage>();
}

}  // namespace Kiln
