// The font descriptor language: every command's effect and checks, the
// error box texts, and the older width-table format.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/font_data.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "tests/framework/graphics/font_test_support.h"
#include "tests/support/test_support.h"

using Kiln::Color;
using Kiln::FontData;
using Kiln::FontLayer;
using Kiln::Rect;

namespace {

// The descriptor as a UTF-16 little-endian file, so that any character can
// be written.
std::string utf16_file(const std::wstring& text) {
    // The byte order mark FF FE tells the loader that the low byte of each character comes first.
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        // For U+0141 this writes 41 and then 01. One unit is written per wchar_t, so the text must
        // stay within 16-bit characters.
        bytes += char(c & 0xFF);
        bytes += char((c >> 8) & 0xFF);
    }
    return bytes;
}

// A descriptor folder with a 64 x 64 glyph image beside it.
class FontDataTest : public ::testing::Test {
protected:
    kiln_test::TempDir dir;
    Kiln::StandaloneResourceHost host;

    void SetUp() override {
        // The folder has to exist before the image can be written into it.
        std::filesystem::create_directories(dir.file("fonts"));
        kiln_test::write_test_png(dir.file("fonts/glyphs.png"), 64, 64, 0xFFFFFFFF);
    }

    // Loads the descriptor; every command after the first line's layer setup.
    std::unique_ptr<FontData> load(const std::wstring& text) {
        kiln_test::write_file(dir.file("fonts/font.txt"), utf16_file(text));
        auto data = std::make_unique<FontData>();
        // load returns true even when a command in the descriptor fails; that outcome is in
        // data->loaded, which the tests check themselves.
        EXPECT_TRUE(data->load(&host, dir.file("fonts/font.txt")));
        return data;
    }
    std::unique_ptr<FontData> load_with_layer(const std::wstring& commands) {
        return load(L"CreateLayer Main; LayerSetImage Main 'glyphs.png';\n" + commands);
    }
    // The message part of each error box, without the header and location.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const std::string& box : host.error_boxes) {
            std::string m = box.substr(box.find("\r\n") + 2);
            out.push_back(m.substr(0, m.find(" on Line ")));
        }
        return out;
    }
};

// Each row is loaded into a new FontData after the same one-layer setup. A row states whether the
// load succeeds, the exact list of error messages in order, and optionally a check of the
// resulting data. Several failing rows also check what the bad command left behind.
TEST_F(FontDataTest, CommandsTable) {
    using Check = std::function<void(FontData&, FontLayer&)>;
    struct Case {
        const wchar_t* commands;
        bool loads;
        std::vector<std::string> errors;
        // Null where the load result and the messages say enough.
        Check check;
    };
    const Case cases[] = {
        {L"LayerSetSpacing Main 0x10", true, {}, [](FontData&, FontLayer& l) { EXPECT_EQ(l.spacing, 16); }},
        {L"LayerSetSpacing Main +3", false, {"Invalid Paramater Type"}, [](FontData&, FontLayer& l) { EXPECT_EQ(l.spacing, 0); }},
        {L"Define N 4; LayerSetSpacing Main N", false, {"Invalid Paramater Type"}, nullptr},
        {L"LayerSetSpacing Main '5'", false, {"Invalid Paramater Type"}, nullptr},
        {L"layersetspacing main 3", true, {}, [](FontData&, FontLayer& l) { EXPECT_EQ(l.spacing, 3); }},
        {L"LayerSetColorMult Main (1 0.5 0 1)", true, {},
         [](FontData&, FontLayer& l) { EXPECT_EQ(l.color_mult, Color(255, 127, 0, 255)); }},
        {L"LayerSetColorAdd Main (2 -1 0 0)", true, {},
         [](FontData&, FontLayer& l) { EXPECT_EQ(l.color_add, Color(510, -255, 0, 0)); }},
        {L"LayerSetColorMult Main (1 1 1)", false, {"Invalid Paramater Type"}, nullptr},
        {L"LayerSetDrawMode Main 1; LayerSetDrawMode Main 2", false, {"Invalid Paramater Type"},
         [](FontData&, FontLayer& l) { EXPECT_EQ(l.draw_mode, 1); }},
        {L"SetCharMap ('\u0141' 'b') ('x' 'y')", true, {},
         [](FontData& d, FontLayer&) {
             // The map is indexed by one byte, so U+0141 lands on its low byte 0x41, the place of
             // 'A'.
             EXPECT_EQ(d.char_map[0x41], 'x');
             EXPECT_EQ(d.char_map['b'], 'y');
             // Characters that were not named map to themselves.
             EXPECT_EQ(d.char_map['c'], 'c');
         }},
        {L"SetCharMap ('a' 'b') ('x')", false, {"List Size Mismatch"},
         [](FontData& d, FontLayer&) { EXPECT_EQ(d.char_map['a'], 'a'); }},
        {L"SetCharMap ('a' 'bc' 'd') ('x' 'y' 'z')", false, {"Invalid Paramater Type"},
         [](FontData& d, FontLayer&) {
             // The two-character 'bc' is reported, but the pairs before and after it still take
             // effect.
             EXPECT_EQ(d.char_map['a'], 'x');
             EXPECT_EQ(d.char_map['d'], 'z');
         }},
        {L"LayerSetImageMap Main ('a' 'b') ((0 0 64 64) (60 62 4 2))", true, {},
         [](FontData&, FontLayer& l) {
             // Both rectangles touch the edge of the 64 x 64 image exactly, as 60 + 4 and 62 + 2
             // are 64, and are accepted.
             EXPECT_EQ(l.find_char('a')->image_rect, Rect(0, 0, 64, 64));
             EXPECT_EQ(l.find_char('b')->image_rect, Rect(60, 62, 4, 2));
             // The layer height follows the tallest glyph, 64, not the last one, which is 2 high.
             EXPECT_EQ(l.height, 64);
         }},
        {L"LayerSetImageMap Main ('a') ((1 0 64 64))", false, {"Image rectangle out of bounds"}, nullptr},
        {L"LayerSetImageMap Main ('a') ((0 1 64 64))", false, {"Image rectangle out of bounds"}, nullptr},
        {L"LayerSetImageMap Main ('a' 'b') ((0 0 4 4) (0 0 0 4))", false, {"Image rectangle out of bounds"},
         [](FontData&, FontLayer& l) { EXPECT_EQ(l.find_char('a')->image_rect, Rect(0, 0, 4, 4)); }},
        {L"LayerSetImageMap Main ('a') ((0 0 4 -4))", false, {"Image rectangle out of bounds"}, nullptr},
        {L"LayerSetImageMap Main ('a') ((2147483647 0 10 4))", false, {"Image rectangle out of bounds"}, nullptr},
        {L"LayerSetImageMap Main ('a') ((0 2147483647 4 10))", false, {"Image rectangle out of bounds"}, nullptr},
        {L"CreateLayer Bare; LayerSetImageMap Bare ('a') ((0 0 1 1))", false, {"Layer image not set"}, nullptr},
        {L"LayerSetCharOffsets Main ('a') ((0 5)); LayerSetImageMap Main () ()", true, {},
         [](FontData&, FontLayer& l) { EXPECT_EQ(l.height, 5); }},
        {L"LayerSetKerningPairs Main ('AV') (-3)", true, {}, [](FontData&, FontLayer& l) { EXPECT_EQ(l.find_char('A'), nullptr); }},
        {L"LayerSetCharWidths Main ('A') (9); LayerSetKerningPairs Main (\"AV\" 'AW') (-3 0x1FF)", true, {},
         [](FontData&, FontLayer& l) {
             EXPECT_EQ(l.find_char('A')->kerning.at('V'), -3);
             // Kerning keeps the low eight bits as a signed value: 0x1FF becomes 0xFF, which is
             // -1.
             EXPECT_EQ(l.find_char('A')->kerning.at('W'), -1);
         }},
        {L"LayerSetCharWidths Main ('a' 'b') (5 7); LayerSetCharOrders Main ('a') (-2)", true, {},
         [](FontData&, FontLayer& l) {
             // Setting the order of 'a' must not reset the width it was given earlier.
             EXPECT_EQ(l.find_char('a')->width, 5);
             EXPECT_EQ(l.find_char('b')->width, 7);
             EXPECT_EQ(l.find_char('a')->order, -2);
         }},
        {L"CreateHorzSpanRectList R (10 20 999 30) (5 6); LayerSetImageMap Main ('x' 'y') R", true, {},
         [](FontData& d, FontLayer& l) {
             // The first list gives x 10, y 20 and height 30, and its third number, 999, is not
             // used. The widths 5 and 6 are laid side by side, so the second rectangle starts at
             // 10 + 5 = 15. The lookup of "r" finds R, as names ignore case.
             EXPECT_EQ(Kiln::DescParserW::value_to_text(*d.lookup_define(L"r")), L"((10, 20, 5, 30), (15, 20, 6, 30))");
             EXPECT_EQ(l.find_char('y')->image_rect, Rect(15, 20, 6, 30));
         }},
        {L"Define A 1; Define L (A 2); Define A 5; LayerSetOffset Main L", true, {},
         [](FontData&, FontLayer& l) {
             // A was resolved to 1 when L was defined, so redefining A as 5 afterwards does not
             // reach L.
             EXPECT_EQ(l.offset_x, 1);
             EXPECT_EQ(l.offset_y, 2);
         }},
        {L"Define 5x 1", false, {"Invalid Paramater Type"}, nullptr},
        {L"Define L (Nothing)", false, {"Unable to Dereference \"Nothing\""}, nullptr},
        {L"CreateLayer MAIN; LayerSetAscent main 7", true, {"Layer Already Exists"},
         [](FontData& d, FontLayer& l) {
             // The repeated name is reported but does not fail the load, and a second layer is
             // still added. The name keeps meaning the first layer, so the ascent of 7 goes there
             // and the new layer stays at 0.
             EXPECT_EQ(d.layers.size(), 2u);
             EXPECT_EQ(l.ascent, 7);
             EXPECT_EQ(d.layers[1]->ascent, 0);
         }},
        {L"LayerSetAscent Main 4; CreateLayerFrom Copy Main; LayerSetAscent Copy 9", true, {},
         [](FontData& d, FontLayer& l) {
             // The copy has its own settings, so its ascent can change without touching Main,
             // while both point at the same image.
             EXPECT_EQ(l.ascent, 4);
             EXPECT_EQ(d.layers[1]->ascent, 9);
             EXPECT_EQ(d.layers[1]->image.image(), l.image.image());
         }},
        {L"LayerRequireTags Main ('bold' 'x y'); LayerExcludeTags Main ('it'); LayerPointRange Main 8 12", true, {},
         [](FontData&, FontLayer& l) {
             // Tags are stored in upper case, and a quoted tag may contain a space.
             EXPECT_EQ(l.required_tags, (std::vector<std::wstring>{L"BOLD", L"X Y"}));
             EXPECT_EQ(l.excluded_tags, (std::vector<std::wstring>{L"IT"}));
             EXPECT_EQ(l.min_point_size, 8);
             EXPECT_EQ(l.max_point_size, 12);
         }},
        {L"SetDefaultPointSize 18", true, {}, [](FontData& d, FontLayer&) { EXPECT_EQ(d.default_point_size, 18); }},
        {L"LayerSetAscent Other 1", false, {"Undefined Layer", "Invalid Paramater Type"}, nullptr},
        {L"Frobnicate 1", false, {"Unknown Command"}, nullptr},
        {L"LayerSetAscent Main", false, {"Invalid Number of Parameters"}, nullptr},
        {L"LayerSetImage Main 'missing.png'", false, {"Failed to Load Image"}, nullptr},
    };
    for (const Case& c : cases) {
        // The host is shared by all rows, so boxes from the previous row must go first.
        host.error_boxes.clear();
        auto data = load_with_layer(c.commands);
        // The check below dereferences layers[0], so the test stops here if there is none.
        ASSERT_FALSE(data->layers.empty()) << c.commands;
        EXPECT_EQ(data->loaded, c.loads) << c.commands;
        EXPECT_EQ(messages(), c.errors) << c.commands;
        if (c.check) c.check(*data, *data->layers[0]);
    }
}

// Checks the complete text of a box, where the table above compares the message part alone.
TEST_F(FontDataTest, ErrorBoxNamesTheFileLineAndWholeCommand) {
    // A name this long shows that the command text in the box is not shortened.
    const std::wstring long_name(400, L'q');
    auto data = load(L"# header\nCreateLayer Main;\n\n  LayerSetAscent\n  " + long_name + L" 1;\nCreateLayer Later;");
    EXPECT_FALSE(data->loaded);
    ASSERT_EQ(host.error_boxes.size(), 2u);  // Undefined Layer, then the type error
    const std::string expected = "Font Descriptor Error in " + dir.file("fonts/font.txt") +
                                 "\r\nInvalid Paramater Type on Line 4:\r\n\r\nLayerSetAscent\n" +
                                 std::string(400, 'q') + " 1";
    EXPECT_EQ(host.error_boxes[1], expected);
    // Earlier commands keep their effects; later ones never ran.
    EXPECT_EQ(data->layers.size(), 1u);
}

TEST_F(FontDataTest, LayersNamingOneImageShareIt) {
    // One name is unquoted and the other is quoted with a leading './', yet both must lead to the
    // same cache entry.
    auto data = load(L"CreateLayer A; CreateLayer B; LayerSetImage A glyphs.png; LayerSetImage B './glyphs.png'");
    ASSERT_TRUE(data->loaded);
    EXPECT_EQ(data->layers[0]->image.image(), data->layers[1]->image.image());
    EXPECT_EQ(host.cache.size(), 1u);
    EXPECT_TRUE(data->layers[0]->image.image()->palettised);
    // Loaded data refuses a second load and stays as it was.
    EXPECT_FALSE(data->load(&host, dir.file("fonts/font.txt")));
    EXPECT_EQ(data->layers.size(), 2u);
}

TEST_F(FontDataTest, WithoutAnApplicationErrorsAreNotShown) {
    // This file is plain bytes without a byte order mark, which the loader reads as well.
    kiln_test::write_file(dir.file("fonts/bad.txt"), "Frobnicate;");
    FontData data;
    // With a null host the failure shows in the loaded flag alone; the return value is still true.
    EXPECT_TRUE(data.load(nullptr, dir.file("fonts/bad.txt")));
    EXPECT_FALSE(data.loaded);
    EXPECT_TRUE(host.error_boxes.empty());
}

TEST_F(FontDataTest, LegacyWidthTable) {
    Kiln::MemoryImage image;
    // The image is one strip of glyphs, 40 wide and 10 high, cut up by the widths in the table.
    image.allocate(40, 10);
    struct Case {
        const char* table;
        bool built;
    };
    // The table starts with the width of the space and the ascent, followed by pairs of character
    // and width. Widths of 0 or less are refused, and so is 2147483647, which is far wider than
    // the strip and would overflow the running x position once B is added.
    const Case cases[] = {
        {"4 8\nA 5 B 6 c 7\n", true},
        {"4 8 A 0", false},
        {"4 8 A -2", false},
        {"4 8 A 2147483647 B 2", false},
    };
    for (const Case& c : cases) {
        kiln_test::write_file(dir.file("table.txt"), c.table);
        // A new object for each table, because one that has loaded refuses to load again.
        FontData data;
        EXPECT_EQ(data.load_legacy(&image, dir.file("table.txt")), c.built) << c.table;
        EXPECT_EQ(data.loaded, c.built) << c.table;
    }
    kiln_test::write_file(dir.file("table.txt"), "4 8\nA 5 B 6 c 7\n");
    FontData data;
    ASSERT_TRUE(data.load_legacy(&image, dir.file("table.txt")));
    const FontLayer& layer = *data.layers[0];
    EXPECT_EQ(layer.find_char(' ')->width, 4);
    EXPECT_EQ(layer.ascent, 8);
    // The height comes from the image, not from the table.
    EXPECT_EQ(layer.height, 10);
    // Glyphs lie side by side from x = 0: A covers 0 to 4, B starts at 5, and c starts at 5 + 6 =
    // 11.
    EXPECT_EQ(layer.find_char('B')->image_rect, Rect(5, 0, 6, 10));
    EXPECT_EQ(layer.find_char('c')->image_rect, Rect(11, 0, 7, 10));
    // A letter without a glyph borrows the one of the other case: 'a' uses 'A' and 'C' uses 'c'.
    // 'A' has its own glyph, and 'd' has neither case in the table, so both stay as they are.
    EXPECT_EQ(data.char_map['a'], 'A');
    EXPECT_EQ(data.char_map['C'], 'c');
    EXPECT_EQ(data.char_map['A'], 'A');
    EXPECT_EQ(data.char_map['d'], 'd');
    // Already loaded, so the same valid table is refused this time.
    EXPECT_FALSE(data.load_legacy(&image, dir.file("table.txt")));
    FontData missing;
    EXPECT_FALSE(missing.load_legacy(&image, dir.file("none.txt")));
}

}  // namespace
