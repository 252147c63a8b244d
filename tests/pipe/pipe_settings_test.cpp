/*
 * Checks the side arithmetic of the pipe board and how PipeSettings is built from the text of a
 * game file. A reading test composes that text with game_file from the board's attributes, its
 * child elements and, where given, a catalogue used in place of the usual one. The read helper
 * then loads it through a Files fixture and constructs the settings, and the test looks at their
 * fields or at the exception. Sides run clockwise from the top, 0 up, 1 right, 2 down, 3 left, and
 * the catalogue's letters U, R, D, L end up as these numbers in ends and passages.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/pipe/pipe_fixture.h"

namespace {

using namespace tovik::pipe;
using pipe_test::catalogue;
using pipe_test::game_file;

// Whatever the constructor throws passes straight through, which the refusal tests below rely on.
PipeSettings read(pipe_test::Files& files, const std::string& text) {
    return PipeSettings(files.load(text), "g", nullptr, nullptr);
}

TEST(PipeSides, ArithmeticTable) {
    struct Case {
        int side, turns, rotated;
    };
    // Turns may be negative or more than a full circle, and the result still has to fall in 0 to
    // 3. For side 2 turned by -7 the sum is -5, which wraps to 3; a plain % 4 would give -1 in
    // C++. Likewise 3 + 6 = 9 wraps to 1.
    for (const Case& c : {Case{0, 1, 1}, Case{3, 1, 0}, Case{1, -1, 0}, Case{0, -1, 3}, Case{2, -7, 3},
                          Case{1, -4, 1}, Case{3, 6, 1}, Case{0, 0, 0}})
        EXPECT_EQ(rotate_side(c.side, c.turns), c.rotated) << c.side << " + " << c.turns;
    // Opposite is two quarter turns on, so applying it twice leads back to the same side.
    const int opposite[4] = {2, 3, 0, 1};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(opposite_side(s), opposite[s]);
        // The side an element turned by r shows toward world side w.
        for (int r = 0; r < 4; ++r) EXPECT_EQ(rotate_side(rotate_side(s, r), -r), s);
    }
    // Rows grow downwards: going up from {3, 5} lowers the second number, the row, to 4.
    EXPECT_EQ(neighbour_cell({3, 5}, 0), (Cell{3, 4}));
    EXPECT_EQ(neighbour_cell({3, 5}, 1), (Cell{4, 5}));
    EXPECT_EQ(neighbour_cell({3, 5}, 2), (Cell{3, 6}));
    // The result is not held to the board: left of column 0 is column -1, so a caller has to check
    // the bounds itself before using the cell as an index.
    EXPECT_EQ(neighbour_cell({0, 0}, 3), (Cell{-1, 0}));
    EXPECT_EQ(pipe_side_of_letter('U'), 0);
    EXPECT_EQ(pipe_side_of_letter('R'), 1);
    EXPECT_EQ(pipe_side_of_letter('D'), 2);
    EXPECT_EQ(pipe_side_of_letter('L'), 3);
    EXPECT_EQ(pipe_side_of_letter('u'), -1) << "capitals only";
}

TEST(PipeSettingsReading, ReadsTheBoardTheCatalogueAndTheCells) {
    pipe_test::Files files;
    // The board is 2 rows by 5 columns. Three cells are named: one with an element and a
    // situation, one with an element alone, and one whose id no catalogue entry has.
    const PipeSettings s = read(
        files, game_file("pos=\"2;5\" rows_cols=\"2;5\" cells_images_dir=\"data/pipes\"",
                         "<need_connect0 cell0=\"1;4\" cell1=\"0;0\"/><need_connect1 cell0=\"0;1\" cell1=\"1;2\"/>"
                         "<cell_0_1 element_id=\"elbow\" situation=\"0\"/><cell_1_4 element_id=\"tee\"/>"
                         "<cell_1_3 element_id=\"nothing\" situation=\"2\"/>"));
    EXPECT_EQ(s.board_position, (tovik::math::Point2<int>{2, 5})) << "a position is x;y";
    EXPECT_EQ(s.rows, 2) << "rows_cols is rows;cols";
    EXPECT_EQ(s.cols, 5);
    EXPECT_EQ(s.cells_images_dir, "data/pipes");
    EXPECT_EQ(s.element_size, (tovik::math::Dimensions2<int>{10, 10}));
    EXPECT_FLOAT_EQ(s.time_up, 0.1f);
    EXPECT_FLOAT_EQ(s.time_activation, 0.5f);
    // The size is asserted, not just expected, because the lines after it index the list and would
    // read past its end if it were short.
    ASSERT_EQ(s.need_connect.size(), 2u);
    // Text and element names give the row first, but Cell holds the column first: "1;4" becomes
    // {4, 1}, and cell_1_4 is looked up as {4, 1} too.
    EXPECT_EQ(s.need_connect[0].cell0, (Cell{4, 1})) << "a cell is row;col";
    EXPECT_EQ(s.need_connect[0].cell1, (Cell{0, 0}));
    EXPECT_EQ(s.need_connect[1].cell1, (Cell{2, 1}));
    ASSERT_EQ(s.element_types.size(), 4u);
    EXPECT_EQ(s.element_types[0].ends, std::vector<int>{0}) << "one letter: an end";
    EXPECT_TRUE(s.element_types[0].passages.empty());
    EXPECT_EQ(s.element_types[1].passages, (std::vector<std::pair<int, int>>{{0, 2}})) << "two letters: a passage";
    // A tee joins sides 0, 1 and 2 by one passage for each pair of them. The vectors are compared
    // whole, so the order of the passages counts as well.
    EXPECT_EQ(s.element_types[3].passages, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 2}}));
    EXPECT_EQ(s.element_types[2].rows_in_animations, 2u);
    EXPECT_FLOAT_EQ(s.element_types[2].animation_time, 0.2f);
    // 2 rows by 5 columns give 10 entries, the cells that the text does not name included.
    ASSERT_EQ(s.cells.size(), 10u);
    // A cell's type is an index into element_types, here 2 for "elbow".
    EXPECT_EQ(s.cell({1, 0}).type, 2);
    EXPECT_EQ(s.cell({1, 0}).situation, 0) << "a situation, even 0, fixes the element";
    EXPECT_EQ(s.cell({4, 1}).type, 3);
    EXPECT_EQ(s.cell({4, 1}).situation, -1) << "no situation: the player turns it";
    EXPECT_EQ(s.cell({3, 1}).type, 0) << "an id not in the catalogue is type 0";
    EXPECT_EQ(s.cell({3, 1}).situation, 2);
    EXPECT_EQ(s.cell({0, 0}).type, 0) << "no element_id is type 0";
    EXPECT_EQ(s.cell({0, 0}).situation, -1);
}

TEST(PipeSettingsReading, NumberedListsStopAtTheFirstGap) {
    pipe_test::Files files;
    // Three gaps in one file: need_connect begins at 1, the connections of element0 begin at 1,
    // and the elements skip 3. Numbers are followed from 0 up to the first one missing, and a gap
    // is no error: what comes after it is silently left out.
    const PipeSettings s =
        read(files, game_file("pos=\"0;0\" rows_cols=\"2;2\"", "<need_connect1 cell0=\"0;0\" cell1=\"1;1\"/>",
                              "<pipe><elements size=\"10;10\" time_up=\"1\" time_down=\"1\" time_activation=\"1\">"
                              "<element0 id=\"a\" rows_in_animations=\"1\" connection1=\"U\"/>"
                              "<element1 id=\"b\" rows_in_animations=\"1\" connection0=\"R\"/>"
                              "<element2 id=\"a\" rows_in_animations=\"1\" connection0=\"L\"/>"
                              "<element4 id=\"c\" rows_in_animations=\"1\"/></elements></pipe>"));
    EXPECT_TRUE(s.need_connect.empty()) << "need_connect1 without need_connect0";
    ASSERT_EQ(s.element_types.size(), 3u) << "element4 after a gap is not read";
    EXPECT_TRUE(s.element_types[0].ends.empty()) << "connection1 without connection0";
    // This entry has the same id as element0 but keeps a place and connections of its own.
    EXPECT_EQ(s.element_types[2].ends, std::vector<int>{3});
}

TEST(PipeSettingsReading, ALaterDuplicateIdTakesTheName) {
    pipe_test::Files files;
    const PipeSettings s =
        read(files, game_file("pos=\"0;0\" rows_cols=\"1;1\"", "<cell_0_0 element_id=\"a\"/>",
                              "<pipe><elements size=\"10;10\" time_up=\"1\" time_down=\"1\" time_activation=\"1\">"
                              "<element0 id=\"a\" rows_in_animations=\"1\"/>"
                              "<element1 id=\"a\" rows_in_animations=\"1\"/></elements></pipe>"));
    // Both entries stay in the list, so the indices do not shift; only the lookup by id changes,
    // and "a" now leads to index 1.
    EXPECT_EQ(s.element_types.size(), 2u);
    EXPECT_EQ(s.cell({0, 0}).type, 1);
}

TEST(PipeSettingsReading, RefusesWhatTheBoardCannotHold) {
    const std::string good_board = "pos=\"0;0\" rows_cols=\"2;2\"";
    // The first member names the case in a failure's output; the last is a piece of text that the
    // exception's message must contain.
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    };
    const std::string times = "size=\"10;10\" time_up=\"1\" time_down=\"1\" time_activation=\"1\"";
    // Wraps an element in an otherwise valid board and catalogue, so that only the element can be
    // the cause of the refusal.
    auto with_element = [&](const std::string& element) {
        return game_file(good_board, "", "<pipe><elements " + times + ">" + element + "</elements></pipe>");
    };
    // Several cases sit just past a limit: 65 x 64 is 4160 cells against 4096, and an element side
    // of 4097 is refused. The values of 1e30 fit a float but no int, and converting them would be
    // undefined behaviour, so they have to be refused before any conversion.
    const Case cases[] = {
        {"no rows", game_file("pos=\"0;0\" rows_cols=\"0;3\"", ""), "rows"},
        {"no columns", game_file("pos=\"0;0\" rows_cols=\"3;-1\"", ""), "rows"},
        {"no board at all", game_file("", ""), "rows"},
        {"too many cells", game_file("pos=\"0;0\" rows_cols=\"65;64\"", ""), "4096"},
        {"need-connect off the board", game_file(good_board, "<need_connect0 cell0=\"0;0\" cell1=\"2;0\"/>"),
         "off the board"},
        {"need-connect negative", game_file(good_board, "<need_connect0 cell0=\"0;-1\" cell1=\"1;1\"/>"),
         "off the board"},
        {"empty catalogue", game_file(good_board, "", "<pipe><elements " + times + "/></pipe>"), "empty"},
        {"bad letter", with_element("<element0 id=\"x\" rows_in_animations=\"1\" connection0=\"X\"/>"), "\"X\""},
        {"lower-case letter", with_element("<element0 id=\"x\" rows_in_animations=\"1\" connection0=\"uD\"/>"),
         "\"uD\""},
        {"three letters", with_element("<element0 id=\"x\" rows_in_animations=\"1\" connection0=\"URD\"/>"),
         "\"URD\""},
        {"empty connection", with_element("<element0 id=\"x\" rows_in_animations=\"1\" connection0=\"\"/>"),
         "connection"},
        {"no animation rows", with_element("<element0 id=\"x\" rows_in_animations=\"0\"/>"), "rows_in_animations"},
        {"no element size", game_file(good_board, "", catalogue("size=\"0;10\" time_up=\"1\" time_down=\"1\" "
                                                                "time_activation=\"1\"")),
         "size"},
        {"huge element size", game_file(good_board, "", catalogue("size=\"10;4097\" time_up=\"1\" time_down=\"1\" "
                                                                  "time_activation=\"1\"")),
         "size"},
        {"board far out", game_file("pos=\"-1e30;0\" rows_cols=\"2;2\"", ""), "position"},
        {"need-connect cell beyond int", game_file(good_board, "<need_connect0 cell0=\"0;0\" cell1=\"1e30;1\"/>"),
         "off the board"},
        {"too many animation rows", with_element("<element0 id=\"x\" rows_in_animations=\"4294967295\"/>"),
         "rows_in_animations"},
        {"no time_up", game_file(good_board, "", catalogue("size=\"10;10\" time_down=\"1\" time_activation=\"1\"")),
         "time_up"},
        {"negative time_down",
         game_file(good_board, "", catalogue("size=\"10;10\" time_up=\"1\" time_down=\"-1\" time_activation=\"1\"")),
         "time_down"},
        {"zero time_activation",
         game_file(good_board, "", catalogue("size=\"10;10\" time_up=\"1\" time_down=\"1\" time_activation=\"0\"")),
         "time_activation"},
    };
    // A try block is used instead of EXPECT_THROW because the message is checked too. A wrongly
    // accepted file is recorded and the loop goes on, but an exception that is not a runtime_error
    // leaves the loop and fails the test there, with the remaining cases not run.
    for (const Case& c : cases) {
        pipe_test::Files files;
        try {
            read(files, c.file);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(PipeSettingsReading, ABadNumberIsTheReadersConversionError) {
    pipe_test::Files files;
    // Only the base class is asked for, as the error comes from the conversion of the number and
    // not from one of the board's own checks, which throw runtime_error. A cell's situation is
    // tried first, then a time in the catalogue.
    EXPECT_THROW(read(files, game_file("pos=\"0;0\" rows_cols=\"1;1\"", "<cell_0_0 situation=\"two\"/>")),
                 std::exception);
    pipe_test::Files more;
    EXPECT_THROW(read(more, game_file("pos=\"0;0\" rows_cols=\"1;1\"", "",
                                      catalogue("size=\"10;10\" time_up=\"fast\" time_down=\"1\" time_activation=\"1\"")) ),
                 std::exception);
}

}  // namespace
