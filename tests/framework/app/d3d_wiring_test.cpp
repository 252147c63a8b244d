// The application's display with its 3D drawing and its capability test, on
// the headless video driver and the platform's device: whether 3D is used,
// where the verdict is kept, and the way an image's pixels come back from
// its textures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/display_port_dd.h"
#include "framework/display/d3d_interface.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "platform/d3d_device.h"
#include "platform/ddraw.h"
#include "platform/registry.h"
#include "tests/framework/app/fake_app.h"
#include "tests/support/test_support.h"

namespace {

// A window that keeps pixel (160, 120) of the last picture it was shown
// (0xRRGGBB; the desktop is 32-bit): the frame's centre, in a window at the
// desktop's origin as in full screen.
struct Window320 : platform::PresentTarget {
    std::uint32_t centre = 0;
    void client_size(int& w, int& h) const override {
        w = 320;
        h = 240;
    }
    void show(const std::uint8_t* pixels, int w, int h, int pitch, const platform::DDPIXELFORMAT&) override {
        std::uint32_t word = 0;
        if (w <= 160 || h <= 120) return;
        std::memcpy(&word, pixels + std::size_t(120) * std::size_t(pitch) + std::size_t(160) * 4, 4);
        centre = word & 0xFFFFFF;
    }
};

constexpr const char* kWiringKey = "Kavrosta17\\D3DWiring";

// A windowed 320 x 240 application on the real display, with its own
// settings store and working folder (where the card lists would be).
class D3DWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::display_environment() = platform::DisplayEnvironment{};
        platform::display_environment().desktop_width = 1024;
        platform::display_environment().desktop_height = 768;
        platform::display_environment().desktop_format = platform::pixel_format_xrgb;
        platform::clear_dd_faults();
        platform::reset_d3d_environment();
        platform::set_registry_file(dir.file("registry.dat"));
    }
    void TearDown() override {
        platform::set_registry_file("");
        platform::reset_d3d_environment();
        platform::clear_dd_faults();
        platform::display_environment() = platform::DisplayEnvironment{};
    }

    std::unique_ptr<kiln_test::FakeApp> make_app() {
        auto app = std::make_unique<kiln_test::FakeApp>();
        app->m_registry_key = kWiringKey;
        app->m_width = 320;
        app->m_height = 240;
        app->m_color_depth = 32;
        app->m_windowed = true;
        kiln_test::FakeApp* raw = app.get();
        app->make_display = [this, raw]() -> std::unique_ptr<Kiln::DisplayPort> {
            auto port = std::make_unique<Kiln::DDDisplayPort>(*raw);
            port->set_window(&window);
            return port;
        };
        return app;
    }
    static Kiln::DDDisplayPort& port_of(kiln_test::FakeApp& app) {
        return dynamic_cast<Kiln::DDDisplayPort&>(*app.display());
    }

    // A value of the Test3D record; nullopt-like empty vector with `found`
    // false when it is missing.
    std::vector<std::uint8_t> test3d_value(const char* name, bool& found) {
        platform::HKEY k = nullptr;
        std::vector<std::uint8_t> bytes(8192);
        found = false;
        const std::string path = std::string("SOFTWARE\\") + kWiringKey + "\\Test3D";
        if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, path.c_str(), 0, platform::KEY_ALL_ACCESS, &k) !=
            platform::ERROR_SUCCESS)
            return {};
        platform::DWORD length = platform::DWORD(bytes.size());
        found = platform::RegQueryValueExA(k, name, nullptr, nullptr, bytes.data(), &length) == platform::ERROR_SUCCESS;
        platform::RegCloseKey(k);
        bytes.resize(found ? length : 0);
        return bytes;
    }
    static std::vector<std::uint8_t> with_nul(const std::string& text) {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return bytes;
    }

    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd{dir.path()};
    Window320 window;
};

}  // namespace

// What the application asks (automatic 3D, a stored "Is3D", nothing) and what
// the machine does decide whether the display draws in 3D; the verdict is
// written to the settings store, and a failing test leaves a working 2D
// display instead of a failed start.
TEST_F(D3DWiringTest, TheCapabilityTestDecidesWhetherTheApplicationDrawsIn3D) {
    struct Case {
        const char* what;
        bool auto_3d;
        int stored_is_3d;  // -1: no "Is3D" setting
        bool device_fails;
        bool test_runs, is_3d, passed;
    };
    const Case cases[] = {
        {"automatic 3D on a capable machine", true, -1, false, true, true, true},
        {"3D stored, capable machine", false, 1, false, true, true, true},
        {"3D stored, no 3D device: 2D", false, 1, true, true, false, false},
        {"automatic 3D, no 3D device: 2D", true, -1, true, true, false, false},
        {"2D stored: no test, 2D", false, 0, false, false, false, false},
        {"nothing asked: no test, 2D", false, -1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::set_registry_file(dir.file(std::string("r") + std::to_string(&c - cases) + ".dat"));
        platform::clear_d3d_faults();
        auto app = make_app();
        app->m_auto_3d = c.auto_3d;
        if (c.stored_is_3d >= 0) {
            ASSERT_TRUE(app->registry_write_dword("Is3D", c.stored_is_3d));
        }
        if (c.device_fails) platform::inject_d3d_fault(platform::D3DCall::CreateDevice, platform::DDERR_NO3D);

        app->create_main_window();
        ASSERT_NE(app->display(), nullptr);
        Kiln::DDDisplayPort& port = port_of(*app);
        EXPECT_TRUE(app->errors.empty());
        ASSERT_NE(port.screen_image(), nullptr);
        EXPECT_EQ(port.test_3d_ran(), c.test_runs);
        EXPECT_EQ(app->display()->is_3d(), c.is_3d);
        EXPECT_EQ(app->is_3d_enabled(), c.is_3d);
        EXPECT_EQ(app->is_3d_test_passed(), c.passed);

        // A test that ran made the stored choice obsolete.
        std::int32_t is_3d = 0;
        EXPECT_EQ(app->registry_read_dword("Is3D", is_3d), !c.test_runs && c.stored_is_3d >= 0);

        bool found = false;
        const auto reason = test3d_value("FailureReason", found);
        EXPECT_EQ(found, c.test_runs);
        if (c.test_runs) {
            ASSERT_NE(port.display().tester, nullptr);
            EXPECT_EQ(reason, with_nul(port.display().tester->failure_reason()));
            EXPECT_EQ(test3d_value("Version", found), (std::vector<std::uint8_t>{2, 0, 0, 0}));
            EXPECT_EQ(port.display().tester->failure_reason().empty(), c.passed);
        }

        // The display presents in the mode chosen, and a later re-creation
        // (full screen and back) keeps to the test's decision. In 3D, an
        // image drawn through the device lands in the frame.
        const std::vector<std::uint32_t> green(20 * 20, 0xFF00FF00u);  // exact in every texture format
        Kiln::MemoryImage sprite;
        sprite.set_pixels(green.data(), 20, 20, true);
        for (const bool windowed : {true, false, true}) {
            app->set_windowed(windowed);
            EXPECT_EQ(app->display()->is_3d(), c.is_3d) << "windowed " << windowed;
            Kiln::DDImage* screen = port.screen_image();
            ASSERT_NE(screen, nullptr);
            Kiln::Graphics g(screen);
            g.set_color(Kiln::Color(200, 100, 50));
            g.fill_rect(0, 0, 320, 240);
            if (c.is_3d) {
                port.display().d3d->draw_image(&sprite, 150, 110, Kiln::Rect(0, 0, 20, 20),
                                               Kiln::Color(255, 255, 255), 0, false);
            }
            window.centre = 0;
            EXPECT_TRUE(port.present());
            // In 2D the fill lands on the 32-bit surface as c * 255 / 256.
            EXPECT_EQ(window.centre, c.is_3d ? 0x00FF00u : 0xC76331u);
        }
        EXPECT_TRUE(app->errors.empty());
    }
}

// A verdict in the settings store is reused by the next start with the same
// machine: 3D without a fresh test.
TEST_F(D3DWiringTest, TheNextStartReusesTheStoredVerdict) {
    {
        auto first = make_app();
        first->m_auto_3d = true;
        first->create_main_window();
        ASSERT_NE(port_of(*first).display().tester, nullptr);
        EXPECT_TRUE(port_of(*first).display().tester->verdict_fresh());
    }
    auto second = make_app();
    second->m_auto_3d = true;
    // The device would fail now: a reused verdict never asks for it.
    platform::inject_d3d_fault(platform::D3DCall::CreateDevice, platform::DDERR_NO3D);
    second->create_main_window();
    Kiln::DDDisplayPort& port = port_of(*second);
    ASSERT_NE(port.display().tester, nullptr);
    EXPECT_FALSE(port.display().tester->verdict_fresh());
    EXPECT_TRUE(second->is_3d_test_passed());
    // The injected fault is still waiting, so the display's own device was
    // refused: the failure is kept in the settings store, and the
    // application went on without 3D.
    bool found = false;
    const auto error = test3d_value("RuntimeError", found);
    ASSERT_TRUE(found);
    EXPECT_NE(std::string(error.begin(), error.end()).find("DDERR_NO3D"), std::string::npos);
    EXPECT_FALSE(second->display()->is_3d());
    EXPECT_TRUE(second->errors.empty());
}

// During demo playback the display asks the machine nothing: the verdict is
// what the demo carries (empty while no recorder hands it over).
TEST_F(D3DWiringTest, DemoPlaybackRunsNoCapabilityTest) {
    auto app = make_app();
    app->m_test_3d = true;
    app->m_demo_playing = true;
    app->create_main_window();
    Kiln::DDDisplayPort& port = port_of(*app);
    EXPECT_TRUE(port.test_3d_ran());
    bool found = true;
    test3d_value("FailureReason", found);
    EXPECT_FALSE(found) << "nothing of the machine was written";
}

// An image drawn in 3D keeps only its textures once its pixel copy is
// dropped; asking for its pixels then reads them back from the device,
// with the soft edges' alpha.
TEST_F(D3DWiringTest, PixelsOfATexturedImageComeBackThroughTheDevice) {
    auto app = make_app();
    app->m_auto_3d = true;
    app->create_main_window();
    ASSERT_TRUE(app->is_3d_enabled());
    Kiln::DDDisplayPort& port = port_of(*app);

    std::vector<std::uint32_t> pixels(40 * 30);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 3 == 0 ? 0x80000000u : 0xFF000000u) | std::uint32_t(i * 2654435761u & 0xFFFFFF);
    Kiln::MemoryImage image;  // registered with the application's image set
    ASSERT_NE(image.app, nullptr);
    image.set_pixels(pixels.data(), 40, 30, true);
    port.display().d3d->draw_image(&image, 5, 7, Kiln::Rect(0, 0, 40, 30), Kiln::Color(255, 255, 255), 0, false);
    ASSERT_NE(image.texture, nullptr) << "drawn through the device's textures";
    EXPECT_EQ(image.texture->format, Kiln::TEXTURE_A8R8G8B8);

    image.drop_pixel_copy();
    ASSERT_EQ(image.argb_pixels, nullptr);
    const std::uint32_t* back = image.pixels();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<std::uint32_t>(back, back + pixels.size()), pixels);

    // A texture the device cannot lock gives no pixels rather than stale ones.
    image.drop_pixel_copy();
    platform::inject_d3d_fault(platform::D3DCall::LockTexture, platform::DDERR_SURFACELOST);
    back = image.pixels();
    EXPECT_EQ(std::vector<std::uint32_t>(back, back + pixels.size()), std::vector<std::uint32_t>(pixels.size(), 0u));
}
