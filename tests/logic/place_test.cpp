/*
 * Checks a place's list of positions, one for each state of the dynamic object it is attached to,
 * and the binary form of places and of dynamic object descriptions. Attaching or detaching an
 * object resizes the list, and asking for a position picks the slot of the object's current state,
 * falling back to the first slot when that cannot be done. The stream tests build records byte by
 * byte, so that old versions can be read although writing produces version 4.
 */
#include "logic/place.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "logic/dyn_obj_desc.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "tests/logic/game_test_support.h"
#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"

namespace {

using logic_test::Bytes;
using logic_test::read_from;
using logic_test::written;
using tovik::game::logic::DynObjDesc;
using tovik::game::logic::DynamicObj;
using tovik::game::logic::Game;
using tovik::game::logic::Place;
using tovik::game::logic::PointF;
using tovik::game::logic::Position;

// The states are default ones; a test that needs to tell them apart fills them in afterwards.
DynObjDesc dyn_obj(const char* id, std::size_t states) {
    DynObjDesc desc;
    desc.id = id;
    desc.states.resize(states);
    return desc;
}

// A runtime dynamic object of the game, as a place is attached to.
DynamicObj runtime_obj(const char* id, std::size_t states) {
    DynamicObj obj;
    obj.set_id(id);
    // The number of states matters here, not their content: it sets how many positions a place
    // attached to this object gets.
    obj.set_states(std::vector<tovik::game::logic::DynObjState>(states));
    return obj;
}

TEST(PlaceTest, ConstructorsAndDefaults) {
    const Place empty;
    EXPECT_EQ(empty.m_id, -1);
    EXPECT_TRUE(empty.m_edit_flag_1);
    EXPECT_TRUE(empty.m_edit_flag_2);
    EXPECT_TRUE(empty.everpresent());
    EXPECT_TRUE(empty.m_positions.empty());
    EXPECT_FALSE(empty.m_placement_flag);
    EXPECT_EQ(empty.m_placement_value, 0);

    const Position position(0, 1, {5, 6}, 2, true);
    const Place one(7, position);
    EXPECT_EQ(one.m_id, 7);
    EXPECT_EQ(one.m_positions, std::vector<Position>{position});

    const Place chest(8, runtime_obj("chest", 3), position);
    EXPECT_EQ(chest.m_dyn_obj_id, "chest");
    // The one position given is copied into a slot for each of the three states.
    EXPECT_EQ(chest.m_positions, std::vector<Position>(3, position));
}

// Follows one list through shrinking, growing and detaching. Three slots with levels (default, 11,
// 12) shrink to (default, 11) for two states. After the first is set to 3, four states give (3,
// 11, 3, 3), and detaching leaves (3).
TEST(PlaceTest, SetDynObjResizesToTheStatesAndDetachKeepsTheFirst) {
    Place place(1, runtime_obj("a", 3), Position());
    place.m_positions[1].m_level = 11;
    place.m_positions[2].m_level = 12;
    const DynamicObj two = runtime_obj("b", 2);
    place.set_dyn_obj(&two);
    EXPECT_EQ(place.m_dyn_obj_id, "b");
    ASSERT_EQ(place.m_positions.size(), 2u);
    EXPECT_EQ(place.m_positions[1].m_level, 11);

    const DynamicObj four = runtime_obj("b", 4);
    // Makes the first slot differ from a default position and from the last slot, so the check on
    // slot 3 shows that new slots are copied from the first.
    place.m_positions[0].m_level = 3;
    place.set_dyn_obj(&four);
    ASSERT_EQ(place.m_positions.size(), 4u);
    EXPECT_EQ(place.m_positions[3].m_level, 3);

    place.set_dyn_obj(nullptr);
    EXPECT_TRUE(place.m_dyn_obj_id.empty());
    ASSERT_EQ(place.m_positions.size(), 1u);
    EXPECT_EQ(place.m_positions[0].m_level, 3);

    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    Place bare;
    // Detaching wants a first position to keep. With an empty list it logs the soft check and
    // still leaves one default position, so the list is not empty afterwards.
    bare.set_dyn_obj(nullptr);
    EXPECT_EQ(bare.m_positions, std::vector<Position>(1));
    EXPECT_EQ(errors.text(), "EXPECT: !m_positions.empty()\n");
}

TEST(PlaceTest, APlaceOfTheGamesDynamicObjectFollowsItsState) {
    logic_test::ActionCreator creator;
    Game game;
    game.take_creator(creator);
    auto chest = boost::make_shared<DynamicObj>(runtime_obj("chest", 3));
    // Two steps from state 0 lead to state 2, the last of the three.
    chest->next_state();
    chest->next_state();
    game.add_obj(chest);
    Place place(5, *chest, Position());
    ASSERT_EQ(place.m_positions.size(), 3u);
    // Gives the slots planes 10, 11 and 12, so the plane returned tells which slot was chosen:
    // state 2 must give 12.
    for (std::size_t i = 0; i < 3; ++i) place.m_positions[i].m_plane = 10 + static_cast<int>(i);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_EQ(place.position(game).m_plane, 12);
    EXPECT_EQ(errors.text(), "");
}

TEST(PlaceTest, PositionNeverLeavesTheList) {
    Game game;
    // No dynamic object id is set, so the first position is the answer whatever the game holds.
    Place ordinary(1, Position(0, 2, {1, 1}, 0, true));
    EXPECT_EQ(ordinary.position(game).m_plane, 2);

    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // The game has no dynamic object "chest": the first position, logged.
    Place chest(2, runtime_obj("chest", 2), Position(0, 3, {}, 0, true));
    chest.m_positions[1].m_plane = 4;
    // Compares addresses, not values: the caller gets a reference into the place's own list, here
    // to its first slot.
    EXPECT_EQ(&chest.position(game), &chest.m_positions[0]);
    EXPECT_NE(errors.text().find("EXPECT: game.dyn_obj_by_id"), std::string::npos);

    // A state beyond the list, and an empty list.
    EXPECT_EQ(chest.position_of_state(1).m_plane, 4);
    // State 5 is past the two slots, so the first one stands in for it.
    EXPECT_EQ(&chest.position_of_state(5), &chest.m_positions[0]);
    Place empty;
    // With an id but no slots there is nothing in the list to refer to; both calls answer with a
    // default position.
    empty.m_dyn_obj_id = "chest";
    EXPECT_EQ(empty.position(game), Position());
    EXPECT_EQ(empty.position_of_state(0), Position());
}

// A place record of the given version with one position.
std::string place_bytes(std::uint8_t version) {
    // Lays out the fields in reading order. Each version only appends to the one before, so the
    // conditions add up: version 2 has the flag byte and the value 6, but neither the two edit
    // flags nor the id.
    Bytes b;
    b.u8(version).text("door").u32(1).raw(written(Position(0, 1, {2, 3}, 4, true)));
    b.text("cup").text("shadow").pair(1.5f, -2).u8(0).u32(2).text("a").text("b");
    if (version >= 1) b.u8(1);
    if (version >= 2) b.i32(6);
    if (version >= 3) b.u8(0).u8(1);
    if (version >= 4) b.i32(17);
    return b.str();
}

TEST(PlaceStreamTest, EveryVersionReadsWithItsDefaults) {
    for (std::uint8_t version = 0; version <= 4; ++version) {
        Place p;
        // Sets values that differ from the ones in the record, so a field that was read can be
        // told from one left alone: value 6 against 9, id 17 against 42.
        p.m_placement_flag = true;
        p.m_placement_value = 9;
        p.m_edit_flag_1 = false;
        p.m_id = 42;
        ASSERT_TRUE(read_from(place_bytes(version), p)) << int(version);
        EXPECT_EQ(p.m_dyn_obj_id, "door");
        ASSERT_EQ(p.m_positions.size(), 1u);
        EXPECT_EQ(p.m_positions[0].m_point, (PointF{2, 3}));
        EXPECT_EQ(p.m_obj_name, "cup");
        EXPECT_EQ(p.m_shadow_name, "shadow");
        EXPECT_EQ(p.m_shadow_offset, (PointF{1.5f, -2}));
        EXPECT_EQ(p.m_keys.size(), 2u);
        // Version 0 clears the flag; later fields keep what they held.
        EXPECT_EQ(p.m_placement_flag, version >= 1) << int(version);
        EXPECT_EQ(p.m_placement_value, version >= 2 ? 6 : 9) << int(version);
        // Both edit flags come out the same for all versions: from version 3 on they are read as 0
        // and 1, and before that they keep the false set above and the default true.
        EXPECT_EQ(p.m_edit_flag_1, false);
        EXPECT_EQ(p.m_edit_flag_2, true);
        EXPECT_EQ(p.m_id, version >= 4 ? 17 : 42) << int(version);
    }

    Place p;
    ASSERT_TRUE(read_from(place_bytes(4), p));
    // Writing what was read from a version 4 record gives back the same bytes.
    EXPECT_EQ(written(p), place_bytes(4));
}

TEST(PlaceStreamTest, AHugePositionCountFailsBeforeAllocating) {
    Place p;
    // The record claims 2147483647 positions and ends right after the count. The failure must come
    // from the stream: a std::bad_alloc from reserving the whole list would not satisfy
    // EXPECT_THROW.
    const std::string bytes = Bytes().u8(4).text("").u32(0x7FFFFFFF).str();
    EXPECT_THROW(read_from(bytes, p), tovik::io::Failure);
}

TEST(DynObjDescTest, StreamFormRoundTripsAndComparesEveryField) {
    using tovik::game::logic::DynObjState;
    DynObjDesc desc = dyn_obj("chest", 2);
    desc.name = "chest_obj";
    desc.locked = true;
    desc.key_name = "key";
    desc.mini_game_type = "gears";
    desc.mini_game_id = "3";
    desc.states[0].file_name = "chest_closed";
    desc.states[1].separate_window = true;
    desc.states[1].movement.angles.push_back({0.5f, 1.0f});
    DynObjDesc back;
    ASSERT_TRUE(read_from(written(desc), back));
    EXPECT_EQ(back, desc);

    DynObjDesc swapped = desc;
    // The two states hold different data, so swapping them shows that equality depends on their
    // order.
    std::swap(swapped.states[0], swapped.states[1]);
    EXPECT_NE(swapped, desc);
    DynObjDesc moved = desc;
    // Changes one number three levels down, inside the angles of a state's movement, to show that
    // comparison goes that deep.
    moved.states[1].movement.angles[0].value = 2;
    EXPECT_NE(moved, desc);

    // The count escape: 0xFFFFFFFE, then the real count.
    std::vector<DynObjState> states;
    // Without the escape, the first number would be taken as a count of over four billion states.
    const std::string escaped = Bytes()
                                    .u32(0xFFFFFFFE)
                                    .u32(2)
                                    .raw(written(desc.states[0]))
                                    .raw(written(desc.states[1]))
                                    .str();
    std::stringbuf buffer(escaped);
    tovik::io::IStream in(&buffer);
    tovik::game::logic::read_states(in, states);
    EXPECT_EQ(states, desc.states);
}

}  // namespace
