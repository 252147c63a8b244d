/*
 * Plays the puzzle from cutting to completion on the fixture's 8 x 6 picture and mask. Creating
 * the game cuts the mask into pieces and scatters the loose ones around the frame; a press catches
 * a piece, calculate moves it with the cursor, and the release attaches it if it lies near enough
 * to its home. An attached piece then glides home over further calculate calls and counts as
 * placed on arrival. The tests refer to pieces by index, so they depend on the order in which the
 * regions are cut.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "puzzle/puzzle.h"
#include "tests/puzzle/puzzle_fixture.h"

namespace {

using puzzle_test::Game;
using puzzle_test::ScriptedRand;
using tovik::math::Point2;
using tovik::puzzle::Puzzle;

// Reads one pixel by row and column without a range check, so x and y must lie inside the image.
std::uint32_t pixel(const Kiln::MemoryImage& image, int x, int y) {
    return const_cast<Kiln::MemoryImage&>(image).pixels()[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
}

TEST(PuzzleCutTest, EveryConnectedRegionOfOneColourIsAPiece) {
    Game g;
    g.build();
    struct Want {
        int x, y, w, h;
        bool placed;
    };
    // Column by column, top to bottom within a column.
    const Want want[] = {
        {0, 0, 2, 2, false},  // red, top left
        {0, 2, 6, 1, true},   // opaque black and value 0: one region, in place
        {0, 3, 6, 2, false},  // blue, middle
        {0, 5, 8, 1, false},  // red, bottom
        {2, 0, 2, 2, false},  // green, top
        {4, 0, 2, 2, false},  // blue, top
        {6, 0, 2, 2, false},  // red, top right
        {6, 2, 2, 3, false},  // green, right
    };
    ASSERT_EQ(g.game.pieces().size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const auto& p = g.piece(i);
        EXPECT_EQ(p.home().x, want[i].x) << i;
        EXPECT_EQ(p.home().y, want[i].y) << i;
        EXPECT_EQ(p.width(), want[i].w) << i;
        EXPECT_EQ(p.height(), want[i].h) << i;
        EXPECT_EQ(p.placed(), want[i].placed) << i;
        EXPECT_EQ(p.attached(), want[i].placed) << i;
    }
    EXPECT_FLOAT_EQ(g.piece(1).progress(), 1.0f);

    // The picture's pixels inside the region, transparent elsewhere in the box;
    // the shadow black with alpha 255 * 128 / 256.
    const auto& green = g.piece(4);
    // Piece 4 starts at column 2, row 0, so its pixel (1, 1) is the picture's (3, 1), value 11.
    EXPECT_EQ(pixel(*green.image(), 1, 1), 0xFF000000u | (1 * 8 + 3));
    const auto& blue_top = g.piece(5);
    // 255 * 128 / 256 is 127.5, cut to 127.
    EXPECT_EQ(pixel(*blue_top.shadow(), 0, 0), 127u << 24);
    const auto& red_bottom = g.piece(3);
    EXPECT_EQ(pixel(*red_bottom.image(), 7, 0), 0xFF000000u | 47);
    // Column 5 of this row has mask value 0, not black, and the picture's pixel is still copied:
    // value 0 belongs to the region.
    const auto& black = g.piece(1);
    EXPECT_EQ(pixel(*black.image(), 5, 0), 0xFF000000u | (2 * 8 + 5));
}

// The region has 1024 * 768 = 786,432 connected pixels, so a search that went one call deeper for
// each pixel could run out of stack. The picture is fully transparent, which shows that the mask
// alone decides the pieces.
TEST(PuzzleCutTest, ARegionOfAWholeLargeMaskIsOnePiece) {
    Game g;
    g.images["pic"] = puzzle_test::image_of(1024, 768, {});
    g.images["mask"] = puzzle_test::image_of(1024, 768, std::vector<std::uint32_t>(1024 * 768, 0xFF123456u));
    g.build();
    ASSERT_EQ(g.game.pieces().size(), 1u);
    EXPECT_EQ(g.piece(0).width(), 1024);
    EXPECT_EQ(g.piece(0).height(), 768);
}

TEST(PuzzleCutTest, ImagesThatDoNotFitAreRefusedAtCreate) {
    struct Case {
        const char* name;
        const char* missing;
        bool other_size;
        const char* named;
    };
    for (const Case& c : {Case{"frame", "frame", false, "frame"}, Case{"picture", "pic", false, "picture"},
                          Case{"mask", "mask", false, "mask"}, Case{"size", nullptr, true, "one size"}}) {
        Game g;
        if (c.missing) g.images.erase(c.missing);
        // The mask is one row shorter than the picture and the frame; image_of drops the surplus
        // pixels.
        if (c.other_size) g.images["mask"] = puzzle_test::image_of(8, 5, puzzle_test::mask_8x6());
        try {
            g.build();
            ADD_FAILURE() << c.name << " was taken";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        // A failed create must leave neither pieces nor a frame, even when the frame had loaded
        // before the mask was refused.
        EXPECT_TRUE(g.game.pieces().empty()) << c.name << ": nothing half built";
        EXPECT_EQ(g.game.frame(), nullptr) << c.name;
    }
}

// The picture is 8 x 6 at (100, 100) on a 300 x 300 screen, so the frame covers x 100 to 107 and y
// 100 to 105. The random source is not scripted here, so the checks hold for whatever positions
// are drawn. The piece placed from the start is skipped.
TEST(PuzzleScatterTest, PiecesLandInTheBoxesAroundTheFrame) {
    Game g;
    g.build();
    for (std::size_t i = 0; i < g.game.pieces().size(); ++i) {
        const auto& p = g.piece(i);
        if (p.placed()) continue;
        const Point2<int> at = p.pos();
        const bool over_frame = at.x + p.width() > 100 && at.x < 108 && at.y + p.height() > 100 && at.y < 106;
        EXPECT_FALSE(over_frame) << i;
        EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + p.width() <= 300 && at.y + p.height() <= 300) << i;
    }
}

TEST(PuzzleScatterTest, ABoxNarrowerThanAPiecePutsItAtTheLeftEdge) {
    // Only the left box (0, 0, 1, 6) has area.
    Game g;
    // The picture fills columns 1 to 8 and all six rows of a 9 x 6 screen, which leaves one free
    // column on the left. Every piece is wider than that.
    g.build("screen_size=\"9;6\" image_pos=\"1;0\"");
    for (std::size_t i = 0; i < g.game.pieces().size(); ++i) {
        EXPECT_EQ(g.piece(i).pos().x, 0) << i;
        EXPECT_LE(g.piece(i).pos().y + std::min(g.piece(i).height(), 6), 6) << i;
    }
}

TEST(PuzzleScatterTest, AFrameReachingPastTheScreenUsesNoNegativeBox) {
    {
        // Bottom and right boxes have negative sizes.
        Game g;
        // The screen ends at 50, before the frame begins at 100. That leaves the strip above the
        // frame, 50 wide and 100 high, and the one to its left, 100 wide and 6 high. A box below
        // would run from 106 back to 50.
        g.build("screen_size=\"50;50\" image_pos=\"100;100\"");
        for (std::size_t i = 0; i < g.game.pieces().size(); ++i) {
            const Point2<int> at = g.piece(i).pos();
            const bool top = at.y < 100 && at.x < 50, left = at.x < 100 && at.y >= 100 && at.y < 106;
            EXPECT_TRUE(top || left) << i << ": " << at.x << ";" << at.y;
        }
    }
    // No box has area: the first box's corner.
    Game g;
    g.build("screen_size=\"-10;-10\" image_pos=\"0;0\"");
    for (std::size_t i = 0; i < g.game.pieces().size(); ++i) {
        EXPECT_EQ(g.piece(i).pos().x, 0);
        EXPECT_EQ(g.piece(i).pos().y, 0);
    }
}

// SetUp builds a fresh game for each test, with the default settings: picture at (100, 100),
// shadow shift (3, 4), attach distance 5, speed 1 and acceleration 2.
struct PuzzlePlayTest : ::testing::Test {
    Game g;
    void SetUp() override { g.build(); }
    // Puts piece i at `at`, out of the way of every other loose piece.
    void put(std::size_t i, Point2<int> at) {
        // This moves every piece, placed and attached ones included, and undoes an earlier put. A
        // test that needs two pieces in position calls set_pos for the second one afterwards.
        for (std::size_t k = 0; k < g.game.pieces().size(); ++k) g.piece(k).set_pos({250, 250});
        g.piece(i).set_pos(at);
    }
};

TEST_F(PuzzlePlayTest, AHitNeedsAlphaTenAndOtherwiseCatchesThePieceBeneath) {
    put(6, {20, 20});
    g.piece(7).set_pos({20, 20});  // drawn over piece 6
    // Alpha 9 at (20, 20) lets the hit fall through to piece 6, while alpha 10 at (21, 20) is
    // enough for piece 7. Both pieces are 2 wide, so x = 22 is already outside.
    g.piece(7).image()->argb_pixels[0] = 0x09FFFFFFu;
    g.piece(7).image()->argb_pixels[1] = 0x0AFFFFFFu;
    EXPECT_EQ(g.game.piece_at({20, 20}), &g.piece(6));
    EXPECT_EQ(g.game.piece_at({21, 20}), &g.piece(7));
    EXPECT_EQ(g.game.piece_at({19, 20}), nullptr) << "left of both";
    EXPECT_EQ(g.game.piece_at({22, 20}), nullptr) << "right of both";

    g.cursor = {20, 20};
    g.game.on_select_press(20, 20);
    EXPECT_TRUE(g.piece(6).caught());
    EXPECT_FALSE(g.piece(7).caught());
    EXPECT_EQ(g.sounds, std::vector<std::string>{Puzzle::catch_sound});
}

TEST_F(PuzzlePlayTest, ReleaseAtExactlyTheDistanceAttachesAndOneFurtherDoesNot) {
    // Distance 5: (3, 4) off home attaches, (4, 4) does not.
    put(0, {10, 10});
    const Point2<int> home = g.home(0);
    // Four off in both directions is about 5.66 from home, past the distance of 5. The piece stays
    // where it was dropped, and the next drag moves it one to the left, to (3, 4) and exactly 5.
    g.drag({10, 10}, home.x + 4 - 10, home.y + 4 - 10);
    EXPECT_FALSE(g.piece(0).attached());
    EXPECT_EQ(g.piece(0).pos().x, home.x + 4);
    EXPECT_EQ(g.sounds.back(), Puzzle::wrong_sound);
    EXPECT_EQ(g.attaches, 0);

    const Point2<int> from = g.piece(0).pos();
    g.drag(from, -1, 0);
    EXPECT_TRUE(g.piece(0).attached());
    // Attaching only starts the glide. The drag's single step comes before the release, so no time
    // has passed for it yet.
    EXPECT_FALSE(g.piece(0).placed());
    EXPECT_EQ(g.sounds.back(), Puzzle::correct_sound);
    EXPECT_EQ(g.attaches, 1);

    const std::size_t sounds = g.sounds.size();
    g.cursor = g.home(0);
    g.game.on_select_press(g.cursor.x, g.cursor.y);
    g.game.on_select_release();
    EXPECT_EQ(g.sounds.size(), sounds) << "an attached piece cannot be caught; a bare release is silent";
}

TEST_F(PuzzlePlayTest, TheGlideEndsExactlyHomeWithTheShadowUnderThePiece) {
    put(4, {30, 40});
    const Point2<int> home = g.home(4);
    g.drag({30, 40}, home.x + 3 - 30, home.y - 40);
    ASSERT_TRUE(g.piece(4).attached());
    EXPECT_FLOAT_EQ(g.piece(4).speed(), 1.0f);
    // Speed 1 + 2t: half a second gives speed 2 and progress 1 after the
    // second quarter step (0.25 * 1.5 + 0.25 * 2 = 0.875 < 1 < ...).
    g.game.calculate(0.25f);
    EXPECT_FLOAT_EQ(g.piece(4).speed(), 1.5f);
    EXPECT_FLOAT_EQ(g.piece(4).progress(), 0.375f);
    const auto mid = g.piece(4).shadow_position();
    const auto mid_piece = g.piece(4).draw_position();
    // The shadow's shift shrinks with the part of the way still to go: 3 * (1 - 0.375) = 1.875.
    EXPECT_FLOAT_EQ(mid.x - mid_piece.x, 3.0f * 0.625f) << "the shadow slides under the piece";
    EXPECT_FALSE(g.game.is_complete());
    // The next step reaches 0.875 and the one after adds 0.25 * 2.5 = 0.625, which passes 1. The
    // progress is then held at 1, so positions can be compared exactly below.
    for (int i = 0; i < 3 && !g.piece(4).placed(); ++i) g.game.calculate(0.25f);
    ASSERT_TRUE(g.piece(4).placed());
    EXPECT_EQ(g.piece(4).progress(), 1.0f);
    EXPECT_EQ(g.piece(4).draw_position().x, float(home.x));
    EXPECT_EQ(g.piece(4).draw_position().y, float(home.y));
    EXPECT_EQ(g.piece(4).shadow_position().x, float(home.x));
    EXPECT_EQ(g.piece(4).shadow_position().y, float(home.y));
}

// result() is refreshed by calculate, so each cursor move needs a step before it is read. The
// small step times play no part in the numbers.
TEST_F(PuzzlePlayTest, CursorRequestsOneOverAPieceTwoDraggingThreeNearHome) {
    put(5, {10, 10});
    g.cursor = {0, 0};
    g.game.calculate(0.01f);
    EXPECT_EQ(g.game.result(), 0u);
    g.cursor = {11, 11};
    g.game.calculate(0.01f);
    EXPECT_EQ(g.game.result(), 1u);
    g.game.on_select_press(11, 11);
    g.cursor = {40, 40};
    g.game.calculate(0.01f);
    EXPECT_EQ(g.game.result(), 2u);
    const Point2<int> home = g.home(5);
    // The piece was caught at its pixel (1, 1) and keeps that offset, so a cursor one past home
    // puts it exactly home.
    g.cursor = {home.x + 1, home.y + 1};
    g.game.calculate(0.01f);
    EXPECT_EQ(g.game.result(), 3u);
    EXPECT_EQ(g.piece(5).pos().x, home.x);
}

TEST_F(PuzzlePlayTest, AttachedPiecesDrawFirstAndLoosePiecesCoverThem) {
    // The loose piece 0 lies exactly over the home of the placed piece 1
    // and is first in the vector: it still draws over it.
    put(0, g.home(1));
    Kiln::MemoryImage target(nullptr);
    target.allocate(300, 300);
    std::fill_n(target.pixels(), target.pixel_count(), 0u);
    target.bits_changed();
    Kiln::Graphics graphics(&target);
    g.game.draw(graphics);
    const Point2<int> at = g.home(1);
    // The blit may round a channel by one.
    EXPECT_LE(pixel(target, at.x, at.y) & 0xFFFFFFu, 2u) << "piece 0's picture pixel (0, 0), not piece 1's 16";
    // Piece 0 is 2 wide and covers columns 0 and 1. Column 2 shows piece 1 with the picture's
    // value 2 * 8 + 2 = 18.
    EXPECT_NEAR(double(pixel(target, at.x + 2, at.y) & 0xFFFFFFu), 2.0 * 8 + 2, 2.0) << "piece 1 beside it";
}

TEST_F(PuzzlePlayTest, EveryPiecePlacedCompletesThePuzzle) {
    EXPECT_FALSE(g.game.is_complete());
    for (std::size_t i = 0; i < g.game.pieces().size(); ++i) {
        if (g.piece(i).attached()) continue;
        // Pieces attached earlier are moved too while they glide, and must still arrive home.
        put(i, {10, 10});
        // A visible pixel of the piece: the first opaque one.
        const auto& image = *g.piece(i).image();
        int k = 0;
        while ((image.argb_pixels[std::size_t(k)] >> 24) < 10) ++k;
        const Point2<int> grab{10 + k % image.width, 10 + k / image.width};
        const Point2<int> home = g.home(i);
        // The cursor moves by the same amount as the piece, so the piece lands exactly home
        // wherever it was grabbed.
        g.drag(grab, home.x - 10, home.y - 10);
        ASSERT_TRUE(g.piece(i).attached()) << i;
    }
    // Ten quarter steps are more than enough: a glide from speed 1 with acceleration 2 ends in the
    // third.
    for (int i = 0; i < 10; ++i) g.game.calculate(0.25f);
    EXPECT_TRUE(g.game.is_complete());
    // Eight pieces less the one in place from the start, which sends no notification.
    EXPECT_EQ(g.attaches, 7);
    g.game.clear();
    EXPECT_TRUE(g.game.pieces().empty());
}

}  // namespace
