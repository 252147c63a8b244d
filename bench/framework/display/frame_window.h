// The window and the display host the benchmarks of display surfaces draw
// for: a 1024 x 768 client area whose frames are shown nowhere.
#pragma once

#include <cstdint>

#include "framework/display/dd_interface.h"
#include "platform/ddraw.h"

namespace display_bench {

constexpr int frame_w = 1024, frame_h = 768;

struct Window : platform::PresentTarget {
    void client_size(int& w, int& h) const override {
        w = frame_w;
        h = frame_h;
    }
    void show(const std::uint8_t*, int, int, int, const platform::DDPIXELFORMAT&) override {}
};

struct Host : Kiln::DisplayHost {
    int draw_width() const override { return frame_w; }
    int draw_height() const override { return frame_h; }
};

}  // namespace display_bench
