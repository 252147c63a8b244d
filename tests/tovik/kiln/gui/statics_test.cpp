/*
 * Checks static texts and images, both their own state and the values they take from a skin. The
 * typing test needs no skin and steps time by hand. The others declare their fonts and images
 * first, then call make_skin, and then build the controls, which look up position, size, text,
 * font or image by their key. Drawing is checked by reading single pixels from a cleared frame in
 * memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/graphics/graphics.h"
#include "tests/tovik/kiln/gui/skinned_test_support.h"
#include "tovik/kiln/gui/statics.h"

namespace {

using namespace tovik::kiln;
using namespace skinned_test;
using Size = tovik::math::Dimensions2<int>;

using StaticsTest = SkinnedFixture;

TEST_F(StaticsTest, TypingRevealsWholeStepsAndFadesInTheNext) {
    struct Case {
        const char* name;
        int characters;
        float seconds;
        float dt;
        bool typing;
        int revealed;
        float fraction;
    };
    // In the first case 0.25 s holds two whole steps of 0.1 s, so 2 x 2 = 4 characters are
    // revealed, and the remaining 0.05 s is half of the next step. A step counts once time goes
    // past its length, so a dt of exactly one step gives the fraction 1 with nothing revealed.
    const Case cases[] = {
        {"two steps pass in 0.25 s", 2, 0.1f, 0.25f, true, 4, 0.5f},
        {"dt equal to the step reveals nothing yet", 2, 0.1f, 0.1f, true, 0, 1.0f},
        {"no step length: off", 3, 0.0f, 0.25f, false, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaticText text;
        text.set_text(L"Hello, world");
        text.set_typing(c.characters, c.seconds);
        text.update_typing(c.dt);
        EXPECT_EQ(text.typing(), c.typing);
        EXPECT_EQ(text.revealed(), c.revealed);
        EXPECT_NEAR(text.fraction(), c.fraction, 1e-4);
        if (c.typing) {
            EXPECT_EQ(text.spot().visible_count(), c.revealed);
            // The characters of the step in progress are the ones fading in, behind those already
            // visible.
            EXPECT_EQ(text.spot().fading_count(), c.characters);
        } else {
            // All 12 characters of "Hello, world" are visible when typing is off.
            EXPECT_EQ(text.spot().visible_count(), 12) << "the spot's counts stay as they were";
        }
    }
    StaticText restarted;
    restarted.set_typing(1, 0.1f);
    restarted.update_typing(0.35f);
    // Setting a text puts the count back to 0 but leaves typing on; otherwise all five letters
    // would be visible at once.
    restarted.set_text(L"again");
    EXPECT_EQ(restarted.revealed(), 0);
    EXPECT_EQ(restarted.spot().visible_count(), 0) << "a new text types from the start";
}

TEST_F(StaticsTest, ATextTakesItsSkinValuesAndDrawsNothingWithoutAFont) {
    // This just adds to the manifest text that make_skin writes out, so it has to come first.
    font("menu/label/font", "DejaVu Sans", 12);
    make_skin("<menu><label position=\"3;4\" dimensions=\"200;40\" color=\"10;20;30\">"
              "<font id=\"menu/label/font\"/></label>"
              "<bare dimensions=\"50;20\"/><unknown dimensions=\"50;20\"><font id=\"nothing\"/></unknown></menu>",
              "<menu><label>Label</label></menu>");
    Control parent;
    StaticText label(parent, "menu/label");
    EXPECT_EQ(label.position(), (tovik::math::Point2<int>{3, 4}));
    EXPECT_EQ(label.spot().size(), (Size{200, 40}));
    EXPECT_NE(label.font(), nullptr);
    EXPECT_EQ(label.spot().color().blue, 30);
    EXPECT_EQ(label.text(), L"Label");

    StaticText bare(parent, "menu/bare");
    EXPECT_EQ(bare.font(), nullptr);
    EXPECT_EQ(bare.text(), L"menu/bare") << "no text entry: the key itself";
    StaticText unknown(parent, "menu/unknown");
    EXPECT_EQ(unknown.font(), nullptr) << "an unknown font id is swallowed";
    Kiln::MemoryImage frame;
    frame.allocate(50, 20);
    frame.clear();
    Kiln::Graphics g(&frame);
    bare.draw_at(g, 0, 0);
    // Reads one row through the middle of the frame, which must be as empty as clear left it.
    for (int x = 0; x < 50; ++x) ASSERT_EQ(pixel(frame, x, 10), 0u);
}

TEST_F(StaticsTest, AnImageKeepsTheSkinSizeUntilAnImageIsSet) {
    file_image("pic.png", 16, 16, solid(0xFF00FF00));
    image("menu/res", 8, 8, solid(0xFFFF0000));
    make_skin("<menu><file path=\"pic.png\" dimensions=\"10;10\"/><res dimensions=\"30;30\"/></menu>");
    // The first finds its image by a path under the data root, the second by a resource whose id
    // is its own key, and the third has neither.
    StaticImage file("menu/file"), res("menu/res"), none("menu/none");
    EXPECT_EQ(file.dimensions(), (Size{10, 10})) << "the skin's size, not the image's";
    EXPECT_EQ(file.image_size(), (Size{16, 16}));
    EXPECT_EQ(res.image_size(), (Size{8, 8}));
    EXPECT_EQ(none.image(), nullptr);

    Kiln::MemoryImage frame;
    frame.allocate(30, 30);
    frame.clear();
    Kiln::Graphics g(&frame);
    file.draw_at(g, 0, 0);
    EXPECT_TRUE(close_to(pixel(frame, 9, 9), 0xFF00FF00u));
    // The 16 x 16 image would cover this pixel, but the control ends at 10.
    EXPECT_EQ(pixel(frame, 12, 12), 0u) << "cut to the control";

    // Setting null leaves the skin's size alone, whereas a real image replaces it with its own, 64
    // x 32 below.
    res.set_image(nullptr);
    EXPECT_EQ(res.dimensions(), (Size{30, 30}));
    Kiln::MemoryImage wide;
    wide.allocate(64, 32);
    res.set_image(&wide);
    EXPECT_EQ(res.dimensions(), (Size{64, 32}));
}

}  // namespace
