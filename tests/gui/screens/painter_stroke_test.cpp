// The colouring canvas's pieces that stand alone: which pixels a stroke
// visits (the band of rows, the parallelogram of columns, the clipping to
// the canvas), the cursor hot spot's text, the painting's file name for any
// player name, the replacing PNG write, and the zoom geometry the won-level
// zoom and the gallery share.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "gui/screens/painter.h"
#include "gui/screens/scaling_game_screen.h"
#include "platform/text.h"
#include "tests/support/test_support.h"

namespace {

using tovik::game::gui::for_each_stroke_pixel;
using tovik::game::gui::StrokeClip;
using tovik::math::Point2;

using StrokePixels = std::map<std::pair<int, int>, float>;

StrokePixels stroke_pixels(Point2<int> a, Point2<int> b, float rho) {
    StrokePixels out;
    for_each_stroke_pixel(a, b, rho, [&](int x, int y, float d) {
        EXPECT_TRUE(out.emplace(std::make_pair(x, y), d).second) << "visited twice: " << x << "," << y;
    });
    return out;
}

// The exact distance of a pixel to the segment.
double segment_distance(Point2<int> a, Point2<int> b, int x, int y) {
    const double vx = b.x - a.x, vy = b.y - a.y, px = x - a.x, py = y - a.y;
    const double vv = vx * vx + vy * vy;
    const double t = vv == 0.0 ? 0.0 : std::clamp((vx * px + vy * py) / vv, 0.0, 1.0);
    return std::hypot(px - t * vx, py - t * vy);
}

struct StrokeCase {
    const char* name;
    Point2<int> a, b;
    float rho;
    int row;           // a row to look at
    int first, last;   // the columns visited in that row (pixels within rho)
    int row_from, row_to;  // the rows of the band
};

class StrokeCoverage : public ::testing::TestWithParam<StrokeCase> {};

// Every handed pixel lies within rho at its exact distance, and in the row
// looked at exactly the columns of the band are handed on.
TEST_P(StrokeCoverage, VisitsTheBandAndHandsOnThePixelsWithinTheRadius) {
    const StrokeCase& c = GetParam();
    const StrokePixels pixels = stroke_pixels(c.a, c.b, c.rho);
    int min_y = 1 << 30, max_y = -(1 << 30);
    std::set<int> row;
    for (const auto& [p, d] : pixels) {
        EXPECT_NEAR(d, segment_distance(c.a, c.b, p.first, p.second), 1e-4) << c.name;
        EXPECT_LE(d, c.rho) << c.name;
        min_y = std::min(min_y, p.second);
        max_y = std::max(max_y, p.second);
        if (p.second == c.row) row.insert(p.first);
    }
    EXPECT_GE(min_y, c.row_from) << c.name;
    EXPECT_LE(max_y, c.row_to) << c.name;
    std::set<int> expected;
    for (int x = c.first; x <= c.last; ++x)
        if (segment_distance(c.a, c.b, x, c.row) <= c.rho) expected.insert(x);
    EXPECT_EQ(row, expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrokeCoverage,
    ::testing::Values(
        // One row: rows A.y - 4 .. A.y + 4, every pixel within 3.
        StrokeCase{"row", {5, 10}, {25, 10}, 3.0f, 12, 0, 40, 6, 14},
        // A press held still: one disc.
        StrokeCase{"dab", {40, 40}, {40, 40}, 5.5f, 43, 30, 50, 34, 46},
        // Vertical: columns 6 to 14 in rows 6 to 24.
        StrokeCase{"vertical", {10, 10}, {10, 20}, 3.0f, 15, 6, 14, 6, 24},
        // Shallow: row 18 visits only the columns -13 to 39, so (40, 18),
        // (41, 18) and (42, 18) get nothing although they lie within 5.
        StrokeCase{"shallow", {33, 14}, {42, 13}, 5.0f, 18, -13, 39, 7, 20},
        // Exactly 45 degrees: 2 rho^2 - T^2 is 0 (no NaN, W2 = 0).
        StrokeCase{"diagonal", {10, 10}, {30, 30}, 4.0f, 20, 0, 40, 0, 40}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return std::string(info.param.name); });

TEST(StrokeCoverage, TheShallowStrokeLeavesTheFarColumnsOfItsRow) {
    const StrokePixels pixels = stroke_pixels({33, 14}, {42, 13}, 5.0f);
    for (int x : {40, 41, 42}) {
        EXPECT_LE(segment_distance({33, 14}, {42, 13}, x, 18), 5.0);
        EXPECT_EQ(pixels.count({x, 18}), 0u) << x;
    }
    EXPECT_EQ(pixels.count({39, 18}), 1u);
}

// A fast shallow stroke reaches thousands of columns off the canvas: with
// the canvas as the limit it hands on the same pixels of the canvas, and
// visits no others.
TEST(StrokeCoverage, AShallowStrokeAcrossTheCanvasPaintsTheSamePixelsClipped) {
    const Point2<int> a{-300, 101}, b{600, 99};
    const float rho = 8.0f;
    const StrokeClip canvas{0, 0, 280, 280};
    StrokePixels whole;
    for (const auto& [p, d] : stroke_pixels(a, b, rho))
        if (p.first >= 0 && p.first < 280 && p.second >= 0 && p.second < 280) whole.emplace(p, d);
    StrokePixels clipped;
    for_each_stroke_pixel(a, b, rho, canvas, [&](int x, int y, float d) {
        EXPECT_TRUE(x >= 0 && x < 280 && y >= 0 && y < 280) << x << "," << y;
        clipped.emplace(std::make_pair(x, y), d);
    });
    EXPECT_FALSE(clipped.empty());
    EXPECT_EQ(clipped, whole);
}

TEST(StrokeCoverage, ANegativeOrUndefinedRadiusPaintsNothing) {
    int count = 0;
    for_each_stroke_pixel({0, 0}, {10, 3}, -1.0f, [&](int, int, float) { ++count; });
    for_each_stroke_pixel({0, 0}, {10, 3}, std::nanf(""), [&](int, int, float) { ++count; });
    EXPECT_EQ(count, 0);
}

TEST(PainterPieces, CursorShiftReadsTwoNumbersOrOne) {
    using tovik::game::gui::parse_cursor_shift;
    EXPECT_EQ(parse_cursor_shift("7;12"), (Point2<int>{7, 12}));
    EXPECT_EQ(parse_cursor_shift("5"), (Point2<int>{5, 0}));
    EXPECT_EQ(parse_cursor_shift(""), (Point2<int>{0, 0}));
}

// Whatever the stored name, the painting's path stays one folder below
// "Painter/": separators, dots, colons and control bytes are escaped, as is
// the escape character itself; letters of the code page stay, capitals
// marked by "^".
TEST(PainterPieces, ThePaintingsPathNeverLeavesThePainterFolder) {
    using tovik::game::gui::painter_folder_name;
    using tovik::game::gui::painter_image_path;
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Player", "^Player"},
        {"player", "player"},
        {"a^b", "a%5Eb"},
        {"../evil", "%2E%2E%2Fevil"},
        {"..\\..\\x", "%2E%2E%5C%2E%2E%5Cx"},
        {"a:b", "a%3Ab"},
        {"100%", "100%25"},
        {".", "%2E"},
        {"", "%"},
        {std::string("tab\there", 8), "tab%09here"},
        {"\xC0\xED\xED\xE0", "^\xC0\xED\xED\xE0"},  // "Анна"
    };
    for (const auto& [name, folder] : cases) {
        EXPECT_EQ(painter_folder_name(name), folder) << name;
        const std::string path = painter_image_path(name);
        const std::string tail = "Painter/" + folder + "/image.png";
        ASSERT_GE(path.size(), tail.size());
        EXPECT_EQ(path.substr(path.size() - tail.size()), tail) << name;
    }
    EXPECT_NE(painter_folder_name("a/b"), painter_folder_name("a%2Fb")) << "escaping is one to one";
}

// Names that differ only in letter case get folder names that differ
// whether the file system tells letter case apart or not (here: folded as
// a file system that ignores it folds them, Cyrillic letters included).
TEST(PainterPieces, NamesDifferingInCaseNeverShareAFolder) {
    using tovik::game::gui::painter_folder_name;
    const auto folded = [](const std::string& folder) {
        std::wstring text = platform::cp1251_decode(folder);
        for (wchar_t& c : text) {
            if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
            else if (c >= 0x410 && c <= 0x42F) c = wchar_t(c + 0x20);
            else if (c >= 0x400 && c <= 0x40F) c = wchar_t(c + 0x50);
            else if (c == 0x490) c = 0x491;
        }
        return text;
    };
    const std::vector<std::vector<std::string>> families{
        {"Player", "player", "PLAYER", "pLayer"},
        {"\xC0\xED\xED\xE0", "\xE0\xED\xED\xE0", "\xC0\xCD\xCD\xC0"},  // Анна, анна, АННА
        {"\xA8\xEB\xEA\xE0", "\xB8\xEB\xEA\xE0"},                  // Ёлка, ёлка
        {"%41", "%61", "A", "a"},
    };
    for (const auto& family : families)
        for (const std::string& a : family)
            for (const std::string& b : family)
                if (a != b) {
                    EXPECT_NE(folded(painter_folder_name(a)), folded(painter_folder_name(b))) << a << " " << b;
                }
}

// The write goes through a scratch file and a replacement: a picture that
// cannot be written leaves the old file as it was, and no scratch file
// stays behind.
TEST(PainterPieces, ThePngReplacesTheOldFileOnlyWhenWholeAndLeavesNoScratch) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("Painter/Ann/image.png");
    const std::vector<std::uint32_t> red(12, 0x80FF0000u);
    ASSERT_TRUE(tovik::game::gui::write_png_replacing(path, red.data(), 4, 3));
    auto image = ImageLib::image(path, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->pixels[5], 0x80FF0000u);
    EXPECT_FALSE(tovik::game::gui::write_png_replacing(path, nullptr, 4, 3));
    EXPECT_FALSE(tovik::game::gui::write_png_replacing(path, red.data(), 0, 3));
    image = ImageLib::image(path, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels[0], 0x80FF0000u);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename().string(), "image.png");
}

// An 800 x 600 picture into a 400 x 300 frame: k = 2, the scale runs from
// 1 to 0.5 and the visible corner (position + size (1 - s) / 2) from (0, 0)
// to the frame's corner, in step.
TEST(ZoomPlacement, ThePictureShrinksIntoItsFrameCornerInStep) {
    using tovik::game::gui::zoom_placement;
    const std::array<int, 4> box{100, 60, 500, 360};
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const auto p = zoom_placement(t, 800.0f, 600.0f, box);
        const float s = 1.0f / (t + 1.0f);
        EXPECT_FLOAT_EQ(p.scale, s) << t;
        const float u = 2.0f * (1.0f - s);
        EXPECT_NEAR(p.x + 800.0f * (1.0f - s) * 0.5f, 100.0f * u, 1e-3) << t;
        EXPECT_NEAR(p.y + 600.0f * (1.0f - s) * 0.5f, 60.0f * u, 1e-3) << t;
    }
    const auto end = zoom_placement(1.0f, 800.0f, 600.0f, box);
    EXPECT_FLOAT_EQ(end.scale, 0.5f);
    EXPECT_NEAR(end.x + 200.0f, 100.0f, 1e-3);
}

// The cases the formula cannot take draw the picture unscaled at (0, 0):
// a frame as large as the picture on average (0 / 0), a frame of no width
// or height (an infinite ratio), a picture of no size.
TEST(ZoomPlacement, DegenerateFramesDrawThePictureUnscaled) {
    using tovik::game::gui::zoom_placement;
    struct Case {
        float pw, ph;
        std::array<int, 4> box;
    };
    for (const Case& c : {Case{800, 600, {0, 0, 800, 600}}, Case{800, 600, {10, 10, 10, 300}},
                          Case{800, 600, {10, 10, 300, 10}}, Case{0, 0, {10, 10, 300, 200}},
                          Case{800, 600, {10, 10, 5, 5}}})
        for (float t : {0.0f, 0.5f, 1.0f}) {
            const auto p = zoom_placement(t, c.pw, c.ph, c.box);
            EXPECT_EQ(p.scale, 1.0f);
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_EQ(p.y, 0.0f);
        }
}

TEST(ZoomPlacement, LevelCaptionsAreKeyedByTheLevelsStem) {
    EXPECT_EQ(tovik::game::gui::level_caption_key("level1.xml"), "menu/ScalingGameScreen/level1");
    EXPECT_EQ(tovik::game::gui::level_caption_key("level1"), "menu/ScalingGameScreen/level1");
    EXPECT_EQ(tovik::game::gui::level_stem(".xml"), ".xml");
}

}  // namespace
