// What the tests of pictures, outlines and masks share: a common skin with
// the visibility threshold (and the language skin, whose image loading the
// objects data uses), and small pictures drawn from text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/memory_image.h"
#include "logic/contour.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/skin.h"

namespace picture_test {

// Visible from alpha 128 on.
constexpr int threshold = 128;

class SkinsFixture : public skin_test::SkinFixture {
protected:
    void SetUp() override {
        kiln_test::write_file(dir.file("common_skin.xml"),
                              skin_test::xml_file("<menu><game visible_pixel_alpha=\"" + std::to_string(threshold) +
                                                  "\"/></menu>"));
        kiln_test::write_file(dir.file("skin_ru.xml"), skin_test::xml_file("<menu/>"));
        tovik::kiln::set_common_skin_file(dir.file("common_skin.xml"));
        tovik::kiln::create_common_skin(resources);
        tovik::kiln::set_language_skin_file(dir.file("skin_ru.xml"));
        tovik::kiln::set_skin_language("ru");
        tovik::kiln::set_resources_file("");
        tovik::kiln::create_language_skin(resources);
        tovik::game::logic::reset_visible_pixel_threshold();
    }
    void TearDown() override {
        tovik::game::logic::reset_visible_pixel_threshold();
        tovik::kiln::reset_language_skin();
        tovik::kiln::reset_common_skin();
        tovik::kiln::set_common_skin_file("");
        tovik::kiln::set_language_skin_file("");
    }
};

// A picture from rows of text: '#' opaque white, '+' alpha 128 (visible),
// '-' alpha 100 (not visible), anything else transparent.
inline std::shared_ptr<Kiln::MemoryImage> picture(const std::vector<std::string>& rows) {
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    const int h = int(rows.size());
    const int w = h ? int(rows[0].size()) : 0;
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char c = rows[std::size_t(y)][std::size_t(x)];
            const std::uint32_t alpha = c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 100 : 0;
            pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = alpha << 24 | (alpha ? 0xFFFFFFu : 0u);
        }
    image->set_pixels(pixels.data(), w, h, true);
    return image;
}

// Writes the pixels (rows of w) as a PNG file, making its folder.
inline void write_png(const std::string& path, int w, int h, const std::vector<std::uint32_t>& pixels) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ImageLib::Image image;
    image.width = w;
    image.height = h;
    image.pixels = std::make_unique<std::uint32_t[]>(std::size_t(w) * std::size_t(h));
    std::copy(pixels.begin(), pixels.end(), image.pixels.get());
    ASSERT_TRUE(ImageLib::write_png_image(path, image)) << path;
}

inline std::uint32_t pixel_at(Kiln::MemoryImage& image, int x, int y) {
    return image.pixels()[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
}

}  // namespace picture_test
