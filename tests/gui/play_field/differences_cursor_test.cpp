// The mirror cursor's geometry: the picture under the mouse and the same
// point in the other picture, with exactly two pictures only.
#include <gtest/gtest.h>

#include "gui/play_field/differences_cursor.h"

namespace {

using namespace tovik::game::gui;
namespace math = tovik::math;

const std::vector<math::Rect2F> twins{{0, 0, 512, 768}, {512, 0, 512, 768}};

TEST(DifferencesCursor, APointInOnePictureIsMirroredIntoTheOther) {
    EXPECT_EQ(picture_under(twins, {10, 20}), 0);
    EXPECT_EQ(mirrored_point(twins, {10, 20}), (math::Point2<float>{522, 20}));
    EXPECT_EQ(picture_under(twins, {522, 20}), 1);
    EXPECT_EQ(mirrored_point(twins, {522, 20}), (math::Point2<float>{10, 20}));
    // Pictures that are not side by side.
    const std::vector<math::Rect2F> stacked{{100, 50, 200, 100}, {300, 400, 200, 100}};
    EXPECT_EQ(mirrored_point(stacked, {110, 70}), (math::Point2<float>{310, 420}));
    EXPECT_EQ(mirrored_point(stacked, {310, 420}), (math::Point2<float>{110, 70}));
}

TEST(DifferencesCursor, NothingOutsideThePicturesOrWithoutExactlyTwo) {
    EXPECT_EQ(picture_under(twins, {1100, 20}), -1);
    EXPECT_EQ(mirrored_point(twins, {1100, 20}), (math::Point2<float>{0, 0}));
    const std::vector<math::Rect2F> one{{0, 0, 512, 768}};
    EXPECT_EQ(picture_under(one, {10, 20}), -1);
    EXPECT_EQ(mirrored_point(one, {10, 20}), (math::Point2<float>{0, 0}));
    const std::vector<math::Rect2F> three{{0, 0, 100, 100}, {100, 0, 100, 100}, {200, 0, 100, 100}};
    EXPECT_EQ(picture_under(three, {250, 20}), -1);
    EXPECT_EQ(mirrored_point(three, {250, 20}), (math::Point2<float>{0, 0}));
    EXPECT_EQ(picture_under({}, {10, 20}), -1);
}

}  // namespace
