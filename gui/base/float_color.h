// A packed 0xAARRGGBB colour split into floats on the 0..255 scale, for
// colour arithmetic per pixel.
#pragma once

#include <cstdint>

namespace tovik::game::gui {

struct FloatColor {
    float a = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    // Red, green and blue; alpha stays.
    constexpr void set_rgb(float red, float green, float blue) {
        r = red;
        g = green;
        b = blue;
    }
    friend constexpr bool operator==(const FloatColor&, const FloatColor&) = default;
};

constexpr FloatColor argb_to_floats(std::uint32_t c) {
    return {float((c >> 24) & 0xFFu), float((c >> 16) & 0xFFu), float((c >> 8) & 0xFFu), float(c & 0xFFu)};
}

}  // namespace tovik::game::gui
