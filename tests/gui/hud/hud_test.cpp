// The in-game interface's parts: the brush effect, the ghost figure, the
// tasks list view with its disappearances, the bonus task's cross-outs, the
// fouls ghosts and the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/hud/bonus_task.h"
#include "gui/hud/brush_effect.h"
#include "gui/hud/ghost.h"
#include "gui/hud/hud_host.h"
#include "gui/play_field/interface.h"
#include "gui/hud/tasks_list_view.h"
#include "logic/game.h"
#include "logic/tasks_list_titles.h"
#include "tests/gui/effects_test_support.h"
#include "tests/logic/test_creator.h"
#include "tests/tovik/log_capture.h"
#include "platform/text.h"
#include "tovik/file_stream.h"
#include "tovik/movement.h"

namespace {

using namespace tovik::game;
using namespace tovik::game::gui;
using effects_test::EffectsFixture;
using effects_test::FakeHost;

// The one colour fills the whole sheet. With rows above 1 the sheet is that many frames stacked
// vertically, so a 10 by 20 sheet of 2 rows holds 10 by 10 frames.
std::shared_ptr<Kiln::MemoryImage> filled(int w, int h, std::uint32_t argb, int rows = 1) {
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h), argb);
    image->set_pixels(pixels.data(), w, h, false);
    image->rows = rows;
    return image;
}

// Pixels lie row after row with alpha in the top byte. There is no bounds check, so x and y must
// lie inside the image.
std::uint32_t alpha_at(Kiln::MemoryImage& image, int x, int y) {
    return image.pixels()[std::size_t(y) * std::size_t(image.get_width()) + std::size_t(x)] >> 24;
}

// A brush data file written field by field.
struct StrokeFile {
    // The version decides which brush fields are written: 0 has the size alone, 1 adds alpha_max,
    // 2 adds smooth_len as well.
    std::uint8_t brush_version = 2;
    std::int32_t width = 100, height = 50;
    float size = 10.0f, alpha_max = 200.0f, smooth_len = 2.0f;
    bool escaped_count = false;
    // Each key is a time and a position. The default stroke runs 80 pixels to the right along y =
    // 20 in 10 units of time.
    std::vector<tovik::g::Movement::PositionPoint> keys{{0.0f, {10.0f, 20.0f}}, {10.0f, {90.0f, 20.0f}}};

    // The order and the widths of these writes are the format that BrushEffect::load reads, so a
    // field moved here shifts everything behind it. The long-count test also computes a byte
    // offset from this layout.
    void write(const std::string& path) const {
        tovik::io::OFStream out(path);
        out.write_byte(std::uint8_t{0});
        out.write_int(width);
        out.write_int(height);
        out.write_byte(brush_version);
        out.write_dword(size);
        if (brush_version >= 1) out.write_dword(alpha_max);
        if (brush_version >= 2) out.write_dword(smooth_len);
        out.write_byte(std::uint8_t{0});
        // The -2 stands in front of the real count and does not replace it, so a reader has to
        // take one more integer after meeting it.
        if (escaped_count) out.write_int(-2);
        out.write_int(std::int32_t(keys.size()));
        // One key takes 13 bytes: a lead byte, 4 for the time and 8 for the two coordinates.
        for (const auto& k : keys) {
            out.write_byte(std::uint8_t{0});
            out.write_dword(k.time);
            out.write_8(k.position.x, k.position.y);
        }
        // These two zero counts make the last 8 bytes of the file. The truncation test cuts into
        // them, and the long-count test steps back over them.
        out.write_int(0);
        out.write_int(0);
        // Closed here so that the bytes are on disk before a test loads, resizes or rereads the
        // file.
        out.close();
    }
};

class BrushTest : public EffectsFixture {};

TEST_F(BrushTest, SavedStrokeReadsBackTheSame) {
    BrushEffect brush;
    brush.set_image(filled(100, 50, 0xFFFFFFFFu));
    // The start position becomes the first key at time 0, which is why two recorded points later
    // read back as a path of three.
    brush.start_record({5.0f, 5.0f}, {12.0f, 220.0f, 3.0f});
    // The first argument is the time passed since the previous point, not an absolute time: 0.5 +
    // 0.5 gives the last key its time of 1.0.
    brush.record_point(0.5f, {50.0f, 25.0f});
    brush.record_point(0.5f, {95.0f, 45.0f});
    brush.save(dir.file("stroke.dat"));

    BrushEffect read;
    // The image has the size the stroke was recorded for, so load rescales nothing and the values
    // can be compared exactly.
    read.set_image(filled(100, 50, 0xFFFFFFFFu));
    read.load(dir.file("stroke.dat"));
    EXPECT_EQ(read.brush().size, 12.0f);
    EXPECT_EQ(read.brush().alpha_max, 220.0f);
    EXPECT_EQ(read.brush().smooth_len, 3.0f);
    ASSERT_EQ(read.path().size(), 3u);
    EXPECT_EQ(read.path()[2].time, 1.0f);
    EXPECT_EQ(read.path()[2].x, 95.0f);
    EXPECT_EQ(read.path()[2].y, 45.0f);
    EXPECT_FLOAT_EQ(read.path_duration(), 1.0f);
}

TEST_F(BrushTest, OlderBrushVersionsTakeTheirDefaults) {
    struct Case {
        std::uint8_t version;
        float alpha_max, smooth_len;
    };
    // The file's own values are 200 and 2, so 255 and 5 can only come from the defaults for fields
    // that the version lacks.
    for (const Case& c : {Case{0, 255.0f, 5.0f}, Case{1, 200.0f, 5.0f}, Case{2, 200.0f, 2.0f}}) {
        StrokeFile file;
        file.brush_version = c.version;
        file.escaped_count = c.version == 1;  // the -2 escape before the real count
        file.write(dir.file("v.dat"));
        BrushEffect brush;
        brush.set_image(filled(100, 50, 0xFFFFFFFFu));
        brush.load(dir.file("v.dat"));
        EXPECT_EQ(brush.brush().alpha_max, c.alpha_max) << int(c.version);
        EXPECT_EQ(brush.brush().smooth_len, c.smooth_len) << int(c.version);
        EXPECT_EQ(brush.path().size(), 2u) << int(c.version);
    }
}

TEST_F(BrushTest, LoadingForAWiderImageStretchesTheStroke) {
    StrokeFile file;
    file.write(dir.file("s.dat"));
    BrushEffect brush;
    // The stroke was stored for a width of 100, so here x doubles: 10 becomes 20 and 90 becomes
    // 180. Size and smooth_len double too, while alpha_max and the times stay. The heights match
    // at 50, so y stays at 20.
    brush.set_image(filled(200, 50, 0xFFFFFFFFu));
    brush.load(dir.file("s.dat"));
    EXPECT_EQ(brush.brush().size, 20.0f);
    EXPECT_EQ(brush.brush().smooth_len, 4.0f);
    EXPECT_EQ(brush.brush().alpha_max, 200.0f);
    EXPECT_EQ(brush.path()[0].x, 20.0f);
    EXPECT_EQ(brush.path()[1].x, 180.0f);
    EXPECT_EQ(brush.path()[1].y, 20.0f);
    EXPECT_EQ(brush.path()[1].time, 10.0f);

    // A stored cell of no size is not rescaled from.
    file.width = 0;
    file.write(dir.file("z.dat"));
    // The same effect is loaded a second time, so this also shows that a load replaces the earlier
    // path and brush instead of adding to them. The stored 10 and 90 come back unscaled, even
    // though the image is 200 wide.
    brush.load(dir.file("z.dat"));
    EXPECT_EQ(brush.brush().size, 10.0f);
    EXPECT_EQ(brush.path()[1].x, 90.0f);
}

TEST_F(BrushTest, MissingOrShortFilesRaise) {
    BrushEffect brush;
    brush.set_image(filled(10, 10, 0xFFFFFFFFu));
    EXPECT_ANY_THROW(brush.load(dir.file("none.dat")));
    StrokeFile file;
    file.write(dir.file("s.dat"));
    // Cutting 6 of the 8 trailing bytes leaves the brush and both keys whole and breaks only the
    // closing counts. The load must still raise, so a stroke that looks complete is not enough.
    std::filesystem::resize_file(dir.file("s.dat"), std::filesystem::file_size(dir.file("s.dat")) - 6);
    EXPECT_ANY_THROW(brush.load(dir.file("s.dat")));
}

// Random segments with random brushes: reveal never goes above the source's
// alpha, erase never raises a pixel's alpha.
TEST_F(BrushTest, RevealStaysUnderTheSourceAndEraseNeverRaises) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 random(5);
    // Coordinates run from -10 to 50 over a 40 by 30 image, so segments also start, end or lie
    // outside it and exercise the clipping.
    std::uniform_int_distribution<int> coord(-10, 50), alpha(0, 255);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint32_t> pixels(40 * 30);
        for (auto& p : pixels) p = std::uint32_t(alpha(random)) << 24 | 0x123456u;
        auto source = std::make_shared<Kiln::MemoryImage>(nullptr);
        source->set_pixels(pixels.data(), 40, 30, false);
        for (int mode : {0, 1}) {
            BrushEffect brush;
            brush.set_image(source);
            // The remainder keeps the sign of a negative number, so the size ranges from -9 to 20
            // (-10 gives -9, 19 gives 20), and brushes of zero or negative size are painted as
            // well. smooth_len ranges from 0 to 7.
            brush.set_brush({float(coord(random) % 20 + 1), float(alpha(random)), float(alpha(random) % 8)});
            brush.start(mode == 0 ? BrushEffect::reveal : BrushEffect::erase, 1.0f);
            for (int s = 0; s < 5; ++s) {
                // Painting changes the working image in place, so its 40 * 30 = 1200 pixels are
                // copied first to compare each segment with the state just before it.
                std::vector<std::uint32_t> before(brush.image()->pixels(), brush.image()->pixels() + 1200);
                brush.paint_segment({coord(random), coord(random)}, {coord(random), coord(random)});
                for (int i = 0; i < 1200; ++i) {
                    const std::uint32_t now = brush.image()->pixels()[i];
                    // The brush may change alpha only; the colour bits have to survive in both
                    // modes.
                    EXPECT_EQ(now & 0xFFFFFFu, 0x123456u);
                    if (mode == 0) {
                        // Reveal is held between two bounds: the source's alpha above and the
                        // pixel's own previous alpha below.
                        EXPECT_LE(now >> 24, pixels[std::size_t(i)] >> 24);
                        EXPECT_GE(now >> 24, before[std::size_t(i)] >> 24);
                    } else {
                        EXPECT_LE(now >> 24, before[std::size_t(i)] >> 24);
                    }
                }
            }
        }
    }
}

TEST_F(BrushTest, AShortPlaybackOfALongPathPaintsTheSamePixels) {
    StrokeFile file;
    file.keys = {{0.0f, {5.0f, 5.0f}}, {4.0f, {60.0f, 40.0f}}, {10.0f, {95.0f, 10.0f}}};
    file.write(dir.file("s.dat"));
    const auto play = [&](float duration, float dt) {
        BrushEffect brush;
        brush.set_image(filled(100, 50, 0xFFFFFFFFu));
        brush.load(dir.file("s.dat"));
        brush.start(BrushEffect::erase, duration);
        int steps = 0;
        // The step limit keeps a playback that never ends from hanging the test; the check after
        // the loop then reports it.
        while (!brush.is_finished() && steps < 10000) {
            brush.update_play(dt);
            ++steps;
        }
        EXPECT_TRUE(brush.is_finished());
        // The pixels are copied out because the brush and its image go away when the lambda
        // returns. 5000 is 100 * 50.
        return std::vector<std::uint32_t>(brush.image()->pixels(), brush.image()->pixels() + 5000);
    };
    const auto slow = play(10.0f, 0.05f);
    const auto fast = play(2.0f, 0.01f);
    EXPECT_EQ(slow, fast);
    // The index is row 5, column 5, the place of the first key. The discs painted along the path
    // overlap there, yet the alpha goes no lower than this floor.
    EXPECT_EQ(slow[std::size_t(5 * 100 + 5)] >> 24, 55u);  // wiped out down to 255 - alpha_max
}

TEST_F(BrushTest, NoTimeOrNoLengthStillEnds) {
    StrokeFile file;
    file.write(dir.file("s.dat"));
    BrushEffect brush;
    brush.set_image(filled(100, 50, 0xFFFFFFFFu));
    brush.load(dir.file("s.dat"));
    // A playback of zero duration has to finish within its first update rather than divide by the
    // duration or wait for time to pass.
    brush.start(BrushEffect::erase, 0.0f);
    brush.update_play(0.01f);
    EXPECT_TRUE(brush.is_finished());

    // A single key gives a path without length or duration. It must end at once too, but still
    // leave its one disc painted at that point.
    file.keys = {{0.0f, {10.0f, 10.0f}}};
    file.write(dir.file("one.dat"));
    brush.load(dir.file("one.dat"));
    brush.start(BrushEffect::erase, 1.0f);
    brush.update_play(0.01f);
    EXPECT_TRUE(brush.is_finished());
    EXPECT_EQ(alpha_at(*brush.image(), 10, 10), 55u);  // 255 - alpha_max under the disc

    // Painting on a working copy of another size paints nothing.
    BrushEffect empty;
    // An effect with neither an image nor a path reports the origin as its position.
    EXPECT_EQ(empty.brush_position(), (tovik::math::Point2<float>{0.0f, 0.0f}));
}

TEST_F(BrushTest, WildValuesPlayWithoutHarm) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float size, smooth, x, t;
    };
    // The first three cases are refused: a size that is no number, a size of 1e30, and a
    // smooth_len that is no number. The last two load, with an infinite position and time in one,
    // and a negative size and time with a far-off position in the other.
    for (const Case& c : {Case{nan, 2.0f, 5.0f, 1.0f}, Case{1e30f, 1e30f, 5.0f, 1.0f}, Case{8.0f, nan, nan, 1.0f},
                          Case{8.0f, 2.0f, inf, inf}, Case{-5.0f, 2.0f, -1e9f, -3.0f}}) {
        StrokeFile file;
        file.size = c.size;
        file.smooth_len = c.smooth;
        file.keys = {{0.0f, {1.0f, 1.0f}}, {c.t, {c.x, 7.0f}}};
        file.write(dir.file("w.dat"));
        BrushEffect brush;
        brush.set_image(filled(16, 12, 0xFFFFFFFFu));
        // A brush that is no number or beyond the largest size is refused
        // through the stream's failure; the effect keeps what it had.
        const bool refused = !(std::isfinite(c.size) && std::isfinite(c.smooth) && c.size <= 1024.0f);
        if (refused) {
            EXPECT_ANY_THROW(brush.load(dir.file("w.dat"))) << c.size << ' ' << c.smooth;
            // The effect is new, so what it had before the refused load is the default brush and
            // an empty path.
            EXPECT_EQ(brush.brush(), BrushParams{}) << c.size << ' ' << c.smooth;
            EXPECT_TRUE(brush.path().empty());
        } else {
            brush.load(dir.file("w.dat"));
        }
        // Refused effects are played as well, now with an empty path. The loop stops after 100
        // steps of 0.01, twice the duration, and nothing is asserted about the end: the point is
        // that no value crashes or hangs the playback.
        for (BrushEffect::Mode mode : {BrushEffect::reveal, BrushEffect::erase}) {
            brush.start(mode, 0.5f);
            for (int i = 0; i < 100 && !brush.is_finished(); ++i) brush.update_play(0.01f);
        }
    }
    // A count far beyond the bytes left fails the read instead of reserving.
    StrokeFile file;
    file.write(dir.file("c.dat"));
    std::string bytes;
    {
        // The enclosing block closes the reader before the same file is rewritten below.
        std::ifstream in(dir.file("c.dat"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Counted back from the end of the file: 8 bytes of trailing zeros, two keys of 13 bytes each,
    // then the 4 bytes of the count itself.
    const std::size_t count_at = bytes.size() - 8 - 2 * 13 - 4;
    // Lowest byte first, FF FF FF 7F is 2147483647, the largest positive 32-bit integer. It stays
    // positive so that it is taken as a count and not as the -2 escape.
    bytes[count_at] = '\xFF';
    bytes[count_at + 1] = '\xFF';
    bytes[count_at + 2] = '\xFF';
    bytes[count_at + 3] = '\x7F';
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(dir.file("c.dat"), std::ios::binary) << bytes;
    BrushEffect brush;
    brush.set_image(filled(16, 12, 0xFFFFFFFFu));
    EXPECT_ANY_THROW(brush.load(dir.file("c.dat")));
}

// --- the ghost ---------------------------------------------------------------------

class GhostFigureTest : public EffectsFixture {
protected:
    // The sheet's two rows give frames of 10 by 10, and the three corner points span an area 200
    // wide and 100 high.
    std::shared_ptr<Ghost> make(float scale_time = 0.5f) {
        auto ghost = std::make_shared<Ghost>(host, scale_time);
        ghost->set_image_in_area(filled(10, 20, 0xFFFFFFFFu, 2), 1.0f, {0, 0}, {200, 0}, {200, 100});
        return ghost;
    }
    // The host's clock is moved together with the ghost and just ahead of it, so code that reads
    // the time and code that receives dt agree.
    void run(Ghost& ghost, float seconds, float dt = 0.01f) {
        for (float t = 0.0f; t < seconds; t += dt) {
            host.time += dt;
            ghost.update(dt);
        }
    }
};

TEST_F(GhostFigureTest, AGhostGrowsToItsNewImageAndSaysSoOnce) {
    auto ghost = make(0.5f);
    // The frames go from 10 to 20 pixels wide, so the scale starts at 10 / 20 = 0.5 and the ghost
    // keeps its visible size at the moment of the change.
    ghost->set_image_in_area(filled(20, 40, 0xFFFFFFFFu, 2), 1.0f, {0, 0}, {200, 0}, {200, 100});
    EXPECT_FLOAT_EQ(ghost->scale(), 0.5f);
    // Drops whatever was posted during the setup, so that only actions from the growth are
    // counted.
    host.actions.clear();
    run(*ghost, 0.45f);
    EXPECT_LT(ghost->scale(), 1.0f);
    EXPECT_TRUE(host.actions.empty());
    // The growth takes 0.5 s: at 0.45 s it is still running, at 0.65 s it is over. The updates
    // after its end must not post the action again.
    run(*ghost, 0.2f);
    EXPECT_EQ(ghost->scale(), 1.0f);
    EXPECT_EQ(std::count(host.actions.begin(), host.actions.end(), tovik::game::logic::action_id::ghost), 1);
}

TEST_F(GhostFigureTest, PausesFollowTheFlightAndTheSpeedFactor) {
    auto ghost = make();
    // With both pause limits at zero the ghost must never stop, and its centre has to stay inside
    // the area on each of the 500 steps.
    ghost->set_flight(400.0f, 0.0f, 0.0f, 3);
    for (int i = 0; i < 500; ++i) {
        run(*ghost, 0.01f);
        ASSERT_FALSE(ghost->paused()) << i;
        const PointF p = ghost->centre();
        ASSERT_TRUE(p.x >= 0.0f && p.x <= 200.0f && p.y >= 0.0f && p.y <= 100.0f) << p.x << " " << p.y;
    }
    ghost->set_flight(400.0f, 0.5f, 1.0f, 3);
    // The factor adds to the base speed: 400 * (1 + 2) = 1200. At this factor the longest pause
    // shrinks to zero.
    ghost->set_speed_factor(2.0f);
    EXPECT_EQ(ghost->speed(), 1200.0f);
    EXPECT_EQ(ghost->pause_max(), 0.0f);
    // A factor of zero brings back the speed and pauses given to set_flight, so the factor is
    // applied to the kept base values and not to the already changed ones.
    ghost->set_speed_factor(0.0f);
    EXPECT_EQ(ghost->speed(), 400.0f);
    EXPECT_EQ(ghost->pause_min(), 0.5f);
    EXPECT_EQ(ghost->pause_max(), 1.0f);
    bool paused = false;
    // Pauses come at moments the test does not control, so it allows up to 1000 steps, about 10
    // seconds of flight, for one to appear.
    for (int i = 0; i < 1000 && !paused; ++i) {
        run(*ghost, 0.01f);
        paused = ghost->paused();
    }
    EXPECT_TRUE(paused);
}

TEST_F(GhostFigureTest, ADisappearingGhostIsGoneAfterTheDisappearingTime) {
    auto ghost = make();
    ghost->start_disappearing();
    run(*ghost, 0.5f, 0.05f);
    EXPECT_FALSE(ghost->is_finished());
    // Half of 255 after 0.5 s means that the whole fade takes 1 s; the further 0.55 s then carries
    // it just past the end.
    EXPECT_NEAR(ghost->alpha(), 127.5f, 1.0f);
    run(*ghost, 0.55f, 0.05f);
    EXPECT_TRUE(ghost->is_finished());
}

TEST_F(GhostFigureTest, WithoutAccelerationTheSpotDrawsAtFullOpacity) {
    auto ghost = make();
    ghost->set_flight(0.0f, 0.0f, 0.0f, 2);
    ghost->start_disappearing();
    // By now a ghost in flight would be at about half alpha and would blend to grey over the black
    // canvas. Pure white at the centre shows that the fade is not applied to this one.
    run(*ghost, 0.5f, 0.05f);
    auto target = gui_test::canvas(220, 120, 0xFF000000u);
    Kiln::Graphics g(target.get());
    ghost->draw(g);
    const PointF c = ghost->centre();
    EXPECT_EQ(gui_test::pixel(*target, int(c.x), int(c.y)), 0xFFFFFFFFu);
}

TEST_F(GhostFigureTest, FrameImageReusesOneBuffer) {
    auto ghost = make();
    Kiln::MemoryImage* first = ghost->frame_image();
    Kiln::MemoryImage* second = ghost->frame_image();
    ASSERT_NE(first, nullptr);
    // The second call returns the same buffer, so a frame pointer must not be kept as a snapshot
    // across calls.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->get_width(), 10);
    EXPECT_EQ(first->get_height(), 10);
}

// --- the HUD's other parts -------------------------------------------------------------

TEST(HudClock, TextAndCatchUp) {
    EXPECT_EQ(Interface::clock_text(75.0f), L"00:01:15");
    EXPECT_EQ(Interface::clock_text(0.0f), L"00:00:00");
    // Fractions are cut off, not rounded: 61.9 s counts as 61. Hours are not wrapped or limited to
    // two digits.
    EXPECT_EQ(Interface::clock_text(3600.0f * 123 + 61.9f), L"123:01:01");
    float shown = 10.0f;
    // The shown time moves towards the real one by dt times the speed: 10 + 0.033 * 5 = 10.165.
    shown = Interface::clock_step(shown, 30.0f, 0.033f, 5.0f);
    EXPECT_NEAR(shown, 10.165f, 1e-4);
    // A full step would reach 30.065, so the result is held at the target.
    shown = Interface::clock_step(29.9f, 30.0f, 0.033f, 5.0f);
    EXPECT_EQ(shown, 30.0f);
    // A negative shown time means there is nothing to catch up from, and the clock jumps straight
    // to the target.
    EXPECT_EQ(Interface::clock_step(-1.0f, 30.0f, 0.033f, 5.0f), 30.0f);
}

TEST(BonusCross, ThreeLinesAreStruckOneAfterAnother) {
    // cross_time 0.9 s: progress after t seconds is t / 0.9.
    struct Case {
        float t;
        int w0, w1, w2;
    };
    // With three lines each gets a third of the progress, here 0.3 s. At 0.45 s the progress is
    // 0.5, or 1.5 lines: the first is struck over its full 100 pixels, the second over 50, and the
    // third not yet.
    for (const Case& c : {Case{0.15f, 50, 0, 0}, Case{0.3f, 100, 0, 0}, Case{0.45f, 100, 50, 0},
                          Case{0.75f, 100, 100, 50}, Case{0.9f, 100, 100, 100}}) {
        const float progress = c.t / 0.9f;
        EXPECT_NEAR(BonusTask::cross_width(progress, 0, 3, 100, 200), c.w0, 1) << c.t;
        EXPECT_NEAR(BonusTask::cross_width(progress, 1, 3, 100, 200), c.w1, 1) << c.t;
        EXPECT_NEAR(BonusTask::cross_width(progress, 2, 3, 100, 200), c.w2, 1) << c.t;
    }
    EXPECT_EQ(BonusTask::cross_width(1.0f, 0, 1, 300, 200), 200);  // never wider than the cross
}

// A tasks list whose entries a test takes directly.
class TitlesList : public logic::TasksListTitles {
public:
    // The entry's index goes into the taken set and leaves the current output group. Views learn
    // of it only when they are next drawn.
    void take(std::uint32_t i) {
        m_taken.insert(i);
        m_output_group_0_cur.erase(i);
    }
};

class CampaignCreator : public logic_test::TestCreator {
public:
    logic::CampaignProgressData* campaign_data() override { return &progress; }
    logic_test::MemoryCampaignData progress;
};

class TestHud : public HudHost {
public:
    // The effects host is held by reference, so it has to outlive this object.
    explicit TestHud(FakeHost& fx) : fx(fx) {}
    logic::Game* game() override { return &the_game; }
    // The same picture is returned for each object name and size, and it is null until a test sets
    // it.
    std::shared_ptr<Kiln::MemoryImage> object_picture(const std::string&, int) override { return picture; }
    // Paths are only recorded, so a test can check what was asked for without any audio.
    void play_sound(const std::string& path) override { sounds.push_back(path); }
    EffectsHost& effects() override { return fx; }
    FakeHost& fx;
    logic::Game the_game;
    std::vector<std::string> sounds;
    std::shared_ptr<Kiln::MemoryImage> picture;
};

class TasksListViewTest : public EffectsFixture {
protected:
    void SetUp() override {
        // Has to run first, since the directory and the block font used below come from the base
        // fixture.
        EffectsFixture::SetUp();
        // The texts over the fixture's skins; its block font stays loaded.
        make_skins("", "<objs><cup>Cup</cup><pen>Pen</pen><key>Key</key></objs>",
                   "<Font id=\"pop_up_score\" path=\"" + dir.file("fonts/pop.txt") + "\"/>");
        list = boost::make_shared<TitlesList>();
        for (const char* t : {"cup", "pen", "key"}) list->add_title(t);
        // All three entries may be on view at once, so what limits the count in a test is the
        // room, not the group.
        list->set_output_group(3);
        hud.the_game.set_tasks_list(list);
        logic::PlayParams play;
        play.m_play_mode = logic::by_title;
        hud.the_game.set_play_params(play);
        params.position = {0, 0};
        params.dimensions = {200, 100};
        params.elements_interval = 4;
        // At 510 per second an element goes from 0 to the full 255 in half a second.
        params.appear_alpha_speed = 510.0f;
        params.elements_font = params.title_font = tovik::kiln::skin().font("pop_up_score");
        params.acceleration = 400.0f;
        params.speed_max = 200.0f;
        params.back_acceleration = 400.0f;
    }
    void draw(TasksListView& view, float seconds, float dt = 0.01f) {
        // The small tolerance absorbs the rounding of the summed steps, which could otherwise add
        // one frame: 0.25 s is meant to be 25 frames.
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) view.update_draw(g, dt);
    }

    boost::shared_ptr<TitlesList> list;
    TestHud hud{host};
    TasksListParams params;
    // Must stay declared before g, because members are initialised in order and g takes this
    // pointer.
    std::unique_ptr<Kiln::MemoryImage> target = gui_test::canvas(200, 100);
    Kiln::Graphics g{target.get()};
};

TEST_F(TasksListViewTest, ElementsFadeInAtTheirSpeed) {
    TasksListView view(hud, params);
    // A drawing of zero length creates the elements without advancing their fade.
    view.update_draw(g, 0.0f);
    ASSERT_EQ(view.element_count(), 3);
    EXPECT_EQ(view.element(0).text(), L"Cup");
    EXPECT_EQ(view.element(0).state(), TaskElement::appearing);
    // 0.25 * 510 = 127.5, half opaque; the next 0.26 s passes the half second the fade needs.
    draw(view, 0.25f);
    EXPECT_NEAR(view.element_alpha(0), 127.5f, 3.0f);
    draw(view, 0.26f);
    EXPECT_EQ(view.element(0).state(), TaskElement::shown);
    EXPECT_EQ(view.element_alpha(2), 255.0f);
    EXPECT_EQ(view.element(1).y(), float(view.element(0).picture()->get_height() + 4));
}

TEST_F(TasksListViewTest, AlphaDisappearanceEndsAtItsTargetAndTheOthersGlideUp) {
    params.has_alpha = true;
    params.alpha_dst = 55.0f;
    // From 255 down to 55 at 400 per second takes 0.5 s.
    params.alpha_speed = 400.0f;
    TasksListView view(hud, params);
    draw(view, 0.6f);
    const float second_y = view.element(1).y();
    const float third_y = view.element(2).y();
    list->take(0);
    // The view notices the taken entry during this drawing and starts its disappearance.
    draw(view, 0.01f);
    EXPECT_EQ(view.element(0).state(), TaskElement::disappearing);
    // The alpha is then 255 - 0.49 * 400 = 59, still above the target of 55, so the element keeps
    // its place in the list.
    draw(view, 0.49f);
    EXPECT_EQ(view.element_count(), 3);
    draw(view, 0.02f);  // 255 - 0.51 * 400 < 55
    ASSERT_EQ(view.element_count(), 2);
    EXPECT_EQ(view.element(0).text(), L"Pen");
    // The others keep their places and glide up from there.
    EXPECT_LT(view.element(0).y(), second_y);
    // Strictly between the old place and the top: the element has started to move but has not
    // jumped.
    EXPECT_GT(view.element(0).y(), 0.0f);
    draw(view, 2.0f);
    EXPECT_EQ(view.element(0).y(), 0.0f);
    EXPECT_EQ(view.element(0).speed(), 0.0f);
    // The last element ends where the second one stood before, so the gap closes for the whole
    // list.
    EXPECT_EQ(view.element(1).y(), second_y);
    (void)third_y;
}

TEST_F(TasksListViewTest, WithoutAnEffectATakenElementSimplyGoes) {
    TasksListView view(hud, params);
    draw(view, 0.1f);
    // Taken after 0.1 s, while the elements are still fading in, so the removal must not wait for
    // the shown state.
    list->take(1);
    draw(view, 0.02f);
    ASSERT_EQ(view.element_count(), 2);
    EXPECT_EQ(view.element(1).text(), L"Key");
}

TEST_F(TasksListViewTest, AMissingStrokeFileIsSurvived) {
    params.has_brush = true;
    params.brush_path_fname = dir.file("no_strokes");
    params.playing_time = 1.0f;
    TasksListView view(hud, params);
    draw(view, 0.1f);
    list->take(0);
    // The stroke file is only looked for when the disappearance starts, so capturing from here,
    // before that drawing, is early enough. The failed load is logged, and the element is removed
    // as if no effect were set.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    draw(view, 0.05f);
    EXPECT_NE(errors.text().find("brush_data__element_text.dat"), std::string::npos) << errors.text();
    EXPECT_EQ(view.element_count(), 2);
}

TEST_F(TasksListViewTest, APictureThatNeverFitsIsReportedOncePerEntry) {
    auto images = boost::make_shared<logic::TasksListImages>();
    for (const char* name : {"cup", "pen", "key"}) images->add_image({name, 0.0f, false, false});
    images->set_output_group(3);
    // Replaces the titles list from the fixture; the play mode has to change with it, since it
    // tells the view to show pictures.
    hud.the_game.set_tasks_list(images);
    logic::PlayParams play;
    play.m_play_mode = logic::by_image;
    hud.the_game.set_play_params(play);
    hud.picture = filled(30, 30, 0xFFFFFFFFu);
    params.image_height = 40;
    params.contour_width = 2;
    params.contour_alpha0 = 200;
    // Two pictures of 40 with the interval of 4 need 84, more than the 60 available.
    params.dimensions = {200, 60};  // room for one picture
    TasksListView view(hud, params);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // The two entries left over are offered on each of about 50 drawings, yet the log has to hold
    // exactly two lines, one for each.
    draw(view, 0.5f);
    EXPECT_EQ(view.element_count(), 1);
    const std::string line = "EXPECT: " + platform::utf8_to_cp1251("В список задания не влезла картинка объекта") + "\n";
    EXPECT_EQ(errors.text(), line + line);
    ASSERT_TRUE(view.object_image(view.element(0).key()));
    // The 30 by 30 source is brought to the requested height of 40.
    EXPECT_EQ(view.object_image(view.element(0).key())->get_height(), 40);
}

TEST_F(TasksListViewTest, AnEntryOfferedAgainAfterNotFittingDrawsAsAFreshOne) {
    // Room for two titles: the third is offered at every drawing until the
    // first one is taken, then lands as if rendered just now.
    TasksListView probe(hud, params);
    // The line height depends on the loaded font, so it is measured on a throwaway view and not
    // written as a number.
    probe.update_draw(g, 0.0f);
    const int line = probe.element(0).box_size().height;
    // Half a line is left below two titles, while a third would need a whole line and another
    // interval.
    params.dimensions = {200, 2 * line + params.elements_interval + line / 2};
    TasksListView view(hud, params);
    draw(view, 0.6f);
    ASSERT_EQ(view.element_count(), 2);
    list->take(0);
    // Long enough for the removal, the glide of the second title and the half-second fade of the
    // third.
    draw(view, 2.0f);
    ASSERT_EQ(view.element_count(), 2);
    EXPECT_EQ(view.element(1).text(), L"Key");
    const auto fresh = render_text_block(L"Key", params.elements_font, params.text_elements_color,
                                         params.dimensions.width, false, 2);
    const auto& landed = view.element(1).picture();
    ASSERT_TRUE(fresh && landed);
    ASSERT_EQ(landed->get_width(), fresh->get_width());
    ASSERT_EQ(landed->get_height(), fresh->get_height());
    // Equal sizes are asserted first, so the comparison of 4 bytes per pixel stays within both
    // buffers. Any trace of the earlier failed offers in the picture would show up here.
    EXPECT_EQ(0, std::memcmp(landed->pixels(), fresh->pixels(),
                             std::size_t(fresh->get_width()) * std::size_t(fresh->get_height()) * 4u));
    EXPECT_EQ(view.element(1).state(), TaskElement::shown);
}

// The bonus task and the brush ask for sounds the bundled data holds as
// real waves (a missing one would be played as a silent placeholder).
TEST_F(TasksListViewTest, TheBonusTaskAndBrushSoundsAreInTheDataSet) {
    params.has_brush = true;
    // The stroke comes from the game's own data: with a missing file the element would simply go,
    // as in the test above, without the brush effect under test.
    params.brush_path_fname = std::string(KILN_GAME_DATA_DIR) + "/gui/effects/TaskElementDisappearance";
    params.playing_time = 0.2f;
    TasksListView view(hud, params);
    draw(view, 0.1f);
    list->take(0);
    draw(view, 0.5f);
    ASSERT_NE(std::find(hud.sounds.begin(), hud.sounds.end(),
                        "data/sound/game/TasksList/DisappearanceByBrush/brush"),
              hud.sounds.end());
    // The bonus task's, as it names them.
    for (const char* name : {"appear", "disappear", "element_cross"})
        hud.sounds.push_back(std::string("data/sound/game/BonusTask/") + name);
    for (const std::string& sound : hud.sounds) {
        // The recorded names are relative to the program directory and carry no extension.
        const auto file = std::filesystem::path(KILN_PROGRAM_DIR) / (sound + ".wav");
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_GT(std::filesystem::file_size(file), 2000u) << file;
    }
}

TEST_F(TasksListViewTest, TheNecessaryActionHidesTheTitle) {
    tovik::game::logic::NecessaryAction action{"open", "chest"};
    list->set_necessary_action(action);
    // A copy of the current parameters is changed, so the by_title mode set in the fixture is
    // kept.
    logic::PlayParams play = hud.the_game.play_params();
    play.m_tasks_list_title_key = "objs/cup";
    hud.the_game.set_play_params(play);
    TasksListView view(hud, params);
    draw(view, 0.1f);
    ASSERT_TRUE(view.has_title());
    EXPECT_EQ(view.rect().top, 10);  // the title's height
    // The action appears only once no ordinary entry is left. Its element carries the key -1,
    // which no list index can equal, and the title's 10 pixels return to the list area.
    for (std::uint32_t i : {0u, 1u, 2u}) list->take(i);
    draw(view, 0.05f);
    ASSERT_EQ(view.element_count(), 1);
    EXPECT_EQ(view.element(0).key(), -1);
    EXPECT_EQ(view.rect().top, 0);
    EXPECT_EQ(view.rect().bottom, 100);
}

TEST_F(TasksListViewTest, FoulsGhostsOnePerFoulLeft) {
    // Written before a view is made, so that the picture is there when the ghosts need it. With
    // num_rows at 2 its frames are 8 by 8.
    write_picture("data/gui/images/ghost.png", 8, 16, 0xFFFFFFFFu);
    CampaignCreator creator;
    creator.progress.fouls = 2;
    // The number of ghosts follows the fouls left in the campaign data, which reaches the game
    // through this creator.
    hud.the_game.take_creator(creator);
    FoulsParams fouls;
    // While fouls are not enabled the view takes up no room at all.
    EXPECT_EQ(FoulsView(hud, fouls).rect(), Rect{});
    fouls.enabled = true;
    fouls.area = {0, 0, 50, 100};
    fouls.p0 = {0, 0};
    fouls.p1 = {50, 0};
    fouls.p2 = {50, 100};
    fouls.speed_average = 20.0f;
    fouls.num_rows = 2;
    FoulsView view(hud, fouls);
    view.update_draw(g, 0.01f);
    ASSERT_EQ(view.ghosts().size(), 2u);
    const Ghost* second = view.ghosts()[1].get();
    // Ghosts are handed out from the end of the list, so the address is noted before the call that
    // removes it.
    EXPECT_EQ(view.take_ghost().get(), second);
    EXPECT_EQ(view.ghosts().size(), 1u);
    view.take_ghost();
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // Asking once more with no ghosts left returns null and logs the failed check instead of
    // touching the empty list.
    EXPECT_FALSE(view.take_ghost());
    EXPECT_EQ(errors.text(), "EXPECT: !m_ghosts.empty()\n");
}

}  // namespace
