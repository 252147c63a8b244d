// The rows with a goal, ours timed against the yardstick in one benchmark
// (bench::interleaved): BM_pair_<row> times ours against pixman's same
// operation, and the whole frame against pixman's and a memcpy of the frame.
// bench/run_drawing_bench.sh takes these rows' ratios from counter
// x_yardstick (x_memcpy for memcpy-frames).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_scenes.h"
#include "drawing_ops.h"

namespace {

using Args = std::vector<std::vector<std::int64_t>>;

// Registers BM_pair_<name> for every combination of `args`; make(ours, a, b)
// gives the operation of ours (true) or of the yardstick (false) for the
// arguments a, b (0 where there are fewer).
template <class Make>
void pair(const std::string& name, Make make, const Args& args = {}, bool with_frame_copy = false) {
    const std::size_t n = args.size();
    auto* b = benchmark::RegisterBenchmark(("BM_pair_" + name).c_str(), [make, n, with_frame_copy](benchmark::State& state) {
        const int a = n > 0 ? int(state.range(0)) : 0;
        const int b = n > 1 ? int(state.range(1)) : 0;
        const bench::Operation ours = make(true, a, b), yardstick = make(false, a, b);
        const bench::Operation copy = with_frame_copy ? bench::frame_copy(bench::frame_width, bench::frame_height)
                                                      : bench::Operation{};
        bench::interleaved(state, ours, yardstick.run ? &yardstick : nullptr, with_frame_copy ? &copy : nullptr);
    });
    if (!args.empty()) b->ArgsProduct(args);
    b->UseManualTime();
}

#ifdef KILN_BENCH_PIXMAN
#define YARDSTICK(call) call
#else
#define YARDSTICK(call) bench::Operation{}
#endif

const bool registered = [] {
    using bench::Operation;
    const char* const blits[] = {"alpha_blit_runs", "alpha_blit_per_pixel", "additive_blit", "tinted_blit"};
    for (int kind = 0; kind < 4; ++kind)
        pair(blits[kind], [kind](bool ours, int, int) {
            return ours ? bench::ours_blit(kind) : YARDSTICK(bench::pixman_blit(kind));
        });
    pair(
        "stretch_filtered",
        [](bool ours, int range, int) {
            return ours ? bench::ours_stretch(range, false) : YARDSTICK(bench::pixman_scaled(range, false));
        },
        {{2, -2}});
    pair("rotated_bilinear", [](bool ours, int, int) {
        return ours ? bench::ours_rotated_bilinear() : YARDSTICK(bench::pixman_rotated_bilinear());
    });
    pair("font_string", [](bool ours, int, int) {
        return ours ? bench::ours_font_string() : YARDSTICK(bench::pixman_font_string());
    });
    pair(
        "sprites",
        [](bool ours, int size, int kind) {
            return ours ? bench::ours_sprites(size, kind) : YARDSTICK(bench::pixman_sprites(size, kind));
        },
        {{32, 64, 128}, {0, 1, 2, 3, 4}});
    pair(
        "surface_sprites",
        [](bool ours, int layout, int kind) {
            return ours ? bench::ours_surface_sprites(layout, kind)
                        : YARDSTICK(bench::pixman_surface_sprites(layout, kind));
        },
        {{0, 1, 2}, {0, 2, 3}});
    pair(
        "whole_frame",
        [](bool ours, int, int) { return ours ? bench::ours_whole_frame() : YARDSTICK(bench::pixman_whole_frame()); },
        {}, true);
    return true;
}();

}  // namespace
