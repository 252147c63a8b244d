// Shared pieces of the display tests: an application, a window and a 3D
// device that record what the display asks of them, and a fixture that
// shapes the machine (desktop, formats, refresh rate) and undoes it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/display/dd_image.h"
#include "framework/display/dd_interface.h"
#include "platform/ddraw.h"

namespace kiln_test {

struct FakeDisplayHost : Kiln::DisplayHost {
    int width = 640, height = 480, depth = 32;
    bool vsync_broken = false;
    Kiln::Rect screen_rect;
    int draw_width() const override { return width; }
    int draw_height() const override { return height; }
    int color_depth() const override { return depth; }
    void set_screen_rect(const Kiln::Rect& rect) override { screen_rect = rect; }
    void set_vsync_broken() override { vsync_broken = true; }
};

// A window of a fixed client size that counts the pictures it was shown.
struct FakeWindow : platform::PresentTarget {
    int width = 640, height = 480;
    int shown = 0;
    bool full_screen = false;
    void client_size(int& w, int& h) const override {
        w = width;
        h = height;
    }
    void set_full_screen(bool on) override { full_screen = on; }
    void show(const std::uint8_t*, int, int, int, const platform::DDPIXELFORMAT&) override { ++shown; }
};

struct FakeD3D : Kiln::D3DDevicePort {
    bool init_ok = true;
    bool init(Kiln::DDInterface&) override { return init_ok; }
    void release_all() override {}
    bool scene_begun() const override { return false; }
    void end_scene() override {}
    void forget_image(Kiln::MemoryImage*) override {}
};

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::display_environment() = platform::DisplayEnvironment{};
        platform::display_environment().desktop_width = 1024;
        platform::display_environment().desktop_height = 768;
        platform::clear_dd_faults();
    }
    void TearDown() override {
        platform::clear_dd_faults();
        platform::display_environment() = platform::DisplayEnvironment{};
        Kiln::last_d3d_error_text().clear();
    }

    FakeDisplayHost host;
    FakeWindow window;
};

// An image of the display holding these pixels, row by row.
inline std::unique_ptr<Kiln::DDImage> make_image(Kiln::DDInterface& display, int w, int h,
                                                 const std::vector<std::uint32_t>& pixels) {
    auto image = std::make_unique<Kiln::DDImage>(&display);
    image->set_pixels(pixels.data(), w, h, true);
    return image;
}

}  // namespace kiln_test
