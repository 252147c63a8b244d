/*
 * Checks the defaults, the equality and the stream form of a position, with attention to its data
 * bytes. Records are written and read through memory, and the bytes of version 0 are built by
 * hand.
 */
#include "logic/position.h"

#include <gtest/gtest.h>

#include "tests/logic/stream_bytes.h"

namespace {

using logic_test::Bytes;
using logic_test::read_from;
using logic_test::written;
using tovik::game::logic::ObjDrawingParams;
using tovik::game::logic::PointF;
using tovik::game::logic::Position;

TEST(PositionTest, DefaultsAndEquality) {
    const Position p;
    EXPECT_EQ(p.m_window, 0);
    EXPECT_EQ(p.m_plane, -1);
    EXPECT_EQ(p.m_level, 0);
    EXPECT_FALSE(p.m_visible);
    EXPECT_TRUE(p.data().empty());

    const Position q(1, 2, {3, 4}, 5, true);
    EXPECT_EQ(q.m_point, (PointF{3, 4}));
    EXPECT_EQ(q.m_params, ObjDrawingParams());

    Position a = q, b = q;
    a.set_data(std::string("\x01\x02", 2));
    b.set_data(std::string("\x01\x03", 2));
    EXPECT_NE(a, b);
    b.set_data(a.data());
    EXPECT_EQ(a, b);
    b.m_shadow_params.m_alpha = 0.5f;
    EXPECT_NE(a, b);
}

TEST(PositionTest, StreamFormRoundTripsAndVersionZeroHasNoData) {
    Position p(1, 2, {3.5f, -4}, 7, true);
    p.m_params.m_hue = 0.25f;
    // The length is given because the zero byte in the middle would otherwise end the text.
    p.set_data(std::string("x\0y", 3));
    const std::string bytes = written(p);
    // The leading byte is the version; the integer after it is the first constructor argument.
    EXPECT_EQ(bytes.substr(0, 5), Bytes().u8(1).i32(1).str());
    Position back;
    ASSERT_TRUE(read_from(bytes, back));
    EXPECT_EQ(back, p);

    Position plain;
    ASSERT_TRUE(read_from(written(Position()), plain));
    EXPECT_EQ(plain, Position());

    // Version 0: the same fields without the data bytes.
    const std::string params = written(ObjDrawingParams());
    const std::string v0 = Bytes().u8(0).i32(2).i32(0).pair(1, 2).i32(9).u8(0).raw(params).raw(params).str();
    Position old;
    // Reading version 0 has to clear this, as those bytes carry no data field; a leftover would
    // fail the comparison below.
    old.set_data("stale");
    ASSERT_TRUE(read_from(v0, old));
    EXPECT_EQ(old, Position(2, 0, {1, 2}, 9, false));
}

}  // namespace
