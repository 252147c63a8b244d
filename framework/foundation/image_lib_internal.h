// Pieces shared by the image readers.
#pragma once

#include <cstdint>

#include "framework/foundation/image_lib.h"

namespace ImageLib::detail {

// The most bytes of compressed data a reader keeps in memory: no image of the
// program comes near it.
constexpr std::int64_t max_data_bytes = default_max_image_bytes;

// True when a picture of the given size needs more than get_max_image_bytes().
bool too_large(std::int64_t width, std::int64_t height);

// A new image of the given size with every pixel 0, or none when the size is
// not positive, too large or the memory cannot be had.
ImagePtr allocate_image(std::int64_t width, std::int64_t height);

inline std::uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

}  // namespace ImageLib::detail
