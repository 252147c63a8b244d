// What the tests of the game's interface pieces share: a private program
// folder as the working folder, the two skins read from files the test
// writes, and pictures written as PNG files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "tests/logic/picture_test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/config_store.h"
#include "tovik/kiln/skin.h"

namespace gui_test {

class GuiFixture : public skin_test::SkinFixture {
protected:
    void SetUp() override { cwd = std::make_unique<kiln_test::ScopedCwd>(dir.path()); }
    void TearDown() override {
        tovik::kiln::reset_language_skin();
        tovik::kiln::reset_common_skin();
        tovik::kiln::set_language_skin_file("");
        tovik::kiln::set_text_table_file("");
        tovik::kiln::set_common_skin_file("");
        cwd.reset();
    }

    // The language skin from this body (inside <menu>), its texts (inside
    // <menu>) and a resource manifest body (inside <ResourceManifest>).
    void make_skins(const std::string& skin_body, const std::string& texts = "", const std::string& resources = "") {
        kiln_test::write_file(dir.file("skin_ru.xml"), skin_test::xml_file("<menu>" + skin_body + "</menu>"));
        kiln_test::write_file(dir.file("ru.xml"), skin_test::xml_file("<menu>" + texts + "</menu>"));
        kiln_test::write_file(dir.file("common_skin.xml"), skin_test::xml_file("<menu/>"));
        tovik::kiln::set_language_skin_file(dir.file("skin_ru.xml"));
        tovik::kiln::set_text_table_file(dir.file("ru.xml"));
        tovik::kiln::set_skin_language("ru");
        if (resources.empty()) {
            tovik::kiln::set_resources_file("");
        } else {
            kiln_test::write_file(dir.file("resources.xml"),
                                  "<ResourceManifest><Resources id=\"Init\">" + resources + "</Resources></ResourceManifest>");
            tovik::kiln::set_resources_file(dir.file("resources.xml"));
        }
        tovik::kiln::create_language_skin(resources_loader());
        tovik::kiln::set_common_skin_file(dir.file("common_skin.xml"));
        tovik::kiln::create_common_skin(resources_loader());
    }

    Kiln::ResourceLoader& resources_loader() { return resources; }

    static void set_config(const std::string& key, const std::string& value) {
        tovik::kiln::app_config().set<std::string>(key, value);
        tovik::kiln::app_config().bind_all();
    }

    // A one-colour picture written as a PNG file below the working folder.
    void write_picture(const std::string& relative, int w, int h, std::uint32_t argb) {
        picture_test::write_png(dir.file(relative), w, h,
                                std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h), argb));
    }

    std::unique_ptr<kiln_test::ScopedCwd> cwd;
};

// A drawing target of the size, filled with one colour.
inline std::unique_ptr<Kiln::MemoryImage> canvas(int w, int h, std::uint32_t argb = 0xFF000000u) {
    auto image = std::make_unique<Kiln::MemoryImage>(nullptr);
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h), argb);
    image->set_pixels(pixels.data(), w, h, false);
    return image;
}

// A shared picture of the size, filled with one colour.
inline std::shared_ptr<Kiln::MemoryImage> picture(int w, int h, std::uint32_t argb) {
    return std::shared_ptr<Kiln::MemoryImage>(canvas(w, h, argb));
}

inline std::uint32_t pixel(Kiln::MemoryImage& image, int x, int y) {
    return image.pixels()[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
}

// Channels within 3 (the blits and tints round a little).
inline bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = int(a >> shift & 0xFF), y = int(b >> shift & 0xFF);
        if (x - y > 3 || y - x > 3) return false;
    }
    return true;
}

// An image font whose every printable ASCII character is a solid block of
// 6 x 10 pixels (advance 7) in the colour (r, g, b from 0 to 1), written as
// `descriptor` with its atlas beside it.
inline void write_block_font(const std::string& descriptor, const std::string& colour) {
    const std::string folder = descriptor.substr(0, descriptor.find_last_of('/') + 1);
    const std::string atlas = descriptor.substr(folder.size()) + "_atlas.png";
    constexpr int count = 126 - 33 + 1;
    picture_test::write_png(folder + atlas, count * 6, 10, std::vector<std::uint32_t>(count * 60, 0xFFFFFFFFu));
    std::string chars, widths, advances;
    for (int c = 33; c <= 126; ++c) {
        const char ch = char(c);
        chars += ch == '"' ? "'\"' " : ch == '\\' ? "\"\\\\\" " : "\"" + std::string(1, ch) + "\" ";
        widths += "6 ";
        advances += "7 ";
    }
    kiln_test::write_file(descriptor, "SetDefaultPointSize 10;\n"
                                      "CreateLayer Main; LayerSetImage Main '" + atlas + "'; LayerSetPointSize Main 10;\n"
                                      "LayerSetAscent Main 10;\n"
                                      "CreateHorzSpanRectList Glyphs (0 0 0 10) (" + widths + ");\n"
                                      "Define Chars (" + chars + ");\n"
                                      "LayerSetImageMap Main Chars Glyphs;\n"
                                      "LayerSetCharWidths Main Chars (" + advances + ");\n"
                                      "LayerSetCharWidths Main (' ') (7);\n"
                                      "LayerSetColorMult Main (" + colour + ");\n");
}

}  // namespace gui_test
