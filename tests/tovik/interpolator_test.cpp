/*
 * Pins down the numbers a keyframe curve gives for plain floats and for two-component vectors.
 * Tests add keys as value and time, sample the curve with value_at and compare with weights worked
 * out by hand, including samples outside the keys and at NaN. Keys may come in shuffled order or
 * with repeated times. The last test sends a curve through an in-memory stream and samples the
 * copy.
 */
#include "tovik/interpolator.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/tovik/stream_test_types.h"
#include "tovik/stream_buf.h"

namespace {

using tovik::g::CubicInterpolator;
using tovik::math::Vector2;

// Zero end tangents make the curve leave the first key and reach the last one flat. They are set
// explicitly because an end without a given tangent takes the difference to its neighbour instead.
CubicInterpolator<float> at_rest() {
    CubicInterpolator<float> curve;
    curve.set_start_tangent(0.0f);
    curve.set_end_tangent(0.0f);
    return curve;
}

// With flat ends the value is 10 * (3t^2 - 2t^3): at t = 0.25 that is 10 * (0.1875 - 0.03125) =
// 1.5625. Times outside the keys hold the nearest end value, and a NaN time gives the first.
TEST(InterpolatorTest, TwoKeysAtRestFollowTheHermiteWeights) {
    CubicInterpolator<float> curve = at_rest();
    curve.add_key(0.0f, 0.0f);
    curve.add_key(10.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float time;
        float value;
    } cases[] = {
        {-5.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 1.5625f}, {0.5f, 5.0f}, {0.75f, 8.4375f},
        {1.0f, 10.0f}, {7.0f, 10.0f}, {nan, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(curve.value_at(c.time), c.value) << c.time;
}

TEST(InterpolatorTest, KeysInAnyOrderGiveTheSameCurve) {
    CubicInterpolator<float> ordered = at_rest();
    CubicInterpolator<float> shuffled = at_rest();
    const float values[] = {0.0f, 4.0f, -2.0f, 8.0f};
    const float times[] = {0.0f, 1.0f, 3.0f, 4.0f};
    for (int i = 0; i < 4; ++i) ordered.add_key(values[i], times[i]);
    for (int i : {2, 0, 3, 1}) shuffled.add_key(values[i], times[i]);
    // The step of 0.125 is exact in binary, so the samples land on the key times themselves.
    for (float t = -1.0f; t <= 5.0f; t += 0.125f) EXPECT_EQ(ordered.value_at(t), shuffled.value_at(t)) << t;
    // Inner keys are passed through exactly.
    EXPECT_EQ(shuffled.value_at(1.0f), 4.0f);
    EXPECT_EQ(shuffled.value_at(3.0f), -2.0f);
}

TEST(InterpolatorTest, InnerTangentsFollowTensionContinuityAndBias) {
    // Keys 0, 10, 40 at times 0, 1, 2; halfway through the second segment
    // the value is (v1 + v2) / 2 + (out1 - in2) / 8 with in2 = v2 - v1 = 30
    // (no end tangent given) and out1 from the settings.
    struct Case {
        float tension, continuity, bias;
        float out1;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 20.0f},   // Catmull-Rom: (40 - 0) / 2
        {0.5f, 0.0f, 0.0f, 15.0f},   // A = 15, D = 0
        {0.0f, 0.0f, 1.0f, 30.0f},   // the whole outgoing difference
        {0.0f, 0.0f, -1.0f, 10.0f},  // the whole incoming difference
        {0.0f, 0.5f, 0.0f, 10.0f},   // (10 + 0.5 * 20) * 0.5
    };
    for (const Case& c : cases) {
        CubicInterpolator<float> curve;
        curve.set_tension(c.tension);
        curve.set_continuity(c.continuity);
        curve.set_bias(c.bias);
        curve.add_key(0.0f, 0.0f);
        curve.add_key(10.0f, 1.0f);
        curve.add_key(40.0f, 2.0f);
        // 25 is (10 + 40) / 2. In the Catmull-Rom case the result is 25 + (20 - 30) / 8 = 23.75.
        EXPECT_FLOAT_EQ(curve.value_at(1.5f), 25.0f + (c.out1 - 30.0f) / 8.0f)
            << c.tension << " " << c.continuity << " " << c.bias;
    }
}

TEST(InterpolatorTest, VectorCurvesWorkComponentByComponent) {
    CubicInterpolator<Vector2<float>> curve;
    curve.set_start_tangent({});
    curve.set_end_tangent({});
    curve.add_key({0.0f, 100.0f}, 2.0f);
    curve.add_key({10.0f, 0.0f}, 4.0f);
    // Time 2.5 is a quarter of the way from 2 to 4, so each component has covered 0.15625 of its
    // own difference.
    EXPECT_EQ(curve.value_at(2.5f), (Vector2<float>{1.5625f, 100.0f - 15.625f}));
    EXPECT_EQ(curve.value_at(1.0f), (Vector2<float>{0.0f, 100.0f}));
}

TEST(InterpolatorTest, KeysWithNanOrEqualTimesStayWithinTheList) {
    CubicInterpolator<float> curve = at_rest();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fourteen of the 40 keys get a NaN time; the other 26 share the five times 0 to 4.
    for (int i = 0; i < 40; ++i) curve.add_key(float(i), (i % 3 == 0) ? nan : float(i % 5));
    for (float t = -1.0f; t < 6.0f; t += 0.5f) {
        const float v = curve.value_at(t);
        // Only a NaN differs from itself, so v == v asks for a number.
        EXPECT_TRUE(v == v || t != t) << t;
    }
}

TEST(InterpolatorTest, StreamFormRoundTripsEveryField) {
    CubicInterpolator<Vector2<float>> curve;
    curve.set_tension(0.5f);
    curve.set_bias(-0.25f);
    curve.set_start_tangent({1.0f, 2.0f});
    curve.add_key({1.0f, 1.0f}, 1.0f);
    curve.add_key({5.0f, -3.0f}, 0.0f);
    curve.add_key({2.0f, 8.0f}, 2.0f);
    const Vector2<float> before = curve.value_at(0.7f);

    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    curve.write(out);
    const std::string bytes = stream_test::contents(buffer);
    // Version word, three settings, count, three keys of 28 bytes, three
    // flags, two tangents.
    ASSERT_EQ(bytes.size(), 4u + 12u + 4u + 3u * 28u + 3u + 16u);
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\0\0\0", 4));

    stream_test::Input input(bytes);
    tovik::io::IStream in(&input.buffer);
    CubicInterpolator<Vector2<float>> copy;
    copy.read(in);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(copy.tension(), 0.5f);
    EXPECT_EQ(copy.bias(), -0.25f);
    ASSERT_EQ(copy.keys().size(), 3u);
    // The sample depends on keys and tangents together, so it also covers what is not compared by
    // itself above.
    EXPECT_EQ(copy.value_at(0.7f), before);
}

}  // namespace
