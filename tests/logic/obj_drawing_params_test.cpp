/*
 * Checks the quad that an object is drawn into: four corners kept in step with a scale, an angle,
 * an image size and a pivot. The setters refit the corners, and the tests compare them with
 * hand-computed rectangles within a tolerance. Where converging sides make a fit impossible, the
 * call returns false and the object has to stay as it was. The last tests cover the binary form,
 * whose leading version byte decides which trailing fields are present.
 */
#include "logic/obj_drawing_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"

namespace {

using logic_test::Bytes;
using logic_test::read_from;
using logic_test::written;
using tovik::game::logic::Line;
using tovik::game::logic::ObjDrawingParams;
using tovik::game::logic::PointF;

// A point within `tolerance` of the expected one.
::testing::AssertionResult near(const PointF& actual, const PointF& expected, float tolerance) {
    // A NaN coordinate compares false and so counts as a failure; tolerance 0 asks for exact
    // equality.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not within " << tolerance
                                         << " of (" << expected.x << ", " << expected.y << ")";
}

// Corners run from top left through top right and bottom right to bottom left, with y growing
// downwards.
void expect_rectangle(const ObjDrawingParams& p, float left, float top, float right, float bottom, float tolerance) {
    EXPECT_TRUE(near(p.corner(0), {left, top}, tolerance));
    EXPECT_TRUE(near(p.corner(1), {right, top}, tolerance));
    EXPECT_TRUE(near(p.corner(2), {right, bottom}, tolerance));
    EXPECT_TRUE(near(p.corner(3), {left, bottom}, tolerance));
}

// A quad whose side edges meet 21 units above its top: it cannot grow.
ObjDrawingParams steep_trapezoid() {
    ObjDrawingParams p;
    // The half width falls from 64 to 10 over a height of 114, so it reaches zero after another 10
    // * 114 / 54, about 21 units, near y = -71.
    p.m_corners = {PointF{-10, -50}, PointF{10, -50}, PointF{64, 64}, PointF{-64, 64}};
    return p;
}

TEST(ObjDrawingParamsTest, DefaultsMakeTheQuadFromSizeAndPivot) {
    ObjDrawingParams p;
    EXPECT_EQ(p.m_scale, 1.0f);
    EXPECT_EQ(p.m_size, (PointF{128, 128}));
    EXPECT_EQ(p.m_pivot, (PointF{0.5f, 0.5f}));
    // Size 128 times pivot 0.5 puts the origin 64 units from each side.
    expect_rectangle(p, -64, -64, 64, 64, 0);

    ObjDrawingParams changed = p;
    changed.m_extra[2] = 1;
    EXPECT_NE(changed, p);
    changed = p;
    changed.m_tint[0] = 3;
    EXPECT_NE(changed, p);
    changed.corner(2).x += 1;
    changed.reset();
    EXPECT_EQ(changed, p);
}

TEST(QuadGeometryTest, CornerIndexFunctions) {
    using namespace tovik::game::logic;
    // Edge i joins corner i to the next one, and edge 3 closes the ring from 3 to 0. The order of
    // the two arguments does not matter.
    const struct {
        int a, b, edge;
    } edges[] = {{0, 1, 0}, {1, 0, 0}, {2, 1, 1}, {2, 3, 2}, {0, 3, 3}, {3, 0, 3}};
    for (const auto& e : edges) EXPECT_EQ(edge_between(e.a, e.b), e.edge) << e.a << "-" << e.b;
    EXPECT_EQ(corner_neighbours(0), (std::pair{1, 3}));
    EXPECT_EQ(corner_neighbours(1), (std::pair{0, 2}));
    EXPECT_EQ(split_index(3), (std::tuple{1, 0, 1}));
    EXPECT_EQ(split_index(2), (std::tuple{0, 1, 1}));
}

TEST(QuadGeometryTest, LinesMeetUnlessParallel) {
    using tovik::game::logic::line_intersection;
    // The second line is vertical at x = 3 and meets the x axis at (3, 0). Directions that are
    // exactly opposite count as parallel too, so the later call yields no point.
    const auto cut = line_intersection(Line{{0, 0}, {1, 0}}, Line{{3, -2}, {0, 1}});
    ASSERT_TRUE(cut);
    EXPECT_TRUE(near(*cut, {3, 0}, 1e-5f));
    EXPECT_FALSE(line_intersection(Line{{0, 0}, {1, 0}}, Line{{0, 5}, {-1, 0}}));

    tovik::game::logic::Parallelogram parallelogram;
    EXPECT_TRUE(parallelogram.m_unset);
    // The fourth corner is the first plus the third minus the second: (0 + 3 - 2, 0 + 1 - 0) = (1,
    // 1).
    parallelogram.set({0, 0}, {2, 0}, {3, 1});
    EXPECT_FALSE(parallelogram.m_unset);
    EXPECT_EQ(parallelogram.p3, (PointF{1, 1}));
}

TEST(QuadGeometryTest, EdgesCentreAndLongestEdge) {
    ObjDrawingParams p;
    p.m_corners = {PointF{0, 0}, PointF{10, 0}, PointF{10, 4}, PointF{0, 4}};
    EXPECT_EQ(p.longest_edge(), 0);  // edges 0 and 2 tie: the first wins
    // Edge 1 joins (10, 0) to (10, 4), yet its line starts at the lower corner and its unit
    // direction points up, towards smaller y.
    const Line right = p.edge_line(1);
    EXPECT_EQ(right.point, (PointF{10, 4}));
    EXPECT_TRUE(near(right.direction, {0, -1}, 1e-6f));
    EXPECT_TRUE(near(p.centre(), {5, 2}, 1e-5f));
    // Parallel opposite edges: the centre line takes the edge's direction.
    EXPECT_TRUE(near(p.centre_line(0, {1, 1}).direction, {1, 0}, 1e-6f));
    EXPECT_TRUE(near(p.centre_line(1, {1, 1}).direction, {0, -1}, 1e-6f));

    // Converging sides: the line u = const runs towards the vanishing point.
    ObjDrawingParams t = steep_trapezoid();
    // The trapezoid is symmetric about x = 0, so its centre and the point where its sides meet
    // both lie there, and the line through them has no x part.
    const Line v = t.centre_line(1, t.centre());
    EXPECT_NEAR(v.direction.x, 0, 1e-5f);
}

TEST(QuadGeometryTest, QuadPointFindsCentreAndCorner) {
    ObjDrawingParams p;
    p.m_corners = {PointF{-50, -20}, PointF{150, -20}, PointF{150, 80}, PointF{-50, 80}};
    EXPECT_TRUE(near(p.quad_point({0.5f, 0.5f}, 200, 100), {50, 30}, 0.05f));
    EXPECT_TRUE(near(p.quad_point({0, 0}, 200, 100), {-50, -20}, 0.1f));
    // Three quarters of 200 from -50 gives 100, and a quarter of 100 from -20 gives 5. The unequal
    // fractions would reveal swapped axes.
    EXPECT_TRUE(near(p.quad_point({0.75f, 0.25f}, 200, 100), {100, 5}, 0.1f));
}

TEST(QuadGeometryTest, GrowOnASquareAddsOneWidthOnEverySide) {
    ObjDrawingParams p;
    // The square is 128 wide, so each side moves out from 64 to 192.
    ASSERT_TRUE(p.grow());
    expect_rectangle(p, -192, -192, 192, 192, 0.01f);

    ObjDrawingParams t = steep_trapezoid();
    const ObjDrawingParams before = t;
    EXPECT_FALSE(t.grow());
    EXPECT_EQ(t, before);
}

TEST(QuadGeometryTest, SetScaleScalesAboutThePivotAndLogsOnce) {
    ObjDrawingParams p;
    {
        tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
        // Setting the scale it already has succeeds, logs nothing and leaves the object exactly
        // equal.
        EXPECT_TRUE(p.set_scale(1.0f));
        EXPECT_EQ(info.text(), "");
        EXPECT_EQ(p, ObjDrawingParams());

        EXPECT_TRUE(p.set_scale(2.0f));
        EXPECT_EQ(info.text(), "set_scale(2)\n");
    }
    EXPECT_EQ(p.m_scale, 2.0f);
    expect_rectangle(p, -128, -128, 128, 128, 0.1f);

    ObjDrawingParams q;
    // The pivot lies at -32 + 0.25 * 128 = 0, so halving about it takes the sides from -32 and 96
    // to -16 and 48.
    q.m_pivot = {0.25f, 0.5f};
    q.m_corners = {PointF{-32, -64}, PointF{96, -64}, PointF{96, 64}, PointF{-32, 64}};
    ASSERT_TRUE(q.set_scale(0.5f));
    expect_rectangle(q, -16, -32, 48, 32, 0.1f);
}

TEST(QuadGeometryTest, FailedFitLeavesQuadAndValuesAsTheyWere) {
    ObjDrawingParams t = steep_trapezoid();
    const ObjDrawingParams before = t;
    // Comparing the whole object shows that a scale or angle is not stored when the corners could
    // not follow it.
    EXPECT_FALSE(t.set_scale(3.0f));
    EXPECT_EQ(t, before);
    EXPECT_FALSE(t.set_angle(0.3f));
    EXPECT_EQ(t, before);
}

TEST(QuadGeometryTest, SetImageKeepsThePivotsPlace) {
    ObjDrawingParams p;
    p.set_image({256, 128}, {0.5f, 0.5f});
    EXPECT_EQ(p.m_size, (PointF{256, 128}));
    expect_rectangle(p, -128, -64, 128, 64, 0.1f);
    EXPECT_TRUE(near(p.quad_point({0.5f, 0.5f}, 256, 128), {0, 0}, 0.1f));

    // The same size and pivot again change nothing.
    const ObjDrawingParams before = p;
    p.set_image({256, 128}, {0.5f, 0.5f});
    EXPECT_EQ(p, before);

    // A new pivot lands where the old one was.
    ObjDrawingParams q;
    // The pivot stays at the origin, so the left side goes to 0 - 0.25 * 128 = -32 and the right
    // side to 96.
    q.set_image({128, 128}, {0.25f, 0.25f});
    expect_rectangle(q, -32, -32, 96, 96, 0.1f);
}

TEST(QuadGeometryTest, SetImageWithoutAUsableSizeKeepsTheDefaultQuad) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The pivot is refused together with the size. NaN equals nothing, not even itself, so
    // equality with a fresh object also proves that the NaN pivot was not stored.
    for (const PointF size : {PointF{0, 0}, PointF{0, 64}, PointF{nan, 64}, PointF{64, inf}, PointF{-5, 64}}) {
        ObjDrawingParams p;
        p.set_image(size, {nan, 0.5f});
        EXPECT_EQ(p, ObjDrawingParams()) << size.x << " x " << size.y;
    }
}

TEST(QuadGeometryTest, RotationFitsTheBoundingBox) {
    ObjDrawingParams quarter;
    ASSERT_TRUE(quarter.set_angle(std::numbers::pi_v<float> / 2));
    expect_rectangle(quarter, -64, -64, 64, 64, 0.2f);

    // The corners form the upright box around the turned picture, so a 128 square at 45 degrees
    // needs 64 * sqrt(2), about 90.5, on each side. A positive angle turns anticlockwise on
    // screen.
    ObjDrawingParams eighth;
    ASSERT_TRUE(eighth.set_angle(std::numbers::pi_v<float> / 4));
    const float half = 64 * std::numbers::sqrt2_v<float>;
    expect_rectangle(eighth, -half, -half, half, half, 0.2f);
    EXPECT_TRUE(eighth.set_angle(eighth.m_angle));
    // Turned by an eighth, the picture's top-left corner touches the box's
    // left side half-way down.
    EXPECT_TRUE(near(eighth.quad_point({0, 0}, 128, 128), {-half, 0}, 0.2f));
}

TEST(QuadGeometryTest, EdgeDragsKeepLengthOneAndStopBeforeTheVanishingPoint) {
    ObjDrawingParams p;
    p.m_corners = {PointF{0, 0}, PointF{5, 0}, PointF{5, 5}, PointF{0, 5}};
    // Moving both ends inwards by 3 would make an edge of length 5 cross over, so each stops after
    // 2.
    p.stretch_edge(0, -3);
    EXPECT_TRUE(near(p.corner(0), {2, 0}, 1e-5f));
    EXPECT_TRUE(near(p.corner(1), {3, 0}, 1e-5f));

    // The bottom edge meets the top edge's line at (40, 0).
    ObjDrawingParams q;
    q.m_corners = {PointF{0, 0}, PointF{10, 0}, PointF{20, 5}, PointF{0, 10}};
    // A shift by 50 would pass the meeting point at 40. The edge, 10 long before, ends one unit
    // long and one unit short of that point.
    q.shift_edge(0, 50);
    EXPECT_TRUE(near(q.corner(0), {38, 0}, 1e-4f));
    EXPECT_TRUE(near(q.corner(1), {39, 0}, 1e-4f));

    ObjDrawingParams r;
    r.m_corners = {PointF{0, 0}, PointF{10, 0}, PointF{10, 10}, PointF{0, 10}};
    r.shift_edge(3, 4);  // the left edge runs upwards: both corners move up
    EXPECT_TRUE(near(r.corner(3), {0, 6}, 1e-5f));
    EXPECT_TRUE(near(r.corner(0), {0, -4}, 1e-5f));
}

// The bytes of the version-3 fields: colours, angle, scale, tint, corners.
Bytes version3_body(std::uint8_t version) {
    Bytes b;
    // The version argument changes just the first byte; what follows is the same for versions 3 to
    // 6, and later versions append their fields behind it.
    b.u8(version).f32(0.1f).f32(0.2f).f32(0.3f).f32(-0.4f).f32(0.5f).f32(0.25f).f32(1.5f).u8(1);
    b.f32(10).f32(20).f32(30);
    b.pair(-1, -2).pair(3, -2).pair(3, 4).pair(-1, 4);
    return b;
}

TEST(ObjDrawingParamsStreamTest, EveryVersionReadsWithItsDefaults) {
    struct Case {
        std::uint8_t version;
        bool has_size, has_mirrors, has_extra;
    } cases[] = {{3, false, false, false}, {4, true, false, false}, {5, true, true, false}, {6, true, true, true}};
    for (const Case& c : cases) {
        Bytes b = version3_body(c.version);
        if (c.has_size) b.pair(40, 60).pair(0.25f, 0.75f);
        if (c.has_mirrors) b.u8(1).u8(0);
        if (c.has_extra) b.f32(7).f32(8).f32(9);

        ObjDrawingParams p;
        // Values unlike the defaults separate two behaviours: an absent size, pivot or mirror pair
        // is set to its default, while absent extras keep the 5 already there.
        p.m_size = {1, 1};
        p.m_pivot = {0, 0};
        p.m_mirror_x = p.m_mirror_y = true;
        p.m_extra = {5, 5, 5};
        ASSERT_TRUE(read_from(b.str(), p)) << int(c.version);
        EXPECT_EQ(p.m_brightness, 0.1f);
        EXPECT_EQ(p.m_hue, -0.4f);
        EXPECT_EQ(p.m_angle, 0.25f);
        EXPECT_EQ(p.m_scale, 1.5f);
        EXPECT_TRUE(p.m_colorize);
        EXPECT_EQ(p.m_tint[2], 30.0f);
        EXPECT_EQ(p.corner(2), (PointF{3, 4}));
        EXPECT_EQ(p.m_size, c.has_size ? PointF(40, 60) : PointF(128, 128)) << int(c.version);
        EXPECT_EQ(p.m_pivot, c.has_size ? PointF(0.25f, 0.75f) : PointF(0.5f, 0.5f)) << int(c.version);
        EXPECT_EQ(p.m_mirror_x, c.has_mirrors) << int(c.version);
        EXPECT_FALSE(p.m_mirror_y);
        EXPECT_EQ(p.m_extra[0], c.has_extra ? 7.0f : 5.0f) << int(c.version);
    }
}

TEST(ObjDrawingParamsStreamTest, WritesVersionSixAndReadsItBack) {
    ObjDrawingParams p;
    p.m_contrast = 0.5f;
    p.m_mirror_y = true;
    p.m_extra = {1, 2, 3};
    p.set_image({64, 32}, {0.5f, 1});
    const std::string bytes = written(p);
    // In order: version, seven floats, the colorize byte, tint, corners, size, pivot, two mirror
    // bytes and the extras, 104 bytes together.
    EXPECT_EQ(bytes.size(), 1u + 7 * 4 + 1 + 12 + 32 + 8 + 8 + 2 + 12);
    EXPECT_EQ(bytes[0], 6);
    ObjDrawingParams back;
    ASSERT_TRUE(read_from(bytes, back));
    EXPECT_EQ(back, p);

    // Forty bytes end inside the third tint value, which occupies bytes 38 to 41.
    EXPECT_THROW(read_from(bytes.substr(0, 40), back), tovik::io::Failure);
}

}  // namespace
