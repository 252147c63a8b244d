#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/app/display_port_dd.h"
#include "framework/graphics/graphics.h"
#include "platform/ddraw.h"
#include "tests/framework/app/fake_app.h"

namespace {

struct StillWindow : platform::PresentTarget {
    int shown = 0;
    void client_size(int& w, int& h) const override {
        w = 640;
        h = 480;
    }
    void show(const std::uint8_t*, int, int, int, const platform::DDPIXELFORMAT&) override { ++shown; }
};

class DisplayPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::display_environment() = platform::DisplayEnvironment{};
        platform::display_environment().desktop_width = 1024;
        platform::display_environment().desktop_height = 768;
    }
    void TearDown() override { platform::display_environment() = platform::DisplayEnvironment{}; }
};

// The colour the screen shows at (x, y), as 0xRRGGBB.
std::uint32_t shown_at(Kiln::DDImage* screen, int x, int y) {
    // Rows are taken as packed, `width` pixels each, and nothing checks the range, so x and y must
    // lie inside the screen. The mask drops the top byte, which the expected colours leave out.
    return screen->pixels()[std::size_t(y) * std::size_t(screen->width) + std::size_t(x)] & 0xFFFFFF;
}

}  // namespace

TEST_F(DisplayPortTest, SwitchingToFullScreenAndBackKeepsSpritesTransparent) {
    for (const auto& desktop : {platform::pixel_format_565, platform::pixel_format_xrgb}) {
        SCOPED_TRACE(desktop.bit_count);
        platform::display_environment().desktop_format = desktop;
        kiln_test::FakeApp app;
        app.m_width = 640;
        app.m_height = 480;
        app.m_color_depth = 32;
        StillWindow window;
        Kiln::DDDisplayPort port(app);
        port.set_window(&window);
        ASSERT_EQ(port.init(true, 640, 480, false), Kiln::RESULT_OK) << port.error_text();

        // A 2 x 2 sprite with a hole whose colour is also one of its visible
        // pixels, kept only on its surface.
        std::unique_ptr<Kiln::MemoryImage> made = port.display().make_display_image();
        auto* sprite = dynamic_cast<Kiln::DDImage*>(made.get());
        ASSERT_NE(sprite, nullptr);
        // Row by row: a hole, red, green, a hole. The first hole has the red pixel's RGB, so only
        // alpha tells them apart. F8 and FC use just the bits a 565 surface keeps, so the visible
        // colours can be compared exactly on both desktops.
        const std::uint32_t pixels[] = {0x00F80000, 0xFFF80000, 0xFF00FC00, 0x00000000};
        sprite->set_pixels(pixels, 2, 2, true);
        ASSERT_TRUE(sprite->ensure_surface());
        // Must follow ensure_surface(): by then the surface holds the picture, so dropping the
        // copy leaves the surface as its one source.
        sprite->drop_pixel_copy();
        ASSERT_EQ(sprite->argb_pixels, nullptr);

        for (const bool windowed : {false, true, false}) {
            SCOPED_TRACE(windowed ? "windowed" : "full screen");
            ASSERT_EQ(port.init(windowed, 640, 480, false), Kiln::RESULT_OK) << port.error_text();
            ASSERT_NE(sprite->surface, nullptr);  // made again from the saved picture
            EXPECT_FALSE(sprite->surface->is_lost());

            Kiln::DDImage* screen = port.screen_image();
            Kiln::Graphics g(screen);
            g.set_color(Kiln::Color(0, 0, 255));
            g.fill_rect(0, 0, 640, 480);
            g.draw_image(sprite, 10, 10);
            // A hole shows the background (as the surface holds the fill).
            const std::uint32_t background = shown_at(screen, 0, 0);
            // Only blue's top four bits are compared, as formats round differently: 0xF8 and 0xFE
            // both give 0xF0.
            EXPECT_EQ(background & 0xF0, 0xF0u);
            EXPECT_EQ(shown_at(screen, 10, 10), background);
            EXPECT_EQ(shown_at(screen, 11, 11), background);
            EXPECT_EQ(shown_at(screen, 11, 10), 0xF80000u);
            EXPECT_EQ(shown_at(screen, 10, 11), 0x00FC00u);
            EXPECT_TRUE(port.present());
        }
        EXPECT_GT(window.shown, 0);
    }
}

TEST_F(DisplayPortTest, TheApplicationOpensARealWindowAndPresents) {
    platform::display_environment() = platform::DisplayEnvironment{};  // the video system's own desktop
    struct RealDisplayApp : kiln_test::FakeApp {
        // Goes past FakeApp's override, which would return null because make_display is not set
        // here.
        std::unique_ptr<Kiln::DisplayPort> create_display() override { return AppBase::create_display(); }
    };
    RealDisplayApp app;
    app.m_width = 320;
    app.m_height = 240;
    app.init_app();
    auto* port = dynamic_cast<Kiln::DDDisplayPort*>(app.display());
    ASSERT_NE(port, nullptr);
    ASSERT_NE(port->own_window(), nullptr);
    ASSERT_NE(port->screen_image(), nullptr);
    EXPECT_EQ(port->screen_image()->width, 320);

    Kiln::Graphics g(port->screen_image());
    g.set_color(Kiln::Color(200, 100, 50));
    g.fill_rect(0, 0, 320, 240);
    app.check_display(0);
    EXPECT_FALSE(app.m_display_lost);
    EXPECT_GE(port->own_window()->frames_shown(), 1);
    EXPECT_FALSE(port->own_window()->poll_close_requested());
    // A fill on a 32-bit surface weighs each channel by 255/256.
    EXPECT_EQ(port->display().primary->pixel(160, 120) & 0xFFFFFF, 0xC76331u);
}
