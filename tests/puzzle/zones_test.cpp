#include <gtest/gtest.h>

#include <memory>

#include "puzzle/zones.h"
#include "tests/puzzle/puzzle_fixture.h"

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
    EXPECT_FLOAT_EQ(box.radius(), std::hypot(10.0f, 20.0f));
    EXPECT_FALSE(ZoneBox(5, 5, 5, 9).contains(5, 6)) << "a box without width holds nothing";
}

TEST(ZoneBoxTest, NegativeSizesAreEmpty) {
    EXPECT_EQ(ZoneBox(10, 0, 0, 10).area(), 0.0f);
    EXPECT_EQ(ZoneBox(0, 10, 10, 0).area(), 0.0f);
    EXPECT_EQ(ZoneBox(10, 10, 0, 0).area(), 0.0f) << "two negative sides make no positive area";
}

TEST(ZoneBoxTest, RandomPointCoversTheBoxWithBothEnds) {
    const ZoneBox box(-7, 3, 93, 53);
    for (int r = 0; r <= 32767; ++r) {
        ScriptedRand rand({r, 32767 - r});
        const auto p = box.random_point();
        ASSERT_GE(p.x, -7.0f);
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
    c.add(std::make_shared<ZoneBox>(0, 0, 10, 10));     // centre (5, 5), area 100
    c.add(std::make_shared<ZoneBox>(20, 0, 60, 10));    // centre (40, 5), area 400
    EXPECT_FLOAT_EQ(c.center().x, 22.5f) << "not the area-weighted 33";
    EXPECT_FLOAT_EQ(c.center().y, 5.0f);
    EXPECT_FLOAT_EQ(c.area(), 500.0f);
    EXPECT_FLOAT_EQ(c.radius(), 17.5f + std::hypot(20.0f, 5.0f));
    EXPECT_TRUE(c.contains(30, 5));
    EXPECT_FALSE(c.contains(15, 5));
}

TEST(ZoneCompoundTest, PickChildWeighsByAreaAndPassesEmptyBoxes) {
    auto a = std::make_shared<ZoneBox>(0, 0, 10, 10);       // 100
    auto negative = std::make_shared<ZoneBox>(50, 0, 0, 10);
    auto b = std::make_shared<ZoneBox>(0, 0, 30, 10);       // 300
    auto empty = std::make_shared<ZoneBox>(0, 0, 0, 10);
    ZoneCompound c;
    for (const auto& z : {a, negative, b, empty}) c.add(z);
    struct Case {
        int r;
        std::shared_ptr<ZoneBox> want;
    };
    for (const Case& k : {Case{0, a}, Case{8191, a}, Case{8192, b}, Case{20000, b}, Case{32767, b}}) {
        ScriptedRand rand({k.r});
        EXPECT_EQ(c.pick_child(), k.want) << k.r;
    }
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
    EXPECT_EQ(c.random_point().x, 0.0f);
    c.add(std::make_shared<ZoneBox>(0, 0, 10, 10));
    c.add(std::make_shared<ZoneBox>(100, 100, 110, 110));
    ScriptedRand rand({32767, 0, 0});
    const auto p = c.random_point();
    EXPECT_TRUE(ZoneBox(100, 100, 110.01f, 110.01f).contains(p.x, p.y));
}

}  // namespace
