// Image fonts: layer choice by point size and tags, scaled glyph images,
// widths with spacing and kerning, draw order, copies and colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "tests/framework/graphics/font_test_support.h"
#include "tests/support/test_support.h"

using Kiln::Color;
using Kiln::Graphics;
using Kiln::Image;
using Kiln::ImageFont;
using Kiln::Rect;

namespace {

// Records the glyph draws that reach it.
class GlyphRecorder : public Image {
public:
    struct Draw {
        Image* source;
        int x;
        int y;
        Rect rect;
        Color color;
        int mode;
    };
    std::vector<Draw> draws;

    GlyphRecorder() {
        width = 1000;
        height = 1000;
    }
    void copy_area(Image* source, int x, int y, const Rect& s, const Color& c, int mode) override {
        draws.push_back({source, x, y, s, c, mode});
    }
};

// Glyphs A, V and b, 8, 8 and 6 wide and 16 high, in a 16-point layer.
const char* base_font =
    "SetDefaultPointSize 16;\n"
    "CreateLayer Main; LayerSetImage Main 'red.png'; LayerSetPointSize Main 16; LayerSetAscent Main 12;\n"
    "LayerSetImageMap Main ('A' 'V' 'b') ((0 0 8 16) (8 0 8 16) (16 0 6 16));\n"
    "LayerSetCharWidths Main ('A' 'V' 'b') (8 8 6);\n";

class ImageFontTest : public ::testing::Test {
protected:
    kiln_test::TempDir dir;
    Kiln::StandaloneResourceHost host;

    void SetUp() override {
        kiln_test::write_test_png(dir.file("red.png"), 32, 16, 0xFFFF0000);
        kiln_test::write_test_png(dir.file("blue.png"), 32, 16, 0xFF0000FF);
    }
    std::unique_ptr<ImageFont> font(const std::string& descriptor) {
        kiln_test::write_file(dir.file("font.txt"), descriptor);
        auto f = std::make_unique<ImageFont>(&host, dir.file("font.txt"));
        EXPECT_TRUE(f->font_data->loaded) << (host.error_boxes.empty() ? "" : host.error_boxes[0]);
        return f;
    }
};

TEST_F(ImageFontTest, SizeTwentyFourOnASixteenPointLayerScalesByOneAndAHalf) {
    auto f = font(base_font);
    ASSERT_EQ(f->active_layers.size(), 1u);
    // At the layer's own size the layer image is used as it is.
    EXPECT_FALSE(f->active_layers[0]->owns_glyph_image);
    EXPECT_EQ(f->active_layers[0]->glyph_image, f->font_data->layers[0]->image.image());
    EXPECT_EQ(f->string_width(L"AVb"), 22);

    f->set_point_size(24);
    EXPECT_EQ(f->string_width(L"AVb"), 33);
    EXPECT_EQ(f->ascent(), 18);
    EXPECT_EQ(f->height(), 24);
    ASSERT_TRUE(f->active_layers[0]->owns_glyph_image);

    Kiln::MemoryImage target;
    target.allocate(100, 40);
    Graphics g(&target);
    g.set_color(Color(255, 255, 255));
    std::vector<Rect> rects;
    int drawn = 0;
    f->draw_string_ex(g, 10, 20, std::wstring(L"AVb"), g.color, g.clip, &rects, &drawn);
    EXPECT_EQ(drawn, f->string_width(L"AVb"));
    EXPECT_EQ(rects, (std::vector<Rect>{{10, 2, 12, 24}, {22, 2, 12, 24}, {34, 2, 9, 24}}));
    // The scaled glyphs are really drawn: the first glyph's area is red,
    // beyond the text nothing.
    const std::uint32_t* p = target.pixels();
    for (int x : {15, 42}) {
        const std::uint32_t pixel = p[15 * 100 + x];
        EXPECT_EQ(pixel & 0xFF00FFFFu, 0xFF000000u) << x;
        EXPECT_GT((pixel >> 16) & 0xFF, 240u) << x;
    }
    EXPECT_EQ(p[15 * 100 + 44] >> 24, 0u);
    EXPECT_EQ(p[1 * 100 + 15] >> 24, 0u);
}

TEST_F(ImageFontTest, SpacingAndKerningCountTowardTheSecondCharacter) {
    auto f = font(std::string(base_font) + "LayerSetSpacing Main 2; LayerSetKerningPairs Main ('AV') (-3);");
    EXPECT_EQ(f->char_width(L'A'), 8);
    EXPECT_EQ(f->string_width(L"AV"), 8 + 8 + 2 - 3);
    EXPECT_EQ(f->string_width(L"VA"), 8 + 8 + 2);
    EXPECT_EQ(f->string_width(std::string("AVb")), 8 + 8 - 1 + 6 + 2);
    GlyphRecorder target;
    Graphics g(&target);
    int drawn = 0;
    f->draw_string_ex(g, 0, 20, std::wstring(L"AVA"), g.color, g.clip, nullptr, &drawn);
    EXPECT_EQ(drawn, f->string_width(L"AVA"));
    ASSERT_EQ(target.draws.size(), 3u);
    EXPECT_EQ(target.draws[1].x, 7);
    EXPECT_EQ(target.draws[2].x, 17);
}

TEST_F(ImageFontTest, LayersAreChosenByPointSizeAndTags) {
    auto f = font(std::string(base_font) +
                  "CreateLayer Bold; LayerRequireTags Bold ('bold'); LayerSetCharWidths Bold ('A') (20);"
                  "CreateLayer Small; LayerPointRange Small -1 12; LayerSetCharWidths Small ('A') (30);"
                  "CreateLayer Plain; LayerExcludeTags Plain ('plain'); LayerSetCharWidths Plain ('A') (9);");
    EXPECT_EQ(f->active_layers.size(), 2u);  // Main and Plain at 16 points
    EXPECT_EQ(f->char_width(L'A'), 9);

    EXPECT_TRUE(f->add_tag("bold"));
    EXPECT_FALSE(f->has_tag("bold"));
    EXPECT_TRUE(f->has_tag("BOLD"));
    EXPECT_TRUE(f->add_tag("bold"));  // the lower-case text is never found, so it is stored again
    EXPECT_EQ(f->tags, (std::vector<std::wstring>{L"BOLD", L"BOLD"}));
    EXPECT_EQ(f->char_width(L'A'), 20);
    EXPECT_TRUE(f->remove_tag("Bold"));
    EXPECT_EQ(f->tags.size(), 1u);
    EXPECT_TRUE(f->remove_tag("bold"));
    EXPECT_FALSE(f->remove_tag("bold"));

    f->add_tag("PLAIN");
    f->set_point_size(12);
    EXPECT_EQ(f->char_width(L'A'), 30);  // Small has no point size of its own: never scaled
    f->set_point_size(13);
    EXPECT_EQ(f->char_width(L'A'), 8 * 13 / 16);
}

TEST_F(ImageFontTest, PiecesAreDrawnByOrderThenLeftToRight) {
    auto f = font(std::string(base_font) +
                  "LayerSetBaseOrder Main 0; CreateLayer Under; LayerSetImage Under 'blue.png';"
                  "LayerSetImageMap Under ('A' 'V') ((0 0 4 4) (4 0 4 4)); LayerSetBaseOrder Under -1;"
                  "LayerSetCharOrders Main ('V') (200); LayerSetCharOrders Under ('V') (-300);");
    GlyphRecorder target;
    Graphics g(&target);
    std::vector<Rect> rects;
    f->draw_string_ex(g, 0, 20, std::wstring(L"AVA"), g.color, g.clip, &rects, nullptr);
    Image* red = f->font_data->layers[0]->image.image();
    Image* blue = f->font_data->layers[1]->image.image();
    std::vector<std::pair<Image*, int>> order;
    for (const auto& d : target.draws) order.emplace_back(d.source, d.x);
    // Under's V at -128 first, then Under's A pieces (-1), then Main's A
    // pieces (0), then Main's V clamped to 127.
    EXPECT_EQ(order, (std::vector<std::pair<Image*, int>>{{blue, 8}, {blue, 0}, {blue, 16}, {red, 0}, {red, 16}, {red, 8}}));
    // The rectangle list is in placing order: character by character, each
    // character's layers in layer order.
    ASSERT_EQ(rects.size(), 6u);
    EXPECT_EQ(rects[0], Rect(0, 8, 8, 16));
    EXPECT_EQ(rects[1], Rect(0, 20, 4, 4));  // Under has no ascent
    EXPECT_EQ(rects[2], Rect(8, 8, 8, 16));
}

TEST_F(ImageFontTest, PieceColoursSaturateAndNeverGoBelowZero) {
    auto f = font(std::string(base_font) +
                  "LayerSetColorMult Main (1 0.5 1 1); LayerSetColorAdd Main (0.5 0 -2 0); LayerSetDrawMode Main 1;");
    GlyphRecorder target;
    Graphics g(&target);
    g.set_color(Color(200, 100, 50, 255));
    g.set_draw_mode(0);
    f->draw_string(g, 0, 20, std::wstring(L"A"), g.color, g.clip);
    ASSERT_EQ(target.draws.size(), 1u);
    EXPECT_EQ(target.draws[0].color, Color(255, 49, 0, 255));
    EXPECT_EQ(target.draws[0].mode, 1);
    // The context keeps its own colour, mode and tint switch.
    EXPECT_EQ(g.color, Color(200, 100, 50, 255));
    EXPECT_EQ(g.draw_mode, 0);
    EXPECT_FALSE(g.tint_images);

    // A strongly negative add draws into a real image without reaching
    // outside any table.
    auto dark = font(std::string(base_font) + "LayerSetColorAdd Main (-1 -1 -1 -1); LayerSetDrawMode Main 1;");
    Kiln::MemoryImage image;
    image.allocate(40, 40);
    Graphics real(&image);
    dark->draw_string(real, 0, 20, std::wstring(L"AV"), real.color, real.clip);
}

TEST_F(ImageFontTest, CopiesAreIndependentAndMetricsWaitForThePrepare) {
    auto f = font(base_font);
    f->set_point_size(32);
    EXPECT_EQ(f->height(), 16);  // not prepared yet
    EXPECT_EQ(f->string_width(L"A"), 16);
    EXPECT_EQ(f->height(), 32);

    std::unique_ptr<Kiln::Font> copy(f->duplicate());
    auto* image_copy = static_cast<ImageFont*>(copy.get());
    EXPECT_EQ(f->font_data->ref_count, 2);
    ASSERT_TRUE(image_copy->active_layers[0]->owns_glyph_image);
    EXPECT_NE(image_copy->active_layers[0]->glyph_image, f->active_layers[0]->glyph_image);
    image_copy->set_point_size(16);
    EXPECT_EQ(copy->string_width(L"A"), 8);
    EXPECT_EQ(f->string_width(L"A"), 16);
    GlyphRecorder target;
    Graphics g(&target);
    f->draw_string(g, 0, 40, std::wstring(L"A"), g.color, g.clip);
    ASSERT_EQ(target.draws.size(), 1u);
    EXPECT_EQ(target.draws[0].rect.width, 16);
    f.reset();
    EXPECT_EQ(image_copy->font_data->ref_count, 1);
    EXPECT_EQ(copy->string_width(L"AV"), 16);
}

TEST_F(ImageFontTest, OneDrawPlacesAtMostTheWholePool) {
    // Three layers: 1365 characters fill 4095 pieces, the 1366th gets one.
    auto f = font(std::string(base_font) + "CreateLayerFrom Copy Main; CreateLayerFrom Third Main;");
    GlyphRecorder target;
    Graphics g(&target);
    std::vector<Rect> rects;
    int drawn = 0;
    f->draw_string_ex(g, 0, 20, std::wstring(1366, L'A'), g.color, g.clip, &rects, &drawn);
    EXPECT_EQ(rects.size(), std::size_t(ImageFont::glyph_piece_pool_size));
    EXPECT_EQ(drawn, 1366 * 8);  // the layer placed before the pool filled advances the pen
    f->draw_string_ex(g, 0, 20, std::wstring(1400, L'A'), g.color, g.clip, &rects, &drawn);
    EXPECT_EQ(rects.size(), std::size_t(ImageFont::glyph_piece_pool_size));
    EXPECT_EQ(drawn, 1366 * 8);  // characters that found the pool full do not
}

TEST_F(ImageFontTest, AnAbsurdScaleMeasuresButMakesNoGiantImage) {
    auto f = font(base_font);
    f->set_point_size(1600000);  // 100000 times the layer's size
    EXPECT_EQ(f->string_width(L"A"), 800000);
    EXPECT_EQ(f->active_layers[0]->glyph_image, nullptr);
    GlyphRecorder target;
    Graphics g(&target);
    f->draw_string(g, 0, 0, std::wstring(L"AV"), g.color, g.clip);
    EXPECT_TRUE(target.draws.empty());
}

TEST_F(ImageFontTest, AFontThatDidNotLoadMeasuresAndDrawsNothing) {
    kiln_test::write_file(dir.file("bad.txt"), "CreateLayer A; Nonsense;");
    ImageFont f(&host, dir.file("bad.txt"));
    EXPECT_FALSE(f.font_data->loaded);
    EXPECT_EQ(f.string_width(L"abc"), 0);
    GlyphRecorder target;
    Graphics g(&target);
    int drawn = 7;
    f.draw_string_ex(g, 0, 0, std::wstring(L"abc"), g.color, g.clip, nullptr, &drawn);
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(target.draws.empty());
    EXPECT_EQ(f.height(), 0);
}

TEST_F(ImageFontTest, DefineValueAndCharacterMap) {
    auto f = font(std::string(base_font) + "Define Colours (1 (2 'x')); SetCharMap ('a') ('A');");
    EXPECT_EQ(f->define_value("colours"), L"(1, (2, x))");
    EXPECT_EQ(f->define_value("none"), L"");
    EXPECT_EQ(f->string_width(L"a"), 8);
    EXPECT_EQ(f->char_width('a'), 8);
    // Codes from 256 up fall back to block 0 at the same low byte.
    EXPECT_EQ(f->char_width(wchar_t(0x141)), 8);
}

}  // namespace
