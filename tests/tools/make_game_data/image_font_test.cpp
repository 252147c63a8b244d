// The shared image-font writer: every printable character maps to its own
// glyph with the system font's advance, the quoting characters too, and the
// look's atlas name and extra lines reach the descriptor.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/graphics/image_font.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/sys_font.h"
#include "tests/support/test_support.h"
#include "tools/make_game_data/image_font.h"

namespace {

TEST(ImageFontWriter, EveryCharacterHasTheSystemFontsAdvance) {
    kiln_test::TempDir dir;
    game_data::ImageFontLook look;
    look.face = "DejaVu Sans";
    look.points = 12;
    look.size = 12;
    look.atlas_file = "glyphs.png";
    look.heading = "a test font";
    look.spacing = 0;
    look.more = "CreateLayerFrom Shadow Main; LayerSetOffset Shadow (1 2);\n";
    game_data::write_image_font(dir.path() + "fonts", "t", look);

    EXPECT_TRUE(std::filesystem::exists(dir.file("fonts/glyphs.png")));
    const std::string descriptor = kiln_test::read_file(dir.file("fonts/t.txt"));
    EXPECT_EQ(descriptor.rfind("# a test font\n", 0), 0u);
    EXPECT_EQ(descriptor.substr(descriptor.size() - look.more.size()), look.more);

    Kiln::StandaloneResourceHost host;
    Kiln::ImageFont font(&host, dir.file("fonts/t.txt"));
    ASSERT_TRUE(font.font_data && font.font_data->loaded);
    Kiln::SysFont source("DejaVu Sans", 12);
    for (int c = 32; c < 127; ++c)
        EXPECT_EQ(font.char_width(char(c)), source.string_width(std::string(1, char(c)))) << "character " << char(c);
}

}  // namespace
