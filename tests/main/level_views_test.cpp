// Two bundled levels as the player sees them on the real game: the dark
// study (level 2), whose darkness covers the scene on the frames the display
// shows while the burning lamp and the torch at the mouse light it; and the
// twin gardens (level 3) in the differences mode, where the mouse over one
// picture has its mirror point in the other.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <optional>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/differences_cursor.h"
#include "gui/play_field/lighting.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/play_params.h"
#include "tests/main/play_field_test_support.h"
#include "tests/support/game_driver.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using play_field_test::start_level;

int brightness(std::uint32_t argb) { return int((argb >> 16) & 0xFF) + int((argb >> 8) & 0xFF) + int(argb & 0xFF); }

// The mean brightness of a square of the frame.
int mean_brightness(const kiln_test::Frame& frame, int cx, int cy, int half) {
    long sum = 0, n = 0;
    for (int y = cy - half; y <= cy + half; ++y)
        for (int x = cx - half; x <= cx + half; ++x) {
            sum += brightness(frame.at(x, y));
            ++n;
        }
    return int(sum / n);
}

TEST(DarkLevel, TheDarknessCoversTheStudyAndTheLampAndTheTorchLightIt) {
    GameDriver::Options options;
    options.user_config["screen/@acceleration_3d"] = "false";  // the software path
    std::optional<GameDriver> holder;
    gui::GameScreen* game = start_level(holder, options, "0_1", "level2");
    ASSERT_NE(game, nullptr);
    GameDriver& driver = *holder;
    core::Session& session = *driver.screens().session_controller()->session();
    driver.steps(3);

    gui::Lighting& lighting = game->desktop().lighting();
    ASSERT_TRUE(lighting.is_dark());
    EXPECT_TRUE(lighting.software());
    EXPECT_GE(lighting.source_count(), 1u) << "the oil lamp";

    // The lamp burns on the shelf at the right (its flame near 968, 395);
    // the top left corner lies in the dark (the bottom is the interface's
    // panel). Every player holds the torch:
    // its light is centred on the mouse (the cursor lies right of and below
    // that point, so the spot looked at lies up and left of it).
    const tovik::math::Point2<int> mouse = game->desktop().mouse_position();
    const int sx = mouse.x - 40, sy = mouse.y - 40;
    const kiln_test::Frame lit = driver.frame();
    ASSERT_GE(lit.width, 1024);
    ASSERT_GE(lit.height, 768);
    const int far_corner = mean_brightness(lit, 40, 40, 8);
    EXPECT_LT(far_corner, 90) << "darkness";
    EXPECT_GT(mean_brightness(lit, 990, 470, 8), far_corner + 60) << "the lamp's light";

    // Without the torch the spot is dark; during a pause too.
    auto& progress = *session.current_profile()->find_property<core::CampaignPlayer>()->progress();
    ASSERT_TRUE(progress.remove_key(0, "torch"));
    driver.steps(2);
    const kiln_test::Frame dark = driver.frame();
    EXPECT_GT(mean_brightness(lit, sx, sy, 8), mean_brightness(dark, sx, sy, 8) + 60) << "the torch's light";
    progress.add_key(0, "torch");
    game->desktop().pause_game();
    driver.steps(2);
    EXPECT_LT(mean_brightness(driver.frame(), sx, sy, 8), mean_brightness(lit, sx, sy, 8) - 60) << "paused";
}

TEST(DifferencesLevel, TheMouseInOnePictureHasItsMirrorPointInTheOther) {
    GameDriver::Options options;
    options.app_config["debug/@play_mode_prefer"] = "search_differences";
    std::optional<GameDriver> holder;
    gui::GameScreen* game = start_level(holder, options, "1_0", "level3");
    ASSERT_NE(game, nullptr);
    holder->steps(2);
    gui::GameDesktop& desktop = game->desktop();
    ASSERT_EQ(desktop.game().play_params().play_mode(), logic::search_differences);
    ASSERT_EQ(desktop.game().windows().size(), 2u);
    const tovik::math::Point2<float> mouse = desktop.mouse_position_f();
    const tovik::math::Rect2F& left = desktop.game().windows()[0];
    const tovik::math::Rect2F& right = desktop.game().windows()[1];
    ASSERT_TRUE(left.contains(mouse)) << "the mouse rests where the logos were clicked";
    EXPECT_TRUE(desktop.differences_cursor().is_active());
    EXPECT_EQ(desktop.differences_cursor().mirrored_point(),
              (tovik::math::Point2<float>{mouse.x - left.x + right.x, mouse.y - left.y + right.y}));
}

}  // namespace
