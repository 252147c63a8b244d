/*
 * Plays the shifter game without a screen: boards with known kinds are set, lines are dragged
 * through the fixture's cursor, and fixed steps of 0.02 s carry the game through landing,
 * disappearing, falling and refilling. The first tests follow a drag and what it sets off; later
 * ones cover hints, reshuffling and the building of boards. The last group updates single elements
 * directly to check their state changes. New elements are not prescribed, so after a refill the
 * tests check counts and occupied cells rather than exact kinds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/crt_rand.h"
#include "tovik/config_store.h"
#include "tests/shifter/shifter_fixture.h"

namespace {

using namespace tovik::shifter;
using shifter_test::game_file;
using shifter_test::kinds;

// Boards of 4 x 4 cells of 10 x 10 pixels, run length 3, written row by
// row. Dragging row 2 one cell right brings a 2 under the two 2s of column
// 1: a run of three across the row.
const std::vector<int> board_a = {0, 2, 1, 0,  //
                                  1, 2, 0, 1,  //
                                  2, 0, 1, 0,  //
                                  1, 0, 2, 2};
// Column 2 one cell down brings a 0 into row 0 beside its two 0s.
const std::vector<int> board_top = {0, 0, 1, 2,  //
                                    1, 2, 0, 1,  //
                                    2, 1, 2, 0,  //
                                    1, 2, 0, 1};
// Row 1 one cell left gives 2 0 0 0: a run along the row and one down
// column 1, crossing at (1, 1).
const std::vector<int> board_cross = {1, 0, 2, 1,  //
                                      0, 2, 0, 0,  //
                                      2, 0, 1, 2,  //
                                      1, 2, 2, 1};
// Column 0 one cell down makes 0 0 0 in row 3; once it is consumed the
// columns fall and row 3 becomes 2 1 1 1: a cascade.
const std::vector<int> board_cascade = {1, 0, 2, 0,  //
                                        2, 2, 0, 1,  //
                                        0, 1, 1, 2,  //
                                        2, 0, 0, 1};

// Lists the cells in the same row by row order as the board constants, so the result can be
// compared with one directly. An empty cell gives -1, and the size is fixed at 4 x 4.
std::vector<int> kinds_of(const shifter_test::Game& g) {
    std::vector<int> out;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) out.push_back(g.kind_at(x, y));
    return out;
}

// Counts exact paths, whereas the fixture's heard() only tells whether a sound came at all; the
// silent landing of a cascade needs the number.
int count_of(const std::vector<std::string>& sounds, const std::string& name) {
    return int(std::count(sounds.begin(), sounds.end(), "data//sound//game//shifter//" + name));
}

// Steps until the first removal pass.
void until_consumed(shifter_test::Game& g, int passes = 1) {
    // The limit of 1000 steps, 20 s of game time, keeps a game that never consumes from hanging
    // the test. The assertion after it leaves only this helper, so the calling test goes on after
    // a failure.
    for (int i = 0; i < 1000 && g.consumes < passes; ++i) g.steps(1);
    ASSERT_GE(g.consumes, passes);
}

TEST(Shifter, OneCellRowDragConsumesTheRunAndRefills) {
    shifter_test::Game g;
    g.build();
    g.game.set_board(board_a);
    g.drag(5, 25, 10, 0);
    ASSERT_TRUE(g.game.caught());
    // Row 2 is 2 0 1 0 and moves one cell right, to 0 2 0 1. Its element 0, the 2, lands in column
    // 1 under the 2s of rows 0 and 1: one index in the line plus two cells on the board make the
    // run of three.
    EXPECT_EQ(g.game.match().target, 1);
    EXPECT_EQ(g.game.match().indices, std::vector<int>{0});
    EXPECT_EQ(g.game.match().cells.size(), 2u);
    g.game.on_select_release();
    EXPECT_FALSE(g.game.caught());
    g.steps(1);  // lands at once: it stood aligned
    EXPECT_TRUE(g.game.lines().empty());
    EXPECT_TRUE(g.game.disappearing());
    EXPECT_FALSE(g.heard("line_attaching")) << "the landing finds runs: no landing sound";
    EXPECT_TRUE(g.heard("elements_disappearing"));
    for (int y = 0; y < 3; ++y) EXPECT_EQ(g.game.element({1, y})->state(), disappear) << y;
    // The row wraps around: the 0 that stood in column 3 comes back in at column 0.
    EXPECT_EQ(g.game.element({0, 2})->kind(), 0) << "the row landed shifted by one";
    until_consumed(g);
    EXPECT_EQ(g.game.consumed(), 3u);
    ASSERT_EQ(g.game.lines().size(), 1u) << "one falling line in column 1";
    // The run emptied the top three cells of column 1, and only the element in row 3 stays. So the
    // falling line holds three new elements and starts three cells of 10 pixels above its target,
    // at -30.
    const ShifterLine& line = *g.game.lines().front();
    EXPECT_TRUE(line.m_vertical);
    EXPECT_FALSE(line.m_player_line);
    EXPECT_EQ(line.m_index, 1);
    EXPECT_EQ(line.m_elements.size(), 3u) << "three new elements";
    EXPECT_FLOAT_EQ(line.m_position, -30.0f) << "waiting above the board";
    EXPECT_EQ(line.m_target, 0);
    g.settle();
    // The new elements may form further runs, so only the filling of the cells is checked, once
    // nothing moves or disappears any more.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_NE(g.game.element({x, y}), nullptr) << x << "," << y;
    EXPECT_FALSE(g.game.is_complete()) << "9 to consume";
}

TEST(Shifter, RunInTheTopRowFallsInOneElementLines) {
    shifter_test::Game g;
    g.build();
    g.game.set_board(board_top);
    g.drag(25, 5, 0, 10);
    ASSERT_FALSE(g.game.match().empty());
    // Column 2 is 1 0 2 0 and becomes 0 1 0 2 when moved down by one cell. Its 0 completes 0 0 0
    // in row 0, columns 0 to 2.
    EXPECT_EQ(g.game.match().target, 1);
    g.game.on_select_release();
    until_consumed(g);
    EXPECT_EQ(g.game.consumed(), 3u);
    ASSERT_EQ(g.game.lines().size(), 3u);
    // The falling lines are expected in column order, 0 to 2, each replacing the single element
    // its column lost.
    int column = 0;
    for (const auto& line : g.game.lines()) {
        EXPECT_EQ(line->m_index, column++);
        EXPECT_EQ(line->m_elements.size(), 1u);
        EXPECT_FLOAT_EQ(line->m_position, -10.0f) << "one cell above the board";
        EXPECT_EQ(line->m_target, 0);
    }
}

TEST(Shifter, ACrossCountsItsCommonCellOnce) {
    shifter_test::Game g;
    g.build();
    g.game.set_board(board_cross);
    g.drag(5, 15, -10, 0);
    ASSERT_FALSE(g.game.match().empty());
    // Targets count cells to the right, modulo the length of the line: one cell left on a row of
    // four is -1 + 4 = 3.
    EXPECT_EQ(g.game.match().target, 3);
    g.game.on_select_release();
    until_consumed(g);
    // Three cells along the row and three down the column share (1, 1), so 3 + 3 - 1 = 5 are
    // consumed.
    EXPECT_EQ(g.game.consumed(), 5u);
    EXPECT_EQ(g.consumes, 1) << "one removal pass";
}

TEST(Shifter, NoMatchSlidesHomeThenAttaches) {
    shifter_test::Game g;
    g.build();
    g.game.set_board(board_a);
    g.drag(5, 5, 10, 0);
    // Row 0 moved right reads 0 0 2 1 and leaves column 1 as 0 2 0 0: two alike side by side, but
    // no three in a row. Without a match the release sends the line back to where it was caught.
    EXPECT_TRUE(g.game.match().empty());
    g.game.on_select_release();
    EXPECT_TRUE(g.heard("user_release_line"));
    ASSERT_EQ(g.game.lines().size(), 1u);
    EXPECT_TRUE(g.game.lines().front()->m_moving);
    g.steps(1);
    EXPECT_FALSE(g.heard("line_attaching")) << "still sliding";
    g.settle();
    EXPECT_TRUE(g.heard("line_attaching"));
    // The line went back to its own place, so the board is unchanged cell by cell and nothing was
    // refilled.
    EXPECT_EQ(kinds_of(g), board_a);
    EXPECT_EQ(g.game.consumed(), 0u);
    EXPECT_FALSE(g.game.disappearing());
}

TEST(Shifter, FullBoardWidthDragSnapsLikeTheShortOne) {
    // The board is 40 pixels wide, so the total drags of 50, -30 and 90 pixels all wrap to the
    // same 10 pixels, and the match is the same one cell to the right.
    for (int extra : {40, -40, 80}) {
        shifter_test::Game g;
        g.build();
        g.game.set_board(board_a);
        g.drag(5, 25, 10 + extra, 0);
        ASSERT_FALSE(g.game.match().empty()) << extra;
        EXPECT_EQ(g.game.match().target, 1);
        g.game.on_select_release();
        g.steps(1);
        EXPECT_TRUE(g.game.lines().empty()) << "aligned after the wrap: arrives at the next step";
        // Column 1 is left out because its element belongs to the run; the other three show that
        // the row landed shifted by one cell.
        for (int x : {0, 2, 3}) EXPECT_EQ(g.kind_at(x, 2), (std::vector<int>{0, 2, 0, 1})[std::size_t(x)]);
        until_consumed(g);
        EXPECT_EQ(g.game.consumed(), 3u) << extra;
    }
}

TEST(Shifter, PressAndReleaseWithoutMovingChangesNothing) {
    shifter_test::Game g;
    g.build();
    g.game.set_board(board_a);
    g.cursor = {15, 15};
    g.game.on_select_press(15, 15);
    g.steps(3);
    EXPECT_EQ(g.game.result(), 2u) << "the dragging cursor while pressed";
    g.game.on_select_release();
    g.steps(3);
    // The catch sound belongs to the press, even if no line leaves the board. The release sound
    // needs a line that was really dragged, so it stays silent here.
    EXPECT_TRUE(g.heard("user_catch_line"));
    EXPECT_FALSE(g.heard("user_release_line"));
    EXPECT_TRUE(g.game.lines().empty());
    EXPECT_EQ(kinds_of(g), board_a);
    EXPECT_EQ(g.game.result(), 1u) << "the hand over the board";
    g.cursor = {100, 100};
    g.steps(1);
    EXPECT_EQ(g.game.result(), 0u);
    // A press off the board does nothing.
    g.game.on_select_press(41, 5);
    EXPECT_FALSE(g.game.pressed());
}

TEST(Shifter, DiagonalDragCatchesTheRow) {
    shifter_test::Game g;
    g.build();
    g.game.set_board(board_a);
    // Equal movement in both directions is a tie, and the row wins it. The caught elements belong
    // to the line while it is out, so their board cells read null, while column 1 keeps its
    // element in row 0.
    g.drag(15, 15, 3, 3);
    ASSERT_TRUE(g.game.caught());
    EXPECT_FALSE(g.game.lines().front()->m_vertical);
    EXPECT_EQ(g.game.lines().front()->m_index, 1);
    EXPECT_EQ(g.game.element({0, 1}), nullptr) << "the row left the board";
    EXPECT_NE(g.game.element({1, 0}), nullptr);
}

TEST(Shifter, CascadeIsConsumedWithoutALandingSound) {
    shifter_test::Game g;
    g.build();
    g.game.set_board(board_cascade);
    g.drag(5, 5, 0, 10);
    // Column 0 becomes 2 1 2 0, so row 3 reads 0 0 0 1. After that removal the columns 0 to 2 each
    // drop by one cell, bringing 2 1 1 down beside the 1 in column 3.
    ASSERT_FALSE(g.game.match().empty());
    g.game.on_select_release();
    until_consumed(g);
    EXPECT_EQ(g.game.lines().size(), 3u);
    // Forgets the sounds of the drag and of the first removal, so that the counts below cover only
    // the falling lines and the run they form.
    g.sounds.clear();
    for (int i = 0; i < 1000 && !g.game.lines().empty(); ++i) g.steps(1);
    EXPECT_TRUE(g.game.disappearing()) << "row 3 became 2 1 1 1";
    EXPECT_EQ(count_of(g.sounds, "line_falled"), 2) << "the last of three landings is silent";
    EXPECT_EQ(count_of(g.sounds, "elements_disappearing"), 1);
    until_consumed(g, 2);
    // A lower bound, because the new elements at the top are not prescribed and may add runs of
    // their own to the three of row 3.
    EXPECT_GE(g.game.consumed(), 6u);
}

TEST(Shifter, MatchHysteresis) {
    shifter_test::Game g;  // dist_start 2, dist_finish 4
    g.build();
    g.game.set_board(board_a);
    g.drag(5, 25, 7, 0);
    EXPECT_TRUE(g.game.match().empty()) << "3 px off: beyond dist_start";
    struct Step {
        int dx;
        bool shown;
    };
    // The match is aligned at 10 pixels. It appears within 2 pixels of that and stays up to 4, so
    // 7 is shown on the way from 8 but not on the way back from 5; beyond 10 the same holds for
    // 12, 14 and 15. Each result depends on the step before, so the order of the table matters.
    for (const Step& s : {Step{8, true}, Step{7, true}, Step{6, true}, Step{5, false}, Step{7, false}, Step{12, true},
                          Step{14, true}, Step{15, false}}) {
        g.cursor = {5 + s.dx, 25};
        g.steps(1);
        EXPECT_EQ(!g.game.match().empty(), s.shown) << s.dx;
        // Element 0 is the 2 that would join the run, so its highlight has to come and go together
        // with the match.
        EXPECT_EQ(g.game.lines().front()->m_elements[0]->highlighted(), s.shown) << s.dx;
    }
}

TEST(Shifter, NeedShuffleOnABoardWithoutMoves) {
    shifter_test::Game g;
    g.build(game_file("cells_images_dir=\"img\" num_consume_for_complete=\"9\"",
                      "<board pos=\"0;0\" rows_cols=\"3;3\"/>"));
    // No row or column holds two of a kind: no move can make three.
    g.game.set_board({0, 1, 2, 1, 2, 0, 2, 0, 1});
    EXPECT_TRUE(g.game.need_shuffle());
    g.steps(1);
    EXPECT_TRUE(g.game.hinted().empty());
    // Four pixels are enough to catch row 0 but bring no match. The question of a shuffle is put
    // off while the line is out, and comes back once it has slid home to the same board.
    g.drag(5, 5, 4, 0);
    EXPECT_FALSE(g.game.need_shuffle()) << "a line is out";
    g.game.on_select_release();
    g.settle();
    EXPECT_TRUE(g.game.need_shuffle());
    g.game.shuffle();
    EXPECT_FALSE(g.game.need_shuffle());
}

TEST(Shifter, HintAfterThirtySecondsUntilAConsumption) {
    tovik::kiln::app_config().bind_all();  // shifter/@time_for_hint: 30 by default
    shifter_test::Game g;
    g.build();
    g.game.set_board(board_a);
    g.steps(1499);  // 29.98 s
    EXPECT_TRUE(g.game.hinted().empty());
    // Two more steps bring the time to 30.02 s. Going one step past 30 s keeps the test from
    // depending on how the sum of 0.02 s steps is rounded.
    g.steps(2);
    const std::vector<ShifterElement*> hinted = g.game.hinted();
    ASSERT_EQ(hinted.size(), 3u);
    for (ShifterElement* e : hinted) EXPECT_TRUE(e->hinted());
    g.steps(100);
    EXPECT_EQ(g.game.hinted().size(), 3u) << "it stays";
    g.drag(5, 25, 10, 0);
    // Dragging alone need not end the hint; what is checked is that it has gone, from the list and
    // from the elements, by the first removal.
    g.game.on_select_release();
    until_consumed(g);
    EXPECT_TRUE(g.game.hinted().empty());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Right after the removal the new elements wait above the board in their line, so the
            // top cells of column 1 are still empty.
            if (const ShifterElement* e = g.game.element({x, y})) {
                EXPECT_FALSE(e->hinted());
            }
        }
}

TEST(Shifter, BuiltBoardsHaveNoRunAndAMove) {
    for (const std::string& size : {std::string("4;4"), std::string("6;6"), std::string("3;7")})
        for (unsigned seed = 1; seed <= 15; ++seed) {
            // The seed has to be set before the board is built; it makes a failing board
            // repeatable from the number in the message. Odd seeds use three kinds, the fewest
            // allowed and the likeliest to form runs by chance, and even seeds use five.
            platform::crt_srand(seed);
            shifter_test::Game g;
            g.build(game_file("num_consume_for_complete=\"9\"", "<board pos=\"3;4\" rows_cols=\"" + size + "\"/>",
                              kinds(seed % 2 ? 3 : 5)));
            const ShifterSettings& s = *g.settings;
            for (int y = 0; y < s.rows; ++y)
                for (int x = 0; x < s.cols; ++x) {
                    const int k = g.kind_at(x, y);
                    EXPECT_FALSE(g.game.makes_run({x, y}, k, false) || g.game.makes_run({x, y}, k, true))
                        << size << " seed " << seed << " at " << x << "," << y;
                }
            EXPECT_FALSE(g.game.need_shuffle());
            EXPECT_FALSE(g.game.find_move().empty());
        }
}

TEST(Shifter, ABoardAllowingNoMoveIsRefused) {
    shifter_test::Game g;
    // Sliding the only row just turns its three cells around, and a column of one cell cannot
    // change. A run could only come from one already there, which a new board must not have.
    EXPECT_THROW(g.build(game_file("num_consume_for_complete=\"9\"", "<board pos=\"0;0\" rows_cols=\"1;3\"/>")),
                 std::runtime_error);
}

TEST(Shifter, PicturesWithoutSizeAreRefused) {
    shifter_test::Game g;
    g.settings = std::make_shared<ShifterSettings>(g.files.load(game_file()), "g", nullptr, nullptr);
    // The game is put together by hand because build() installs a loader that gives a real
    // picture. With no picture there is no cell size to work with, so create() has to throw.
    g.game.set_image_loader([](const std::string&) { return nullptr; });
    g.game.set_sound_player([](const std::string&) {});
    g.game.set_settings(g.settings);
    EXPECT_THROW(g.game.create(), std::runtime_error);
}

// --- the element --------------------------------------------------------------

TEST(ShifterElementStates, IdleFlourishAfterTheCountdown) {
    shifter_test::Game g;
    g.build();
    ShifterElement& e = *g.game.element({0, 0});
    const float countdown = e.normal1_countdown();
    EXPECT_GE(countdown, 5.0f);
    EXPECT_LE(countdown, 10.0f);
    float t = 0.0f;
    // The flourish waits for the end of a normal0 cycle, so it may start up to one animation of
    // 0.2 s after the countdown runs out. The limit of 20 s, twice the longest countdown, ends the
    // loop if it never starts.
    while (e.state() == normal0 && t < 20.0f) {
        e.update(0.01f);
        t += 0.01f;
    }
    ASSERT_EQ(e.state(), normal1);
    EXPECT_GE(t, countdown - 0.01f);
    EXPECT_LE(t, countdown + 0.25f) << "at the end of the next normal0 cycle";
    EXPECT_TRUE(g.heard("normal1"));
    // Thirty updates make 0.3 s, longer than the one 0.2 s pass of normal1, so the loop ends by
    // the state change and not by its limit.
    for (int i = 0; i < 30 && e.state() == normal1; ++i) e.update(0.01f);
    EXPECT_EQ(e.state(), normal0) << "normal1 plays once";
    EXPECT_GE(e.normal1_countdown(), 5.0f) << "a new countdown";
}

TEST(ShifterElementStates, HighlightMakesActiveAndBack) {
    shifter_test::Game g;
    g.build();
    ShifterElement& e = *g.game.element({1, 1});
    // Starting from normal1 shows that the state before the highlight is not restored later. The
    // sounds are cleared so that only those of the highlight are counted.
    e.set_state(normal1);
    g.sounds.clear();
    e.set_highlighted(true);
    e.update(0.01f);
    EXPECT_EQ(e.state(), active);
    EXPECT_EQ(count_of(g.sounds, "active"), 1);
    const float countdown = e.normal1_countdown();
    // Half a second is two and a half passes of the 0.2 s animation, enough to tell a loop from a
    // single play.
    for (int i = 0; i < 50; ++i) e.update(0.01f);
    EXPECT_EQ(e.state(), active) << "loops while highlighted";
    EXPECT_FLOAT_EQ(e.normal1_countdown(), countdown) << "the countdown waits while active";
    e.set_highlighted(false);
    g.sounds.clear();
    e.update(0.01f);
    EXPECT_EQ(e.state(), normal0) << "back to normal0, not normal1";
    EXPECT_TRUE(g.sounds.empty());
}

TEST(ShifterElementStates, HintOverlayOnlyInTheIdleStates) {
    shifter_test::Game g;
    g.build();
    ShifterElement& e = *g.game.element({2, 2});
    e.set_hinted(true);
    e.update(0.01f);
    EXPECT_TRUE(e.spot(hint).playing());
    e.set_highlighted(true);
    e.update(0.01f);
    // The second update lets the overlay follow the change of state one update later; the test
    // does not demand both at once.
    e.update(0.01f);
    EXPECT_EQ(e.state(), active);
    EXPECT_FALSE(e.spot(hint).playing()) << "no hint while active";
    e.set_highlighted(false);
    e.update(0.01f);
    e.update(0.01f);
    EXPECT_TRUE(e.spot(hint).playing()) << "back in normal0";
    e.set_state(disappear);
    e.update(0.01f);
    EXPECT_FALSE(e.spot(hint).playing());
}

TEST(ShifterElementStates, VanishesAfterTheDisappearAnimation) {
    shifter_test::Game g;
    g.build();
    ShifterElement& e = *g.game.element({3, 3});
    EXPECT_FALSE(e.vanished());
    e.set_state(disappear);
    e.set_highlighted(true);
    // Half of the 0.2 s animation has passed here. The next update brings the total to 0.25 s,
    // past its end, and the last one would start it again if it looped.
    e.update(0.1f);
    EXPECT_EQ(e.state(), disappear) << "a highlight does not interrupt it";
    EXPECT_FALSE(e.vanished());
    e.update(0.15f);
    EXPECT_TRUE(e.vanished());
    e.update(0.5f);
    EXPECT_TRUE(e.vanished()) << "plays once";
}

}  // namespace
