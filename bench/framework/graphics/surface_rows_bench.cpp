// The sprite mixes drawn onto the display's own images (a frame on a
// display surface of 32-bit XRGB, 16-bit 5-6-5 or 5-5-5 layout), paired with
// pixman's x8r8g8b8, r5g6b5 and x1r5g5b5 pictures in pixman_bench.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_scenes.h"
#include "framework/display/dd_image.h"
#include "framework/display/dd_interface.h"
#include "platform/ddraw.h"

namespace {

using bench::frame_height;
using bench::frame_width;
using Kiln::Color;
using Kiln::Rect;

struct Window : platform::PresentTarget {
    void client_size(int& w, int& h) const override {
        w = frame_width;
        h = frame_height;
    }
    void show(const std::uint8_t*, int, int, int, const platform::DDPIXELFORMAT&) override {}
};

struct Host : Kiln::DisplayHost {
    int draw_width() const override { return frame_width; }
    int draw_height() const override { return frame_height; }
};

// range(0): 0 XRGB, 1 5-6-5, 2 5-5-5; range(1): 0 alpha, 2 additive, 3
// tinted (the kinds of BM_ours_sprites).
void BM_ours_surface_sprites(benchmark::State& state) {
    const platform::DDPIXELFORMAT formats[] = {platform::pixel_format_xrgb, platform::pixel_format_565,
                                               platform::pixel_format_555};
    platform::display_environment().desktop_width = frame_width;
    platform::display_environment().desktop_height = frame_height;
    platform::display_environment().desktop_format = formats[state.range(0)];
    Window window;
    Host host;
    Kiln::DDInterface display(&host);
    display.init(&window, true);
    const std::vector<std::uint32_t> background = bench::background(frame_width, frame_height);
    Kiln::DDImage frame(&display);
    frame.set_pixels(background.data(), frame_width, frame_height, true);
    frame.ensure_surface();
    const int size = 64;
    const std::vector<std::uint32_t> pixels = bench::sprite_sheet(size, size, size);
    Kiln::MemoryImage sprite(nullptr);
    sprite.set_pixels(pixels.data(), size, size, true);
    const int kind = int(state.range(1));
    const Color colour = kind == 3 ? Color(255, 200, 120) : Kiln::white_color;
    const int mode = kind == 2 ? Kiln::DRAW_MODE_ADDITIVE : Kiln::DRAW_MODE_NORMAL;
    const auto positions = bench::sprite_positions(bench::sprite_mix_count, size);
    const Rect whole(0, 0, size, size);
    for (auto _ : state)
        for (const auto& p : positions) frame.copy_area(&sprite, p.x, p.y, whole, colour, mode);
    state.SetItemsProcessed(state.iterations() * bench::sprite_mix_count * size * size);
}

}  // namespace

BENCHMARK(BM_ours_surface_sprites)->ArgsProduct({{0, 1, 2}, {0, 2, 3}});
