// Small helpers for the font and resource tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/foundation/image_lib.h"

namespace kiln_test {

// Writes a w x h PNG whose pixel i is `pixel` + (i % `pattern`), so that
// tests can tell the pixels of a picture apart.
inline void write_test_png(const std::string& path, int w, int h, std::uint32_t pixel, int pattern = 1) {
    ImageLib::Image image;
    image.width = w;
    image.height = h;
    image.pixels = std::make_unique<std::uint32_t[]>(std::size_t(w) * h);
    for (int i = 0; i < w * h; ++i) image.pixels[i] = pixel + std::uint32_t(i % pattern);
    ASSERT_TRUE(ImageLib::write_png_image(path, image)) << path;
}

}  // namespace kiln_test
