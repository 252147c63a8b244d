// The gears settings: radii, the reading of points, corners and gear types,
// and the refusals of data the game cannot play.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/gears/gears_fixture.h"

namespace {

using namespace gears_test;

// Builds a small gears file from a Layout, has GearsSettings parse it and compares the result:
// either the fields it filled in or the text of the exception it threw. The reading tests keep the
// settings and look at radii, points and types; the refusal tests want only the message. The
// default Layout is playable, so a test changes just the part it is about. No game is created
// here, which is why the cursor and notification callbacks can be null.
std::shared_ptr<GearsSettings> read(kiln_test::MiniGameFile& file, const Layout& layout) {
    return std::make_shared<GearsSettings>(file.load(game_file(layout)), "g", nullptr, nullptr);
}

// Gives the exception's text, or the word "read" when the settings accept the layout. No expected
// message occurs in that word, so a search for one also fails when nothing was refused.
std::string refusal(const Layout& layout) {
    kiln_test::MiniGameFile file;
    try {
        read(file, layout);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "read";
}

TEST(GearsSettings, RadiiComeFromTheToothCountAndShape) {
    Layout layout;
    // Type 1 has no teeth at all: its root radius is 0 and its tip radius is just h, 10.
    layout.types = "<gear0 image=\"a\" n=\"30\" num=\"1\"/><gear1 image=\"b\" n=\"0\" num=\"1\"/>";
    kiln_test::MiniGameFile file;
    const auto s = read(file, layout);
    // The root circle is the tooth count times l0 + d, divided by two pi: 30 * (12 + 8) = 600, and
    // 600 * 0.15915494 gives 95.49. The comparison is exact, so another order of multiplication
    // may round differently and fail here.
    EXPECT_EQ(s->root_radius(0), 30.0f * 20.0f * 0.15915494f);
    EXPECT_NEAR(s->root_radius(0), 95.49f, 0.01f);
    EXPECT_NEAR(s->tip_radius(0), 105.49f, 0.01f);
    EXPECT_EQ(s->root_radius(1), 0.0f);
    EXPECT_EQ(s->tip_radius(1), 10.0f);
    EXPECT_EQ(s->teeth(0), 30u);
    EXPECT_EQ(s->teeth(7), 0u) << "no such type";
}

TEST(GearsSettings, PointsCornersShiftsAndEndsAreRead) {
    Layout layout;
    layout.points = {"100;200", "100; 200", "7.5;3"};
    // Corners are cut toward zero, not floored: 10.9 gives 10 and -3.7 gives -3.
    layout.field = "min=\"10.9;20.9\" max=\"-3.7;0\"";
    layout.ends = "<start point=\"2\" gear=\"0\" speed=\"1.5\"/><finish point=\"1\" gear=\"0\"/>";
    kiln_test::MiniGameFile file;
    const auto s = read(file, layout);
    ASSERT_EQ(s->points.size(), 3u);
    EXPECT_EQ(s->points[0], (PointF{100.0f, 200.0f}));
    EXPECT_EQ(s->points[1], s->points[0]);
    EXPECT_EQ(s->points[2], (PointF{7.5f, 3.0f}));
    EXPECT_EQ(s->game_field_min, (tovik::math::Point2<int>{10, 20}));
    EXPECT_EQ(s->game_field_max, (tovik::math::Point2<int>{-3, 0}));
    EXPECT_EQ(s->shadow_shift_free, (tovik::math::Vector2<float>{6.0f, 8.0f}));
    EXPECT_EQ(s->shadow_shift_attached, (tovik::math::Vector2<float>{2.0f, 3.0f}));
    EXPECT_EQ(s->start_point, 2u);
    EXPECT_EQ(s->start_speed, 1.5f);
    EXPECT_EQ(s->finish_point, 1u);
    EXPECT_EQ(s->alpha_min, 55.0f);
    EXPECT_EQ(s->gears_images_dir, "img");
    EXPECT_EQ(s->distance, 30.0f);
    EXPECT_EQ(s->back_acceleration, 8.0f);
    EXPECT_EQ(s->l1, 6.0f);
    EXPECT_TRUE(s->game_field_border.empty());
}

TEST(GearsSettings, TheTypeListEndsAtTheFirstEntryWithoutItsCount) {
    Layout layout;
    // gear1 has no num, so the list stops there and gear2 is not read although it is complete.
    layout.types = "<gear0 image=\"a\" n=\"10\" num=\"2\"/><gear1 image=\"b\" n=\"20\"/>"
                   "<gear2 image=\"c\" n=\"30\" num=\"1\"/>";
    kiln_test::MiniGameFile file;
    const auto s = read(file, layout);
    ASSERT_EQ(s->gear_types.size(), 1u);
    EXPECT_EQ(s->gear_types[0].image, "a");
    EXPECT_EQ(s->num, std::vector<unsigned>{2u});

    // A count that is present but not a number is an error, not the end of the list.
    layout.types = "<gear0 image=\"a\" n=\"ten\" num=\"2\"/>";
    EXPECT_NE(refusal(layout).find("Cannot convert value to UInt"), std::string::npos);
}

TEST(GearsSettings, AnUnreadableFileIsNamedAndDataTheGameCannotPlayIsRefused) {
    kiln_test::TempDir dir;
    try {
        GearsSettings(dir.file("none.xml"), "g", nullptr, nullptr);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Coldnot load: " + dir.file("none.xml"));
    }
    {
        kiln_test::MiniGameFile file;
        // Loading is done just to put the text on disk; the settings then open it by path.
        file.load(game_file(Layout()));
        GearsSettings s(file.dir.file("mini_games.xml"), "g", nullptr, nullptr);
        EXPECT_EQ(s.points.size(), 5u) << "the file read by the settings themselves";
    }

    struct Case {
        const char* what;
        Layout layout;
        const char* message;
    };
    std::vector<Case> cases;
    const auto with = [](auto change) {
        Layout l;
        change(l);
        return l;
    };
    cases.push_back({"start beyond the points", with([](Layout& l) {
                         l.ends = "<start point=\"5\" gear=\"0\"/><finish point=\"4\" gear=\"0\"/>";
                     }), "the ends must name two of the 5 points (start 5, finish 4)"});
    cases.push_back({"no points", with([](Layout& l) { l.points.clear(); }), "the ends must name two of the 0 points"});
    // 700 teeth give 700 * 20 / 6.2832 = 2228 and a tip of 2238; the limit holds even for a type
    // with no loose gears.
    cases.push_back({"tip above 2048", with([](Layout& l) { l.types = "<gear0 image=\"a\" n=\"700\" num=\"0\"/>"; }),
                     "gear type 0 has a tip radius above 2048"});
    // The limit is on the sum over the types: 200 + 57 = 257.
    cases.push_back({"too many loose gears", with([](Layout& l) {
                         l.types = "<gear0 image=\"a\" n=\"10\" num=\"200\"/><gear1 image=\"a\" n=\"10\" num=\"57\"/>";
                     }), "more than 256 loose gears"});
    cases.push_back({"a negative braking", with([](Layout& l) {
                         l.attach = "distance=\"30\" initial_speed=\"2\" back_acceleration=\"-8\"";
                     }), "the attach distance, speeds and accelerations must lie in 0..1000000"});
    // -3e38 still fits a float; the limit is on the size of the speed, whatever its sign.
    cases.push_back({"a huge start speed", with([](Layout& l) {
                         l.ends = "<start point=\"0\" gear=\"0\" speed=\"-3e38\"/><finish point=\"4\" gear=\"0\"/>";
                     }), "the start speed must lie within 1000000"});
    cases.push_back({"the start is the finish", with([](Layout& l) {
                         l.ends = "<start point=\"2\" gear=\"0\"/><finish point=\"2\" gear=\"0\"/>";
                     }), "the start and the finish must be two points (both are 2)"});
    // Three ways to stay at rest: no speed to start with and none gained, the same with a higher
    // limit, and a limit of 0 that holds down both the first speed and the acceleration.
    cases.push_back({"gears that never move", with([](Layout& l) {
                         l.attach = "distance=\"30\" initial_speed=\"0\" speed_max=\"0\" acceleration=\"0\" back_acceleration=\"8\"";
                     }), "a dropped gear would never reach its pin"});
    cases.push_back({"gears that never start", with([](Layout& l) {
                         l.attach = "distance=\"30\" initial_speed=\"0\" speed_max=\"4\" acceleration=\"0\" back_acceleration=\"8\"";
                     }), "a dropped gear would never reach its pin"});
    cases.push_back({"gears held to no speed", with([](Layout& l) {
                         l.attach = "distance=\"30\" initial_speed=\"2\" speed_max=\"0\" acceleration=\"8\" back_acceleration=\"8\"";
                     }), "a dropped gear would never reach its pin"});
    cases.push_back({"a far point", with([](Layout& l) { l.points[1] = "1e9;0"; }), "point 1 lies beyond"});
    cases.push_back({"an infinite point", with([](Layout& l) { l.points[1] = "inf;0"; }), "point 1 lies beyond"});
    for (const Case& c : cases) {
        const std::string got = refusal(c.layout);
        EXPECT_NE(got.find(std::string("Gears settings: ") + c.message), std::string::npos) << c.what << ": " << got;
    }

    // The tooth itself (the reader refuses "nan" and "inf" already).
    for (const char* tooth : {"h=\"-1\"", "l0=\"-1e-3\"", "d=\"-8\"", "l1=\"-0.5\""}) {
        kiln_test::MiniGameFile file;
        std::string text = game_file(Layout());
        // This must match the tooth element of game_file letter for letter. If it is not found,
        // replace throws std::out_of_range outside the try block and the test fails.
        const std::string from = "<tooth h=\"10\" l0=\"12\" l1=\"6\" d=\"8\"/>";
        text.replace(text.find(from), from.size(), std::string("<tooth ") + tooth + "/>");
        try {
            GearsSettings(file.load(text), "g", nullptr, nullptr);
            ADD_FAILURE() << tooth;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("must be a finite number of 0 or more"), std::string::npos) << tooth;
        }
    }
    kiln_test::MiniGameFile file;
    std::string text = game_file(Layout());
    // 14 is the length of alpha_min="55", quotes included; the count has to follow if the
    // fixture's value changes length.
    text.replace(text.find("alpha_min=\"55\""), 14, "alpha_min=\"300\"");
    EXPECT_THROW(GearsSettings(file.load(text), "g", nullptr, nullptr), std::runtime_error);
}

}  // namespace
