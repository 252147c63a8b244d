/*
 * Checks how trophies are read from the common skin, as a whole list and as a single record. The
 * skin has to be made first, since the reading functions find their nodes in it. A missing
 * attribute ends a run of numbered nodes, and a failed read leaves the record untouched.
 */
#include "Core/trophy.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/Core/common_skin_fixture.h"

namespace {

using tovik::game::core::read_item_record;
using tovik::game::core::read_trophies;
using tovik::game::core::Trophy;

class TrophyTest : public core_test::CommonSkinTest {};

TEST_F(TrophyTest, SlotsAndItemsInOrderUntilTheFirstIncompleteNode) {
    // In slot0 the incomplete trophy2 ends the slot, so the complete trophy3 behind it is not
    // read. Reading goes on with slot1, but slot2 ends it altogether, even though its own trophy
    // is complete.
    make_common_skin(
        "<trophy-room><items_sell>"
        "<slot0 pos=\"10;20\" size=\"80;80\">"
        "<trophy0 fname=\"vase_small.png\" price=\"0\" pos=\"120;45\" depth=\"2\" group=\"vase\"/>"
        "<trophy1 fname=\"vase_big.png\" price=\"300\" pos=\"118;30\" depth=\"3\" group=\"vase\"/>"
        "<trophy2 fname=\"vase_gold.png\" price=\"900\" depth=\"3\" group=\"vase\"/>"
        "<trophy3 fname=\"never.png\" price=\"1\" pos=\"1;1\" depth=\"1\" group=\"\"/>"
        "</slot0>"
        "<slot1 pos=\"10;110\" size=\"80;80\">"
        "<trophy0 fname=\"crown.png\" price=\"500\" pos=\"600\" depth=\"1\" group=\"\"/>"
        "</slot1>"
        "<slot2 pos=\"10;200\"><trophy0 fname=\"x.png\" price=\"1\" pos=\"1;1\" depth=\"1\" group=\"\"/></slot2>"
        "</items_sell></trophy-room>");

    const std::vector<Trophy> trophies = read_trophies();
    ASSERT_EQ(trophies.size(), 3u);  // trophy2 lacks "pos", slot2 lacks "size"
    // Slot number, then item number; the items start again at 0 in a new slot.
    const std::vector<std::pair<int, int>> ids = {{0, 0}, {0, 1}, {1, 0}};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(trophies[i].slot_index, ids[i].first);
        EXPECT_EQ(trophies[i].item_index, ids[i].second);
    }
    const Trophy& first = trophies[0];
    EXPECT_EQ(first.fname, "vase_small.png");
    EXPECT_EQ(first.price, 0);
    EXPECT_EQ(first.pos, (tovik::math::Point2<int>{120, 45}));
    EXPECT_EQ(first.depth, 2);
    EXPECT_EQ(first.group, "vase");
    EXPECT_EQ(trophies[1].price, 300);
    // "pos" without ";": the second number is 0.
    EXPECT_EQ(trophies[2].pos, (tovik::math::Point2<int>{600, 0}));
}

TEST_F(TrophyTest, AnIncompleteNodeChangesNothing) {
    make_common_skin("<t fname=\"a.png\" price=\"5\"/>");
    Trophy trophy;
    trophy.slot_index = 4;
    trophy.item_index = 2;
    trophy.fname = "kept.png";
    // The node does have fname and price, so a partial write would show up against this copy.
    const Trophy before = trophy;
    EXPECT_FALSE(read_item_record(trophy, "menu/t"));
    EXPECT_FALSE(read_item_record(trophy, "menu/none"));
    EXPECT_EQ(trophy, before);
    EXPECT_TRUE(read_trophies().empty());
}

}  // namespace
