// The sprite mixes drawn onto the display's own images (a frame on a
// display surface of 32-bit XRGB, 16-bit 5-6-5 or 5-5-5 layout), paired with
// pixman's x8r8g8b8, r5g6b5 and x1r5g5b5 pictures in pixman_bench.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/framework/display/frame_window.h"
#include "bench_scenes.h"
#include "drawing_ops.h"
#include "framework/display/dd_image.h"
#include "framework/display/dd_interface.h"
#include "platform/ddraw.h"

namespace {

using bench::frame_height;
using bench::frame_width;
using Kiln::Color;
using Kiln::Rect;
using display_bench::Host;
using display_bench::Window;

void BM_ours_surface_sprites(benchmark::State& state) {
    bench::run_alone(state, bench::ours_surface_sprites(int(state.range(0)), int(state.range(1))));
}

}  // namespace

namespace bench {

Operation ours_surface_sprites(int layout, int kind) {
    const platform::DDPIXELFORMAT formats[] = {platform::pixel_format_xrgb, platform::pixel_format_565,
                                               platform::pixel_format_555};
    platform::display_environment().desktop_width = frame_width;
    platform::display_environment().desktop_height = frame_height;
    platform::display_environment().desktop_format = formats[layout];
    // The display and its frame, kept together for as long as the operation.
    struct Surface {
        Window window;
        Host host;
        Kiln::DDInterface display{&host};
        std::unique_ptr<Kiln::DDImage> frame;
        Kiln::MemoryImage sprite{nullptr};
    };
    auto s = std::make_shared<Surface>();
    s->display.init(&s->window, true);
    const std::vector<std::uint32_t> pixels = background(frame_width, frame_height);
    s->frame = std::make_unique<Kiln::DDImage>(&s->display);
    s->frame->set_pixels(pixels.data(), frame_width, frame_height, true);
    s->frame->ensure_surface();
    const int size = 64;
    const std::vector<std::uint32_t> sheet = sprite_sheet(size, size, size);
    s->sprite.set_pixels(sheet.data(), size, size, true);
    const Color colour = kind == 3 ? Color(255, 200, 120) : Kiln::white_color;
    const int mode = kind == 2 ? Kiln::DRAW_MODE_ADDITIVE : Kiln::DRAW_MODE_NORMAL;
    const auto positions = sprite_positions(sprite_mix_count, size);
    const Rect whole(0, 0, size, size);
    return {[=] {
                for (const auto& p : positions) s->frame->copy_area(&s->sprite, p.x, p.y, whole, colour, mode);
            },
            1LL * sprite_mix_count * size * size};
}

}  // namespace bench

BENCHMARK(BM_ours_surface_sprites)->ArgsProduct({{0, 1, 2}, {0, 2, 3}});
