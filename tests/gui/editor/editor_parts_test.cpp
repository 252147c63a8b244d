// The level editor's parts without a play field: the place list as the
// marking and the snapshots store it, the places document with undo, and the
// handles that follow the mouse.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>
#include <sstream>

#include "gui/editor/moveable_point.h"
#include "gui/editor/places_with_undo.h"
#include "logic/game.h"
#include "logic/place.h"
#include "logic/plane.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

using tovik::game::PlacesWithUndo;
using tovik::game::gui::MoveablePoint_Place;
using tovik::game::gui::MoveablePoint_TextureCorner;
using tovik::game::PointF;
using tovik::game::logic::Game;
using tovik::game::logic::Place;
using tovik::game::logic::Position;
namespace io = tovik::io;

Place place(std::int32_t id, float x) {
    Place p(id, Position(0, 0, {x, 2 * x}, id, true));
    p.m_obj_name = "obj" + std::to_string(id);
    return p;
}

std::string bytes_of(const std::list<Place>& places) {
    io::MemBuf buffer;
    io::OStream out(&buffer);
    tovik::game::logic::write_place_list(out, places);
    return std::string(buffer.data(), buffer.written());
}

bool read_bytes(const std::string& bytes, std::list<Place>& places) {
    io::MemBuf buffer;
    buffer.sputn(bytes.data(), std::streamsize(bytes.size()));
    io::IStream in(&buffer);
    in.exceptions(0);
    return tovik::game::logic::read_place_list(in, places);
}

std::string u32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

TEST(PlaceList, RoundTripsAndReadsTheEscapedCount) {
    const std::list<Place> three{place(1, 10), place(2, 20), place(3, 30)};
    const std::string plain = bytes_of(three);
    ASSERT_EQ(plain.substr(0, 4), u32(3));
    std::list<Place> back{place(9, 9)};
    ASSERT_TRUE(read_bytes(plain, back));
    EXPECT_EQ(back, three);

    // 0xFFFFFFFE, then the count itself.
    const std::string escaped = u32(0xFFFFFFFEu) + u32(3) + plain.substr(4);
    ASSERT_TRUE(read_bytes(escaped, back));
    EXPECT_EQ(back, three);

    // The marking writes the same form.
    io::MemBuf buffer;
    io::OStream out(&buffer);
    tovik::game::logic::write_place_list(out, std::vector<Place>(three.begin(), three.end()));
    EXPECT_EQ(std::string(buffer.data(), buffer.written()), plain);
}

TEST(PlaceList, BadCountsAndCutListsKeepWhatWasRead) {
    const std::list<Place> three{place(1, 10), place(2, 20), place(3, 30)};
    const std::string plain = bytes_of(three);
    std::list<Place> back;
    // A count more than the bytes can hold is refused before any place.
    EXPECT_FALSE(read_bytes(u32(1000000) + plain.substr(4), back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(read_bytes(u32(0xFFFFFFFEu) + u32(0xFFFFFFFFu) + plain.substr(4), back));
    EXPECT_TRUE(back.empty());
    // A list cut inside its third place keeps the first two.
    EXPECT_FALSE(read_bytes(u32(3) + plain.substr(4, plain.size() - 4 - 3), back));
    EXPECT_EQ(back, (std::list<Place>{place(1, 10), place(2, 20)}));
}

TEST(PlacesWithUndo, SnapshotsHoldTheVersionByteAndThePlaces) {
    PlacesWithUndo doc;
    doc.assign(std::vector<Place>{place(1, 10)});
    doc.save_state();
    ASSERT_EQ(doc.state_count(), 1u);
    EXPECT_EQ(doc.state_bytes(0), std::string(1, '\0') + bytes_of({place(1, 10)}));

    // Iterators to places stay valid while others come and go.
    auto first = doc.places().begin();
    doc.places().push_back(place(2, 20));
    doc.places().push_front(place(0, 5));
    EXPECT_EQ(first->m_id, 1);

    doc.undo_state();
    EXPECT_EQ(doc.places(), (std::list<Place>{place(1, 10)}));
    doc.redo_state();
    EXPECT_EQ(doc.places(), (std::list<Place>{place(0, 5), place(1, 10), place(2, 20)}));
}

TEST(PlacesWithUndo, AnotherLevelForgetsTheSnapshotsTheSameLevelKeepsThem) {
    PlacesWithUndo doc;
    doc.assign_level(std::vector<Place>{place(1, 10)}, "levels/a");
    doc.save_state();
    doc.places().clear();
    // Re-entering the same level keeps its history.
    doc.assign_level(std::vector<Place>{place(1, 10)}, "levels/a");
    EXPECT_TRUE(doc.can_undo());
    // Another level's places must never come back into this one.
    doc.assign_level(std::vector<Place>{place(7, 70)}, "levels/b");
    EXPECT_FALSE(doc.can_undo());
    EXPECT_EQ(doc.state_count(), 0u);
}

// A game with one window at (40, 30) and one plane offset by (100, 10).
class Handles : public ::testing::Test {
protected:
    void SetUp() override {
        game.set_windows({tovik::math::Rect2F(40, 30, 800, 600)});
        game.planes().push_back(
            boost::make_shared<tovik::game::logic::Plane>(tovik::math::Vector2F(100, 10), 1024.0f, 768.0f));
        the_place = Place(1, Position(0, 0, {50, 60}, 0, true));
        // An unrotated 100 x 80 quad around the point.
        auto& params = the_place.m_positions[0].m_params;
        params.corner(0) = {-50, -40};
        params.corner(1) = {50, -40};
        params.corner(2) = {50, 40};
        params.corner(3) = {-50, 40};
    }
    tovik::game::logic::ObjDrawingParams& params() { return the_place.m_positions[0].m_params; }

    Game game;
    Place the_place;
};

TEST_F(Handles, APlaceDragKeepsTheOffsetOfThePress) {
    // The place's point on the field: plane (50, 60) + plane offset, and
    // the marking's windows (none here) add nothing.
    const PointF at = tovik::game::position_on_field(game, the_place.m_positions[0]);
    ASSERT_EQ(at, PointF(150, 70));
    MoveablePoint_Place handle(game, the_place, PointF(at.x + 3, at.y - 2));
    EXPECT_EQ(handle.grab_offset(), PointF(3, -2));
    handle.drag_to({at.x + 3 + 40, at.y - 2 + 15});
    // Target (190, 85) less window 0's origin (40, 30) and the plane's
    // offset (100, 10).
    EXPECT_EQ(the_place.m_positions[0].m_point, PointF(50, 45));
}

TEST_F(Handles, ASideMidpointOfAnUnrotatedQuadMovesBothCornersAlike) {
    const PointF at = tovik::game::position_on_field(game, the_place.m_positions[0]);
    MoveablePoint_TextureCorner side0(game, the_place, 4, PointF(at.x, at.y - 40));
    side0.drag_to({at.x + 7, at.y - 40 + 3});
    EXPECT_EQ(params().corner(0), PointF(-43, -40));
    EXPECT_EQ(params().corner(1), PointF(57, -40));
    EXPECT_EQ(params().corner(2), PointF(50, 40));
    EXPECT_EQ(params().corner(3), PointF(-50, 40));
}

TEST_F(Handles, DiagonalFirstMovementsLockNothingAndMoveNothing) {
    const auto before = params();
    // Each step's projection on either side is 0.6 (squared 0.36 < 0.97).
    MoveablePoint_TextureCorner corner(game, the_place, 2, PointF(200, 110));
    for (int i = 1; i <= 4; ++i) corner.drag_to({200.0f + 0.6f * float(i), 110.0f + 0.6f * float(i)});
    EXPECT_EQ(corner.locked(), -1);
    EXPECT_EQ(params(), before);
}

TEST_F(Handles, OnePixelAlongASideLocksToThatNeighbour) {
    // Corner 2 (50, 40): one pixel up runs along the side to corner 1.
    MoveablePoint_TextureCorner corner(game, the_place, 2, PointF(200, 110));
    corner.drag_to({200, 109});
    EXPECT_EQ(corner.locked(), 1);
    // Corner 2 followed the movement along that side; corner 1 went the
    // other way by as much.
    EXPECT_EQ(params().corner(2), PointF(50, 39));
    EXPECT_EQ(params().corner(1), PointF(50, -39));
    // Later movements across the side do not take the corner off its line.
    corner.drag_to({230, 104});
    EXPECT_EQ(params().corner(2).x, 50.0f);
    EXPECT_EQ(params().corner(2).y, 34.0f);
    EXPECT_EQ(params().corner(1), PointF(50, -34));
    EXPECT_EQ(params().corner(0), PointF(-50, -40));
    EXPECT_EQ(params().corner(3), PointF(-50, 40));

    // Sideways to the left locks corner 2 to corner 3.
    MoveablePoint_TextureCorner other(game, the_place, 2, PointF(200, 110));
    other.drag_to({199, 110});
    EXPECT_EQ(other.locked(), 3);
}

}  // namespace
