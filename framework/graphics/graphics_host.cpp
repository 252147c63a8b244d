/*
 * Holds the process's single host pointer without owning it, and answers display format queries
 * through it when one is installed. Byte sums are clamped by a lookup table built here.
 */
#include "framework/graphics/graphics_host.h"

#include <array>

namespace Kiln {

namespace {
GraphicsHost* installed_host = nullptr;
}  // namespace

GraphicsHost* graphics_host() { return installed_host; }

GraphicsHost* set_graphics_host(GraphicsHost* host) {
    GraphicsHost* previous = installed_host;
    installed_host = host;
    return previous;
}

PixelFormat current_display_format() {
    GraphicsHost* host = graphics_host();
    return host ? host->display_pixel_format() : xrgb8888_format;
}

namespace {
// Indices 0 to 511 cover the sum of two bytes, at most 510: 200 + 100 reads entry 300 and gives
// 255.
constexpr std::array<std::uint8_t, 512> make_saturation_table() {
    std::array<std::uint8_t, 512> table{};
    for (int i = 0; i < 512; ++i) table[i] = std::uint8_t(i < 255 ? i : 255);
    return table;
}
}  // namespace

const std::array<std::uint8_t, 512> saturation_table = make_saturation_table();

}  // namespace Kiln
