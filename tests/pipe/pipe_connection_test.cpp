/*
 * Builds small pipe boards from XML text and checks when ends count as joined, which cells are
 * lit, how elements turn under clicks, and how a new board is rolled. Each case fills a
 * pipe_test::Game with build(), changes it by set_rotation() or by presses in pixels, and moves
 * time on with calculate(). Cells are 10 x 10 pixels, so a press at 15, 15 falls on the middle
 * cell. The file text names a cell by row and then column, while at(), lit() and click() take
 * column and then row.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/crt_rand.h"
#include "tests/pipe/pipe_fixture.h"

namespace {

using namespace tovik::pipe;

// A 3 x 3 board: the given cells ("row_col" → attributes), every other cell
// a fixed vertical straight; one pair.
std::string board_3x3(const std::map<std::string, std::string>& cells, const std::string& pair) {
    // The pair comes first and the nine cells follow it inside the same board element.
    std::string board = pair;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const std::string key = std::to_string(row) + "_" + std::to_string(col);
            const auto found = cells.find(key);
            // A situation attribute fixes a cell's rotation. The filler straights therefore never
            // add a random roll, and standing upright they carry no water sideways.
            board += "<cell_" + key + " " +
                     (found == cells.end() ? std::string("element_id=\"straight\" situation=\"0\"") : found->second) +
                     "/>";
        }
    return pipe_test::game_file("pos=\"0;0\" rows_cols=\"3;3\" cells_images_dir=\"d\"", board);
}

// Water from the left end of the middle row through a straight the player
// turns into the right end.
std::string straight_board() {
    // An end's only opening is "U". Situation 1 turns it to the right and situation 3 to the left,
    // so the two ends face each other across the middle cell, which has no situation and can be
    // turned.
    return board_3x3({{"1_0", "element_id=\"end\" situation=\"1\""},
                      {"1_1", "element_id=\"straight\""},
                      {"1_2", "element_id=\"end\" situation=\"3\""}},
                     "<need_connect0 cell0=\"1;0\" cell1=\"1;2\"/>");
}

TEST(PipeBoard, AStraightJoinsTheEndsLyingAcross) {
    pipe_test::Game g;
    g.build(straight_board());
    PipeElement& straight = g.at(1, 1);
    EXPECT_TRUE(straight.rotatable());
    EXPECT_FALSE(g.at(0, 1).rotatable());
    EXPECT_EQ(g.at(0, 1).rotation(), 1);
    // The straight's passage is "UD", so even rotations stand upright and odd ones lie across. Two
    // of the four rotations solve the board.
    for (const auto& [rotation, complete] : std::map<int, bool>{{0, false}, {1, true}, {2, false}, {3, true}}) {
        // Set directly, a rotation takes no time: completeness and light are right without a
        // calculate() in between.
        straight.set_rotation(rotation);
        EXPECT_EQ(g.game.is_complete(), complete) << "rotation " << rotation;
        EXPECT_EQ(g.game.lit({2, 1}), complete);
        EXPECT_EQ(g.game.lit({1, 1}), complete) << "reached through its passage";
        EXPECT_FALSE(g.game.lit({0, 1})) << "no pipe leads back into the start";
    }
}

TEST(PipeBoard, AnElbowTurnsTheWaterAround) {
    pipe_test::Game g;
    g.build(board_3x3({{"0_0", "element_id=\"end\" situation=\"2\""},
                       {"1_0", "element_id=\"elbow\""},
                       {"1_1", "element_id=\"end\" situation=\"3\""}},
                      "<need_connect0 cell0=\"0;0\" cell1=\"1;1\"/>"));
    // The start opens downward and the target to the left, so the elbow between them needs up and
    // right together, its unrotated "UR". Rotation 3 still opens upward but leads left, off the
    // board.
    for (const auto& [rotation, complete] : std::map<int, bool>{{0, true}, {1, false}, {2, false}, {3, false}}) {
        g.at(0, 1).set_rotation(rotation);
        EXPECT_EQ(g.game.is_complete(), complete) << "rotation " << rotation;
    }
}

TEST(PipeBoard, ATargetReachedOnlyThroughAPassageIsLitButNotJoined) {
    pipe_test::Game g;
    g.build(board_3x3({{"1_0", "element_id=\"end\" situation=\"1\""},
                       {"1_1", "element_id=\"straight\" situation=\"1\""},
                       {"1_2", "element_id=\"straight\" situation=\"1\""}},
                      "<need_connect0 cell0=\"1;0\" cell1=\"1;2\"/>"));
    // Here cell1 of the pair is a straight instead of an end. Water enters it, so connected() and
    // lit() hold, yet the board must not count as solved.
    EXPECT_FALSE(g.game.is_complete());
    EXPECT_TRUE(g.game.connected({2, 1}, g.settings->need_connect[0]));
    EXPECT_TRUE(g.game.lit({2, 1}));
    EXPECT_FALSE(g.game.lit({1, 0})) << "the vertical straight above is not reached";
    g.game.calculate(0.1f);
    EXPECT_FLOAT_EQ(g.at(2, 1).activation(), 255.0f) << "a drain lights fully at once";
    // Activation grows evenly over time_activation: 0.1 s of 0.5 s gives a fifth of 255, which is
    // 51.
    EXPECT_FLOAT_EQ(g.at(1, 1).activation(), 0.1f / 0.5f * 255.0f);
    // Five more steps make 0.6 s in all, which would give 306 without the limit.
    g.steps(5, 0.1f);
    EXPECT_FLOAT_EQ(g.at(1, 1).activation(), 255.0f) << "at most 255";
    EXPECT_FLOAT_EQ(g.at(1, 0).activation(), 0.0f);
}

TEST(PipeBoard, ALiftedElementBreaksThePath) {
    pipe_test::Game g;
    g.build(straight_board());
    g.three_d = true;
    g.at(1, 1).set_rotation(1);
    g.game.calculate(0.01f);
    ASSERT_TRUE(g.game.is_complete());
    EXPECT_FLOAT_EQ(g.at(2, 1).activation(), 255.0f);
    g.click(1, 1);
    EXPECT_EQ(g.at(1, 1).state(), PipeElement::lifting);
    EXPECT_FALSE(g.game.is_complete()) << "no flow through a lifted element";
    g.game.calculate(0.01f);
    EXPECT_FLOAT_EQ(g.at(2, 1).activation(), 0.0f) << "the overlay behind it goes out";
    // Lift, strip and settle take about 0.1 + 0.2 + 0.1 s, some twenty steps of 0.02 s. The bound
    // of 100 only keeps a stuck element from hanging the test.
    for (int i = 0; i < 100 && g.at(1, 1).state() != PipeElement::resting; ++i) {
        EXPECT_FALSE(g.game.is_complete());
        g.game.calculate(0.02f);
    }
    EXPECT_EQ(g.at(1, 1).state(), PipeElement::resting);
    // The turn leads from lying across to upright, so the board stays unsolved after the element
    // has settled as well.
    EXPECT_EQ(g.at(1, 1).rotation(), 2);
    EXPECT_FALSE(g.game.is_complete());
}

TEST(PipeElementTurn, ClicksQueueThreeMoreQuartersAndTheOtherButtonClearsThem) {
    pipe_test::Game g;
    g.build(straight_board());
    PipeElement& e = g.at(1, 1);
    // The element has no situation, so its first rotation is a random roll and the results are
    // compared with it, not with a fixed number.
    const int start = e.rotation();
    g.click(1, 1);
    EXPECT_EQ(g.rotations, 1) << "the notification at the start of the turn";
    g.game.calculate(0.01f);
    ASSERT_EQ(e.state(), PipeElement::turning) << "without 3D the lift takes no time";
    for (int i = 0; i < 4; ++i) g.click(1, 1);
    EXPECT_EQ(e.queued(), 3) << "a fourth click is not counted";
    EXPECT_EQ(g.rotations, 1) << "queued turns send nothing";
    g.context_click(1, 1);
    EXPECT_EQ(e.queued(), 0) << "a click the other way drops the queue";
    EXPECT_EQ(e.direction(), 0) << "the running turn goes on";
    g.click(1, 1);
    g.click(1, 1);
    EXPECT_EQ(e.queued(), 2);
    int steps = 0;
    // A step of 0.25 s outlasts a strip of 0.2 s, so the running turn and the two queued ones end
    // in one step each.
    while (e.state() != PipeElement::resting && steps < 20) {
        g.game.calculate(0.25f);
        ++steps;
    }
    EXPECT_EQ(steps, 3) << "one strip a step, the settle at once";
    EXPECT_EQ(e.rotation(), rotate_side(start, 3));
}

TEST(PipeElementTurn, TheContextButtonTurnsBackFromTheStart) {
    pipe_test::Game g;
    g.build(straight_board());
    PipeElement& e = g.at(1, 1);
    const int start = e.rotation();
    g.context_click(1, 1);
    EXPECT_EQ(e.direction(), 1);
    g.game.calculate(0.01f);
    EXPECT_EQ(e.state(), PipeElement::turning);
    EXPECT_EQ(e.rotation(), rotate_side(start, -1)) << "lowered as the turn starts";
    // The strip is chosen by the rotation already lowered: going back from 2 to 1 shows strip 1 in
    // reverse.
    EXPECT_EQ(e.turn_spot(e.rotation()).direction(), 1) << "strip k played backward";
    g.steps(6, 0.25f);
    EXPECT_EQ(e.state(), PipeElement::resting);
    EXPECT_EQ(e.rotation(), rotate_side(start, -1));
}

TEST(PipeElementTurn, With3DTheLiftAndTheSettleTakeTheirTime) {
    pipe_test::Game g;
    g.build(straight_board());
    g.three_d = true;
    PipeElement& e = g.at(1, 1);
    EXPECT_FLOAT_EQ(e.lift_ratio(), 2.0f) << "20 x 20 over 10 x 10";
    g.click(1, 1);
    // The lifted picture is twice the size of the resting one, so the lift begins at 1 / 2 to
    // match it on screen.
    EXPECT_FLOAT_EQ(e.scale(), 0.5f);
    g.click(1, 1);
    EXPECT_EQ(e.queued(), 0) << "a click while lifting is refused";
    g.game.calculate(0.06f);
    EXPECT_EQ(e.state(), PipeElement::lifting);
    // After 0.06 s of the 0.1 s lift, 0.5 + 0.6 * 0.5 = 0.8.
    EXPECT_FLOAT_EQ(e.up_spot().scale(), 0.8f);
    g.game.calculate(0.06f);
    EXPECT_EQ(e.state(), PipeElement::turning);
    g.game.calculate(0.25f);
    // The time left over from the strip does not count towards the settle. With 0.05 s carried
    // over, the next 0.06 s would already end it.
    EXPECT_EQ(e.state(), PipeElement::settling);
    g.click(1, 1);
    EXPECT_EQ(g.rotations, 1) << "a click while settling is refused";
    g.game.calculate(0.06f);
    EXPECT_EQ(e.state(), PipeElement::settling);
    g.game.calculate(0.06f);
    EXPECT_EQ(e.state(), PipeElement::resting);
}

TEST(PipeElementTurn, FixedElementsAndPressesOffTheBoardChangeNothing) {
    pipe_test::Game g;
    g.build(straight_board());
    // These four presses hit the fixed left end, a point left of the board, a point right of its
    // 30 pixels, and the fixed right end.
    g.click(0, 1);
    g.game.on_select_press(-1, 5);
    g.game.on_select_press(35, 5);
    g.context_click(2, 1);
    for (const auto& e : g.game.elements()) EXPECT_EQ(e->state(), PipeElement::resting);
    EXPECT_EQ(g.rotations, 0);
    // Plain integer division would put -1 into column 0, so negative positions need their own
    // check. The far edge is exclusive: 29 is still column 2, 30 is outside.
    EXPECT_EQ(g.game.element_at({-1, 0}), nullptr);
    EXPECT_EQ(g.game.element_at({30, 29}), nullptr);
    EXPECT_EQ(g.game.element_at({29, 29}), &g.at(2, 2));
}

TEST(PipeElementTurn, TheHandShowsOverARestingElementThePlayerTurns) {
    pipe_test::Game g;
    g.build(straight_board());
    struct Case {
        tovik::math::Point2<int> cursor;
        std::uint32_t result;
    };
    // The cursor is in turn over the turnable straight, over a fixed end, and off the board on
    // either side. The result follows the cursor at each calculate().
    for (const Case& c : {Case{{15, 15}, 1u}, Case{{5, 15}, 0u}, Case{{-3, 15}, 0u}, Case{{40, 15}, 0u}}) {
        g.cursor = c.cursor;
        g.game.calculate(0.01f);
        EXPECT_EQ(g.game.result(), c.result) << c.cursor.x;
    }
    g.cursor = {15, 15};
    g.three_d = true;
    g.click(1, 1);
    g.game.calculate(0.01f);
    EXPECT_EQ(g.game.result(), 0u) << "not while it turns";
}

TEST(PipeBoard, ASolvedBoardIsRolledAgainAtMostTenTimes) {
    // No pairs: every roll is solved, so all ten re-rolls happen.
    const std::string file = pipe_test::game_file("pos=\"0;0\" rows_cols=\"2;2\"", "");
    platform::crt_srand(7);
    pipe_test::Game g;
    g.build(file);
    const int next = platform::crt_rand();
    platform::crt_srand(7);
    // Four elements draw once each for the first roll and again for each of ten re-rolls, 44 draws
    // in all. The 45th must then equal the number drawn after the build.
    for (int i = 0; i < 4 + 10 * 4; ++i) platform::crt_rand();
    EXPECT_EQ(platform::crt_rand(), next);
    EXPECT_TRUE(g.game.is_complete());

    // A board of fixed elements draws nothing.
    platform::crt_srand(7);
    // The first number after seeding is noted, so that finding it still next after the build
    // proves nothing was drawn.
    const int first = platform::crt_rand();
    platform::crt_srand(7);
    pipe_test::Game h;
    h.build(board_3x3({{"1_0", "element_id=\"end\" situation=\"1\""}, {"1_2", "element_id=\"end\" situation=\"3\""}},
                      "<need_connect0 cell0=\"1;0\" cell1=\"1;2\"/>"));
    EXPECT_FALSE(h.game.is_complete());
    EXPECT_EQ(platform::crt_rand(), first) << "no rotatable element, no roll";

    // An unsolved board is kept as first rolled: one draw per element.
    platform::crt_srand(7);
    pipe_test::Game k;
    k.build(board_3x3({{"1_0", "element_id=\"end\" situation=\"1\""}, {"1_1", "element_id=\"straight\""},
                       {"1_2", "element_id=\"end\" situation=\"3\""}},
                      "<need_connect0 cell0=\"1;0\" cell1=\"1;2\"/>"));
    platform::crt_srand(7);
    const int rolled = platform::crt_rand() % 4;
    // An even roll leaves the straight upright and unsolved, so it must be kept exactly. An odd
    // one solves the board and is rolled again, so only the unsolved outcome is checked.
    if (rolled % 2 == 0) {
        EXPECT_EQ(k.at(1, 1).rotation(), rolled) << "unsolved: kept";
    } else {
        EXPECT_FALSE(k.game.is_complete()) << "solved first: rolled again";
    }
}

// Having settings is not enough for create(): the base settings type is refused just like none at
// all.
TEST(PipeBoard, CreateNeedsPipeSettingsAndClearEmptiesTheBoard) {
    PipeConnection game;
    EXPECT_THROW(game.create(), std::runtime_error);
    game.set_settings(std::make_shared<tovik::kiln::MiniGameSettingsBase>());
    EXPECT_THROW(game.create(), std::runtime_error);
    pipe_test::Game g;
    g.build(straight_board());
    EXPECT_EQ(g.game.elements().size(), 9u);
    g.game.clear();
    EXPECT_TRUE(g.game.elements().empty());
    // A cleared board is not complete, unlike a built board without pairs, which counts as solved.
    EXPECT_FALSE(g.game.is_complete());
    g.game.create();
    EXPECT_EQ(g.game.elements().size(), 9u) << "built again from the settings kept";
}

}  // namespace
