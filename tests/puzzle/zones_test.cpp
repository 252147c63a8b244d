/*
 * Checks the zones from which random positions are drawn: a box, and a compound that picks one of
 * its children by area and asks it for a point. ScriptedRand replaces the random source within its
 * scope, so a test fixes the draws and can work out the result. The last tests write zones to a
 * memory buffer and read them back, which ties down the stored layout and the sharing of children.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include <boost/make_shared.hpp>

#include "puzzle/zones.h"
#include "tests/puzzle/puzzle_fixture.h"
#include "tests/tovik/stream_test_types.h"
#include "tovik/boost_io.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

using puzzle_test::ScriptedRand;
using tovik::puzzle::ZoneBox;
using tovik::puzzle::ZoneCompound;

TEST(ZoneBoxTest, ContainsLeavesTheRightAndBottomEdgesOut) {
    const ZoneBox box(10, 20, 30, 60);
    EXPECT_TRUE(box.contains(10, 20));
    EXPECT_TRUE(box.contains(29.9f, 59.9f));
    EXPECT_FALSE(box.contains(30, 30));
    EXPECT_FALSE(box.contains(15, 60));
    EXPECT_FALSE(box.contains(9.9f, 30));
    EXPECT_FLOAT_EQ(box.area(), 800.0f);
    EXPECT_FLOAT_EQ(box.center().x, 20.0f);
    EXPECT_FLOAT_EQ(box.center().y, 40.0f);
    // The radius is half the diagonal: the half sides are 10 and 20, about 22.4.
    EXPECT_FLOAT_EQ(box.radius(), std::hypot(10.0f, 20.0f));
    EXPECT_FALSE(ZoneBox(5, 5, 5, 9).contains(5, 6)) << "a box without width holds nothing";
}

TEST(ZoneBoxTest, NegativeSizesAreEmpty) {
    EXPECT_EQ(ZoneBox(10, 0, 0, 10).area(), 0.0f);
    EXPECT_EQ(ZoneBox(0, 10, 10, 0).area(), 0.0f);
    // Multiplying the raw sides would give -10 * -10 = 100, so the signs must be looked at before
    // the product.
    EXPECT_EQ(ZoneBox(10, 10, 0, 0).area(), 0.0f) << "two negative sides make no positive area";
}

TEST(ZoneBoxTest, RandomPointCoversTheBoxWithBothEnds) {
    const ZoneBox box(-7, 3, 93, 53);
    for (int r = 0; r <= 32767; ++r) {
        // The second draw runs against the first, so both axes pass through their whole range in
        // one loop. Leaving the scope clears the script, so draws left over cannot reach the next
        // round.
        ScriptedRand rand({r, 32767 - r});
        const auto p = box.random_point();
        ASSERT_GE(p.x, -7.0f);
        // Unlike contains, a random point may lie on the right or bottom edge: a draw of 32767
        // gives exactly x1 or y1.
        ASSERT_LE(p.x, 93.0f);
        ASSERT_GE(p.y, 3.0f);
        ASSERT_LE(p.y, 53.0f);
    }
    {
        ScriptedRand rand({0, 32767});  // r1 gives y, r2 gives x
        const auto p = box.random_point();
        EXPECT_FLOAT_EQ(p.x, 93.0f);
        EXPECT_FLOAT_EQ(p.y, 3.0f);
    }
    {
        ScriptedRand rand({32767, 0});
        const auto p = box.random_point();
        EXPECT_FLOAT_EQ(p.x, -7.0f);
        EXPECT_FLOAT_EQ(p.y, 53.0f);
    }
    ScriptedRand rand({12345, 23456});
    EXPECT_EQ(ZoneBox(4, 0, 4, 10).random_point().x, 4.0f) << "x0 = x1 gives x0";
}

TEST(ZoneCompoundTest, CentreIsTheMeanOfChildCentresAndRadiusReachesEveryChild) {
    ZoneCompound c;
    EXPECT_EQ(c.area(), 0.0f);
    EXPECT_EQ(c.pick_child(), nullptr);
    c.add(boost::make_shared<ZoneBox>(0, 0, 10, 10));     // centre (5, 5), area 100
    c.add(boost::make_shared<ZoneBox>(20, 0, 60, 10));    // centre (40, 5), area 400
    EXPECT_FLOAT_EQ(c.center().x, 22.5f) << "not the area-weighted 33";
    EXPECT_FLOAT_EQ(c.center().y, 5.0f);
    EXPECT_FLOAT_EQ(c.area(), 500.0f);
    // The second child decides: its centre is 17.5 from the mean and its own radius is about 20.6,
    // so 38.1 in all. The first child reaches only 17.5 + 7.1.
    EXPECT_FLOAT_EQ(c.radius(), 17.5f + std::hypot(20.0f, 5.0f));
    EXPECT_TRUE(c.contains(30, 5));
    // The point lies in the gap between the children, well within the radius: containing is
    // decided by the children themselves.
    EXPECT_FALSE(c.contains(15, 5));
}

TEST(ZoneCompoundTest, PickChildWeighsByAreaAndPassesEmptyBoxes) {
    auto a = boost::make_shared<ZoneBox>(0, 0, 10, 10);       // 100
    auto negative = boost::make_shared<ZoneBox>(50, 0, 0, 10);
    auto b = boost::make_shared<ZoneBox>(0, 0, 30, 10);       // 300
    auto empty = boost::make_shared<ZoneBox>(0, 0, 0, 10);
    ZoneCompound c;
    for (const auto& z : {a, negative, b, empty}) c.add(z);
    struct Case {
        int r;
        boost::shared_ptr<ZoneBox> want;
    };
    // The areas add up to 400 and the first box has 100 of them, a quarter. 8191 is just under a
    // quarter of 32767 and 8192 just over, so the choice changes between them.
    for (const Case& k : {Case{0, a}, Case{8191, a}, Case{8192, b}, Case{20000, b}, Case{32767, b}}) {
        ScriptedRand rand({k.r});
        EXPECT_EQ(c.pick_child(), k.want) << k.r;
    }
    // 32767 is 7 * 4681, so steps of 7 still test both ends of the range.
    for (int r = 0; r <= 32767; r += 7) {
        ScriptedRand rand({r});
        const auto picked = c.pick_child();
        ASSERT_TRUE(picked == a || picked == b) << "negative and empty boxes are never chosen: " << r;
    }

    ZoneCompound none;
    none.add(negative);
    none.add(empty);
    ScriptedRand rand({32767});
    EXPECT_EQ(none.pick_child(), negative) << "no area at all: the first child";
}

TEST(ZoneCompoundTest, RandomPointComesFromThePickedChildOrTheCentre) {
    ZoneCompound c;
    // An empty compound has no child to ask and gives its centre, which is 0.
    EXPECT_EQ(c.random_point().x, 0.0f);
    c.add(boost::make_shared<ZoneBox>(0, 0, 10, 10));
    c.add(boost::make_shared<ZoneBox>(100, 100, 110, 110));
    // The first draw picks the child, here the last one, and the other two give y and x within it,
    // here its corner (100, 100).
    ScriptedRand rand({32767, 0, 0});
    const auto p = c.random_point();
    EXPECT_TRUE(ZoneBox(100, 100, 110.01f, 110.01f).contains(p.x, p.y));
}

// Copies the bytes because reading a float through an integer pointer is undefined in C++.
std::uint32_t float_bits(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(ZoneStoredTest, ABoxIsTwoVersionBytesAndFourFloats) {
    const ZoneBox box(1.5f, -2.0f, 640.0f, 480.25f);
    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    box.write(out);
    // The layout is 18 bytes: two version bytes, then x0, y0, x1 and y1. Changing the order or the
    // width of a field would make zones stored earlier unreadable.
    EXPECT_EQ(stream_test::contents(buffer), stream_test::Bytes{}
                                                 .u8(0)
                                                 .u8(0)
                                                 .u32(float_bits(1.5f))
                                                 .u32(float_bits(-2.0f))
                                                 .u32(float_bits(640.0f))
                                                 .u32(float_bits(480.25f))
                                                 .data);
    tovik::io::IStream in(&buffer);
    ZoneBox back;
    back.read(in);
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(back.x0, 1.5f);
    EXPECT_EQ(back.y0, -2.0f);
    EXPECT_EQ(back.x1, 640.0f);
    EXPECT_EQ(back.y1, 480.25f);
}

// The first and third child are one object. Writing it as two copies would read back with equal
// values, so the test compares addresses, not contents.
TEST(ZoneStoredTest, AChildHeldTwiceReadsBackAsOneObject) {
    auto shared = boost::make_shared<ZoneBox>(0, 0, 10, 20);
    ZoneCompound c;
    c.add(shared);
    c.add(boost::make_shared<ZoneBox>(50, 50, 60, 60));
    c.add(shared);
    tovik::io::MemBuf buffer;
    {
        tovik::io::OStream out(&buffer);
        out.write_object(&c);
        ASSERT_TRUE(out.good());
    }
    tovik::io::IStream in(&buffer);
    // The object read back is newly created and belongs to the caller, so the unique_ptr takes it
    // over at once.
    std::unique_ptr<ZoneCompound> back(in.read_object_as<ZoneCompound>());
    ASSERT_TRUE(in.ok());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->children().size(), 3u);
    EXPECT_EQ(back->children()[0].get(), back->children()[2].get()) << "one object again";
    EXPECT_NE(back->children()[0].get(), back->children()[1].get());
    const auto* box = dynamic_cast<const ZoneBox*>(back->children()[0].get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->y1, 20.0f);
    // These values must match after reading as well, so a reader that restored the children
    // without bringing the area, radius and centre up to date would fail here.
    EXPECT_FLOAT_EQ(back->area(), c.area());
    EXPECT_FLOAT_EQ(back->radius(), c.radius());
    EXPECT_FLOAT_EQ(back->center().x, c.center().x);
    EXPECT_FLOAT_EQ(back->center().y, c.center().y);
}

}  // namespace
