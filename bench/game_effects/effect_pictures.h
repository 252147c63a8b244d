// The pictures the effects benchmarks start their effects on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/graphics/memory_image.h"

namespace effects_bench {

// An opaque disc of `side` pixels on transparency, registered with the
// application when there is one (as every picture the display may hold a
// texture of must be).
inline std::shared_ptr<Kiln::MemoryImage> disc(int side) {
    auto image = std::make_shared<Kiln::MemoryImage>();
    std::vector<std::uint32_t> pixels(std::size_t(side) * std::size_t(side), 0u);
    const float r = float(side) / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float dx = float(x) + 0.5f - r, dy = float(y) + 0.5f - r;
            if (dx * dx + dy * dy <= r * r) pixels[std::size_t(y) * std::size_t(side) + std::size_t(x)] = 0xFF8060A0u;
        }
    image->set_pixels(pixels.data(), side, side, false);
    return image;
}

}  // namespace effects_bench
