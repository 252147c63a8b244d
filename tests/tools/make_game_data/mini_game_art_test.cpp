// The mini-games' data as the game reads it back: both pipes games of
// mini_games.xml build on the generated pictures (every type's resting,
// lifted, lit and turning pictures in the sizes the catalogue expects), the
// pipes screen's background loads, and the sounds decode.
#include "tools/make_game_data/mini_game_art.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/app/sound_decode.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "pipe/pipe_connection.h"
#include "tests/support/test_support.h"
#include "tests/tools/make_game_data/bundled_skin_fixture.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/skin.h"
#include "tovik/xml_reader.h"

namespace {

using namespace tovik::kiln;

// Three checks on generated data, on the fixture that supplies the skin. The first reads each
// game's settings from the XML, hands them to a PipeConnection, then asks that game for pictures
// by paths built from the settings' directory, the element type and a suffix. The second needs no
// settings: it compares the turning strips pixel by pixel. The last decodes the sound files from
// memory. Assertions guard each pointer or decoded result used afterwards, while expectations let
// the remaining checks go on.
class MiniGameArt : public game_data_test::BundledLanguageSkin {};

TEST_F(MiniGameArt, BothPipesGamesBuildOnTheGeneratedPictures) {
    XmlReader reader;
    ASSERT_TRUE(reader.load("data/logic/levels/mini_games.xml"));
    for (const char* id : {"pipes_valve", "pipes_casket"}) {
        SCOPED_TRACE(id);
        auto settings = std::make_shared<tovik::pipe::PipeSettings>(reader, id, nullptr, nullptr);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(settings->element_size, (tovik::math::Dimensions2<int>{game_data::pipe_cell, game_data::pipe_cell}));
        EXPECT_EQ(reader.get_string(std::string(id) + "/@screen_skin_name"), "pipe_game");
        tovik::pipe::PipeConnection game;
        // Settings go in before create(), and the elements are walked after it. The test shares
        // the settings object and still reads the board's place from it below.
        game.set_settings(settings);
        game.create();
        for (const auto& element : game.elements()) {
            const std::string stem = settings->cells_images_dir + "/" + element->type().id + "_";
            SCOPED_TRACE(stem);
            for (const char* still : {"down", "activation"}) {
                const auto image = game.image(stem + still);
                ASSERT_NE(image, nullptr) << still;
                EXPECT_EQ(image->width, game_data::pipe_cell);
                EXPECT_EQ(image->height, game_data::pipe_cell);
            }
            // Lifted and turning pictures are looked up for rotatable elements alone; a fixed one
            // is done after its two still pictures.
            if (!element->rotatable()) continue;
            const auto up = game.image(stem + "up");
            ASSERT_NE(up, nullptr);
            EXPECT_EQ(up->width, game_data::pipe_lifted);
            // The ratio is the lifted picture's width over the cell's, so a change to either size
            // must reach the element too.
            EXPECT_FLOAT_EQ(element->lift_ratio(), float(game_data::pipe_lifted) / float(game_data::pipe_cell));
            // k is the quarter a turn starts from, and also the suffix of its strip, such as _0 or
            // _3. The cell size checked is that of one frame, not of the whole strip.
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(element->turn_spot(k).frame_count(), game_data::pipe_turn_frames) << k;
                const auto strip = game.image(stem + std::to_string(k));
                ASSERT_NE(strip, nullptr) << k;
                EXPECT_EQ(strip->cell_width(), game_data::pipe_lifted) << k;
                EXPECT_EQ(strip->cell_height(), game_data::pipe_lifted) << k;
            }
        }
        // The board lies on the background's plate (192, 124, 640 x 520).
        const int right = settings->board_position.x + settings->cols * settings->element_size.width;
        const int bottom = settings->board_position.y + settings->rows * settings->element_size.height;
        // Edges may touch: with the plate ending at 832 across and 644 down, a board ending
        // exactly there passes.
        EXPECT_GE(settings->board_position.x, 192);
        EXPECT_GE(settings->board_position.y, 124);
        EXPECT_LE(right, 192 + 640);
        EXPECT_LE(bottom, 124 + 520);
    }
    const auto background = skin().load_image(skin().string("menu/pipe_game", "background"), true);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->width, 1024);
    EXPECT_EQ(background->height, 768);
}

TEST_F(MiniGameArt, TheTurningStripsGoAQuarterClockwise) {
    // The last frame of strip k is the first of strip k + 1.
    XmlReader reader;
    ASSERT_TRUE(reader.load("data/logic/levels/mini_games.xml"));
    // Never given settings or created: image() is called with full paths, so the game serves here
    // just as a picture source.
    tovik::pipe::PipeConnection game;
    for (const auto& type : game_data::pipe_art_types()) {
        SCOPED_TRACE(type.id);
        const std::string stem = "data/gui/mini_games/pipe/" + type.id + "_";
        for (int k = 0; k < 4; ++k) {
            const auto strip = game.image(stem + std::to_string(k));
            // The modulo closes the circle: strip 3 must end where strip 0 begins.
            const auto next = game.image(stem + std::to_string((k + 1) % 4));
            ASSERT_TRUE(strip && next);
            // Source pixels are read directly below, so they have to be ready first.
            ASSERT_TRUE(strip->source_pixels_ready() && next->source_pixels_ready());
            const int frame = game_data::pipe_lifted;
            // The row where the last frame starts, not a pixel index. Frames are stacked downwards
            // in a strip one frame wide, so pixel (x, y) of that frame is at (last + y) * frame +
            // x.
            const int last = (game_data::pipe_turn_frames - 1) * frame;
            int differ = 0;
            for (int y = 0; y < frame; ++y)
                for (int x = 0; x < frame; ++x)
                    differ += strip->source_pixel(std::size_t((last + y) * frame + x)) !=
                              next->source_pixel(std::size_t(y * frame + x));
            // Under a fiftieth of the frame may differ: a frame of 100 x 100 would pass with 199
            // unlike pixels and fail with 200.
            EXPECT_LT(differ, frame * frame / 50) << "strip " << k;
        }
    }
    // The end's pipe points up in the first frame of strip 0 and right in
    // its last one.
    const auto strip = game.image("data/gui/mini_games/pipe/end_0");
    ASSERT_TRUE(strip && strip->source_pixels_ready());
    const int frame = game_data::pipe_lifted, last = (game_data::pipe_turn_frames - 1) * frame;
    auto alpha = [&](int x, int y) { return strip->source_pixel(std::size_t(y * frame + x)) >> 24; };
    // Samples lie 8 pixels in from the middle of the top and right edges. A strip turning the
    // other way would end with the pipe at the left, leaving the right sample empty in the last
    // frame.
    EXPECT_GT(alpha(frame / 2, 8), 200u);
    EXPECT_EQ(alpha(frame - 8, frame / 2), 0u);
    EXPECT_GT(alpha(frame - 8, last + frame / 2), 200u);
    EXPECT_EQ(alpha(frame / 2, last + 8), 0u);
}

TEST_F(MiniGameArt, TheSoundsDecode) {
    for (const char* sound : {"sound/game/pipe/rotation.wav", "sound/game/mini_game_complete.wav"}) {
        SCOPED_TRACE(sound);
        const std::string bytes = kiln_test::read_file(std::string(KILN_GAME_DATA_DIR) + "/" + sound);
        Kiln::PcmSound pcm;
        ASSERT_TRUE(Kiln::decode_sound_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), pcm));
        EXPECT_GT(pcm.bytes.size(), 1000u);
        // The upper bound is 88200 bytes, itself excluded.
        EXPECT_LT(pcm.bytes.size(), 22050u * 2u * 2u);
    }
}

}  // namespace
