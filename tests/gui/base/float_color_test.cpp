// The float colour split of a packed colour.
#include "gui/base/float_color.h"

#include <gtest/gtest.h>

namespace {

using tovik::game::gui::argb_to_floats;
using tovik::game::gui::FloatColor;

// Checks that a packed colour splits into floats on the 0 to 255 scale rather than 0 to 1, so 0x80
// becomes 128, and that replacing the three colour channels leaves the alpha float untouched.
TEST(FloatColorTest, TheTopByteIsAlphaThenRedGreenBlue) {
    EXPECT_EQ(argb_to_floats(0x80FF4000u), (FloatColor{128.0f, 255.0f, 64.0f, 0.0f}));
    EXPECT_EQ(argb_to_floats(0x00000000u), FloatColor{});
    EXPECT_EQ(argb_to_floats(0xFF010203u), (FloatColor{255.0f, 1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(FloatColor{}, (FloatColor{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(FloatColorTest, SetRgbKeepsAlpha) {
    FloatColor c = argb_to_floats(0x80FF4000u);
    c.set_rgb(1.5f, 2.5f, 3.5f);
    EXPECT_EQ(c, (FloatColor{128.0f, 1.5f, 2.5f, 3.5f}));
}

}  // namespace
