/*
 * Builds slide bars from skin images and follows a value from a mouse drag to the percent given to
 * the callback. The skin is made before the bar, because the bar looks up its images, position and
 * size by its key during construction. Which images a test declares decides the outcome: a bar
 * without a track image works, one without a thumb image throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/tovik/kiln/gui/skinned_widget_test_support.h"
#include "tovik/kiln/gui/slidebar.h"
#include "tovik/kiln/gui/widget_registry.h"

namespace {

using namespace tovik::kiln;

TEST(Slidebar, DrawsFromTheSkinsImagesAndReportsPercent) {
    gui_test::ScopedWidgetSkin skin("<menu><music position=\"5; 6\" dimensions=\"200; 20\"/><sound/></menu>",
                                    {{"menu/music/thumb", 12, 20}, {"menu/music/track", 200, 20},
                                     {"menu/sound/thumb", 12, 20}},
                                    {});
    Kiln::Widget parent;
    Slidebar music(parent, "menu/music");
    EXPECT_EQ(music.m_thumb_image, tovik::kiln::skin().image("menu/music/thumb"));
    EXPECT_EQ(music.m_track_image, tovik::kiln::skin().image("menu/music/track"));
    EXPECT_EQ(music.x, 5);
    EXPECT_EQ(music.width, 200);
    EXPECT_EQ(music.parent(), &parent);
    Slidebar sound(parent, "menu/sound");
    EXPECT_EQ(sound.m_track_image, nullptr) << "the track is optional";

    std::vector<int> reported;
    music.set_on_value([&](int percent) { reported.push_back(percent); });
    music.set_value_percent(50);
    EXPECT_DOUBLE_EQ(music.m_value, 0.5);
    EXPECT_TRUE(reported.empty()) << "setting the value reports nothing";

    // Dragging the thumb reports every change in percent, truncated.
    music.mouse_down_with_clicks(100, 10, 1);  // on the thumb at 0.5 × (200 − 12)
    // The thumb starts at 94 and is 12 wide, so it reaches to 106 and the press at 100 takes hold
    // of it.
    ASSERT_TRUE(music.dragging());
    music.mouse_drag(110, 10);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], int(music.m_value * 100));
    sound.on_value(0.537);  // no callback set
    music.on_value(0.537);
    // 0.537 is 53.7 percent, and the fraction is dropped, not rounded up to 54.
    EXPECT_EQ(reported.back(), 53);
    music.on_value(1.0);
    EXPECT_EQ(reported.back(), 100);
}

TEST(Slidebar, WithoutAThumbImageItCannotBeBuilt) {
    gui_test::ScopedWidgetSkin skin("<menu><music dimensions=\"200; 20\"/></menu>", {{"menu/music/track", 200, 20}},
                                    {});
    Kiln::Widget parent;
    // The registry is shared between bars, so the test compares its size before and after instead
    // of expecting zero.
    const std::size_t registered = WidgetRegistry::instance(WidgetKind::slide_bar).size();
    try {
        Slidebar music(parent, "menu/music");
        FAIL() << "built without a thumb";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Image resource not found: menu/music/thumb");
    }
    EXPECT_EQ(WidgetRegistry::instance(WidgetKind::slide_bar).size(), registered) << "no id is left behind";
    EXPECT_TRUE(parent.children().empty());
}

}  // namespace
