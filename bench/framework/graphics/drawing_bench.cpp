// Our software drawing on 1024 x 768 pictures, and a memcpy of one frame as
// the physical reference. Every benchmark reports destination pixels per
// second; the names pair with those of pixman_bench.cpp (see
// bench/run_drawing_bench.sh, which prints the ratios).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench_scenes.h"
#include "whole_frame_scene.h"
#include "framework/graphics/blit_rows.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/sys_font.h"
#include "framework/rasteriser/polygon_clip.h"
#include "framework/rasteriser/triangle_fillers.h"

namespace {

// KILN_BENCH_NO_AVX2=1 measures the blit kernels' four-pixel forms.
const bool g_kernel_choice = [] {
    if (const char* v = std::getenv("KILN_BENCH_NO_AVX2"); v && *v && *v != '0') Kiln::blit_rows::allow_avx2(false);
    return true;
}();

using bench::frame_height;
using bench::frame_pixels;
using bench::frame_width;
using Kiln::Color;
using Kiln::MemoryImage;
using Kiln::Rect;

std::unique_ptr<MemoryImage> image_of(const std::vector<std::uint32_t>& pixels, int w, int h) {
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->set_pixels(pixels.data(), w, h, true);
    return image;
}

// An opaque destination whose alpha flags say so: blits take their run-table
// path onto it.
std::unique_ptr<MemoryImage> opaque_frame() { return image_of(bench::background(frame_width, frame_height), frame_width, frame_height); }

// A destination with transparent, translucent and opaque parts (sprites on a
// different grid from the source's): blits take the per-pixel path.
std::unique_ptr<MemoryImage> translucent_frame() {
    return image_of(bench::sprite_sheet(frame_width, frame_height, 48), frame_width, frame_height);
}

const Rect frame_rect(0, 0, frame_width, frame_height);

void finish(benchmark::State& state, MemoryImage& dest, long long pixels_per_iteration) {
    benchmark::DoNotOptimize(dest.pixels());
    state.SetItemsProcessed(state.iterations() * pixels_per_iteration);
}

void BM_memcpy_frame(benchmark::State& state) {
    std::vector<std::uint32_t> from = bench::background(frame_width, frame_height);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frame_pixels);
}

void BM_ours_opaque_blit(benchmark::State& state) {
    auto dest = opaque_frame();
    auto source = image_of(bench::background(frame_width, frame_height), frame_width, frame_height);
    for (auto _ : state) dest->copy_area(source.get(), 0, 0, frame_rect, Kiln::white_color, Kiln::DRAW_MODE_NORMAL);
    finish(state, *dest, frame_pixels);
}

void alpha_blit(benchmark::State& state, std::unique_ptr<MemoryImage> dest, const Color& colour, int mode) {
    auto source = image_of(bench::sprite_sheet(frame_width, frame_height, 64), frame_width, frame_height);
    for (auto _ : state) dest->copy_area(source.get(), 0, 0, frame_rect, colour, mode);
    finish(state, *dest, frame_pixels);
}

void BM_ours_alpha_blit_runs(benchmark::State& state) {
    alpha_blit(state, opaque_frame(), Kiln::white_color, Kiln::DRAW_MODE_NORMAL);
}
void BM_ours_alpha_blit_per_pixel(benchmark::State& state) {
    alpha_blit(state, translucent_frame(), Kiln::white_color, Kiln::DRAW_MODE_NORMAL);
}
void BM_ours_additive_blit(benchmark::State& state) {
    alpha_blit(state, opaque_frame(), Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE);
}
void BM_ours_tinted_blit(benchmark::State& state) {
    alpha_blit(state, opaque_frame(), Color(255, 200, 120), Kiln::DRAW_MODE_NORMAL);
}

// range(0): 2 for twice up (from 512 x 384), -2 for half down (from 2048 x 1536).
void stretch(benchmark::State& state, bool nearest) {
    const bool up = state.range(0) > 0;
    const int w = up ? frame_width / 2 : frame_width * 2, h = up ? frame_height / 2 : frame_height * 2;
    auto source = image_of(bench::sprite_sheet(w, h, up ? 32 : 128), w, h);
    auto dest = opaque_frame();
    for (auto _ : state) {
        dest->stretch_area(source.get(), frame_rect, Rect(0, 0, w, h), frame_rect, Kiln::white_color,
                           Kiln::DRAW_MODE_NORMAL, nearest);
    }
    finish(state, *dest, frame_pixels);
}
void BM_ours_stretch_nearest(benchmark::State& state) { stretch(state, true); }
void BM_ours_stretch_filtered(benchmark::State& state) { stretch(state, false); }

constexpr double rotation_angle = M_PI / 6;

void BM_ours_rotated_bilinear(benchmark::State& state) {
    auto source = image_of(bench::sprite_sheet(frame_width, frame_height, 64), frame_width, frame_height);
    auto dest = opaque_frame();
    for (auto _ : state) {
        dest->draw_rotated(source.get(), 0, 0, frame_rect, frame_rect, Kiln::white_color, Kiln::DRAW_MODE_NORMAL,
                           rotation_angle, frame_width / 2.0f, frame_height / 2.0f);
    }
    // Credited with the pixels the rotated picture covers, the ones drawn.
    static const long long covered = bench::rotated_cover(rotation_angle);
    finish(state, *dest, covered);
}

// A 256 x 256 texture spread over the frame by a 16 x 12 grid of quads, two
// blended, filtered triangles each.
void BM_ours_triangles_filtered(benchmark::State& state) {
    Kiln::init_software_triangle_fillers();
    auto texture = image_of(bench::sprite_sheet(256, 256, 64), 256, 256);
    auto dest = opaque_frame();
    std::vector<Kiln::TriangleVertex> v;
    const int cols = 16, rows = 12;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            auto vertex = [&](int a, int b) {
                return Kiln::TriangleVertex{float(a * frame_width / cols), float(b * frame_height / rows),
                                            float(a) / cols, float(b) / rows, 0};
            };
            for (auto [a, b] : {std::pair{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}})
                v.push_back(vertex(a, b));
        }
    }
    for (auto _ : state) {
        dest->draw_triangles(texture.get(), v.data(), int(v.size() / 3), frame_rect, Kiln::white_color,
                             Kiln::DRAW_MODE_NORMAL, 0, 0, true);
    }
    finish(state, *dest, frame_pixels);
}

const Color text_colour(255, 230, 160);

void BM_ours_font_string(benchmark::State& state) {
    bench::BenchFont font;
    auto dest = opaque_frame();
    Kiln::Graphics g(dest.get());
    const std::string line = bench::text_line(bench::text_line_length, 1);
    for (auto _ : state) font.font->draw_string(g, 20, 100, line, text_colour, frame_rect);
    finish(state, *dest, 1LL * bench::text_line_length * bench::glyph_width * bench::glyph_height);
}

// One frame: the opaque background, 200 alpha sprites of 64 x 64 and 20
// lines of text. Items are frames' worth of pixels, so memcpy-frames are the
// memcpy rate over this one.
void BM_ours_whole_frame(benchmark::State& state) {
    bench::WholeFrameScene scene;
    for (auto _ : state) scene.draw();
    finish(state, scene.frame(), frame_pixels);
}


// Sprite mixes as a game draws them: 200 sprites of range(0) x range(0) at
// scattered places. range(1): 0 alpha onto the opaque frame, 1 alpha onto a
// translucent frame, 2 additive onto the opaque frame, 3 tinted onto the
// opaque frame, 4 tinted onto a translucent frame. Credited with the sprite
// pixels drawn.
const Color sprite_tint(255, 200, 120);

void BM_ours_sprites(benchmark::State& state) {
    const int size = int(state.range(0));
    const int kind = int(state.range(1));
    auto sprite = image_of(bench::sprite_sheet(size, size, size), size, size);
    auto dest = (kind == 1 || kind == 4) ? translucent_frame() : opaque_frame();
    const auto positions = bench::sprite_positions(bench::sprite_mix_count, size);
    const Color colour = kind >= 3 ? sprite_tint : Kiln::white_color;
    const int mode = kind == 2 ? Kiln::DRAW_MODE_ADDITIVE : Kiln::DRAW_MODE_NORMAL;
    const Rect whole(0, 0, size, size);
    for (auto _ : state)
        for (const auto& p : positions) dest->copy_area(sprite.get(), p.x, p.y, whole, colour, mode);
    finish(state, *dest, 1LL * bench::sprite_mix_count * size * size);
}

// A sprite source drawn on before every blit (a picture the game redraws
// each frame): its alpha is learnt again. Every iteration blits the sheet
// twice onto the same frame, once marked as drawn on and once unchanged,
// each blit timed on its own and the order swapped every iteration: both
// kinds read and write the same memory in the same machine state and take
// each place in the pair as often, which two rows run one after the other
// would not give (where this machine places a run's buffers changes its
// memory speed). The row's time and rate are the changed blit's; counter
// unchanged_rate is the unchanged blit's rate in pixels per second. Its
// counter keeps it out of the other rows' CSV (run it on its own there).
void changed_source(benchmark::State& state, const std::vector<std::uint32_t>& sheet, int mode) {
    auto source = image_of(sheet, frame_width, frame_height);
    auto dest = opaque_frame();
    using clock = std::chrono::steady_clock;
    double unchanged_s = 0;
    bool changed_first = false;
    const auto blit = [&](bool changed) {
        const auto start = clock::now();
        if (changed) source->bits_changed();
        dest->copy_area(source.get(), 0, 0, frame_rect, Kiln::white_color, mode);
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    for (auto _ : state) {
        changed_first = !changed_first;
        const double first = blit(changed_first), second = blit(!changed_first);
        unchanged_s += changed_first ? second : first;
        state.SetIterationTime(changed_first ? first : second);
    }
    finish(state, *dest, frame_pixels);
    state.counters["unchanged_rate"] = unchanged_s > 0 ? double(state.iterations()) * frame_pixels / unchanged_s : 0;
}
void BM_ours_changed_source(benchmark::State& state) {
    changed_source(state, bench::sprite_sheet(frame_width, frame_height, 64), Kiln::DRAW_MODE_NORMAL);
}
// The same for the additive blit, of the sprite sheet under a faint haze
// (glows that fade out without reaching 0): translucent, with no clear
// pixel, so a scan for both kinds of alpha reads the whole picture.
void BM_ours_changed_source_additive(benchmark::State& state) {
    std::vector<std::uint32_t> sheet = bench::sprite_sheet(frame_width, frame_height, 64);
    for (auto& p : sheet) p = std::max(p >> 24, 8u) << 24 | (p & 0x00FFFFFF);
    changed_source(state, sheet, Kiln::DRAW_MODE_ADDITIVE);
}

// A palettised sprite sheet blitted onto the opaque frame.
void BM_ours_palette_blit(benchmark::State& state) {
    auto source = image_of(bench::few_colour_sheet(frame_width, frame_height, 64), frame_width, frame_height);
    if (!source->palettise()) state.SkipWithError("the sheet does not fit a palette");
    auto dest = opaque_frame();
    for (auto _ : state) dest->copy_area(source.get(), 0, 0, frame_rect, Kiln::white_color, Kiln::DRAW_MODE_NORMAL);
    finish(state, *dest, frame_pixels);
}

// Fills of the whole frame: range(0) 1 opaque, 0 translucent.
void BM_ours_fill(benchmark::State& state) {
    const Color colour = state.range(0) ? Color(40, 80, 120) : Color(40, 80, 120, 128);
    auto dest = opaque_frame();
    for (auto _ : state) dest->fill_rect(frame_rect, colour, Kiln::DRAW_MODE_NORMAL);
    finish(state, *dest, frame_pixels);
}

// 1000 one-pixel lines of every slope, credited with their lengths.
void BM_ours_lines(benchmark::State& state) {
    auto dest = opaque_frame();
    const auto from = bench::sprite_positions(1000, 1), to = bench::sprite_positions(2000, 1);
    long long length = 0;
    for (std::size_t i = 0; i < from.size(); ++i)
        length += std::max(std::abs(from[i].x - to[i + 1000].x), std::abs(from[i].y - to[i + 1000].y)) + 1;
    const Color colour(250, 240, 10, 200);
    for (auto _ : state)
        for (std::size_t i = 0; i < from.size(); ++i)
            dest->draw_line(from[i].x, from[i].y, to[i + 1000].x, to[i + 1000].y, colour, Kiln::DRAW_MODE_NORMAL);
    finish(state, *dest, length);
}

// A line of system-font text (anti-aliased glyphs of the platform's font
// engine), credited with its box.
void BM_ours_sys_font_string(benchmark::State& state) {
    Kiln::SysFont font("DejaVu Sans", bench::sys_text_size);
    auto dest = opaque_frame();
    Kiln::Graphics g(dest.get());
    const std::string line = bench::text_line(bench::text_line_length, 1);
    const long long box = 1LL * font.string_width(line) * font.height();
    for (auto _ : state) font.draw_string(g, 20, 100, line, text_colour, frame_rect);
    finish(state, *dest, std::max(box, 1LL));
}
}  // namespace

BENCHMARK(BM_memcpy_frame);
BENCHMARK(BM_ours_opaque_blit);
BENCHMARK(BM_ours_alpha_blit_runs);
BENCHMARK(BM_ours_alpha_blit_per_pixel);
BENCHMARK(BM_ours_additive_blit);
BENCHMARK(BM_ours_tinted_blit);
BENCHMARK(BM_ours_stretch_nearest)->Arg(2)->Arg(-2);
BENCHMARK(BM_ours_stretch_filtered)->Arg(2)->Arg(-2);
BENCHMARK(BM_ours_rotated_bilinear);
BENCHMARK(BM_ours_triangles_filtered);
BENCHMARK(BM_ours_font_string);
BENCHMARK(BM_ours_whole_frame);
BENCHMARK(BM_ours_sprites)->ArgsProduct({{16, 32, 64, 128}, {0, 1, 2, 3, 4}});
BENCHMARK(BM_ours_changed_source)->UseManualTime();
BENCHMARK(BM_ours_changed_source_additive)->UseManualTime();
BENCHMARK(BM_ours_palette_blit);
BENCHMARK(BM_ours_fill)->Arg(0)->Arg(1);
BENCHMARK(BM_ours_lines);
BENCHMARK(BM_ours_sys_font_string);
