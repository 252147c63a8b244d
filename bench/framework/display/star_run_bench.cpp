// A run of matrix draws handed to the 3D screen at once, the way a field of
// sparkles is drawn: 800 small additive pictures, turned and placed between
// pixels, on a 1024 x 768 R5G6B5 screen, a scene a frame. Arg: whether the
// stars are said to stay (the device then keeps their quads at once), so
// that the row mostly weighs what each star costs on its way to the device.
// Reports stars per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/framework/display/frame_window.h"
#include "framework/display/d3d_interface.h"
#include "framework/display/dd_image.h"
#include "framework/display/dd_interface.h"
#include "framework/graphics/memory_image.h"
#include "platform/d3d_device.h"
#include "platform/ddraw.h"

namespace {

using display_bench::frame_h;
using display_bench::frame_w;
using display_bench::Host;
using display_bench::Window;
constexpr int star_size = 16, stars = 800;

void BM_StarRunOnThe3DScreen(benchmark::State& state) {
    const bool stay = state.range(0) != 0;
    platform::reset_d3d_environment();
    platform::display_environment().desktop_width = frame_w;
    platform::display_environment().desktop_height = frame_h;
    platform::display_environment().desktop_format = platform::pixel_format_565;
    Window window;
    Host host;
    auto display = std::make_unique<Kiln::DDInterface>(&host);
    display->d3d = std::make_unique<Kiln::D3DInterface>();
    display->is_3d = true;
    if (display->init(&window, true) != Kiln::RESULT_OK || !display->screen_image()->is_3d_draw_surface()) {
        state.SkipWithError("no 3D screen");
        return;
    }
    // A soft round sparkle: bright in the middle, clear at the edges.
    std::vector<std::uint32_t> pixels(std::size_t(star_size) * star_size);
    for (int y = 0; y < star_size; ++y)
        for (int x = 0; x < star_size; ++x) {
            const int dx = 2 * x + 1 - star_size, dy = 2 * y + 1 - star_size, d = dx * dx + dy * dy;
            const std::uint32_t a = d < 64 ? 255u : d < 196 ? 128u : 0u;
            pixels[std::size_t(y) * star_size + std::size_t(x)] = a << 24 | 0xFFC060u;
        }
    Kiln::MemoryImage star(nullptr);
    star.set_pixels(pixels.data(), star_size, star_size, true);
    std::vector<Matrix3x3> placed(stars);
    std::vector<Kiln::MatrixDraw> run(stars);
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < stars; ++i) {
        Matrix3x3& m = placed[std::size_t(i)];
        m.set_identity();
        m.rotate(float(next() % 628) / 100.0f);
        m.translate(float(next() % (frame_w - 40) + 20) + 0.25f, float(next() % (frame_h - 40) + 20) + 0.5f);
        Kiln::MatrixDraw& d = run[std::size_t(i)];
        d.source = &star;
        d.matrix = &m;
        d.source_rect = Kiln::Rect(0, 0, star_size, star_size);
        d.color = Kiln::Color(255, 255, 255, 255);
        d.draw_mode = Kiln::DRAW_MODE_ADDITIVE;
        d.stays = stay;
    }
    Kiln::DDImage& screen = *display->screen_image();
    const Kiln::Rect clip(0, 0, frame_w, frame_h);
    for (auto _ : state) {
        screen.draw_with_matrix_run(run.data(), run.size(), 0.0f, 0.0f, clip, true);
        display->d3d->end_scene();
    }
    state.SetItemsProcessed(state.iterations() * stars);
    display.reset();
    platform::reset_d3d_environment();
}

}  // namespace

BENCHMARK(BM_StarRunOnThe3DScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
