/*
 * Checks how planes wider or narrower than the screen scroll together, how points convert between
 * plane and level, and how a list of planes is stored. The first plane sets the limits of a
 * scroll, and the others move by a share worked out from their widths. The stream test writes
 * lists, whole and faulty, and reads them back.
 */
#include "logic/plane.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>
#include <sstream>

#include "logic/game.h"
#include "logic/mission.h"
#include "tests/logic/test_creator.h"
#include "tovik/boost_io.h"

namespace {

using namespace tovik::game::logic;

// A plane starts at x = (1024 - width) / 2 on a 1024 x 768 screen: 2048 gives -512 and 512 gives
// 256.
Planes centred(std::initializer_list<float> widths) {
    Planes planes;
    for (float w : widths) planes.push_back(make_centred_plane(w, 768, 1024, 768));
    return planes;
}

TEST(PlaneTest, ScrollingMovesEachPlaneByItsShareWithinTheFirstPlanesLimits) {
    struct Case {
        // The first plane can travel 2048 - 1024 = 1024 in all and the second 1536 - 1024 = 512,
        // hence the half share. A scroll of 100 takes them to -612 and -306; one of 1000 is cut to
        // the 512 left on that side.
        const char* what;
        float dx;
        float first_x;
        float second_x;
    };
    // widths 2048 and 1536 start at x -512 and -256; the second moves half as
    // far as the first
    const Case cases[] = {
        {"by 100", 100, -612, -306},
        {"beyond the right limit", 1000, -1024, -512},
        {"beyond the left limit", -1000, 0, 0},
        {"nothing", 0, -512, -256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Planes planes = centred({2048, 1536});
        scroll_planes(planes, c.dx, 1024);
        EXPECT_FLOAT_EQ(planes[0]->offset().x, c.first_x);
        EXPECT_FLOAT_EQ(planes[1]->offset().x, c.second_x);
        EXPECT_FLOAT_EQ(planes[0]->offset().y, 0);
    }
}

TEST(PlaneTest, NarrowPlanesMoveTheOtherWayAndAScreenWideFirstPlaneHoldsAll) {
    Planes planes = centred({2048, 512, 1024});
    scroll_planes(planes, 100, 1024);
    // The share is (512 - 1024) / (2048 - 1024) = -0.5, so the narrow plane goes 50 to the right
    // while the first goes 100 to the left.
    EXPECT_FLOAT_EQ(planes[1]->offset().x, 256 + 50);
    EXPECT_FLOAT_EQ(planes[2]->offset().x, 0);

    // The first plane's travel is 1024 - 1024 = 0, and the shares divide by it. Nothing may move,
    // and no NaN may reach the offset of the wider second plane.
    Planes still = centred({1024, 2048});
    scroll_planes(still, 100, 1024);
    EXPECT_FLOAT_EQ(still[0]->offset().x, 0);
    EXPECT_FLOAT_EQ(still[1]->offset().x, -512);
    EXPECT_FALSE(std::isnan(still[1]->offset().x));

    Planes none;
    scroll_planes(none, 100, 1024);
    EXPECT_FLOAT_EQ(scroll_limit(none, 100, 1024), 0);
}

TEST(PlaneTest, ConversionsAndTheGamesPlanes) {
    const Plane plane({10, -5}, 100, 50);
    EXPECT_EQ(plane.to_level({1, 2}), (PointF{11, -3}));
    EXPECT_EQ(plane.to_plane({11, -3}), (PointF{1, 2}));

    logic_test::ScopedConfig lx("screen/@lx", "1024", "1024");
    logic_test::ScopedConfig ly("screen/@ly", "768", "768");
    Game game;
    game.create_planes({{2048, 1024}, {1536, 768}});
    ASSERT_EQ(game.planes().size(), 2u);
    // Centring works on both axes: (1024 - 2048) / 2 = -512 and (768 - 1024) / 2 = -128.
    EXPECT_EQ(game.planes()[0]->offset(), (tovik::math::Vector2F{-512, -128}));
    EXPECT_EQ(game.plane(1), game.planes()[1]);
    // An index past either end gives an empty pointer.
    EXPECT_FALSE(game.plane(2));
    EXPECT_FALSE(game.plane(-1));
    game.scroll(100);
    EXPECT_FLOAT_EQ(game.planes()[1]->offset().x, -306);
}

TEST(PlaneTest, TheListRoundTripsWithSharedIdentityAndRefusesAnEmptyEntry) {
    Planes planes = centred({2048, 1536});
    // Puts the same plane in twice; after reading, entries 0 and 2 must again be one object, not
    // two equal ones.
    planes.push_back(planes[0]);
    std::stringbuf buffer;
    {
        tovik::io::OStream out(&buffer);
        write_planes(out, planes);
    }
    const std::string bytes = buffer.str();
    {
        std::stringbuf in_buffer(bytes);
        tovik::io::IStream in(&in_buffer);
        Planes read;
        read_planes(in, read);
        ASSERT_TRUE(in.ok());
        ASSERT_EQ(read.size(), 3u);
        EXPECT_EQ(read[0], read[2]);
        EXPECT_NE(read[0], read[1]);
        EXPECT_EQ(read[1]->offset(), planes[1]->offset());
        EXPECT_FLOAT_EQ(read[1]->width(), 1536);
    }
    {
        Planes with_empty{planes[0], nullptr};
        std::stringbuf empty_buffer;
        {
            tovik::io::OStream out(&empty_buffer);
            write_planes(out, with_empty);
        }
        tovik::io::IStream in(&empty_buffer);
        // Clears the exception mask, so a bad entry shows in ok() and the list read so far can be
        // examined.
        in.exceptions(0);
        Planes read;
        read_planes(in, read);
        EXPECT_FALSE(in.ok());
        // The good plane before the empty entry stays in the list.
        EXPECT_EQ(read.size(), 1u);
    }
    {
        // a stored object of another class in place of a plane
        std::stringbuf other_buffer;
        {
            tovik::io::OStream out(&other_buffer);
            out.write_byte(std::uint8_t{0});
            out.write_count(1);
            tovik::io::write_shared(out, boost::make_shared<Mission>());
        }
        tovik::io::IStream in(&other_buffer);
        in.exceptions(0);
        Planes read;
        read_planes(in, read);
        EXPECT_FALSE(in.ok());
        // The stored object is a valid one but no Plane, so it is not added.
        EXPECT_TRUE(read.empty());
    }
}

}  // namespace
