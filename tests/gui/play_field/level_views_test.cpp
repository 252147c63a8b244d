// Two bundled levels as the player sees them on the real game: the dark
// study (level 2), whose darkness covers the scene on the frames the display
// shows while the burning lamp and the torch at the mouse light it; and the
// twin gardens (level 3) in the differences mode, where the mouse over one
// picture has its mirror point in the other.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <set>
#include <vector>

#include "Core/campaign_progress_base.h"
#include "framework/graphics/memory_image.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/base/cursor_manager.h"
#include "gui/play_field/differences_cursor.h"
#include "gui/play_field/interface.h"
#include "gui/play_field/lighting.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/play_params.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/layout_check.h"
#include "tests/support/test_support.h"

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

// The mean difference of the channels of two pictures over a rectangle.
double mean_difference(const kiln_test::Frame& a, const std::uint32_t* b, int b_width, int left, int top, int right,
                       int bottom) {
    double sum = 0;
    long n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = a.at(x, y), q = b[std::size_t(y) * std::size_t(b_width) + std::size_t(x)];
            for (int shift : {0, 8, 16}) sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
            n += 3;
        }
    return n ? sum / double(n) : 0.0;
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

// The twin gardens (level 3) started in the play mode preferred.
gui::GameScreen* start_twin_gardens(std::optional<GameDriver>& holder, const char* play_mode) {
    GameDriver::Options options;
    options.app_config["debug/@play_mode_prefer"] = play_mode;
    return start_level(holder, options, "1_0", "level3");
}

TEST(DifferencesLevel, TheMouseInOnePictureHasItsMirrorPointInTheOther) {
    std::optional<GameDriver> holder;
    gui::GameScreen* game = start_twin_gardens(holder, "search_differences");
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

    // The twin cursor is drawn there, and hides with the system cursor (a
    // cursor-hiding foul).
    CursorManager& cursors = holder->screens().cursor_manager();
    ASSERT_TRUE(cursors.is_enabled());
    const auto cursor = cursors.current_cursor();
    ASSERT_TRUE(cursor && cursor->image);
    const tovik::math::Point2<float> twin = desktop.differences_cursor().mirrored_point();
    const int x0 = int(twin.x) - cursors.hot_spot().x, y0 = int(twin.y) - cursors.hot_spot().y;
    const int x1 = std::min(1024, x0 + cursor->image->width), y1 = std::min(768, y0 + cursor->image->height);
    const kiln_test::Frame shown = holder->frame();
    cursors.hide_system_cursor();
    holder->step();
    const kiln_test::Frame hidden = holder->frame();
    EXPECT_GT(mean_difference(shown, hidden.pixels.data(), 1024, x0, y0, x1, y1), 5.0) << "the twin is gone";
    cursors.show_system_cursor();
    holder->step();
    EXPECT_LT(mean_difference(shown, holder->frame().pixels.data(), 1024, x0, y0, x1, y1), 1.0) << "and back";
}

// The driver reads the frame the display presented on both display paths
// (the 3D device's render target read back): the HUD's panel is in it, over
// the scene the play field alone draws.
TEST(PresentedFrame, BothDisplayPathsGiveTheFramePresentedHudIncluded) {
    std::vector<kiln_test::Frame> frames;
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const char* accelerated : {"true", "false"}) {
        SCOPED_TRACE(accelerated);
        GameDriver::Options options;
        options.user_config["screen/@acceleration_3d"] = accelerated;
        std::optional<GameDriver> holder;
        gui::GameScreen* game = start_level(holder, options, "0_0", "level1");
        ASSERT_NE(game, nullptr);
        holder->steps(3);
        EXPECT_EQ(holder->app().display()->is_3d(), std::string(accelerated) == "true");
        const kiln_test::Frame frame = holder->frame();
        ASSERT_EQ(frame.width, 1024);
        ASSERT_EQ(frame.height, 768);
        const gui::Rect panel = game->desktop().interface().panel_rect();
        ASSERT_GT(panel.right - panel.left, 100);
        top = std::max(0, int(panel.top));
        bottom = std::min(768, int(panel.bottom));
        left = std::max(0, int(panel.left));
        right = std::min(1024, int(panel.right));
        const auto scene = game->desktop().snapshot();
        EXPECT_GT(mean_difference(frame, scene->pixels(), scene->width, left, top, right, bottom), 10.0)
            << "the panel covers the scene";
        frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 2u);
    // The same HUD on both paths (the device keeps opaque pictures in 16
    // bits, so the pixels differ a little).
    EXPECT_LT(mean_difference(frames[0], frames[1].pixels.data(), 1024, left, top, right, bottom), 8.0);
}

// Level 3 played in each play mode its file offers draws the whole field:
// by titles every object stands in the first picture, which then spans the
// view (both gardens); by differences each garden is a picture. The won
// level's zoom shows the whole field too.
TEST(TwinGardens, EveryPlayModeDrawsTheWholeField) {
    std::vector<std::string> modes;
    {
        const std::string file = kiln_test::read_file(std::string(KILN_GAME_DATA_DIR) + "/logic/levels/level3.xml");
        const std::regex mode("<play_params[0-9]* play_mode=\"([a-z_]+)\"");
        for (auto it = std::sregex_iterator(file.begin(), file.end(), mode); it != std::sregex_iterator(); ++it)
            modes.push_back((*it)[1]);
    }
    ASSERT_EQ(modes, (std::vector<std::string>{"by_title", "search_differences"}));
    for (const std::string& mode : modes) {
        SCOPED_TRACE(mode);
        std::optional<GameDriver> holder;
        gui::GameScreen* game = start_twin_gardens(holder, mode.c_str());
        ASSERT_NE(game, nullptr);
        holder->steps(3);
        ASSERT_EQ(game->desktop().game().play_params().play_mode(), logic::play_mode_from_str(mode));
        holder->screenshot("level_3_" + mode);
        kiln_test::expect_laid_out(*holder, "level 3 played " + mode);
        // The frame shows the garden on both sides.
        const kiln_test::Frame frame = holder->frame();
        ASSERT_EQ(frame.width, 1024);
        EXPECT_GT(mean_brightness(frame, 256, 300, 40), 200) << "the left garden";
        EXPECT_GT(mean_brightness(frame, 768, 300, 40), 200) << "the right garden";
        // The picture the won level's zoom shrinks.
        const std::shared_ptr<Kiln::MemoryImage> snapshot = game->desktop().snapshot();
        ASSERT_TRUE(snapshot);
        int undrawn = 0;
        for (int y = 0; y < 640; y += 8)
            for (int x = 0; x < 1024; x += 8)
                undrawn += (snapshot->pixels()[std::size_t(y) * std::size_t(snapshot->width) + std::size_t(x)] >> 24) == 0;
        EXPECT_EQ(undrawn, 0) << "the zoom's picture";
    }
}

// The main menu's sky is a smooth gradient: the picture keeps its 8 bits a
// channel on the 3D device (opaque pictures would otherwise be held in 16
// bits, 32 reds in all), so a column of the sky passes through many reds.
TEST(MainMenu, TheBackgroundGradientIsSmooth) {
    GameDriver::Options options;
    options.app_config["debug/@fast_game_loading"] = "true";
    GameDriver driver(options);
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    driver.click(500, 400);  // past the logos
    ASSERT_TRUE(kiln_test::name_first_player(driver));
    driver.steps(2);
    ASSERT_TRUE(driver.app().display()->is_3d());
    const kiln_test::Frame frame = driver.frame();
    ASSERT_EQ(frame.width, 1024);
    std::set<std::uint32_t> reds;
    for (int y = 0; y < 400; ++y) reds.insert((frame.at(4, y) >> 16) & 0xFF);
    EXPECT_GT(reds.size(), 60u);
}

}  // namespace
