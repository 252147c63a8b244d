// The colouring canvas's, the gallery's and the zoom's generated files as
// the game reads them back: the board mask and the lighting at the board's
// size, with paint regions and lines where each other has them; the tube
// buttons' looks in the start-up group; the backgrounds framing the boxes
// the common skin names; the sounds.
#include "tools/make_game_data/painter_art.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/app/sound_decode.h"
#include "framework/graphics/memory_image.h"
#include "tests/support/test_support.h"
#include "tests/tools/make_game_data/bundled_skin_fixture.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::kiln;

class PainterArt : public game_data_test::BundledLanguageSkin {
protected:
    PainterArt() {
        set_common_skin_file(std::string(KILN_GAME_DATA_DIR) + "/common_skin.xml");
        create_common_skin(resources);
    }
    ~PainterArt() override {
        reset_common_skin();
        set_common_skin_file("");
    }
    static std::uint32_t pixel(Kiln::MemoryImage& image, int x, int y) {
        return image.pixels()[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
    }
    static int sum(std::uint32_t p) { return int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF); }
};

// The mask takes paint in its regions (r + g + b above 300) and not on its
// lines; the lighting is dark exactly on the lines, light elsewhere, and
// never black (which the multiply would leave out).
TEST_F(PainterArt, TheMaskAndTheLightingShareTheBoardsLines) {
    Skin& common = common_skin();
    const std::string key = "menu/main/Painter";
    const auto size = common.dimensions(key);
    const auto at = common.position(key);
    EXPECT_EQ(at.x, game_data::painter_board_place.x);
    EXPECT_EQ(at.y, game_data::painter_board_place.y);
    SkinImagePtr mask = skin().load_image(common.string(key, "board_mask_fname"));
    SkinImagePtr lighting = skin().load_image(common.string(key, "surface_lighting_fname"));
    ASSERT_TRUE(mask);
    ASSERT_TRUE(lighting);
    EXPECT_EQ(mask->width, size.width);
    EXPECT_EQ(mask->height, size.height);
    EXPECT_EQ(lighting->width, size.width);
    EXPECT_EQ(lighting->height, size.height);
    int paintable = 0, lines = 0;
    for (int y = 0; y < mask->height; ++y)
        for (int x = 0; x < mask->width; ++x) {
            const std::uint32_t m = pixel(*mask, x, y), l = pixel(*lighting, x, y);
            ASSERT_NE(l & 0xFFFFFF, 0u) << x << "," << y;
            EXPECT_EQ(l >> 24, 0xFFu);
            if (sum(m) > 300) {
                ++paintable;
                EXPECT_GT(sum(l), 600) << x << "," << y;
            } else {
                ++lines;
                EXPECT_LT(sum(l), 500) << x << "," << y;
            }
        }
    EXPECT_GT(paintable, mask->width * mask->height / 2);
    EXPECT_GT(lines, 2000);
    EXPECT_LE(sum(pixel(*mask, 0, 0)), 300) << "the margin takes no paint";
}

TEST_F(PainterArt, TheTubesHaveTheirLooksAndCursors) {
    ASSERT_NO_THROW(skin().load_resources("Init"));
    Skin& common = common_skin();
    for (int i = 0; i < game_data::painter_tube_count; ++i) {
        const std::string node = "menu/main/Painter/ColoursTubes/ColourTube_" + std::to_string(i);
        SCOPED_TRACE(node);
        for (const char* state : {"/normal", "/active", "/selected", "/disabled"})
            EXPECT_NE(skin().find_image(node + state), nullptr) << state;
        EXPECT_NE(skin().find_font(node + "/font"), nullptr);
        EXPECT_EQ(skin().dimensions(node), (tovik::math::Dimensions2<int>{50, 40}));
        EXPECT_TRUE(common.value_exist(node, "color"));
        EXPECT_EQ(common.value_exist(node, "eraser"), i == game_data::painter_tube_count - 1);
        SkinImagePtr cursor = skin().load_image(common.string(node, "cursor_image_fname"));
        ASSERT_TRUE(cursor);
        // The tip at the shift is painted.
        EXPECT_GT(pixel(*cursor, 4, 28) >> 24, 0u);
    }
    EXPECT_FALSE(common.value_exist("menu/main/Painter/ColoursTubes/ColourTube_6", "color"));
    for (const char* font : {"menu/GalleryScreen/text/font", "menu/ScalingGameScreen/text/font",
                             "menu/ScalingGameScreen/text_1/font"})
        EXPECT_NE(skin().find_font(font), nullptr) << font;
}

// The backgrounds are screen-sized, their frames' openings are the boxes
// the skin gives (dark inside, gilded just outside).
TEST_F(PainterArt, TheBackgroundsFrameTheSkinsBoxes) {
    Skin& common = common_skin();
    struct Frame {
        const char* node;
        const char* attribute;
        const char* box;
    };
    for (const Frame& f : {Frame{"menu/GalleryScreen", "background_image", "menu/GalleryScreen/picture_box_dst"},
                           Frame{"menu/ScalingGameScreen", "background_fname",
                                 "menu/ScalingGameScreen/game_image_box_dst"}}) {
        SCOPED_TRACE(f.node);
        SkinImagePtr background = skin().load_image(common.string(f.node, f.attribute));
        ASSERT_TRUE(background);
        EXPECT_EQ(background->width, 1024);
        EXPECT_EQ(background->height, 768);
        const auto at = common.position(f.box);
        const auto size = common.dimensions(f.box);
        const int frame = sum(pixel(*background, at.x - 12, at.y + size.height / 2));
        EXPECT_GT(frame, 300);
        EXPECT_LT(sum(pixel(*background, at.x + 2, at.y + 2)), frame - 100);
        EXPECT_LT(sum(pixel(*background, at.x + size.width - 2, at.y + size.height - 2)), frame - 100);
    }
}

TEST_F(PainterArt, TheSoundsAreShortWaves) {
    for (const char* sound :
         {"sound/game/GalleryScreen/picture_state__from_box_to_screen.wav",
          "sound/game/GalleryScreen/picture_state__from_screen_to_box.wav",
          "sound/game/GalleryScreen/picture_state__by_screen.wav", "sound/game/GalleryScreen/picture_state__by_box.wav",
          "sound/game/ScalingGameScreen/interface_disappear.wav", "sound/game/ScalingGameScreen/scaling.wav",
          "sound/game/ScalingGameScreen/complete.wav"})
        game_data_test::expect_short_wave(sound);
}

}  // namespace
