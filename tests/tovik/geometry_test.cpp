/*
 * Pins down how number pairs are read from text, how floats become ints, how points and rectangles
 * meet, and how a rectangle list is stored in a stream. Two rectangle kinds differ in their rules:
 * Rect2F takes a corner and a size and holds points on all its edges, while Rectangle2 takes two
 * corners and leaves out its right and bottom edges. The list tests write into a memory buffer,
 * then read the collected bytes back, whole or damaged.
 */
#include "tovik/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/tovik/stream_test_types.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

using tovik::math::Point2;
using tovik::math::Rect2F;
using tovik::math::Vector2;

// Each half is read as far as it forms a number and the rest is dropped. In "0.5;1e1" the int
// reader stops at the dot and at the e, giving 0 and 1, where the float reader gives 0.5 and 10. A
// half with no number is 0, and ints out of range stop at the limits of int.
TEST(GeometryPairTextTest, BothReadersTakeTheNumberPrefixesAroundTheFirstSemicolon) {
    struct Case {
        const char* text;
        Vector2<int> ints;
        Vector2<float> floats;
    } cases[] = {
        {"12;34", {12, 34}, {12.0f, 34.0f}},
        {"7; -8", {7, -8}, {7.0f, -8.0f}},
        {"0.5;1e1", {0, 1}, {0.5f, 10.0f}},
        {"abc;12", {0, 12}, {0.0f, 12.0f}},
        {";5", {0, 5}, {0.0f, 5.0f}},
        {"5;", {5, 0}, {5.0f, 0.0f}},
        {"", {0, 0}, {0.0f, 0.0f}},
        {"3", {3, 0}, {3.0f, 0.0f}},
        {"3.9;4", {3, 4}, {3.9f, 4.0f}},
        {"1.5;-2", {1, -2}, {1.5f, -2.0f}},
        {"  +6 ; 2;9", {6, 2}, {6.0f, 2.0f}},
        {"99999999999;-99999999999", {2147483647, -2147483647 - 1}, {99999999999.0f, -99999999999.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::math::parse_int_pair(c.text), c.ints) << '"' << c.text << '"';
        EXPECT_EQ(tovik::math::to_vector2f(c.text), c.floats) << '"' << c.text << '"';
    }
}

TEST(GeometryPairTextTest, ReadingStopsAtTheEndOfTheGivenText) {
    // The view ends inside a longer buffer: the digits after it are not the
    // reader's to see.
    const std::string buffer = "12;345";
    // The view holds "12;3", so the second number is 3; a reader that ran on to the terminating
    // zero would return 345.
    EXPECT_EQ(tovik::math::parse_int_pair(std::string_view(buffer).substr(0, 4)), (Vector2<int>{12, 3}));
    EXPECT_EQ(tovik::math::to_vector2f(std::string_view(buffer).substr(0, 2)), (Vector2<float>{12.0f, 0.0f}));
}

TEST(GeometryRectTest, EdgesBelongToTheRectangleAndOneUnitBeyondDoesNot) {
    // Corner 10, 20 and size 30, 40 put the far edges at 40 and 60. A NaN coordinate fails its
    // comparisons and counts as outside.
    const Rect2F rect(10.0f, 20.0f, 30.0f, 40.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Point2<float> point;
        bool inside;
    } cases[] = {
        {{10.0f, 20.0f}, true},  {{40.0f, 60.0f}, true},  {{40.0f, 20.0f}, true},  {{10.0f, 60.0f}, true},
        {{25.0f, 35.0f}, true},  {{41.0f, 60.0f}, false}, {{40.0f, 61.0f}, false}, {{9.0f, 20.0f}, false},
        {{10.0f, 19.0f}, false}, {{nan, 30.0f}, false},   {{20.0f, nan}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rect.contains(c.point), c.inside) << c.point.x << ", " << c.point.y;
}

TEST(GeometryRectTest, IndexAtGivesTheFirstRectangleHoldingThePoint) {
    const std::vector<Rect2F> rects = {
        {0.0f, 0.0f, 10.0f, 10.0f},
        {5.0f, 5.0f, 10.0f, 10.0f},
        {5.0f, 5.0f, 1.0f, 1.0f},
    };
    EXPECT_EQ(tovik::math::rect_index_at({}, {0.0f, 0.0f}), -1);
    // This point lies in all three rectangles, and the lowest index wins. At 12, 12 the first has
    // ended at 10 but the second reaches 15, giving 1.
    EXPECT_EQ(tovik::math::rect_index_at(rects, {5.5f, 5.5f}), 0);
    EXPECT_EQ(tovik::math::rect_index_at(rects, {12.0f, 12.0f}), 1);
    EXPECT_EQ(tovik::math::rect_index_at(rects, {16.0f, 0.0f}), -1);
}

TEST(GeometryArithmeticTest, ConversionToIntTruncatesTowardZero) {
    // Rounding down would turn -1.7 into -2; dropping the fraction gives -1.
    EXPECT_EQ(tovik::math::to_int(Vector2<float>(-1.7f, 2.9f)), (Vector2<int>{-1, 2}));
    EXPECT_EQ(tovik::math::to_int(Vector2<float>(-0.5f, 0.5f)), (Vector2<int>{0, 0}));
    const Point2<float> from{1.0f, 2.0f};
    EXPECT_EQ(from.vector_to({4.0f, -2.0f}), (Vector2<float>{3.0f, -4.0f}));
    EXPECT_EQ(from + Vector2<float>(0.5f, 0.25f), (Point2<float>{1.5f, 2.25f}));
}

TEST(GeometryRectListTest, ListsRoundTripInTheirRecordLayout) {
    const std::vector<Rect2F> rects = {{1.0f, 2.0f, 3.0f, 4.0f}, {-1.5f, 0.0f, 100.0f, 0.25f}};
    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    tovik::math::write_rect_list(out, rects);
    const std::string bytes = stream_test::contents(buffer);
    // One version byte, four count bytes and two records of 17, each a version byte and four
    // 4-byte floats: 39 in all.
    ASSERT_EQ(bytes.size(), 1u + 4u + 2u * 17u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\0\x02\0\0\0\0", 6)) << "version, count, first record's version";

    stream_test::Input input(bytes);
    tovik::io::IStream in(&input.buffer);
    // The old element has to vanish: reading replaces the list and does not add to it.
    std::vector<Rect2F> read = {{9.0f, 9.0f, 9.0f, 9.0f}};
    tovik::math::read_rect_list(in, read);
    EXPECT_EQ(read, rects);
}

TEST(GeometryRectListTest, AnEmptyListIsTheVersionAndAZeroCount) {
    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    tovik::math::write_rect_list(out, {});
    EXPECT_EQ(stream_test::contents(buffer), std::string(5, '\0'));

    stream_test::Input input(stream_test::contents(buffer));
    tovik::io::IStream in(&input.buffer);
    std::vector<Rect2F> read = {{1.0f, 1.0f, 1.0f, 1.0f}};
    tovik::math::read_rect_list(in, read);
    EXPECT_TRUE(read.empty());
}

TEST(GeometryRectListTest, ATruncatedListFailsTheStreamAndKeepsTheWholeRecords) {
    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    tovik::math::write_rect_list(out, {{1.0f, 2.0f, 3.0f, 4.0f}, {5.0f, 6.0f, 7.0f, 8.0f}});
    const std::string bytes = stream_test::contents(buffer);

    // Cut inside the second record; a count far beyond the data as well.
    stream_test::Bytes huge;
    // A version, a count of 2147483647 and a single byte of record data.
    huge.u8(0).u32(0x7FFFFFFF).u8(0);
    // The first input keeps 36 of 39 bytes: 5 of header, one whole record and 14 bytes of the
    // next. The second has no whole record, so at most one rectangle may come back.
    for (const std::string& damaged : {bytes.substr(0, bytes.size() - 3), huge.data}) {
        stream_test::Input input(damaged);
        tovik::io::IStream in(&input.buffer);
        in.exceptions(0);
        std::vector<Rect2F> read;
        tovik::math::read_rect_list(in, read);
        EXPECT_TRUE(in.fail());
        EXPECT_LE(read.size(), 1u);
    }
}

// The rows fit one rule: on both axes each rectangle must start before the other ends. 0..10 and
// 10..20 fail since 10 < 10 is false, while the zero-width 5..5 passes with 0 < 5 and 5 < 10.
TEST(Rectangle2Test, OverlapNeedsAnInnerPointAndKnowsNoEmptyRectangles) {
    using R = tovik::math::Rectangle2<float>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        R a, b;
        bool overlap;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false},    // a shared edge
        {{0, 0, 10, 10}, {10, 10, 20, 20}, false},   // a shared corner
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false},    // a shared bottom edge
        {{0, 0, 10, 10}, {9.5f, 9.5f, 20, 20}, true},
        {{0, 0, 10, 10}, {5, 0, 5, 10}, true},       // zero width still overlaps
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true},        // inside
        {{0, 0, 10, 10}, {-5, -5, 20, 20}, true},    // around
        {{0, 0, 10, 10}, {11, 0, 20, 10}, false},
        {{0, 0, 10, 10}, {0, -10, 10, -0.5f}, false},
        {{0, 0, 10, 10}, {nan, 0, 10, 10}, false},   // a NaN edge fails its comparison
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::math::rectangles_overlap(c.a, c.b), c.overlap) << c.b.x0 << ' ' << c.b.y0;
        EXPECT_EQ(tovik::math::rectangles_overlap(c.b, c.a), c.overlap) << "swapped " << c.b.x0 << ' ' << c.b.y0;
    }
}

TEST(Rectangle2Test, ContainsTakesTheLeftAndTopEdgesOnly) {
    const tovik::math::Rectangle2<float> r{0, 0, 10, 10};
    for (const Point2<float> in : {Point2<float>{0, 0}, Point2<float>{9.99f, 9.99f}, Point2<float>{0, 9.5f}})
        EXPECT_TRUE(r.contains(in)) << in.x << ',' << in.y;
    for (const Point2<float> out : {Point2<float>{10, 5}, Point2<float>{5, 10}, Point2<float>{-0.01f, 5},
                                    Point2<float>{5, std::numeric_limits<float>::quiet_NaN()}})
        EXPECT_FALSE(r.contains(out)) << out.x << ',' << out.y;
    // Tiles edge to edge never both hold a point.
    const tovik::math::Rectangle2<float> right{10, 0, 20, 10};
    EXPECT_TRUE(right.contains({10, 5}));
    // A rectangle without width holds nothing.
    const tovik::math::Rectangle2<float> flat{5, 0, 5, 10};
    // Holding x = 5 here would need 5 <= x and x < 5 at once.
    EXPECT_FALSE(flat.contains({5, 5}));
}

// Start edges take the smaller value and end edges the larger: {2, 2, 3, 3} with {0, 5, 1, 6}
// gives {0, 2, 3, 6}. An all-zero rectangle is not treated as unset, so its corner at 0, 0 stays
// in the result.
TEST(Rectangle2Test, IncludeOnlyMovesEdgesOutwardAndKeepsAnEmptyRectangleInPlay) {
    using R = tovik::math::Rectangle2<int>;
    struct Case {
        R start, other, grown;
    } cases[] = {
        {{0, 0, 0, 0}, {5, 5, 6, 6}, {0, 0, 6, 6}},  // the empty rectangle is grown, not replaced
        {{2, 2, 3, 3}, {0, 5, 1, 6}, {0, 2, 3, 6}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},
        {{0, 0, 10, 10}, {-3, -4, 12, 13}, {-3, -4, 12, 13}},
        {{5, 5, 6, 6}, {-1, 7, 0, 8}, {-1, 5, 6, 8}},  // signed comparisons
    };
    for (const Case& c : cases) {
        R r = c.start;
        R& same = r.include(c.other.x0, c.other.y0, c.other.x1, c.other.y1);
        EXPECT_EQ(&same, &r);
        EXPECT_EQ(r, c.grown) << r.x0 << ' ' << r.y0 << ' ' << r.x1 << ' ' << r.y1;
    }
    EXPECT_EQ((R{1, 2, 11, 7}.dimensions()), (tovik::math::Dimensions2<int>{10, 5}));
    // Corners in reverse order are neither swapped nor clamped: 1 - 3 gives -2.
    EXPECT_EQ((R{3, 3, 1, 1}.dimensions()), (tovik::math::Dimensions2<int>{-2, -2}));
}

}  // namespace
