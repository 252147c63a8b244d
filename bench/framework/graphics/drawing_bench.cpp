// Our software drawing on 1024 x 768 pictures, and a memcpy of one frame as
// the physical reference. Every benchmark reports destination pixels per
// second; the names pair with those of pixman_bench.cpp (see
// bench/run_drawing_bench.sh, which prints the ratios).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench_scenes.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"
#include "framework/rasteriser/polygon_clip.h"
#include "framework/rasteriser/triangle_fillers.h"

namespace {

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
    finish(state, *dest, frame_pixels);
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

// The benchmark font in the width-table format: one row of glyphs and a
// file of their widths.
struct BenchFont {
    std::unique_ptr<MemoryImage> glyphs;
    std::unique_ptr<Kiln::ImageFont> font;

    BenchFont() {
        glyphs = image_of(bench::glyph_row(), bench::glyph_width * bench::glyph_count, bench::glyph_height);
        const auto path = std::filesystem::temp_directory_path() / "kiln_bench_font_widths.txt";
        {
            std::ofstream out(path);
            out << bench::glyph_width << ' ' << bench::glyph_height - 4 << '\n';
            for (int c = 0; c < bench::glyph_count; ++c) out << char('!' + c) << ' ' << bench::glyph_width << '\n';
        }
        font = std::make_unique<Kiln::ImageFont>(glyphs.get(), path.string());
        std::filesystem::remove(path);
    }
};

const Color text_colour(255, 230, 160);

void BM_ours_font_string(benchmark::State& state) {
    BenchFont font;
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
    BenchFont font;
    auto background = image_of(bench::background(frame_width, frame_height), frame_width, frame_height);
    auto sprite = image_of(bench::sprite_sheet(64, 64, 64), 64, 64);
    auto dest = opaque_frame();
    Kiln::Graphics g(dest.get());
    const auto positions = bench::sprite_positions(200, 64);
    std::vector<std::string> lines;
    for (int i = 0; i < bench::text_lines; ++i) lines.push_back(bench::text_line(bench::text_line_length, i));
    for (auto _ : state) {
        g.draw_image(background.get(), 0, 0);
        for (const auto& p : positions) g.draw_image(sprite.get(), p.x, p.y);
        for (int i = 0; i < bench::text_lines; ++i)
            font.font->draw_string(g, 16, 20 + i * 36, lines[std::size_t(i)], text_colour, frame_rect);
    }
    finish(state, *dest, frame_pixels);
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
