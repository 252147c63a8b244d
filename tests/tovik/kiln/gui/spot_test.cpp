/*
 * Checks how a spot keeps its position and size, when it tells of a change, and which pixels an
 * image spot draws. A subclass that counts hook calls serves the first part. For the second, a
 * tiny image with a different colour in each pixel is drawn into a blank target, which is read
 * back as rows of letters, so a cut or a stretch can be seen directly.
 */
#include "tovik/kiln/gui/spot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tovik/kiln/gui/spot_test_support.h"

namespace {

using tovik::kiln::BasicSpot;
using tovik::kiln::ImageSpot;
using Size = tovik::math::Dimensions2<int>;
using Point = tovik::math::Point2<int>;

// Counts calls instead of keeping a flag, so a second notice for an unchanged position can be told
// from the first.
class CountingSpot : public BasicSpot {
public:
    int moved = 0;
    int resized = 0;
    int drawn = 0;
    void on_moved() override { ++moved; }
    void on_resized() override { ++resized; }
    void on_draw(Kiln::Graphics&) override { ++drawn; }
};

TEST(BasicSpot, MovesKeepingItsSizeAndTellsWhatChanged) {
    CountingSpot spot;
    EXPECT_EQ(spot.position(), (Point{0, 0}));
    EXPECT_EQ(spot.size(), (Size{0, 0}));
    EXPECT_TRUE(spot.visible());

    spot.set_size({30, 20});
    spot.set_position({5, 7});
    EXPECT_EQ(spot.size(), (Size{30, 20}));
    // The edges are position plus size: 5 + 30 = 35 here and 7 + 20 = 27 below.
    EXPECT_EQ(spot.right(), 35);
    EXPECT_EQ(spot.bottom(), 27);
    EXPECT_EQ(spot.resized, 1);
    EXPECT_EQ(spot.moved, 1);

    // The same position still tells; the same size does not.
    spot.set_position({5, 7});
    spot.set_size({30, 20});
    EXPECT_EQ(spot.moved, 2);
    EXPECT_EQ(spot.resized, 1);

    Kiln::Graphics g;
    spot.draw(g);
    spot.hide();
    spot.draw(g);
    spot.set_visible(true);
    spot.draw(g);
    // Three draws were asked for, and the one made while hidden did not reach on_draw.
    EXPECT_EQ(spot.drawn, 2);
    EXPECT_FALSE(BasicSpot().update(1.0f));
}

TEST(ImageSpot, DrawsTheImageCutToTheSpotOrScaled) {
    // A 3 x 2 image: A B C / D E F.
    Kiln::MemoryImage image;
    image.allocate(3, 2);
    // Neighbouring colours are 16 apart in blue, well beyond the 3 that the picture helper
    // tolerates, so no pixel can be read as another letter.
    const std::uint32_t colours[] = {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040, 0xFF000050, 0xFF000060};
    std::copy(std::begin(colours), std::end(colours), image.pixels());
    image.bits_changed();
    const std::map<std::uint32_t, char> names{{0xFF000010, 'A'}, {0xFF000020, 'B'}, {0xFF000030, 'C'},
                                              {0xFF000040, 'D'}, {0xFF000050, 'E'}, {0xFF000060, 'F'}};

    ImageSpot spot;
    EXPECT_EQ(spot.image_size(), (Size{0, 0}));
    Kiln::MemoryImage target;
    spot_test::blank(target, 7, 4);
    {
        Kiln::Graphics g(&target);
        spot.draw(g);  // no image: nothing
    }
    spot.set_image(&image);
    EXPECT_EQ(spot.image_size(), (Size{3, 2}));
    spot.set_position({1, 1});
    // Narrower and taller than the 3 x 2 image: the width cuts off C and F, while the extra height
    // adds nothing below the second row.
    spot.set_size({2, 5});
    {
        Kiln::Graphics g(&target);
        spot.draw(g);
    }
    EXPECT_EQ(spot_test::picture(target, names), (std::vector<std::string>{
                                                     ".......",
                                                     ".AB....",
                                                     ".DE....",
                                                     ".......",
                                                 }));

    // Scaled, the whole image fills the scaled size of the spot.
    spot_test::blank(target, 7, 4);
    spot.set_size({3, 1});
    // The 3 x 1 spot covers 6 x 2 pixels at this scale, so each image column is drawn twice and
    // each row once.
    spot.set_scale(2.0f);
    {
        Kiln::Graphics g(&target);
        // Keeps the source colours unmixed; blended ones would read as "?".
        g.set_nearest_stretch(true);
        spot.draw(g);
    }
    EXPECT_EQ(spot_test::picture(target, names), (std::vector<std::string>{
                                                     ".......",
                                                     ".AABBCC",
                                                     ".DDEEFF",
                                                     ".......",
                                                 }));
}

}  // namespace
