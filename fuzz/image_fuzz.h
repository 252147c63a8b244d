// The image targets: the input is one image file, read by the reader of its
// format. Pictures declaring more than max_fuzz_pixels are refused by the
// readers' own limit, lowered for the run (as the fuzzing of the libraries
// under us caps image sizes): the default is far larger, and allocating near
// it on every run would only slow the search. Where a library under the reader
// allocates by the declared size before our limit is asked, the target skips
// such inputs itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/foundation/image_lib.h"
#include "fuzz/fuzz_support.h"

namespace kiln_fuzz {

constexpr std::int64_t max_fuzz_pixels = std::int64_t(1) << 18;

inline bool too_large(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return false;
    return width > max_fuzz_pixels || height > max_fuzz_pixels || width * height > max_fuzz_pixels;
}

// Writes the input under `name` and reads it with the readers' size limit
// lowered to max_fuzz_pixels; the pixels are touched so a short buffer shows.
template <class Loader>
int fuzz_image(const std::uint8_t* data, std::size_t size, const char* name, Loader load) {
    ImageLib::set_max_image_bytes(max_fuzz_pixels * 4);
    const std::string path = put_file(name, data, size);
    ImageLib::ImagePtr image = load(path);
    if (image) {
        std::uint32_t sum = 0;
        const std::size_t count = std::size_t(image->width) * std::size_t(image->height);
        for (std::size_t i = 0; i < count; ++i) sum += image->pixels[i];
        volatile std::uint32_t keep = sum;
        (void)keep;
    }
    return 0;
}

}  // namespace kiln_fuzz
