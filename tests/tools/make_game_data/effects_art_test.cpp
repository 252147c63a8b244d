// The effects' pictures, font and sounds as the game reads them back: the
// manifest's stars and score font load with the bundled language skin, the
// strips have the frame counts the bundled common skin gives them, and the
// sounds decode.
#include "tools/make_game_data/effects_art.h"
#include "tools/make_game_data/hud_art.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/sound_decode.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "tests/support/test_support.h"
#include "tests/tools/make_game_data/bundled_skin_fixture.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::kiln;

class EffectsArt : public game_data_test::BundledLanguageSkin {
protected:
    // The base fixture is complete before this body runs, so its resources can be handed on. The
    // file name has to be set before the skin is created from it.
    EffectsArt() {
        set_common_skin_file(std::string(KILN_GAME_DATA_DIR) + "/common_skin.xml");
        create_common_skin(resources);
    }
    // Runs before the base fixture's destructor, so the common skin goes while the language skin's
    // fixture still stands.
    ~EffectsArt() override {
        reset_common_skin();
        set_common_skin_file("");
    }
};

TEST_F(EffectsArt, TheStarsAndTheScoreFontLoadWithTheirGroup) {
    ASSERT_NO_THROW(skin().load_resources("Common"));
    for (const char* id : {"effect_take_obj", "effect_open_obj__star_moving", "effect_open_obj__star_inside",
                           "effect_tip_star"}) {
        // Lookup by id comes after the group "Common" is loaded above; the fatal check below keeps
        // a null picture from being read.
        Kiln::MemoryImage* star = skin().find_image(id);
        ASSERT_NE(star, nullptr) << id;
        EXPECT_GT(star->width, 0) << id;
    }
    EXPECT_NE(common_skin().find_font("pop_up_score"), nullptr);
    EXPECT_TRUE(common_skin().value_exist("menu/game/text_colors/pop_up_score", "color"));
    EXPECT_TRUE(skin().value_exist("menu/game/interface/fouls/ghost_big", "speed_average"));
}

TEST_F(EffectsArt, EveryStripHasTheFramesTheSkinCountsOn) {
    for (const game_data::EffectStrip& strip : game_data::effect_strips()) {
        SCOPED_TRACE(strip.file);
        SkinImagePtr image = skin().load_image(std::string("data/") + strip.file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, strip.frame_width);
        // Frames are stacked downwards, so a strip of 8 frames, each 64 high, must be 512 high.
        EXPECT_EQ(image->height, strip.frame_height * strip.frames);
    }
    Skin& common = common_skin();
    // The loop above holds the pictures to the generator's table; these numbers hold the skin to
    // its row counts. Both are needed, as either side can be edited alone.
    EXPECT_EQ(common.integer("menu/game/PurseRenderer", "purse_num_rows"), 6);
    EXPECT_EQ(common.integer("menu/game/fairy", "animation_num_rows"), 2);
    EXPECT_EQ(common.integer("menu/game/CoinRenderer", "coin_num_rows"), 8);
    for (const char* node : {"menu/game/CoinRenderer/stars", "menu/game/CoinRenderer/explosion"}) {
        // The two nodes keep their file name under different attributes: "stars" has it in fname,
        // "explosion" in star_fname.
        const std::string name = common.string(node, std::string(node).ends_with("stars") ? "fname" : "star_fname");
        EXPECT_TRUE(skin().load_image(name)) << name;
        EXPECT_EQ(common.integer(node, "num_rows"), 1) << node;
    }
}

TEST_F(EffectsArt, TheSoundsAreShortWaves) {
    std::vector<std::string> sounds = game_data::effect_sounds();
    // Both hud_sounds() calls must refer to one container, since begin and end are taken from
    // separate calls.
    sounds.insert(sounds.end(), game_data::hud_sounds().begin(), game_data::hud_sounds().end());
    for (const std::string& sound : sounds) game_data_test::expect_short_wave(sound);
}

}  // namespace
