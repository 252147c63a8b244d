// The jigsaw puzzle's data as the game reads it back: the game of
// mini_games.xml cuts the generated picture by the generated mask into one
// piece per cell plus the black border, the mask loads with its exact
// colours, the pieces fit the boxes around the board, and the sounds
// decode.
#include "tools/make_game_data/puzzle_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "framework/app/sound_decode.h"
#include "framework/graphics/memory_image.h"
#include "puzzle/puzzle.h"
#include "puzzle/puzzle_settings.h"
#include "tests/support/test_support.h"
#include "tests/tools/make_game_data/bundled_skin_fixture.h"
#include "tovik/kiln/skin.h"
#include "tovik/xml_reader.h"

namespace puzzle_art_test {

using namespace tovik::kiln;

// The first test follows the jigsaw from settings to pieces: it compares the loaded mask with a
// freshly generated one, lets the game cut its pieces, then checks their sizes and starting places
// against the board and the screen. The second decodes the puzzle's sounds from memory.
class PuzzleArt : public game_data_test::BundledLanguageSkin {};

TEST_F(PuzzleArt, TheCampaignsJigsawCutsTheGeneratedPicture) {
    XmlReader reader;
    ASSERT_TRUE(reader.load("data/logic/levels/mini_games.xml"));
    auto settings = std::make_shared<tovik::puzzle::PuzzleSettings>(reader, "puzzle_landscape", nullptr, nullptr);
    EXPECT_EQ(reader.get_string("puzzle_landscape/@screen_skin_name"), "puzzle_game");

    const auto mask = skin().load_image(settings->mask_fname, true);
    ASSERT_NE(mask, nullptr);
    // Both sizes must hold before the comparison below, which walks as many mask pixels as the
    // generated vector has.
    ASSERT_EQ(mask->width, game_data::puzzle_width);
    ASSERT_EQ(mask->height, game_data::puzzle_height);
    const std::vector<std::uint32_t> want = game_data::puzzle_mask();
    EXPECT_TRUE(std::equal(want.begin(), want.end(), mask->pixels())) << "the mask keeps its exact colours";
    // The set drops repeated colours, leaving one per cell and one more: a 4 x 3 grid would need
    // 13.
    EXPECT_EQ(std::set<std::uint32_t>(want.begin(), want.end()).size(),
              std::size_t(game_data::puzzle_cols * game_data::puzzle_rows + 1));

    tovik::puzzle::Puzzle game;
    // An empty player takes the game's sound requests, so nothing is played during the test.
    game.set_sound_player([](const std::string&) {});
    game.set_settings(settings);
    game.create();
    ASSERT_EQ(game.pieces().size(), std::size_t(game_data::puzzle_cols * game_data::puzzle_rows + 1));
    int placed = 0;
    for (const auto& piece : game.pieces()) {
        // The border is the one piece already placed after create(). It spans the whole picture,
        // so it skips the limits meant for loose pieces.
        if (piece->placed()) {
            ++placed;
            EXPECT_EQ(piece->width(), game_data::puzzle_width) << "the border";
            continue;
        }
        // A cell with its tabs, never more than a cell and two tabs a side.
        EXPECT_GE(piece->width(), game_data::puzzle_cell - game_data::puzzle_border);
        // The 40 pixels are the allowance for both tabs together, on top of the cell.
        EXPECT_LE(piece->width(), game_data::puzzle_cell + 40);
        EXPECT_LE(piece->height(), game_data::puzzle_cell + 40);
        const auto p = piece->pos();
        const auto& s = *settings;
        // Two rectangles overlap when they do so on both axes. The comparisons are strict, so a
        // piece whose right edge equals the board's left edge is beside it, not over it.
        const bool over_board = p.x + piece->width() > s.image_pos.x &&
                                p.x < s.image_pos.x + game_data::puzzle_width &&
                                p.y + piece->height() > s.image_pos.y &&
                                p.y < s.image_pos.y + game_data::puzzle_height;
        EXPECT_FALSE(over_board) << p.x << ";" << p.y;
        // Loose pieces must start wholly on the 1024 x 768 screen; touching its edges is allowed.
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + piece->width() <= 1024 && p.y + piece->height() <= 768);
    }
    // Together with the piece count above, this leaves exactly one loose piece for each cell.
    EXPECT_EQ(placed, 1);
    ASSERT_NE(game.frame(), nullptr);
    EXPECT_EQ(game.frame()->width, game_data::puzzle_width);
    const auto background = skin().load_image(skin().string("menu/puzzle_game", "background"), true);
    EXPECT_NE(background, nullptr);
}

TEST_F(PuzzleArt, ThePuzzleSoundsDecode) {
    for (const char* sound : {"element_catch", "element_release_correct", "element_release_wrong"}) {
        SCOPED_TRACE(sound);
        const std::string bytes =
            kiln_test::read_file(std::string(KILN_GAME_DATA_DIR) + "/sound/game/puzzle/" + sound + ".wav");
        Kiln::PcmSound pcm;
        // The decoder takes raw bytes and a length, hence the cast from the string's characters. A
        // failure ends the test before the size is looked at.
        ASSERT_TRUE(Kiln::decode_sound_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), pcm));
        EXPECT_GT(pcm.bytes.size(), 1000u);
    }
}

}  // namespace puzzle_art_test
