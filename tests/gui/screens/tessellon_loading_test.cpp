// The loading animation on a manual clock: the skin's animation list, the
// minimum time and the percentage, the phases of an animation, the drawing
// order and the font change at the sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/graphics/graphics.h"
#include "gui/screens/tessellon_loading.h"
#include "platform/clock.h"
#include "tests/gui/gui_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/kiln/gui/animation_spot.h"

namespace {

using tovik::game::gui::TessellonLoading;
using namespace gui_test;

constexpr std::uint32_t red = 0xFFFF0000u;
constexpr std::uint32_t green = 0xFF00FF00u;
constexpr std::uint32_t blue = 0xFF0000FFu;
constexpr std::uint32_t black = 0xFF000000u;

std::string node(int i, const std::string& attributes) {
    return "<animation" + std::to_string(i) + " " + attributes + "/>";
}

// An animation that stays out of the way: the first one plays at once, so
// the tests of timing put theirs second.
const std::string idle = node(0, "position=\"0;0\" num_rows=\"1\" play_time=\"1\" level=\"0\" start_time=\"100\"");

class LoadingTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        set_config("screen/@lx", "1024");
        set_config("screen/@ly", "768");
        write_block_font(dir.file("fonts/one.txt"), "1 0 0 1");
        write_block_font(dir.file("fonts/two.txt"), "0 1 0 1");
    }

    // Frames of 4 x 4 stacked: red over blue.
    void write_strip(int i) {
        std::vector<std::uint32_t> pixels(16, red);
        pixels.resize(32, blue);
        picture_test::write_png(dir.file("data/Gui/Screens/Loading/animation" + std::to_string(i) + ".png"), 4, 8,
                                pixels);
    }
    void write_plain(int i, int w, int h, std::uint32_t colour) {
        write_picture("data/Gui/Screens/Loading/animation" + std::to_string(i) + ".png", w, h, colour);
    }

    // The skin path is "menu/" + `root`: skin values once read stay as
    // properties, so a test that reads a second skin gives it another root.
    void make(const std::string& animations, const std::string& root = "TessellonLoading") {
        make_skins("<" + root + " loading_time_min=\"3\">" + animations +
                       "<loading_progress_text position=\"200;600\" x_max=\"800\"/></" + root + ">",
                   "<loading>Loading</loading><loading_value>%value%%</loading_value>",
                   "<Font id=\"menu/loading/font\" path=\"" + dir.file("fonts/one.txt") +
                       "\"/><Font id=\"menu/loading_progress/font\" path=\"" +
                       dir.file("fonts/two.txt") + "\"/>");
        tovik::kiln::skin().load_resources("Init");
    }

    // Draws the loading picture at the time (seconds from creation).
    std::unique_ptr<Kiln::MemoryImage> frame_at(TessellonLoading& loading, double seconds) {
        clock.advance_ns(std::uint64_t(std::llround(seconds * 1e9)) - (clock.now_ns() - start_ns));
        auto frame = canvas(1024, 768, 0xFF808080u);
        Kiln::Graphics g(frame.get());
        loading.draw(g);
        return frame;
    }
    void advance_to(double seconds) {
        clock.advance_ns(std::uint64_t(std::llround(seconds * 1e9)) - (clock.now_ns() - start_ns));
    }

    platform::ManualClock clock{1000000000ull};
    platform::ScopedClock scoped{clock};
    const std::uint64_t start_ns = clock.now_ns();
};

// The first pixel in the box that is not black, or black.
std::uint32_t colour_in(Kiln::MemoryImage& frame, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (pixel(frame, x, y) != black) return pixel(frame, x, y);
    return black;
}

TEST_F(LoadingTest, AnimationsEndAtTheFirstNodeWithoutPosition) {
    for (int i = 0; i < 4; ++i) write_strip(i);
    const std::string attributes = "num_rows=\"2\" play_time=\"1\" level=\"0\" start_time=\"0\"";
    make(node(0, "position=\"0;0\" " + attributes) + node(1, "position=\"10;0\" " + attributes) +
         node(3, "position=\"30;0\" " + attributes));
    TessellonLoading two("menu/TessellonLoading");
    ASSERT_EQ(two.animations().size(), 2u);
    EXPECT_TRUE(two.animations()[0].started);
    EXPECT_TRUE(two.animations()[0].spot->playing());
    EXPECT_FALSE(two.animations()[1].started);
    EXPECT_EQ(two.animations()[1].spot->position(), (tovik::math::Point2<int>(10, 0)));
    EXPECT_EQ(two.animations()[1].spot->frame_count(), 2);
    EXPECT_EQ(two.loading_time_min(), 3.0f);
}

TEST_F(LoadingTest, ThePercentageNeverRunsAheadOfTheMinimumTime) {
    make("");
    TessellonLoading loading("menu/TessellonLoading");
    EXPECT_TRUE(loading.animations().empty());
    advance_to(1.5);
    loading.set_progress(1.0f);
    EXPECT_EQ(loading.percent(), 50);
    EXPECT_FALSE(loading.min_time_passed());
    advance_to(2.999);
    loading.set_progress(1.0f);
    EXPECT_EQ(loading.percent(), 99);
    EXPECT_FALSE(loading.min_time_passed());
    advance_to(3.0);
    EXPECT_FALSE(loading.min_time_passed());  // only set_progress looks at the time
    loading.set_progress(1.0f);
    EXPECT_EQ(loading.percent(), 100);
    EXPECT_TRUE(loading.min_time_passed());
    loading.set_progress(0.25f);
    EXPECT_EQ(loading.percent(), 25);
    EXPECT_TRUE(loading.min_time_passed());

    // Without a minimum time the elapsed share is whole at once.
    for (float none : {0.0f, -2.0f}) {
        TessellonLoading quick("menu/TessellonLoading");
        quick.set_loading_time_min(none);
        quick.set_progress(0.4f);
        EXPECT_EQ(quick.percent(), 40);
        EXPECT_TRUE(quick.min_time_passed());
    }
}

TEST_F(LoadingTest, PhasesOfAnAnimation) {
    write_strip(1);
    const std::string timing = "position=\"100;100\" num_rows=\"2\" level=\"1\" start_time=\"1\" appear_time=\"0.5\" "
                               "play_time=\"2\" alpha_dec_time=\"0.5\" appear_type=\"by_alpha\"";
    for (const bool hide : {true, false}) {
        const std::string root = hide ? "Hidden" : "Kept";
        make(idle + node(1, timing + " hide_at_end=\"" + (hide ? "true" : "false") + "\""), root);
        TessellonLoading loading("menu/" + root);
        const std::uint64_t created = clock.now_ns();
        auto at = [&](double seconds) {
            clock.advance_ns(created + std::uint64_t(std::llround(seconds * 1e9)) - clock.now_ns());
            auto frame = canvas(1024, 768, 0xFF808080u);
            Kiln::Graphics g(frame.get());
            loading.draw(g);
            return pixel(*frame, 101, 101);
        };
        const struct {
            double t;
            std::uint32_t colour;
        } phases[] = {
            {0.5, black},                      // before the start
            {1.25, 0xFF7F0000u},               // appearing: frame 0 at half alpha
            {1.6, red},                        // playing from 1.5: first frame
            {2.7, blue},                       // second frame
            {3.4, blue},                       // played out: the last frame stays
            {3.75, 0xFF00007Fu},               // fading: the last frame at half alpha
            {4.5, hide ? black : blue},        // after the end
        };
        for (const auto& phase : phases)
            EXPECT_TRUE(near(at(phase.t), phase.colour)) << "t " << phase.t << " hide " << hide << std::hex << " got "
                                                         << at(phase.t);
        EXPECT_TRUE(loading.animations()[1].started);
    }
}

TEST_F(LoadingTest, EqualLevelsAreDrawnInSkinOrder) {
    write_plain(0, 8, 8, red);
    write_plain(1, 8, 8, green);
    write_plain(2, 8, 8, blue);
    const std::string common = "position=\"50;50\" num_rows=\"1\" play_time=\"5\" start_time=\"0\" looped=\"true\"";
    make(node(0, common + " level=\"5\"") + node(1, common + " level=\"5\"") + node(2, common + " level=\"1\""));
    TessellonLoading loading("menu/TessellonLoading");
    auto frame = frame_at(loading, 0.1);
    EXPECT_TRUE(near(pixel(*frame, 53, 53), green));
    EXPECT_EQ(pixel(*frame, 40, 40), black);  // the screen is filled black
}

TEST_F(LoadingTest, TheFontChangesAtTheSweep) {
    write_plain(0, 200, 20, blue);
    // Revealed from x 300 while the minimum time runs; the sweep goes from
    // min(200, 300) to max(500, 800).
    make(node(0, "position=\"300;100\" num_rows=\"1\" play_time=\"1\" level=\"0\" start_time=\"0\" appear_time=\"3\" "
                 "appear_type=\"left_to_right\""));
    TessellonLoading loading("menu/TessellonLoading");
    loading.set_progress(1.0f);

    auto frame = frame_at(loading, 0.6);  // f = 0.2: the sweep at 320
    EXPECT_TRUE(near(pixel(*frame, 310, 105), blue));
    EXPECT_EQ(pixel(*frame, 330, 105), black);
    // "Loading" starts at 200, left of the sweep: the second font's colour;
    // the percentage ends at 800, right of it: the first font's.
    EXPECT_TRUE(near(colour_in(*frame, 200, 585, 206, 615), green));
    EXPECT_TRUE(near(colour_in(*frame, 795, 585, 800, 615), red));
    EXPECT_EQ(colour_in(*frame, 800, 585, 830, 615), black);

    auto later = frame_at(loading, 2.4);  // f = 0.8: the sweep at 680
    EXPECT_TRUE(near(colour_in(*later, 795, 585, 800, 615), red));
    auto done = frame_at(loading, 3.2);  // playing, past the minimum time: all in the second font
    EXPECT_TRUE(near(colour_in(*done, 795, 585, 800, 615), green));
    EXPECT_TRUE(near(colour_in(*done, 200, 585, 206, 615), green));
}

TEST_F(LoadingTest, BeforeTheMinimumTimeWithoutASweepTheFirstFontShows) {
    make("");
    TessellonLoading loading("menu/TessellonLoading");
    auto frame = frame_at(loading, 1.0);
    EXPECT_TRUE(near(colour_in(*frame, 200, 585, 206, 615), red));
}

TEST_F(LoadingTest, AnAnimationStartingAtTheMinimumTimeIsRevealedWhole) {
    write_plain(0, 40, 10, blue);
    write_plain(1, 40, 10, green);
    const std::string rest = "num_rows=\"1\" play_time=\"1\" level=\"0\" appear_time=\"1\" appear_type=\"left_to_right\"";
    make(node(0, "position=\"300;100\" start_time=\"3\" " + rest) + node(1, "position=\"400;100\" start_time=\"4\" " + rest));
    TessellonLoading loading("menu/TessellonLoading");
    auto frame = frame_at(loading, 3.5);
    EXPECT_TRUE(near(pixel(*frame, 339, 105), blue));
    auto after = frame_at(loading, 4.2);  // starting after the minimum time
    EXPECT_TRUE(near(pixel(*after, 439, 105), green));
}

TEST_F(LoadingTest, BadSkinValues) {
    write_plain(0, 4, 4, red);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    make(node(0, "position=\"0;0\" num_rows=\"1\" play_time=\"1\" level=\"0\" start_time=\"0\" appear_type=\"spiral\"") +
         node(1, "position=\"10;0\" num_rows=\"1\" play_time=\"1\" level=\"0\" start_time=\"0\""));
    TessellonLoading loading("menu/TessellonLoading");
    ASSERT_EQ(loading.animations().size(), 2u);
    EXPECT_EQ(loading.animations()[0].appear_type, TessellonLoading::appear_none);
    EXPECT_FALSE(loading.animations()[1].spot->source());  // its picture is missing: never drawn
    EXPECT_EQ(errors.text(), "EXPECT: appear_type_str.empty()\nEXPECT: image\n");
    auto frame = frame_at(loading, 0.5);
    EXPECT_EQ(pixel(*frame, 12, 2), black);

    // A required value that is missing is the skin's error.
    make(node(0, "position=\"0;0\" num_rows=\"1\" level=\"0\" start_time=\"0\""), "NoPlayTime");
    EXPECT_ANY_THROW(TessellonLoading("menu/NoPlayTime"));
    make_skins("<NoMinimum/>");
    EXPECT_ANY_THROW(TessellonLoading("menu/NoMinimum"));
}

}  // namespace
