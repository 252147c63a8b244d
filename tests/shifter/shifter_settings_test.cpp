/*
 * Checks how the XML of a shifter game becomes a ShifterSettings, and which files are refused.
 * Each test composes a file from the fixture's string builders, replacing just the parts it is
 * about, and reads it through read_settings without building a game. Files that break a rule of
 * play are expected to throw std::runtime_error with a telling message, while a number that does
 * not convert surfaces as std::domain_error.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/shifter/shifter_fixture.h"

namespace {

using namespace tovik::shifter;
using shifter_test::game_file;
using shifter_test::kind;
using shifter_test::kinds;

// The path "g" has to match the element that game_file writes. The two callbacks are null because
// these tests only read the settings and never run a game that would ask for the cursor or report
// a removal.
ShifterSettings read_settings(shifter_test::Files& files, const std::string& text) {
    return ShifterSettings(files.load(text), "g", nullptr, nullptr);
}

TEST(ShifterSettingsReading, ReadsEveryKey) {
    shifter_test::Files files;
    const ShifterSettings s = read_settings(
        files, game_file("cells_images_dir=\"data/shifter\" num_consume_for_complete=\"30\"",
                         "<board pos=\"12.7;-5\" rows_cols=\"5;6\"/>", kinds(4),
                         "<consume num=\"3\" dist_start=\"6\" dist_finish=\"12\"/>"
                         "<line initial_speed=\"50\" acceleration=\"900\" speed_max=\"700\" back_accel_path=\"40\"/>"
                         "<elements><states><normal1 time_interval=\"2;7.5\"/></states></elements>"));
    EXPECT_EQ(s.cells_images_dir, "data/shifter");
    EXPECT_EQ(s.num_consume_for_complete, 30u);
    // The fraction is dropped rather than rounded: 12.7 gives 12, where rounding would give 13.
    EXPECT_EQ(s.board_position, (tovik::math::Point2<int>{12, -5})) << "truncated";
    // Rows and columns differ on purpose, since a square board would pass even with the two
    // swapped.
    EXPECT_EQ(s.rows, 5) << "rows first";
    EXPECT_EQ(s.cols, 6);
    EXPECT_EQ(s.run_length, 3u);
    EXPECT_EQ(s.dist_start, 6u);
    EXPECT_EQ(s.dist_finish, 12u);
    EXPECT_FLOAT_EQ(s.initial_speed, 50.0f);
    EXPECT_FLOAT_EQ(s.acceleration, 900.0f);
    EXPECT_FLOAT_EQ(s.speed_max, 700.0f);
    EXPECT_FLOAT_EQ(s.back_accel_path, 40.0f);
    EXPECT_FLOAT_EQ(s.normal1_min, 2.0f);
    EXPECT_FLOAT_EQ(s.normal1_max, 7.5f);
    ASSERT_EQ(s.element_types.size(), 4u);
    EXPECT_EQ(s.element_types[3].id, "gold");
    // The arrays are indexed by the state enumerators. The fixture's kind() writes the same 2 rows
    // and 0.2 s for each state, so any state would do here.
    EXPECT_EQ(s.element_types[0].rows_in_animation[disappear], 2u);
    EXPECT_FLOAT_EQ(s.element_types[0].animation_time[hint], 0.2f);
}

TEST(ShifterSettingsReading, KindsStopAtTheFirstGapOrEmptyId) {
    shifter_test::Files files;
    // element0, element1, element3: two kinds, too few to play.
    const std::string gap = kind(0, "a") + kind(1, "b") + kind(3, "d");
    // Reading stops at the missing element2, so element3 is not counted; the two kinds left are
    // below the minimum of three, and that is what throws.
    EXPECT_THROW(read_settings(files, game_file(
                     "num_consume_for_complete=\"9\"", "<board pos=\"0;0\" rows_cols=\"4;4\"/>", gap)),
                 std::runtime_error);
    ShifterElementType type;
    // Reading one kind directly shows that element3 is well formed and only the gap hides it. This
    // load has to come before the next line, which reuses files.reader with the same file.
    EXPECT_FALSE(type.read(files.load(game_file("num_consume_for_complete=\"9\"", "<board/>", gap)), "g/element2"));
    EXPECT_TRUE(type.read(files.reader, "g/element3"));
    EXPECT_EQ(type.id, "d");
    // An empty id ends the list too.
    const ShifterSettings s = read_settings(
        files, game_file("num_consume_for_complete=\"9\"", "<board pos=\"0;0\" rows_cols=\"4;4\"/>",
                         kinds(3) + kind(3, "") + kind(4, "after")));
    // The empty id at element3 hides the valid element4 behind it. Three kinds remain, just enough
    // to play, so this file is accepted.
    EXPECT_EQ(s.element_types.size(), 3u);
}

TEST(ShifterSettingsReading, DefaultsOfTheOptionalKeys) {
    shifter_test::Files files;
    // The file has no line element, no picture directory and no distances, so these must fall back
    // to empty or zero instead of throwing. A run of 3 on a 3 x 3 board and an interval with equal
    // ends are also accepted limits.
    const ShifterSettings s = read_settings(
        files, game_file("num_consume_for_complete=\"1\"", "<board pos=\"0;0\" rows_cols=\"3;3\"/>", kinds(3),
                         "<consume num=\"3\"/><elements><states><normal1 time_interval=\"1;1\"/></states></elements>"));
    EXPECT_EQ(s.cells_images_dir, "");
    EXPECT_EQ(s.dist_start, 0u);
    EXPECT_EQ(s.dist_finish, 0u);
    EXPECT_FLOAT_EQ(s.initial_speed, 0.0f);
    EXPECT_FLOAT_EQ(s.speed_max, 0.0f);
    EXPECT_FLOAT_EQ(s.back_accel_path, 0.0f);
}

TEST(ShifterSettingsReading, RefusesWhatTheGameCannotPlay) {
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    };
    const std::string board = "<board pos=\"0;0\" rows_cols=\"4;4\"/>";
    const std::string attrs = "num_consume_for_complete=\"9\"";
    const std::string interval = "<elements><states><normal1 time_interval=\"5;10\"/></states></elements>";
    // The consume rule, a line of these speeds, the interval.
    const auto line = [&](const std::string& speeds) {
        return "<consume num=\"3\"/><line " + speeds + " speed_max=\"700\" back_accel_path=\"40\"/>" + interval;
    };
    // Each row spoils one thing and keeps the rest valid, so the expected part of the message
    // shows that the intended check refused the file and not an earlier one.
    const Case cases[] = {
        {"two kinds", game_file(attrs, board, kinds(2)), "three element kinds"},
        {"no rows", game_file(attrs, "<board pos=\"0;0\" rows_cols=\"0;4\"/>"), "is not 1 to"},
        {"no cols", game_file(attrs, "<board pos=\"0;0\" rows_cols=\"4;-1\"/>"), "is not 1 to"},
        {"run 1", game_file(attrs, board, kinds(3), "<consume num=\"1\"/>" + interval), "run length"},
        {"run over the board", game_file(attrs, board, kinds(3), "<consume num=\"5\"/>" + interval), "run length"},
        {"no frame rows", game_file(attrs, board, kind(0, "a") + kind(1, "b") + kind(2, "c", "0")),
         "rows_in_animation"},
        {"no board pair", game_file(attrs, "<board rows_cols=\"4;4\"/>"), "board/@pos"},
        {"no rows_cols", game_file(attrs, "<board pos=\"0;0\"/>"), "rows_cols"},
        {"no interval", game_file(attrs, board, kinds(3), "<consume num=\"3\"/>"), "time_interval"},
        {"nothing to consume", game_file("", board), "num_consume_for_complete"},
        {"a line running backwards", game_file(attrs, board, kinds(3), line("initial_speed=\"-5\" acceleration=\"900\"")),
         "the line's initial_speed and acceleration must be 0 or more"},
        {"a line braking for ever", game_file(attrs, board, kinds(3), line("initial_speed=\"50\" acceleration=\"-900\"")),
         "the line's initial_speed and acceleration must be 0 or more"},
    };
    for (const Case& c : cases) {
        shifter_test::Files files;
        // A try block is used instead of EXPECT_THROW because the message is examined too.
        // ADD_FAILURE is reached only if nothing was thrown; an exception of another type is not
        // caught here and fails the test through the framework.
        try {
            read_settings(files, c.file);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    shifter_test::Files files;
    // std::domain_error is a std::logic_error, not a std::runtime_error, so a handler for the
    // refusals above would not catch this one.
    EXPECT_THROW(read_settings(files, game_file("num_consume_for_complete=\"x\"", board)), std::domain_error)
        << "a number that does not convert";
}

TEST(ShifterSettingsReading, StateNames) {
    const char* names[] = {"normal0", "normal1", "active", "disappear", "hint"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(shifter_state_name(i), names[i]);
    // An index past the last state yields an empty string. A null pointer would fail here, as
    // EXPECT_STREQ tells null from empty.
    EXPECT_STREQ(shifter_state_name(5), "");
}

}  // namespace
