// The colour record every drawing routine takes. Channels are plain ints and
// are never clamped here: drawing code that needs 0..255 clamps where it
// forms an index or a pixel.
#pragma once

#include <cstdint>

namespace Kiln {

class Color {
public:
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;

    // Opaque black.
    Color() = default;
    // 0xAARRGGBB. A zero top byte means opaque, so a packed value can never
    // describe a fully transparent colour.
    explicit Color(std::uint32_t argb);
    // Red, green and blue from the packed value; its top byte is ignored.
    Color(std::uint32_t rgb, int alpha_value);
    Color(int r, int g, int b) : red(r), green(g), blue(b), alpha(255) {}
    Color(int r, int g, int b, int a) : red(r), green(g), blue(b), alpha(a) {}

    // alpha << 24 | red << 16 | green << 8 | blue, unmasked: a channel
    // outside 0..255 spills into its neighbours.
    std::uint32_t to_argb() const;

    bool operator==(const Color& other) const = default;
};

// The untinted colour of image drawing, and opaque black.
extern const Color white_color;
extern const Color black_color;

}  // namespace Kiln
