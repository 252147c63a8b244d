/*
 * Checks how PuzzleSettings is read from a puzzle file: the conversion of values, the defaults and
 * the refusals. A test writes attributes and piece elements through the fixture into a temporary
 * file, loads it and builds the settings from game "g". Bad values must make the constructor throw
 * with a message that names the culprit.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "puzzle/puzzle_settings.h"
#include "tests/puzzle/puzzle_fixture.h"

namespace {

using puzzle_test::Files;
using puzzle_test::game_file;
using tovik::puzzle::PuzzleSettings;

// The cursor and attach callbacks are null because reading the settings does not need them. A
// second call with the same Files writes over the same file and loads it into the same reader.
PuzzleSettings read_settings(Files& files, const std::string& attributes, const std::string& piece = "") {
    return PuzzleSettings(files.load(game_file(attributes, piece)), "g", nullptr, nullptr);
}

TEST(PuzzleSettingsTest, PairsAreTruncatedAndMissingValuesDefault) {
    Files files;
    const PuzzleSettings s = read_settings(files, "screen_size=\"100.9;200.2\" image_pos=\"-3.7;2.5\"",
                                           "<piece><shadow shift=\"4.9;-1.9\" alpha=\"256\"/>"
                                           "<attach distance=\"12\" initial_speed=\"0.5\" acceleration=\"3\"/></piece>");
    EXPECT_EQ(s.image_fname, "pic");
    EXPECT_EQ(s.mask_fname, "mask");
    EXPECT_EQ(s.back_fname, "frame");
    EXPECT_EQ(s.screen_size.x, 100);
    EXPECT_EQ(s.screen_size.y, 200);
    // Truncation goes towards zero, not down: -3.7 gives -3 and, below, -1.9 gives -1.
    EXPECT_EQ(s.image_pos.x, -3);
    EXPECT_EQ(s.image_pos.y, 2);
    EXPECT_EQ(s.shadow_shift.x, 4);
    EXPECT_EQ(s.shadow_shift.y, -1);
    // 256 is the highest alpha accepted; the refusal test below starts at 257.
    EXPECT_EQ(s.shadow_alpha, 256u);
    EXPECT_EQ(s.attach_distance, 12u);
    EXPECT_FLOAT_EQ(s.initial_speed, 0.5f);
    EXPECT_FLOAT_EQ(s.acceleration, 3.0f);

    // Neither the pairs nor the piece element are in this file, so each number falls back to 0
    // without an error.
    const PuzzleSettings d = read_settings(files, "");
    EXPECT_EQ(d.screen_size.x, 0);
    EXPECT_EQ(d.image_pos.y, 0);
    EXPECT_EQ(d.shadow_alpha, 0u);
    EXPECT_EQ(d.attach_distance, 0u);
    EXPECT_EQ(d.initial_speed, 0.0f);
    EXPECT_EQ(d.acceleration, 0.0f);
}

TEST(PuzzleSettingsTest, RefusesWhatTheGameCannotUse) {
    struct Case {
        const char* attributes;
        const char* piece;
        const char* named;
    };
    // The third text must occur in the exception's message, so rewording a message in the reader
    // can break a case here.
    const Case cases[] = {
        {"", "<piece><shadow alpha=\"257\"/></piece>", "shadow alpha 257"},
        {"screen_size=\"2000000;10\"", "", "screen_size"},
        {"image_pos=\"1;-3000000\"", "", "image_pos"},
        {"", "<piece><attach distance=\"1000001\"/></piece>", "distance"},
        {"", "<piece><attach initial_speed=\"inf\"/></piece>", "convert"},
    };
    for (const Case& c : cases) {
        Files files;
        try {
            read_settings(files, c.attributes, c.piece);
            // Reached only when the constructor accepted the bad value.
            ADD_FAILURE() << c.attributes << c.piece << " was taken";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

}  // namespace
