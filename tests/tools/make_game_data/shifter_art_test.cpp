// The shifter's data as the game reads it back: the amber shifter of
// mini_games.xml builds on the generated strips (five states of every kind,
// frames of the cell's size as rows), the bar and its patch load by the
// host's paths, the disappear strip fades out, and the seven sounds decode.
#include "tools/make_game_data/shifter_art.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/app/sound_decode.h"
#include "framework/graphics/memory_image.h"
#include "shifter/shifter.h"
#include "tests/support/test_support.h"
#include "tests/tools/make_game_data/bundled_skin_fixture.h"
#include "tovik/kiln/skin.h"
#include "tovik/xml_reader.h"

namespace {

using namespace tovik::kiln;

class ShifterArt : public game_data_test::BundledLanguageSkin {};

TEST_F(ShifterArt, TheAmberShifterBuildsOnTheGeneratedStrips) {
    XmlReader reader;
    ASSERT_TRUE(reader.load("data/logic/levels/mini_games.xml"));
    auto settings = std::make_shared<tovik::shifter::ShifterSettings>(reader, "shifter_amber", nullptr, nullptr);
    EXPECT_EQ(reader.get_string("shifter_amber/@screen_skin_name"), "shifter_game");
    ASSERT_EQ(settings->element_types.size(), game_data::shifter_kind_ids().size());
    tovik::shifter::Shifter game;
    game.set_sound_player([](const std::string&) {});
    game.set_settings(settings);
    game.create();
    EXPECT_EQ(game.cell_size(), (tovik::math::Dimensions2<int>{game_data::shifter_cell, game_data::shifter_cell}));
    for (const auto& type : settings->element_types) {
        for (int state = 0; state < tovik::shifter::shifter_state_count; ++state) {
            const std::string path =
                settings->cells_images_dir + "/" + type.id + "_" + tovik::shifter::shifter_state_name(state);
            SCOPED_TRACE(path);
            const auto strip = game.image(path);
            ASSERT_NE(strip, nullptr);
            EXPECT_EQ(type.rows_in_animation[std::size_t(state)], unsigned(game_data::shifter_frames));
            EXPECT_EQ(strip->width, game_data::shifter_cell);
            EXPECT_EQ(strip->height, game_data::shifter_cell * game_data::shifter_frames);
        }
        // The last disappear frame is nearly gone, the first whole.
        const auto gone = game.image(settings->cells_images_dir + "/" + type.id + "_disappear");
        ASSERT_TRUE(gone && gone->source_pixels_ready());
        const int n = game_data::shifter_cell, last = (game_data::shifter_frames - 1) * n;
        EXPECT_GT(gone->source_pixel(std::size_t((n / 2) * n + n / 2)) >> 24, 200u);
        EXPECT_LT(gone->source_pixel(std::size_t((last + n / 2) * n + n / 2)) >> 24, 40u);
    }
    // The board lies on the screen.
    EXPECT_LE(settings->board_position.x + settings->cols * game_data::shifter_cell, 1024);
    EXPECT_LE(settings->board_position.y + settings->rows * game_data::shifter_cell, 768);
    for (const char* path : {"data\\Gui\\MiniGames\\progress", "data\\Gui\\MiniGames\\progress_patch",
                             "data/gui/mini_games/shifter_background"}) {
        const auto image = skin().load_image(path, true);
        EXPECT_NE(image, nullptr) << path;
    }
    EXPECT_EQ(skin().string("menu/shifter_game", "background"), "data/gui/mini_games/shifter_background");
}

TEST_F(ShifterArt, TheShifterSoundsDecode) {
    for (const char* sound : {"user_catch_line", "user_release_line", "line_attaching", "line_falled",
                              "elements_disappearing", "normal1", "active"}) {
        SCOPED_TRACE(sound);
        const std::string bytes =
            kiln_test::read_file(std::string(KILN_GAME_DATA_DIR) + "/sound/game/shifter/" + sound + ".wav");
        Kiln::PcmSound pcm;
        ASSERT_TRUE(Kiln::decode_sound_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), pcm));
        EXPECT_GT(pcm.bytes.size(), 1000u);
    }
}

}  // namespace
