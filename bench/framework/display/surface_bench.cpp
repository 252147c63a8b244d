// The surface loops of the display's images on a 1024 x 768 surface of each
// layout: blended and opaque copies, nearest stretches and rotated draws of a
// 256 x 256 sprite. Every benchmark reports destination pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/framework/display/frame_window.h"
#include "framework/display/dd_image.h"
#include "framework/display/dd_interface.h"
#include "platform/ddraw.h"

namespace {

using Kiln::Color;
using Kiln::Rect;

using display_bench::frame_h;
using display_bench::frame_w;
using display_bench::Host;
using display_bench::Window;
constexpr int sprite = 256;

// A display of the layout, a frame image on its surface and a sprite with
// transparent, translucent and opaque pixels (or only opaque ones).
struct Scene {
    // Members are destroyed in reverse order: the frame goes before the display it was made from,
    // and the display before the window and host whose addresses it was given. Keep this order.
    Window window;
    Host host;
    std::unique_ptr<Kiln::DDInterface> display;
    std::unique_ptr<Kiln::DDImage> frame;
    Kiln::MemoryImage source{nullptr};

    // The layout indexes the format table and must be 0, 1 or 2.
    Scene(int layout, bool opaque) {
        const platform::DDPIXELFORMAT formats[] = {platform::pixel_format_565, platform::pixel_format_555,
                                                   platform::pixel_format_xrgb};
        // These settings are global, so each scene overwrites those of the scene before it; they
        // are in place before the display is created.
        platform::display_environment().desktop_width = frame_w;
        platform::display_environment().desktop_height = frame_h;
        platform::display_environment().desktop_format = formats[layout];
        display = std::make_unique<Kiln::DDInterface>(&host);
        display->init(&window, true);
        std::vector<std::uint32_t> background(std::size_t(frame_w) * frame_h);
        // The product is shifted before the cast, and the OR forces full alpha: i = 1 gives
        // 0x9E3779B1 >> 8 = 0x9E3779, stored as 0xFF9E3779.
        for (std::size_t i = 0; i < background.size(); ++i) background[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
        frame = std::make_unique<Kiln::DDImage>(display.get());
        frame->set_pixels(background.data(), frame_w, frame_h, true);
        frame->ensure_surface();
        std::vector<std::uint32_t> pixels(std::size_t(sprite) * sprite);
        for (int y = 0; y < sprite; ++y)
            for (int x = 0; x < sprite; ++x) {
                // Squared distance from (128, 128), which avoids a root. On row 128, x = 200 gives
                // 5184, below 8100, so alpha 255; x = 230 gives 10404, below 14400, so 128; x =
                // 250 gives 14884, so 0.
                const int d = (x - 128) * (x - 128) + (y - 128) * (y - 128);
                const std::uint32_t a = opaque || d < 90 * 90 ? 255u : d < 120 * 120 ? 128u : 0u;
                pixels[std::size_t(y) * sprite + x] = a << 24 | std::uint32_t(x << 16 | y << 8 | (x ^ y));
            }
        source.set_pixels(pixels.data(), sprite, sprite, true);
    }
};

// Indexed by the same argument as the formats in Scene, so both tables must keep one order.
const char* layout_names[] = {"565", "555", "XRGB"};

// The scene is built once, outside the timed loop, so each draw lands on the frame left by the
// draws before it. The pixel count is what one draw is credited with, transparent pixels included.
template <typename Draw>
void run(benchmark::State& state, bool opaque, long long pixels, Draw draw) {
    Scene scene(int(state.range(0)), opaque);
    state.SetLabel(layout_names[state.range(0)]);
    for (auto _ : state) draw(scene);
    state.SetItemsProcessed(state.iterations() * pixels);
}

const Color white(255, 255, 255, 255);
const Rect whole(0, 0, sprite, sprite), clip(0, 0, frame_w, frame_h);

void BM_OpaqueCopy(benchmark::State& state) {
    run(state, true, sprite * sprite, [](Scene& s) { s.frame->copy_area(&s.source, 100, 100, whole, white, 0); });
}
void BM_BlendedCopy(benchmark::State& state) {
    run(state, false, sprite * sprite, [](Scene& s) { s.frame->copy_area(&s.source, 100, 100, whole, white, 0); });
}
void BM_TintedCopy(benchmark::State& state) {
    run(state, false, sprite * sprite,
        [](Scene& s) { s.frame->copy_area(&s.source, 100, 100, whole, Color(200, 150, 100, 200), 0); });
}
void BM_AdditiveCopy(benchmark::State& state) {
    run(state, false, sprite * sprite, [](Scene& s) { s.frame->copy_area(&s.source, 100, 100, whole, white, 1); });
}
// The sprite is doubled each way, so a draw is credited with 262144 destination pixels, not the
// 65536 of the source. The target ends at 562, inside the frame, and nothing is clipped.
void BM_NearestStretch(benchmark::State& state) {
    run(state, false, 512LL * 512, [](Scene& s) {
        s.frame->stretch_area(&s.source, Rect(50, 50, 512, 512), whole, clip, white, 0, true);
    });
}
// Turning keeps the area, so the sprite's own 256 x 256 pixels are counted. The position is
// fractional on both axes.
void BM_Rotated(benchmark::State& state) {
    run(state, false, sprite * sprite, [](Scene& s) {
        s.frame->draw_rotated(&s.source, 300.5f, 200.25f, whole, clip, white, 0, 0.6, 128.0f, 128.0f);
    });
}

// The range is inclusive: 0, 1 and 2 are the valid indexes of the layout tables, and a wider range
// would read past their ends.
BENCHMARK(BM_OpaqueCopy)->DenseRange(0, 2);
BENCHMARK(BM_BlendedCopy)->DenseRange(0, 2);
BENCHMARK(BM_TintedCopy)->DenseRange(0, 2);
BENCHMARK(BM_AdditiveCopy)->DenseRange(0, 2);
BENCHMARK(BM_NearestStretch)->DenseRange(0, 2);
BENCHMARK(BM_Rotated)->DenseRange(0, 2);

}  // namespace
