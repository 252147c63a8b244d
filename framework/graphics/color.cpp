/*
 * Converts colours between a packed 32-bit word and separate integer channels, and intersects
 * rectangles of doubles.
 */
#include "framework/graphics/color.h"

#include <algorithm>
#include <cstdint>

#include "framework/graphics/rect.h"

namespace Kiln {

const Color white_color(255, 255, 255, 255);
const Color black_color(0, 0, 0, 255);

// 0x00FF8000 gives 255, 128, 0 and alpha 255; 0x80FF8000 gives the same channels with alpha 128.
Color::Color(std::uint32_t argb)
    : red(int((argb >> 16) & 0xFF)),
      green(int((argb >> 8) & 0xFF)),
      blue(int(argb & 0xFF)),
      alpha((argb >> 24) == 0 ? 255 : int(argb >> 24)) {}

Color::Color(std::uint32_t rgb, int alpha_value)
    : red(int((rgb >> 16) & 0xFF)), green(int((rgb >> 8) & 0xFF)), blue(int(rgb & 0xFF)), alpha(alpha_value) {}

std::uint32_t Color::to_argb() const {
    return (std::uint32_t(alpha) << 24) | (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) |
           std::uint32_t(blue);
}

DoubleRect DoubleRect::intersect(const DoubleRect& other) const {
    const double left = std::max(x, other.x);
    const double right = std::min(x + width, other.x + other.width);
    const double top = std::max(y, other.y);
    const double bottom = std::min(y + height, other.y + other.height);
    // Rectangles that only share an edge pass this test and give a result of zero width or height
    // placed at that edge.
    if (right - left < 0.0 || bottom - top < 0.0) return DoubleRect();
    return DoubleRect(left, top, right - left, bottom - top);
}

}  // namespace Kiln
