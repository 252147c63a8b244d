#include "logic/material_objs_index.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/logic/level_objs_fixture.h"

namespace {

using namespace logic_test;
using MaterialObjs = std::vector<boost::weak_ptr<gl::MaterialObj>>;

class ObjsIndexTest : public LevelObjsTest {
protected:
    ObjsIndexTest() { add_static("cup", "cup.png"); }

    boost::shared_ptr<gl::MaterialObj> cup(float x, float y, int level, int plane = 0, int window = 0) {
        return place("cup", gl::Position(window, plane, {x, y}, level, true));
    }
    MaterialObjs at_point(float x, float y) {
        index();
        return game->objs_at({x, y});
    }
    // Without re-indexing: what the last step saw.
    boost::shared_ptr<gl::MaterialObj> top(float x, float y) { return game->top_obj_at({x, y}).lock(); }
    static std::vector<gl::MaterialObj*> raw(const MaterialObjs& objs) {
        std::vector<gl::MaterialObj*> result;
        for (const auto& o : objs) result.push_back(o.lock().get());
        return result;
    }
};

TEST_F(ObjsIndexTest, AnExactHitAndTheNearHitsInFrontOfIt) {
    const auto exact = cup(100, 100, 5);
    // Its square covers a corner of the search box only.
    const auto near = cup(112, 112, 7);
    const auto behind = cup(88, 88, 3);
    EXPECT_EQ(raw(at_point(100, 100)), (std::vector<gl::MaterialObj*>{near.get(), exact.get()}));
    EXPECT_EQ(top(100, 100), exact);
    // Without an exact hit the near ones come from the front.
    EXPECT_EQ(raw(at_point(100, 112)), (std::vector<gl::MaterialObj*>{near.get(), exact.get()}));
    EXPECT_EQ(top(100, 112), nullptr);
    // The search box reaches objects near the point only.
    EXPECT_TRUE(at_point(500, 500).empty());
}

TEST_F(ObjsIndexTest, OfTwoExactHitsOnOneLevelTheFirstVisitedStays) {
    const auto left = cup(100, 100, 4);
    const auto right = cup(105, 100, 4);
    EXPECT_EQ(raw(at_point(104, 100)), std::vector<gl::MaterialObj*>{left.get()});
    EXPECT_EQ(top(104, 100), left);
    // A higher level wins wherever it was visited.
    const auto front = cup(106, 100, 6);
    index();
    EXPECT_EQ(top(104, 100), front);
}

TEST_F(ObjsIndexTest, ObjectsLeftOutOfTheIndex) {
    const auto flat = cup(300, 300, 1);
    creator.shapes[flat.get()]->half = 0;  // a box of zero width
    const auto hidden = cup(500, 500, 1);
    gl::Position position = hidden->position();
    position.m_visible = false;
    hidden->set_position(position);
    const auto unplaced = cup(700, 300, 1, -1);
    index();
    EXPECT_EQ(game->objs_index().size(), 1u);  // the hidden one is indexed
    EXPECT_TRUE(at_point(300, 300).empty());
    EXPECT_TRUE(at_point(500, 500).empty());
    EXPECT_TRUE(at_point(700, 300).empty());
}

TEST_F(ObjsIndexTest, AnExactHitOnAPlaneEndsTheSearch) {
    game->planes().push_back(boost::make_shared<gl::Plane>(tovik::math::Vector2F(0, 0), 1024.0f, 768.0f));
    const auto back = cup(200, 200, 9, 1);
    EXPECT_EQ(raw(at_point(200, 200)), std::vector<gl::MaterialObj*>{back.get()});
    const auto front = cup(200, 200, 1, 0);
    EXPECT_EQ(raw(at_point(200, 200)), std::vector<gl::MaterialObj*>{front.get()});
    // A near hit on plane 0 does not stop the search; each plane's hits
    // follow those of the plane before.
    EXPECT_EQ(raw(at_point(188, 188)), (std::vector<gl::MaterialObj*>{front.get(), back.get()}));
}

TEST_F(ObjsIndexTest, EachNewPlaneGetsARangeOfItsOwn) {
    for (int i = 0; i < 2; ++i)
        game->planes().push_back(boost::make_shared<gl::Plane>(tovik::math::Vector2F(0, 0), 1024.0f, 768.0f));
    cup(600, 600, 0, 2);
    const auto first = cup(100, 100, 0, 0);
    index();
    EXPECT_NE(game->objs_index().range(0, 0), game->objs_index().range(0, 1));
    EXPECT_EQ(game->objs_index().range(0, 1)->size(), 0u);
    // A near hit on plane 0 is reported once, not once per plane.
    EXPECT_EQ(raw(at_point(88, 88)), std::vector<gl::MaterialObj*>{first.get()});
}

TEST_F(ObjsIndexTest, AMoveIsSeenAfterTheNextUpdate) {
    const auto obj = cup(100, 100, 0);
    index();
    gl::Position position = obj->position();
    position.m_point = {400, 300};
    obj->set_position(position);
    EXPECT_TRUE(game->objs_at({400, 300}).empty());
    update();
    EXPECT_EQ(top(400, 300), obj);
    EXPECT_EQ(top(100, 100), nullptr);
}

TEST_F(ObjsIndexTest, WindowsAndPlaneOffsets) {
    // A wide plane scrolled to its middle, and two windows that overlap.
    game->set_windows({tovik::math::Rect2F(0, 0, 1024, 768), tovik::math::Rect2F(500, 0, 524, 768)});
    game->planes().front() = boost::make_shared<gl::Plane>(tovik::math::Vector2F(-128, 0), 1280.0f, 768.0f);
    const auto on_first = cup(300, 200, 0, 0, 0);
    const auto on_second = cup(600, 200, 0, 0, 1);
    EXPECT_EQ(top(300, 200), nullptr);  // not indexed before the step
    update();
    EXPECT_EQ(top(300, 200), on_first);
    // The point lies in both windows: only the first is searched.
    EXPECT_EQ(top(600, 200), nullptr);
    EXPECT_TRUE(game->objs_at({std::numeric_limits<float>::quiet_NaN(), 1}).empty());
}

TEST_F(ObjsIndexTest, ObjectsThatLeftAreNeverReported) {
    const auto obj = cup(100, 100, 0);
    index();
    game->erase_obj(obj.get());
    EXPECT_EQ(top(100, 100), obj);  // until the end of the step
    game->flush_erased();
    EXPECT_EQ(top(100, 100), nullptr);
    EXPECT_EQ(game->objs_index().size(), 0u);
}

}  // namespace
