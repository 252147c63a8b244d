// How the display lays out red, green and blue in a pixel word, and the
// clamping table of additive drawing.
#pragma once

#include <array>
#include <cstdint>

namespace Kiln {

struct PixelFormat {
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
    int red_bits = 0;
    int green_bits = 0;
    int blue_bits = 0;
    int red_shift = 0;
    int green_shift = 0;
    int blue_shift = 0;

    bool operator==(const PixelFormat& other) const = default;
};

// 32-bit words with red, green and blue in bytes 2, 1 and 0: the format of
// the display's memory surfaces, and the one used while no display exists.
inline constexpr PixelFormat xrgb8888_format{0xFF0000, 0xFF00, 0xFF, 8, 8, 8, 16, 8, 0};

// 512 entries, entry i = min(i, 255): additive drawing looks the sum of two
// channel values up here instead of clamping.
extern const std::array<std::uint8_t, 512> saturation_table;

// The table lookup for a channel sum. Sums outside 0..511 (from colours whose
// channels lie outside 0..255) are clamped before they index the table.
inline int saturate(int sum) {
    if (sum < 0) sum = 0;
    if (sum > 511) sum = 511;
    return saturation_table[sum];
}

}  // namespace Kiln
