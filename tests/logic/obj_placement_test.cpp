/*
 * Checks that an object placement takes its details from a place, with the positions moved into a
 * chosen window, and that its binary form survives a round trip and reports truncation.
 */
#include "logic/obj_placement.h"

#include <gtest/gtest.h>

#include "logic/place.h"
#include "tests/logic/stream_bytes.h"

namespace {

using tovik::game::logic::ObjPlacement;
using tovik::game::logic::Place;
using tovik::game::logic::Position;

TEST(ObjPlacementTest, FromAPlaceEveryPositionShowsInTheGivenWindow) {
    Place place(4, Position(0, 1, {5, 6}, 2, true));
    place.m_positions.push_back(Position(0, 1, {7, 8}, 2, true));
    place.m_dyn_obj_id = "chest";
    place.m_shadow_name = "round";
    place.m_shadow_offset = {1, 2};
    place.m_placement_flag = true;
    place.m_placement_value = 3;
    // The last argument, 1, replaces window 0 in both positions while their other values are kept.
    // The place's first position also becomes m_position.
    const ObjPlacement placement("cup", place, 1);
    EXPECT_EQ(placement.m_obj_name, "cup");
    EXPECT_EQ(placement.m_place_text, "round");
    EXPECT_EQ(placement.m_place_pair, (tovik::game::logic::PointF{1, 2}));
    EXPECT_EQ(placement.m_position, Position(1, 1, {5, 6}, 2, true));
    ASSERT_EQ(placement.m_positions.size(), 2u);
    EXPECT_EQ(placement.m_positions[1], Position(1, 1, {7, 8}, 2, true));
    EXPECT_EQ(placement.m_dyn_obj_id, "chest");
    EXPECT_TRUE(placement.m_place_flag);
    EXPECT_EQ(placement.m_score_group, 3);
}

TEST(ObjPlacementTest, StreamFormRoundTripsAndATruncatedOneFails) {
    const ObjPlacement placement("cup", "round", {1.5f, 2}, Position(0, 0, {5, 6}, 2, true), "chest",
                                 {Position(0, 0, {5, 6}, 2, true), Position(0, 0, {7, 8}, 3, false)}, true, -1);
    // The form starts with a version byte 0 and the name's length 3 as four bytes, low byte first.
    const std::string bytes = logic_test::written(placement);
    // Version, then the name.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\0\3\0\0\0cup", 8));
    ObjPlacement back;
    ASSERT_TRUE(logic_test::read_from(bytes, back));
    EXPECT_EQ(back, placement);
    for (std::size_t cut : {bytes.size() - 1, bytes.size() / 2, std::size_t{3}}) {
        std::stringbuf buffer(bytes.substr(0, cut));
        tovik::io::IStream in(&buffer);
        // With exceptions off, a short read marks the stream instead of throwing, so ok() can be
        // tested. The cut at 3 falls inside the name's length.
        in.exceptions(0);
        ObjPlacement partial;
        partial.read(in);
        EXPECT_FALSE(in.ok()) << cut;
    }
}

}  // namespace
