#include "tovik/kiln/gui/animation_spot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/matrix.h"
#include "tests/framework/graphics/fake_host.h"
#include "tests/tovik/kiln/gui/gui_test_support.h"
#include "tests/tovik/kiln/gui/spot_test_support.h"
#include "tovik/exception.h"
#include "tovik/file_stream.h"

namespace {

using tovik::kiln::AnimationFrame;
using tovik::kiln::AnimationSpot;
using Picture = std::vector<std::string>;
using Size = tovik::math::Dimensions2<int>;

// A sheet of 4 columns and 2 rows of 2 x 2 cells; cell (column c, row r)
// is coloured with the letter 'a' + 2c + r, so the frames of the cells,
// column by column, are a, b, c, ... h.
class Sheet {
public:
    Sheet() {
        image.allocate(8, 4);
        image.columns = 4;
        image.rows = 2;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) image.pixels()[y * 8 + x] = colour('a' + 2 * (x / 2) + y / 2);
        image.bits_changed();
        for (char c = 'a'; c <= 'h'; ++c) names[colour(c)] = c;
    }
    static std::uint32_t colour(char letter) { return 0xFF000000u | std::uint32_t(letter - 'a' + 1) * 28 << 8; }

    Kiln::MemoryImage image;
    std::map<std::uint32_t, char> names;
};

Picture drawn(AnimationSpot& spot, Sheet& sheet, int width = 6, int height = 4) {
    Kiln::MemoryImage target;
    spot_test::blank(target, width, height);
    Kiln::Graphics g(&target);
    spot.draw(g);
    return spot_test::picture(target, sheet.names);
}

TEST(AnimationSpot, PlaysOverItsDurationInWholeMilliseconds) {
    struct Case {
        const char* name;
        bool looped;
        int direction;
        float jump;  // a time set after play; negative: none
        std::vector<float> updates;
        int time_ms;
        int frame;
        bool playing;
    };
    const Case cases[] = {
        {"125 ms a frame", false, 0, -1, {0.125f}, 125, 1, true},
        {"999 ms shows frame 7", false, 0, -1, {0.999f}, 999, 7, true},
        {"the end itself still plays", false, 0, -1, {1.0f}, 1000, 7, true},
        {"1001 ms stops on frame 0", false, 0, -1, {1.001f}, 0, 0, false},
        {"looped overrun restarts at exactly 0", true, 0, -1, {0.9f, 0.12f}, 0, 0, true},
        {"a jump past the end stops at once", false, 0, 1.2f, {}, 0, 0, false},
        {"a looped jump past the end restarts", true, 0, 1.2f, {}, 0, 0, true},
        {"a jump to frame 3", false, 0, 0.4f, {}, 400, 3, true},
        {"backward from the end", false, 1, 1.0f, {0.126f}, 874, 6, true},
        {"backward below 0 stops", false, 1, -1, {0.01f}, 0, 0, false},
        {"backward looped restarts at the end", true, 1, -1, {0.01f}, 1000, 7, true},
    };
    Sheet sheet;
    for (const Case& c : cases) {
        AnimationSpot spot;
        spot.set_animation(&sheet.image);
        ASSERT_EQ(spot.frame_count(), 8);
        spot.set_duration(1.0f);
        spot.set_looped(c.looped);
        spot.set_direction(c.direction);
        spot.play();
        if (c.jump >= 0) spot.set_time(c.jump);
        for (float dt : c.updates) spot.update(dt);
        EXPECT_EQ(spot.time_ms(), c.time_ms) << c.name;
        EXPECT_EQ(spot.current_frame(), c.frame) << c.name;
        EXPECT_EQ(spot.playing(), c.playing) << c.name;
        EXPECT_EQ(spot.stopped(), !c.playing) << c.name;
        // The held rectangle is the current frame's, column by column.
        const Kiln::Rect cell = c.frame == 7 ? Kiln::Rect(6, 2, 2, 2) : c.frame == 6 ? Kiln::Rect(6, 0, 2, 2)
                               : c.frame == 3 ? Kiln::Rect(2, 2, 2, 2) : c.frame == 1 ? Kiln::Rect(0, 2, 2, 2)
                                                                       : Kiln::Rect(0, 0, 2, 2);
        EXPECT_EQ(spot.frame_rect(), cell) << c.name;
    }
}

TEST(AnimationSpot, AnUpdateAsksForARedrawOnlyWhenSomethingChanged) {
    Sheet sheet;
    AnimationSpot spot;
    EXPECT_FALSE(spot.update(0.1f));  // no image
    spot.play();                      // nothing without an image
    EXPECT_FALSE(spot.playing());

    spot.set_animation(&sheet.image);
    EXPECT_EQ(spot.size(), (Size{2, 2}));
    spot.set_duration(1.0f);
    EXPECT_FALSE(spot.update(0.1f));  // not playing
    spot.play();
    EXPECT_FALSE(spot.update(0.1f));  // still frame 0
    EXPECT_TRUE(spot.update(0.03f));  // frame 1
    EXPECT_FALSE(spot.update(0.05f));
    EXPECT_TRUE(spot.update(2.0f));  // the end
    EXPECT_FALSE(spot.playing());

    spot.set_duration(0.0024f);
    EXPECT_FLOAT_EQ(spot.duration(), 0.002f);
    AnimationSpot empty;
    empty.set_duration(1.0f);
    EXPECT_EQ(empty.frame_count(), 0);
    EXPECT_EQ(empty.current_frame(), -1);
}

TEST(AnimationSpot, AnUnknownDirectionRaisesWhilePlaying) {
    Sheet sheet;
    AnimationSpot spot;
    spot.set_animation(&sheet.image);
    spot.set_duration(1.0f);
    spot.set_direction(2);
    EXPECT_FALSE(spot.update(0.1f));  // not playing yet: no word about it
    spot.play();
    try {
        spot.update(0.1f);
        FAIL() << "no exception";
    } catch (const tovik::Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
}

TEST(AnimationSpot, DrawsWhilePlayingAndWhenStoppedOnlyIfAsked) {
    Sheet sheet;
    AnimationSpot spot;
    spot.set_animation(&sheet.image);
    spot.set_duration(1.0f);
    spot.set_position({1, 1});
    const Picture nothing(4, std::string(6, '.'));
    EXPECT_EQ(drawn(spot, sheet), nothing);  // never played

    spot.play();
    spot.set_time(0.3f);
    EXPECT_EQ(drawn(spot, sheet), (Picture{
                                      "......",
                                      ".cc...",
                                      ".cc...",
                                      "......",
                                  }));
    spot.update(0.8f);  // past the end: stopped on the first frame
    EXPECT_EQ(drawn(spot, sheet), nothing);
    spot.set_hide_when_stopped(false);
    EXPECT_EQ(drawn(spot, sheet)[1], ".aa...");
    spot.hide();
    EXPECT_EQ(drawn(spot, sheet), nothing);
    spot.set_visible(true);

    // Scaled without 3D: stretched into trunc(scale x size + 0.5), moved by
    // trunc(((1 - scale) x size + 1) / 2), here 0.
    spot.set_scale(2.0f);
    spot.set_position({2, 1});
    Kiln::MemoryImage target;
    spot_test::blank(target, 6, 6);
    {
        Kiln::Graphics g(&target);
        g.set_nearest_stretch(true);
        spot.draw(g);
    }
    EXPECT_EQ(spot_test::picture(target, sheet.names), (Picture{
                                                           "......",
                                                           "..aaaa",
                                                           "..aaaa",
                                                           "..aaaa",
                                                           "..aaaa",
                                                           "......",
                                                       }));

    // Additive for one draw: the context's mode comes back.
    spot.set_additive();
    Kiln::MemoryImage other;
    spot_test::blank(other, 6, 6);
    Kiln::Graphics g(&other);
    spot.draw(g);
    EXPECT_EQ(g.get_draw_mode(), Kiln::DRAW_MODE_NORMAL);
}

// Records where the transformed and plain draws put their source.
class RecordingImage : public Kiln::Image {
public:
    RecordingImage() {
        width = 100;
        height = 100;
    }
    void draw_with_matrix(Kiln::Image*, float x, float y, const Matrix3x3& m, const Kiln::Rect&, const Kiln::Color&,
                          int draw_mode, const Kiln::Rect& source, bool) override {
        matrix_draws.push_back({x + m.m[0][2], y + m.m[1][2], source, draw_mode});
    }
    void copy_area(Kiln::Image*, int x, int y, const Kiln::Rect& source, const Kiln::Color&, int draw_mode) override {
        plain_draws.push_back({float(x), float(y), source, draw_mode});
    }
    struct Draw {
        float x;
        float y;
        Kiln::Rect source;
        int mode;
    };
    std::vector<Draw> matrix_draws;
    std::vector<Draw> plain_draws;
};

TEST(AnimationSpot, TurnsAndPlacesBetweenPixelsOnlyThrough3D) {
    Sheet sheet;
    AnimationSpot spot;
    spot.set_animation(&sheet.image);
    spot.set_duration(1.0f);
    spot.set_position(10.25f, 20.5f);
    EXPECT_EQ(spot.position(), (tovik::math::Point2<int>{10, 20}));
    EXPECT_FLOAT_EQ(spot.position_f().x, 10.25f);
    EXPECT_FLOAT_EQ(spot.position_f().y, 20.5f);
    spot.play();
    spot.set_time(0.13f);  // frame 1: (0, 2, 2, 2)

    kiln_test::FakeGraphicsHost host;
    kiln_test::ScopedGraphicsHost installed(&host);
    RecordingImage target;
    {
        Kiln::Graphics g(&target);
        spot.draw(g);  // software display: whole pixels
    }
    ASSERT_EQ(target.plain_draws.size(), 1u);
    EXPECT_EQ(target.plain_draws[0].x, 10.0f);
    EXPECT_EQ(target.plain_draws[0].y, 20.0f);
    EXPECT_EQ(target.plain_draws[0].source, Kiln::Rect(0, 2, 2, 2));

    // Through 3D the frame's middle lands on the float position plus half
    // the frame; the sub-pixel part counts once.
    host.three_d = true;
    spot.set_additive();
    {
        Kiln::Graphics g(&target);
        spot.draw(g);
    }
    ASSERT_EQ(target.matrix_draws.size(), 1u);
    EXPECT_FLOAT_EQ(target.matrix_draws[0].x, 11.25f);
    EXPECT_FLOAT_EQ(target.matrix_draws[0].y, 21.5f);
    EXPECT_EQ(target.matrix_draws[0].source, Kiln::Rect(0, 2, 2, 2));
    EXPECT_EQ(target.matrix_draws[0].mode, Kiln::DRAW_MODE_ADDITIVE);

    // A whole-pixel move drops the sub-pixel part: the plain draw again.
    spot.set_position({12, 20});
    EXPECT_FLOAT_EQ(spot.position_f().x, 12.0f);
    {
        Kiln::Graphics g(&target);
        spot.draw(g);
    }
    EXPECT_EQ(target.plain_draws.size(), 2u);
    // Turned, it takes the transformed draw.
    spot.set_rotation(0.5f);
    {
        Kiln::Graphics g(&target);
        spot.draw(g);
    }
    EXPECT_EQ(target.matrix_draws.size(), 2u);
    // Moved, the turned spot is drawn where it is now, not where its last
    // draw put it.
    spot.set_position(15.5f, 22.25f);
    {
        Kiln::Graphics g(&target);
        spot.draw(g);
    }
    ASSERT_EQ(target.matrix_draws.size(), 3u);
    EXPECT_FLOAT_EQ(target.matrix_draws[2].x, 16.5f);
    EXPECT_FLOAT_EQ(target.matrix_draws[2].y, 23.25f);
}

TEST(AnimationSpot, AClonePlaysTheSameFramesFromTheStart) {
    Sheet sheet;
    AnimationSpot spot;
    spot.set_animation(&sheet.image);
    spot.set_duration(0.8f);
    spot.set_looped(true);
    spot.set_hide_when_stopped(false);
    spot.set_direction(1);
    spot.set_rotation(0.25f);
    spot.set_scale(1.5f);
    spot.set_additive();
    spot.play();
    spot.set_time(0.5f);

    std::unique_ptr<AnimationSpot> copy = spot.clone();
    EXPECT_FALSE(copy->playing());
    EXPECT_EQ(copy->time_ms(), 0);
    EXPECT_EQ(copy->source(), &sheet.image);
    EXPECT_EQ(copy->data(), spot.data());
    EXPECT_FLOAT_EQ(copy->duration(), 0.8f);
    EXPECT_TRUE(copy->looped());
    EXPECT_EQ(copy->direction(), 1);
    EXPECT_FLOAT_EQ(copy->rotation(), 0.25f);
    EXPECT_FLOAT_EQ(copy->scale(), 1.5f);
    EXPECT_TRUE(copy->additive());
    EXPECT_EQ(copy->size(), (Size{2, 2}));

    EXPECT_EQ(AnimationSpot().clone()->source(), nullptr);
}

// --- Trimmed frames from the file beside the image ----------------------------

void write_trimmed_frames(const std::string& path, const std::vector<AnimationFrame>& frames) {
    tovik::io::OFStream out(path);
    out.write_byte(std::uint8_t{1});
    out.write_dword(0xFFFFFFFEu);  // the count follows
    out.write_dword(std::uint32_t(frames.size()));
    for (const AnimationFrame& f : frames) {
        out.write_byte(std::uint8_t{0});
        out.write_int(f.left), out.write_int(f.top), out.write_int(f.right), out.write_int(f.bottom);
        out.write_int(f.dx), out.write_int(f.dy);
    }
    out.close();
}

TEST(AnimationSpot, PlaysTheTrimmedFramesOfTheLanguageSkin) {
    gui_test::ScopedLanguageSkin language("<menu/>");
    Sheet sheet;
    sheet.image.path = language.dir.file("sheet.png");
    // Frames {dx, dy, left, top, right, bottom}: a column of cell "c" one
    // pixel right, a row of cell "e" one pixel down, and a frame that lies
    // outside the image.
    write_trimmed_frames(language.dir.file("sheet_anim.dat"),
                         {{1, 0, 3, 0, 4, 2}, {0, 1, 4, 1, 6, 2}, {0, 1, 1000, 1000, 1002, 1002}});

    AnimationSpot spot;
    spot.set_animation(&sheet.image);
    ASSERT_EQ(spot.frame_count(), 3);
    EXPECT_EQ(spot.size(), (Size{2, 2}));  // the image's cell
    EXPECT_EQ(spot.data(), tovik::kiln::skin().load_animation(sheet.image));
    spot.set_duration(0.3f);
    spot.set_position({1, 0});
    spot.play();
    EXPECT_EQ(spot.frame_position(), (tovik::math::Point2<int>{2, 0}));
    EXPECT_EQ(drawn(spot, sheet), (Picture{
                                      "..c...",
                                      "..c...",
                                      "......",
                                      "......",
                                  }));
    spot.update(0.1f);
    EXPECT_EQ(drawn(spot, sheet), (Picture{
                                      "......",
                                      ".ee...",
                                      "......",
                                      "......",
                                  }));
    spot.update(0.1f);
    EXPECT_EQ(spot.frame_rect(), Kiln::Rect(1000, 1000, 2, 2));
    EXPECT_EQ(drawn(spot, sheet), Picture(4, std::string(6, '.')));
}

TEST(AnimationSpot, ThroughThreeDTheFrameOffsetIsTheCurrentFramesAlsoRightAfterANewDuration) {
    gui_test::ScopedLanguageSkin language("<menu/>");
    Sheet sheet;
    sheet.image.path = language.dir.file("sheet.png");
    // Frames {dx, dy, left, top, right, bottom}: each 2 x 2, each with an
    // offset of its own.
    write_trimmed_frames(language.dir.file("sheet_anim.dat"),
                         {{1, 10, 0, 0, 2, 2}, {3, 30, 2, 0, 4, 2}, {5, 50, 4, 0, 6, 2}, {7, 70, 6, 0, 8, 2}});
    AnimationSpot spot;
    spot.set_animation(&sheet.image);
    spot.set_duration(0.4f);  // 100 ms a frame
    spot.set_position(10.5f, 0.0f);
    spot.play();

    kiln_test::FakeGraphicsHost host;
    host.three_d = true;
    kiln_test::ScopedGraphicsHost installed(&host);
    RecordingImage target;
    // Where the frame's middle lands: the float position plus the frame's
    // offset plus half the frame.
    const auto middle = [&] {
        Kiln::Graphics g(&target);
        spot.draw(g);
        return std::pair{target.matrix_draws.back().x, target.matrix_draws.back().y};
    };
    EXPECT_EQ(middle(), (std::pair{12.5f, 11.0f}));  // frame 0
    spot.update(0.1f);
    EXPECT_EQ(middle(), (std::pair{14.5f, 31.0f}));  // frame 1
    spot.update(0.1f);
    EXPECT_EQ(middle(), (std::pair{16.5f, 51.0f}));  // frame 2
    // A longer duration puts the time (200 ms) in frame 1 at once; the
    // frame's rectangle follows at the next update.
    spot.set_duration(0.8f);
    EXPECT_EQ(middle(), (std::pair{14.5f, 31.0f}));
    EXPECT_EQ(target.matrix_draws.back().source, Kiln::Rect(4, 0, 2, 2));
    spot.update(0.0f);
    EXPECT_EQ(middle(), (std::pair{14.5f, 31.0f}));
    EXPECT_EQ(target.matrix_draws.back().source, Kiln::Rect(2, 0, 2, 2));
    // Drawn again without a change, and after a jump in time.
    EXPECT_EQ(middle(), (std::pair{14.5f, 31.0f}));
    spot.set_time(0.7f);
    EXPECT_EQ(middle(), (std::pair{18.5f, 71.0f}));
    // Another picture starts from its own first frame.
    Sheet plain;
    spot.set_animation(&plain.image);
    spot.set_duration(0.8f);
    spot.play();
    EXPECT_EQ(middle(), (std::pair{11.5f, 1.0f}));
}

}  // namespace
