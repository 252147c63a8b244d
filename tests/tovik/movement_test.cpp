/*
 * Checks keyframe motions and the manager that plays them. A Movement holds separate position,
 * angle and alpha tracks, filled by hand, from XML or from a binary stream. The manager takes a
 * Movement, offers its starting values at once, and then moves on by the time given to update()
 * until the motion is finished. Many comparisons of floats are exact, so both sides have to go
 * through the same steps of arithmetic.
 */
#include "tovik/movement.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/tovik/stream_test_types.h"
#include <exception>
#include "tovik/stream_buf.h"
#include "tovik/xml_reader.h"

namespace {

using tovik::g::InterpolatorsManager;
using tovik::g::Movement;
using tovik::math::Vector2;

// The alpha keys start after time 0 and end before 1, so tests can see a track being held outside
// its keys. The entry counts 3, 2 and 2 enter the byte sizes checked in the stream test.
Movement sample_movement() {
    Movement m;
    m.positions = {{0.0f, {0.0f, 0.0f}}, {0.5f, {20.0f, -10.0f}}, {1.0f, {100.0f, 50.0f}}};
    m.angles = {{0.0f, 0.0f}, {1.0f, 90.0f}};
    m.alphas = {{0.25f, 1.0f}, {0.75f, 0.0f}};
    return m;
}

// The file name is fixed, so a second call with the same folder overwrites the first text. EXPECT
// is used because the ASSERT macros return without a value, which a function returning a reader
// cannot do.
tovik::kiln::XmlReader read_xml_text(const kiln_test::TempDir& dir, const std::string& body) {
    const std::string file = dir.file("movement.xml");
    kiln_test::write_file(file, "<root>" + body + "</root>");
    tovik::kiln::XmlReader reader;
    EXPECT_TRUE(reader.load(file));
    return reader;
}

TEST(MovementTest, ReadXmlStopsEachTrackAtTheFirstIncompletePoint) {
    kiln_test::TempDir dir;
    // In positions, point1 lacks a value, so reading stops there and the complete point2 is not
    // taken: one entry. Both angle points have their attributes and count, even though "x" is no
    // number. The alphas begin at point1, so that track stays empty.
    const auto reader = read_xml_text(dir,
                                      "<move>"
                                      "<positions>"
                                      "<point0 time=\"0\" value=\"1.5;-2\"/>"
                                      "<point1 time=\"1\"/>"
                                      "<point2 time=\"2\" value=\"5;5\"/>"
                                      "</positions>"
                                      "<angles><point0 time=\"0.5\" value=\"45deg\"/><point1 time=\"1\" value=\"x\"/></angles>"
                                      "<alphas><point1 time=\"1\" value=\"1\"/></alphas>"
                                      "</move>");
    Movement m;
    m.alphas = {{9.0f, 9.0f}};
    m.read_xml(reader, "move");
    ASSERT_EQ(m.positions.size(), 1u);
    EXPECT_EQ(m.positions[0].position, (Vector2<float>{1.5f, -2.0f}));
    ASSERT_EQ(m.angles.size(), 2u);
    EXPECT_EQ(m.angles[0].value, 45.0f) << "the number prefix of the value";
    EXPECT_EQ(m.angles[1].value, 0.0f) << "a value that is no number reads as 0";
    EXPECT_TRUE(m.alphas.empty()) << "emptied first, and point0 is missing";
}

TEST(MovementTest, ATimeThatIsNoNumberRaisesTheReadersConversionError) {
    kiln_test::TempDir dir;
    // A time is stricter than a value: "soon" raises an error, where a value such as "x" would
    // read as 0.
    const auto reader = read_xml_text(dir, "<move><angles><point0 time=\"soon\" value=\"1\"/></angles></move>");
    Movement m;
    try {
        m.read_xml(reader, "move");
        ADD_FAILURE() << "no error raised";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot convert value to float");
    }
}

TEST(MovementTest, TimeRangeSpansTheFirstAndLastEntriesOfEveryTrack) {
    Movement m;
    // With no entries the start lies after the end, which marks an empty range.
    EXPECT_EQ(m.time_range(), std::make_pair(1.0f, -1.0f));
    EXPECT_TRUE(m.empty());
    // Both ends of a track count for both limits, so entries at 3 and 1 still give the range 1 to
    // 3.
    m.positions = {{3.0f, {}}, {1.0f, {}}};  // last entry earlier than the first
    EXPECT_EQ(m.time_range(), std::make_pair(1.0f, 3.0f));
    m.alphas = {{0.5f, 0.0f}, {2.0f, 1.0f}};
    m.angles = {{4.0f, 0.0f}};
    EXPECT_EQ(m.time_range(), std::make_pair(0.5f, 4.0f));
    EXPECT_FALSE(m.empty());
}

TEST(InterpolatorsManagerTest, WithoutAMotionTheManagerIsFinishedAtOnce) {
    InterpolatorsManager never_set;
    EXPECT_TRUE(never_set.finished());
    InterpolatorsManager empty;
    empty.set_movement(Movement{});
    EXPECT_TRUE(empty.finished());
    EXPECT_TRUE(empty.positions_empty());
}

TEST(InterpolatorsManagerTest, StepsEvaluateUntilTheEndAndThenHoldTheLastValues) {
    InterpolatorsManager manager;
    manager.set_movement(sample_movement());
    EXPECT_EQ(manager.current_position(), (Vector2<float>{0.0f, 0.0f}));
    EXPECT_EQ(manager.current_alpha(), 1.0f) << "before the first alpha key";

    // A reference curve with the same angle keys and flat ends. add_key takes the value first and
    // the time second, the reverse of the entries in Movement. It is asked at manager.time(), not
    // at 0.3 * step, so that rounding in the summed time cannot differ.
    tovik::g::CubicInterpolator<float> angles;
    angles.set_start_tangent(0.0f);
    angles.set_end_tangent(0.0f);
    angles.add_key(0.0f, 0.0f);
    angles.add_key(90.0f, 1.0f);
    for (int step = 1; step <= 3; ++step) {
        manager.update(0.3f);
        EXPECT_FALSE(manager.finished()) << step;
        EXPECT_EQ(manager.current_angle(), angles.value_at(manager.time())) << step;
    }
    const Vector2<float> at_09 = manager.current_position();
    const float angle_09 = manager.current_angle();
    EXPECT_LT(angle_09, 90.0f);

    // The time would now be about 1.2, past the last key at 1. The manager finishes and keeps the
    // values from 0.9; it does not jump to the final key, so the angle stays below 90.
    manager.update(0.3f);
    EXPECT_TRUE(manager.finished());
    EXPECT_EQ(manager.current_position(), at_09);
    EXPECT_EQ(manager.current_angle(), angle_09);

    manager.restart();
    EXPECT_FALSE(manager.finished());
    EXPECT_EQ(manager.current_angle(), 0.0f);
}

TEST(InterpolatorsManagerTest, TracksThatStartLateHoldTheirFirstValues) {
    Movement m;
    m.positions = {{2.0f, {5.0f, 6.0f}}, {3.0f, {7.0f, 8.0f}}};
    InterpolatorsManager manager;
    manager.set_movement(m);
    manager.update(1.0f);
    EXPECT_EQ(manager.current_position(), (Vector2<float>{5.0f, 6.0f}));
    EXPECT_TRUE(manager.angles_empty());
    // The time goes from 1.0, before the first key at 2, to 2.5, between the two keys, so the
    // position starts to move.
    manager.update(1.5f);
    EXPECT_NE(manager.current_position(), (Vector2<float>{5.0f, 6.0f}));
}

TEST(InterpolatorsManagerTest, StreamFormRestoresTheMotionMidway) {
    InterpolatorsManager manager;
    manager.set_movement(sample_movement());
    manager.update(0.4f);

    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    manager.write(out);
    const std::string bytes = stream_test::contents(buffer);
    // Version, the movement (version, three counts, 3 x 13 + 2 x 9 + 2 x 9
    // entry bytes), position, angle, alpha, version, three times.
    EXPECT_EQ(bytes.size(), 1u + (1u + 12u + 39u + 18u + 18u) + 8u + 8u + 1u + 12u);

    stream_test::Input input(bytes);
    tovik::io::IStream in(&input.buffer);
    InterpolatorsManager copy;
    copy.read(in);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(copy.movement(), sample_movement());
    EXPECT_EQ(copy.time(), manager.time());
    EXPECT_EQ(copy.current_position(), manager.current_position());
    EXPECT_EQ(copy.current_alpha(), manager.current_alpha());
    // Equal current values could come from the stored numbers alone. A further step to about 0.7
    // shows that the copy can also evaluate its curves.
    manager.update(0.3f);
    copy.update(0.3f);
    EXPECT_EQ(copy.current_position(), manager.current_position());
    EXPECT_EQ(copy.current_angle(), manager.current_angle());
}

TEST(InterpolatorsManagerTest, CopiesPlayOnIndependently) {
    InterpolatorsManager manager;
    manager.set_movement(sample_movement());
    InterpolatorsManager copy(manager);
    copy.update(0.5f);
    EXPECT_EQ(manager.time(), 0.0f);
    manager = copy;
    EXPECT_EQ(manager.current_position(), copy.current_position());
}

TEST(MovementStreamTest, TruncatedDataFailsTheStreamAndLeavesNoStaleEntries) {
    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    tovik::g::write_movement(out, sample_movement());
    const std::string bytes = stream_test::contents(buffer);
    // Keeps 23 bytes, counted as the version, one count, one whole position entry of 13 bytes and
    // 5 bytes of the next.
    stream_test::Input input(bytes.substr(0, 1 + 4 + 13 + 5));
    tovik::io::IStream in(&input.buffer);
    // With no exceptions enabled, the failed read shows in the stream's state, where the test can
    // check it.
    in.exceptions(0);
    Movement m = sample_movement();
    tovik::g::read_movement(in, m);
    EXPECT_TRUE(in.fail());
    EXPECT_LE(m.positions.size(), 1u);
    EXPECT_TRUE(m.angles.empty());
    EXPECT_TRUE(m.alphas.empty());
}

}  // namespace
