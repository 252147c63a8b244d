// One run of a presentation's animation at a level position.
#include "gui/renderers/animation_renderer.h"

#include <gtest/gtest.h>

#include "Core/objs_data_reader.h"
#include "tests/gui/effects_test_support.h"

namespace {

using namespace effects_test;

// Puts a small picture strip where the config entry points, describes how it is cut, and follows
// one animation from start to end. The tests build a renderer at a level position, step it with
// update, and read its place and state back; the fake host supplies the presentation data and the
// shift of the plane.
struct AnimationTest : EffectsFixture {
    void SetUp() override {
        EffectsFixture::SetUp();
        set_config("data/@objects_images_folder", "gui/objects");
        write_picture("gui/objects/fire.png", 4, 12, 0xFFFF8000u);
        host.images.set_objects_data(&reader);
        host.presented = boost::make_shared<logic::PresentationData>();
        host.presented->num_rows = 3;
        host.presented->junction_point = {2, 2};
    }
    tovik::game::core::ObjsDataReader reader;
};

TEST_F(AnimationTest, TheAnimationPlaysOnceAtItsPositionInThePositionsLevelAndDepth) {
    logic::Position position(0, 2, {100, 50}, 7, true);
    AnimationRenderer renderer(host, "fire.png", position, 0.3f);
    EXPECT_EQ(renderer.level(), 2);
    EXPECT_EQ(renderer.depth(), 7);
    EXPECT_EQ(renderer.spot().frame_count(), 3);
    // The junction point (2, 2) lies on the position (100, 50), which puts the corner at (98, 48).
    EXPECT_EQ(renderer.spot().position(), (tovik::math::Point2<int>{98, 48}));
    EXPECT_TRUE(renderer.draw_when_paused());
    host.plane_shift = {10, 0};
    renderer.update(0.1f);
    EXPECT_EQ(renderer.spot().position(), (tovik::math::Point2<int>{108, 48}));  // it follows its plane
    EXPECT_FALSE(renderer.is_finished());
    // 0.1 s and 0.25 s make 0.35 s, past the 0.3 s given.
    renderer.update(0.25f);
    EXPECT_TRUE(renderer.is_finished());
}

TEST_F(AnimationTest, AnAnimationWithoutItsPictureEndsAtOnce) {
    AnimationRenderer renderer(host, "none.png", logic::Position(), 1.0f);
    EXPECT_TRUE(renderer.is_finished());
}

}  // namespace
