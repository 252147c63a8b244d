#include "framework/graphics/graphics_host.h"

#include <array>

namespace Kiln {

GraphicsHost* graphics_host = nullptr;

PixelFormat current_display_format() {
    return graphics_host ? graphics_host->display_pixel_format() : xrgb8888_format;
}

namespace {
constexpr std::array<std::uint8_t, 512> make_saturation_table() {
    std::array<std::uint8_t, 512> table{};
    for (int i = 0; i < 512; ++i) table[i] = std::uint8_t(i < 255 ? i : 255);
    return table;
}
}  // namespace

const std::array<std::uint8_t, 512> saturation_table = make_saturation_table();

}  // namespace Kiln
