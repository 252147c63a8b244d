// Pieces shared by the image readers.
#pragma once

#include <cstdint>

#include "framework/foundation/image_lib.h"

namespace ImageLib::detail {

// Pictures larger than this (in bytes of 32-bit pixels) are refused before
// anything is allocated: no image of the program comes near it, and sizes
// read from a damaged header must not turn into huge allocations.
constexpr std::int64_t max_image_bytes = std::int64_t(1) << 28;

// A new image of the given size with every pixel 0, or none when the size is
// not positive, too large or the memory cannot be had.
ImagePtr allocate_image(std::int64_t width, std::int64_t height);

inline std::uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

}  // namespace ImageLib::detail
