// Our software drawing on 1024 x 768 pictures, and a memcpy of one frame as
// the physical reference. Every benchmark reports destination pixels per
// second; the names pair with those of pixman_bench.cpp (see
// bench/run_drawing_bench.sh, which prints the ratios).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench_scenes.h"
#include "drawing_ops.h"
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

void BM_memcpy_frame(benchmark::State& state) { bench::run_alone(state, bench::frame_copy(frame_width, frame_height)); }

void BM_ours_opaque_blit(benchmark::State& state) {
    auto dest = opaque_frame();
    auto source = image_of(bench::background(frame_width, frame_height), frame_width, frame_height);
    for (auto _ : state) dest->copy_area(source.get(), 0, 0, frame_rect, Kiln::white_color, Kiln::DRAW_MODE_NORMAL);
    finish(state, *dest, frame_pixels);
}

void BM_ours_alpha_blit_runs(benchmark::State& state) { bench::run_alone(state, bench::ours_blit(0)); }
void BM_ours_alpha_blit_per_pixel(benchmark::State& state) { bench::run_alone(state, bench::ours_blit(1)); }
void BM_ours_additive_blit(benchmark::State& state) { bench::run_alone(state, bench::ours_blit(2)); }
void BM_ours_tinted_blit(benchmark::State& state) { bench::run_alone(state, bench::ours_blit(3)); }

// range(0): 2 for twice up (from 512 x 384), -2 for half down (from 2048 x 1536).
void BM_ours_stretch_nearest(benchmark::State& state) {
    bench::run_alone(state, bench::ours_stretch(int(state.range(0)), true));
}
void BM_ours_stretch_filtered(benchmark::State& state) {
    bench::run_alone(state, bench::ours_stretch(int(state.range(0)), false));
}

// Many small pictures drawn scaled through the filtered stretch, as the
// effects' stars are when the display has no 3D: 300 draws a round of 10,
// 12 and 14 pixel pictures at sizes a little below, at and above their own.
void BM_ours_small_stretches_filtered(benchmark::State& state) {
    auto dest = opaque_frame();
    std::vector<std::unique_ptr<MemoryImage>> pictures;
    for (const int size : {10, 12, 14}) pictures.push_back(image_of(bench::sprite_sheet(size, size, 4), size, size));
    const auto positions = bench::sprite_positions(300, 20);
    long long pixels = 0;
    struct Draw {
        MemoryImage* picture;
        Rect dest, source;
    };
    std::vector<Draw> draws;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        MemoryImage* picture = pictures[k % pictures.size()].get();
        const int size = picture->width + int(k % 7) - 3;
        draws.push_back({picture, Rect(positions[k].x, positions[k].y, size, size),
                         Rect(0, 0, picture->width, picture->height)});
        pixels += 1LL * size * size;
    }
    for (auto _ : state)
        for (const Draw& d : draws)
            dest->stretch_area(d.picture, d.dest, d.source, frame_rect, Kiln::white_color, Kiln::DRAW_MODE_NORMAL,
                               false);
    finish(state, *dest, pixels);
}

constexpr double rotation_angle = M_PI / 6;

void BM_ours_rotated_bilinear(benchmark::State& state) { bench::run_alone(state, bench::ours_rotated_bilinear()); }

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

void BM_ours_font_string(benchmark::State& state) { bench::run_alone(state, bench::ours_font_string()); }

// One frame: the opaque background, 200 alpha sprites of 64 x 64 and 20
// lines of text. Items are frames' worth of pixels, so memcpy-frames are the
// memcpy rate over this one.
void BM_ours_whole_frame(benchmark::State& state) { bench::run_alone(state, bench::ours_whole_frame()); }

// Sprite mixes as a game draws them: 200 sprites of range(0) x range(0) at
// scattered places. range(1): 0 alpha onto the opaque frame, 1 alpha onto a
// translucent frame, 2 additive onto the opaque frame, 3 tinted onto the
// opaque frame, 4 tinted onto a translucent frame. Credited with the sprite
// pixels drawn.
const Color sprite_tint(255, 200, 120);

void BM_ours_sprites(benchmark::State& state) {
    bench::run_alone(state, bench::ours_sprites(int(state.range(0)), int(state.range(1))));
}

// A sprite source drawn on before every blit (a picture the game redraws
// each frame): its alpha is learnt again. The sheet is blitted onto the same
// frame marked as drawn on and unchanged in turn (bench::interleaved), so
// both kinds read and write the same memory in the same machine state, which
// two rows run one after the other would not give. The row's time and rate
// are the changed blit's; counter yardstick_rate is the unchanged blit's rate
// and x_yardstick the changed over the unchanged. Its counters keep it out of
// the plain rows' CSV (run it with the other interleaved rows).
void changed_source(benchmark::State& state, const std::vector<std::uint32_t>& sheet, int mode) {
    std::shared_ptr<MemoryImage> source = image_of(sheet, frame_width, frame_height);
    std::shared_ptr<MemoryImage> dest = opaque_frame();
    const bench::Operation changed{[=] {
                                       source->bits_changed();
                                       dest->copy_area(source.get(), 0, 0, frame_rect, Kiln::white_color, mode);
                                   },
                                   frame_pixels};
    const bench::Operation unchanged{
        [=] { dest->copy_area(source.get(), 0, 0, frame_rect, Kiln::white_color, mode); }, frame_pixels};
    bench::interleaved(state, changed, &unchanged);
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

namespace bench {

Operation ours_blit(int kind) {
    std::shared_ptr<MemoryImage> dest = kind == 1 ? translucent_frame() : opaque_frame();
    std::shared_ptr<MemoryImage> source = image_of(sprite_sheet(frame_width, frame_height, 64), frame_width, frame_height);
    const Color colour = kind == 3 ? sprite_tint : Kiln::white_color;
    const int mode = kind == 2 ? Kiln::DRAW_MODE_ADDITIVE : Kiln::DRAW_MODE_NORMAL;
    return {[=] { dest->copy_area(source.get(), 0, 0, frame_rect, colour, mode); }, frame_pixels};
}

Operation ours_stretch(int range, bool nearest) {
    const bool up = range > 0;
    const int w = up ? frame_width / 2 : frame_width * 2, h = up ? frame_height / 2 : frame_height * 2;
    std::shared_ptr<MemoryImage> source = image_of(sprite_sheet(w, h, up ? 32 : 128), w, h);
    std::shared_ptr<MemoryImage> dest = opaque_frame();
    return {[=] {
                dest->stretch_area(source.get(), frame_rect, Rect(0, 0, w, h), frame_rect, Kiln::white_color,
                                   Kiln::DRAW_MODE_NORMAL, nearest);
            },
            frame_pixels};
}

Operation ours_rotated_bilinear() {
    std::shared_ptr<MemoryImage> source = image_of(sprite_sheet(frame_width, frame_height, 64), frame_width, frame_height);
    std::shared_ptr<MemoryImage> dest = opaque_frame();
    // Credited with the pixels the rotated picture covers, the ones drawn.
    static const long long covered = rotated_cover(rotation_angle);
    return {[=] {
                dest->draw_rotated(source.get(), 0, 0, frame_rect, frame_rect, Kiln::white_color,
                                   Kiln::DRAW_MODE_NORMAL, rotation_angle, frame_width / 2.0f, frame_height / 2.0f);
            },
            covered};
}

Operation ours_font_string() {
    struct Text {
        BenchFont font;
        std::unique_ptr<MemoryImage> dest = opaque_frame();
        Kiln::Graphics g{dest.get()};
        std::string line = text_line(text_line_length, 1);
    };
    auto text = std::make_shared<Text>();
    return {[text] { text->font.font->draw_string(text->g, 20, 100, text->line, text_colour, frame_rect); },
            1LL * text_line_length * glyph_width * glyph_height};
}

Operation ours_whole_frame() {
    auto scene = std::make_shared<WholeFrameScene>();
    return {[scene] { scene->draw(); }, frame_pixels};
}

Operation ours_sprites(int size, int kind) {
    std::shared_ptr<MemoryImage> sprite = image_of(sprite_sheet(size, size, size), size, size);
    std::shared_ptr<MemoryImage> dest = (kind == 1 || kind == 4) ? translucent_frame() : opaque_frame();
    const auto positions = sprite_positions(sprite_mix_count, size);
    const Color colour = kind >= 3 ? sprite_tint : Kiln::white_color;
    const int mode = kind == 2 ? Kiln::DRAW_MODE_ADDITIVE : Kiln::DRAW_MODE_NORMAL;
    const Rect whole(0, 0, size, size);
    return {[=] {
                for (const auto& p : positions) dest->copy_area(sprite.get(), p.x, p.y, whole, colour, mode);
            },
            1LL * sprite_mix_count * size * size};
}

}  // namespace bench

BENCHMARK(BM_memcpy_frame);
BENCHMARK(BM_ours_opaque_blit);
BENCHMARK(BM_ours_alpha_blit_runs);
BENCHMARK(BM_ours_alpha_blit_per_pixel);
BENCHMARK(BM_ours_additive_blit);
BENCHMARK(BM_ours_tinted_blit);
BENCHMARK(BM_ours_stretch_nearest)->Arg(2)->Arg(-2);
BENCHMARK(BM_ours_stretch_filtered)->Arg(2)->Arg(-2);
BENCHMARK(BM_ours_small_stretches_filtered);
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
