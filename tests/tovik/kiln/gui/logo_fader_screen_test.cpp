/*
 * The tests run logo screens through a real screen system and read the result from a 320 x 240
 * memory image. A screen is queued with push, and each step first calculates the system, then
 * optionally draws the screen's control into the image. Drawing matters because the fade advances
 * only on steps that are followed by a frame. A counter raised by the finished callback shows
 * when, and how often, a screen reports its end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/graphics/graphics.h"
#include "tests/tovik/kiln/gui/skinned_test_support.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/gui/logo_fader_screen.h"
#include "tovik/kiln/gui/screen_control.h"

namespace {

using namespace tovik::kiln;
using namespace skinned_test;

class LogoFaderTest : public SkinnedFixture {
protected:
    LogoFaderTest() {
        make_skin("<menu/>");
        frame.allocate(320, 240);
    }
    std::shared_ptr<Kiln::MemoryImage> logo(std::uint32_t argb) {
        auto image = std::make_shared<Kiln::MemoryImage>();
        image->allocate(8, 8);
        Kiln::Graphics g(image.get());
        g.set_color(Kiln::Color(argb));
        g.fill_rect(0, 0, 8, 8);
        return image;
    }
    // The push is only queued here; the first system.calculate() in step carries it out. The
    // callback counts in the fixture, which outlives the screen local to each test.
    void push(LogoFaderScreen& screen) {
        screen.set_step_seconds(0.033f);
        screen.set_finished_callback([this] { ++finished; });
        system.queue_push_screen(&screen);
    }
    // One step and, when asked, one frame.
    void step(LogoFaderScreen& screen, bool draw = true) {
        system.calculate();
        if (!draw) return;
        Kiln::Graphics g(&frame);
        screen.control().draw_at(g, 0, 0);
    }
    Kiln::MemoryImage frame;
    int finished = 0;
};

TEST_F(LogoFaderTest, EachPhaseLastsSixtyOneDrawnStepsAtThirtyThreeMilliseconds) {
    LogoFaderScreen screen(system);
    screen.add_logo(logo(0xFFFFFFFF));
    screen.add_logo(logo(0xFF00FF00));
    push(screen);
    std::vector<int> phase_lengths;
    int steps = 0;
    int phase = LogoFaderScreen::fade_in;
    bool saw_half_grey = false;
    // The limit of 1000 steps ends the loop if a phase never changes.
    while (finished == 0 && steps < 1000) {
        step(screen, false);  // a step without a frame does not advance the fade
        step(screen);
        ++steps;
        // Step 30 of 61 puts white at about 30 / 61 * 255 = 125, inside the accepted range of 100
        // to 150 for the red channel.
        if (steps == 30 && phase_lengths.empty()) {
            const std::uint32_t p = pixel(frame, 4, 4);
            saw_half_grey = ((p >> 16) & 0xFF) > 100 && ((p >> 16) & 0xFF) < 150;
        }
        // Testing `finished` as well records the last phase even if the phase value does not
        // change at the end.
        if (screen.phase() != phase || finished) {
            phase_lengths.push_back(steps);
            steps = 0;
            phase = screen.phase();
        }
    }
    // Two logos with three phases each give six entries. 61 steps of 0.033 s are about 2.01 s.
    EXPECT_EQ(phase_lengths, (std::vector<int>{61, 61, 61, 61, 61, 61}));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(saw_half_grey) << "half way through the fade in the white logo is grey";
    EXPECT_TRUE(close_to(pixel(frame, 4, 4), 0xFF000000u)) << "the last frame is black";
}

TEST_F(LogoFaderTest, AClickDuringTheFirstOfThreeHoldsEndsThemAll) {
    LogoFaderScreen screen(system);
    for (std::uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) screen.add_logo(logo(c));
    push(screen);
    while (screen.phase() != LogoFaderScreen::hold) step(screen);
    step(screen);
    EXPECT_TRUE(close_to(pixel(frame, 4, 4), 0xFFFF0000u)) << "the first logo holds at full alpha";
    SelectPressEvent click(system.input());
    system.dispatch_event(click);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(screen.logo_count(), 0u);
    EXPECT_EQ(click.consumer(), &screen.control()) << "the cancel control does not consume the click";
    // The logos are already gone, yet a key still runs the callback, so the count rises to 2.
    KeyPressEvent key(system.input(), 'X', 0);
    system.dispatch_event(key);
    EXPECT_EQ(finished, 2) << "a key skips as well";
}

TEST_F(LogoFaderTest, WithoutLogosTheCallbackRunsAtEveryStep) {
    LogoFaderScreen screen(system);
    push(screen);
    // Only the first step draws: the callback does not depend on frames when there are no logos.
    for (int i = 0; i < 3; ++i) step(screen, i == 0);
    EXPECT_EQ(finished, 3);
    EXPECT_TRUE(close_to(pixel(frame, 100, 100), 0xFF000000u)) << "the background is black";
}

}  // namespace
