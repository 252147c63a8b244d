// What the tests of the skinned screens and controls share: a language skin
// with image resources drawn by the test, a widget tree, a screen system on
// it and a logical screen of 320 x 240.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/app/widget_manager.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/gui/screen_system.h"
#include "tovik/kiln/skin.h"

namespace skinned_test {

using PixelAt = std::function<std::uint32_t(int x, int y)>;

inline PixelAt solid(std::uint32_t argb) {
    return [argb](int, int) { return argb; };
}

// Writes a PNG of w x h whose pixels the function gives.
inline void write_png(const std::string& path, int w, int h, const PixelAt& pixel) {
    ImageLib::Image image;
    image.width = w;
    image.height = h;
    image.pixels = std::make_unique<std::uint32_t[]>(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.pixels[std::size_t(y) * w + x] = pixel(x, y);
    ASSERT_TRUE(ImageLib::write_png_image(path, image)) << path;
}

// The pixel of an image drawn into.
inline std::uint32_t pixel(Kiln::MemoryImage& image, int x, int y) {
    return image.pixels()[std::size_t(y) * image.get_width() + x];
}

// Each channel within 2 of the expected one (blending rounds).
inline ::testing::AssertionResult close_to(std::uint32_t actual, std::uint32_t expected) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (a - e > 2 || e - a > 2)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not close to 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

class SkinnedFixture : public ::testing::Test {
protected:
    SkinnedFixture() { tovik::kiln::set_screen_size(320, 240); }
    ~SkinnedFixture() override {
        tovik::kiln::reset_language_skin();
        tovik::kiln::set_screen_size(0, 0);
        tovik::kiln::set_data_root("data/");
    }

    // An image resource "id" read from a PNG the function draws.
    void image(const std::string& id, int w, int h, const PixelAt& pixel) {
        const std::string file = "img" + std::to_string(++m_images) + ".png";
        write_png(dir.file(file), w, h, pixel);
        m_manifest += "<Image id=\"" + id + "\" path=\"" + file + "\"/>\n";
    }
    // A file beside the skin (for "path" attributes under the data root).
    void file_image(const std::string& relative, int w, int h, const PixelAt& pixel) {
        write_png(dir.file(relative), w, h, pixel);
    }
    void font(const std::string& id, const std::string& face, int size) {
        m_manifest += "<Font id=\"" + id + "\" path=\"!sys:" + face + "\" size=\"" + std::to_string(size) + "\"/>\n";
    }
    // The language skin of this body (below its declaration) with the
    // resources declared so far, all loaded.
    void make_skin(const std::string& body, const std::string& texts = std::string()) {
        kiln_test::write_file(dir.file("skin.xml"), skin_test::xml_file(body));
        kiln_test::write_file(dir.file("resources.xml"),
                              "<ResourceManifest>\n<Resources id=\"Main\">\n<SetDefaults path=\"" + dir.path() +
                                  "\"/>\n" + m_manifest + "</Resources>\n</ResourceManifest>\n");
        std::string text_file;
        if (!texts.empty()) {
            text_file = dir.file("texts.xml");
            kiln_test::write_file(text_file, skin_test::xml_file(texts));
        }
        tovik::kiln::set_language_skin_file(dir.file("skin.xml"));
        tovik::kiln::set_skin_language("en");
        tovik::kiln::set_text_table_file(text_file);
        tovik::kiln::set_resources_file(dir.file("resources.xml"));
        tovik::kiln::set_data_root(dir.path());
        tovik::kiln::create_language_skin(resources);
        tovik::kiln::skin().load_resources("Main");
    }

    kiln_test::TempDir dir;
    skin_test::ScopedPropertyManagers managers;
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources{&host};
    Kiln::WidgetManager widgets{nullptr};
    tovik::kiln::ScreenSystem system{&widgets};

private:
    std::string m_manifest;
    int m_images = 0;
};

}  // namespace skinned_test
