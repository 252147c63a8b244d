// The interface's pictures and fonts: every cursor kind gets a picture, the
// loading strips match the skin's frame counts, and the fonts load.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "framework/graphics/image_font.h"
#include "framework/graphics/resource_host.h"
#include "tests/support/test_support.h"
#include "tools/make_game_data/interface_art.h"
#include "tools/make_game_data/source_file.h"

namespace fs = std::filesystem;

namespace {

// Runs the generator and turns its exception into text; an empty string means that it finished.
// Files written before the exception stay in the output folder, and the cursor test relies on
// that.
std::string fault_of(const std::string& source, const std::string& out) {
    try {
        game_data::make_interface_art(source, out);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(InterfaceArt, EveryCursorKindNeedsAPicture) {
    kiln_test::TempDir dir;
    // The recipe draws the pointer alone, so the first kind found without a picture is the candle.
    // The pointer is already on disk by then, and the shadows folder is not yet made.
    kiln_test::write_file(dir.file("src/recipes/cursors.xml"),
                          "<art><picture file=\"pointer.png\" w=\"16\" h=\"16\"><ellipse size=\"8\"/></picture></art>");
    EXPECT_EQ(fault_of(dir.file("src"), dir.file("out")), "recipes/cursors.xml: no picture candle.png");
    EXPECT_TRUE(fs::exists(dir.file("out/gui/cursors/pointer.png")));
    EXPECT_FALSE(fs::exists(dir.file("out/gui/cursors/shadows")));
}

TEST(InterfaceArt, LoadingStripsMatchTheSkin) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("src/recipes/loading.xml"),
                          "<art><picture file=\"animation0.png\" w=\"16\" h=\"16\" frames=\"4\" motion=\"spin\">"
                          "<rect size=\"8\"/></picture></art>");
    kiln_test::write_file(dir.file("src/skin_en.xml"), "<menu><TessellonLoading>\n"
                                                       "<animation0 position=\"0;0\" num_rows=\"4\"/>\n"
                                                       "<animation1 position=\"0;0\" num_rows=\"1\"/>\n"
                                                       "</TessellonLoading></menu>");
    // Searched for, not compared whole, so the message may carry more text around this part, such
    // as a folder.
    EXPECT_TRUE(std::regex_search(fault_of(dir.file("src"), dir.file("out")),
                                  std::regex("skin_en.xml:3: <animation1>: recipes/loading.xml makes no picture")));
    // The recipe from above stays in place with its 4 frames; the skin now claims 3, and the
    // message must give the strip's number.
    kiln_test::write_file(dir.file("src/skin_en.xml"), "<menu><TessellonLoading>\n"
                                                       "<animation0 position=\"0;0\" num_rows=\"3\"/>\n"
                                                       "</TessellonLoading></menu>");
    EXPECT_TRUE(std::regex_search(fault_of(dir.file("src"), dir.file("out")),
                                  std::regex("skin_en.xml:2: <animation0>: \"num_rows\" differs from the strip's 4")));
}

TEST(InterfaceArt, TheFontsLoadAsImageFonts) {
    kiln_test::TempDir dir;
    // The folder name is appended without a slash, so path() must end in one for
    // file("fonts/f.txt") below to find the font.
    game_data::write_image_font(dir.path() + "fonts", "f", 20, 1.0f, 0.5f, 0.0f);
    Kiln::StandaloneResourceHost host;
    Kiln::ImageFont font(&host, dir.file("fonts/f.txt"));
    ASSERT_TRUE(font.font_data && font.font_data->loaded);
    // Twelve characters between 101 and 219 pixels means about 8 to 18 pixels each, which rules
    // out glyphs without width and glyphs far too wide for size 20.
    EXPECT_GT(font.string_width(std::wstring(L"Loading 100%")), 100);
    EXPECT_LT(font.string_width(std::wstring(L"Loading 100%")), 220);
}

}  // namespace
