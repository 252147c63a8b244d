// The same operations through pixman, on the same pictures (premultiplied, as
// pixman wants them): the yardstick for our own drawing. Built only when
// pixman's development package is installed.
#ifdef KILN_BENCH_PIXMAN
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <vector>

#include "bench_scenes.h"

namespace {

using bench::frame_height;
using bench::frame_pixels;
using bench::frame_width;

// A pixman image over pixels it does not own.
struct Picture {
    std::vector<std::uint32_t> pixels;
    pixman_image_t* image = nullptr;
    int width = 0, height = 0;

    Picture(std::vector<std::uint32_t> p, int w, int h) : pixels(std::move(p)), width(w), height(h) {
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    }
    Picture(const Picture&) = delete;
    ~Picture() { pixman_image_unref(image); }
};

Picture frame() { return Picture(bench::background(frame_width, frame_height), frame_width, frame_height); }
Picture sprites(int w, int h, int tile) { return Picture(bench::premultiplied(bench::sprite_sheet(w, h, tile)), w, h); }

void composite(pixman_op_t op, pixman_image_t* source, pixman_image_t* mask, Picture& dest) {
    pixman_image_composite32(op, source, mask, dest.image, 0, 0, 0, 0, 0, 0, dest.width, dest.height);
}

void finish(benchmark::State& state, long long pixels_per_iteration) {
    state.SetItemsProcessed(state.iterations() * pixels_per_iteration);
}

void BM_pixman_src(benchmark::State& state) {
    Picture source = frame();
    Picture dest = frame();
    for (auto _ : state) composite(PIXMAN_OP_SRC, source.image, nullptr, dest);
    finish(state, frame_pixels);
}

// The sprite sheet composited with `op` onto the opaque frame, or onto a
// sheet of sprites on a different grid (transparent, translucent and opaque
// parts) when `dest_tile` is given; `mask` may be null.
void sprites_onto(benchmark::State& state, pixman_op_t op, int dest_tile, pixman_image_t* mask = nullptr) {
    Picture source = sprites(frame_width, frame_height, 64);
    Picture dest = dest_tile ? sprites(frame_width, frame_height, dest_tile) : frame();
    for (auto _ : state) composite(op, source.image, mask, dest);
    finish(state, frame_pixels);
}

void BM_pixman_over(benchmark::State& state) { sprites_onto(state, PIXMAN_OP_OVER, 0); }
void BM_pixman_over_translucent(benchmark::State& state) { sprites_onto(state, PIXMAN_OP_OVER, 48); }
void BM_pixman_add(benchmark::State& state) { sprites_onto(state, PIXMAN_OP_ADD, 0); }

// OVER through a solid component-alpha mask: each channel scaled by its own
// factor, as our tinted blit does.
void BM_pixman_over_tinted(benchmark::State& state) {
    const pixman_color_t tint{0xFFFF, 0xC8C8, 0x7878, 0xFFFF};
    pixman_image_t* mask = pixman_image_create_solid_fill(&tint);
    pixman_image_set_component_alpha(mask, 1);
    sprites_onto(state, PIXMAN_OP_OVER, 0, mask);
    pixman_image_unref(mask);
}

void set_transform(pixman_image_t* image, const pixman_f_transform& f, pixman_filter_t filter) {
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, filter, nullptr, 0);
}

// range(0) as in our stretch benchmarks: 2 twice up, -2 half down.
void scaled(benchmark::State& state, pixman_filter_t filter) {
    const bool up = state.range(0) > 0;
    const int w = up ? frame_width / 2 : frame_width * 2, h = up ? frame_height / 2 : frame_height * 2;
    Picture source = sprites(w, h, up ? 32 : 128);
    Picture dest = frame();
    pixman_f_transform f;
    pixman_f_transform_init_scale(&f, double(w) / frame_width, double(h) / frame_height);
    set_transform(source.image, f, filter);
    for (auto _ : state) composite(PIXMAN_OP_OVER, source.image, nullptr, dest);
    finish(state, frame_pixels);
}
void BM_pixman_scaled_nearest(benchmark::State& state) { scaled(state, PIXMAN_FILTER_NEAREST); }
void BM_pixman_scaled_bilinear(benchmark::State& state) { scaled(state, PIXMAN_FILTER_BILINEAR); }

void BM_pixman_rotated_bilinear(benchmark::State& state) {
    Picture source = sprites(frame_width, frame_height, 64);
    Picture dest = frame();
    pixman_f_transform f;
    pixman_f_transform_init_translate(&f, -frame_width / 2.0, -frame_height / 2.0);
    pixman_f_transform_rotate(&f, nullptr, std::cos(M_PI / 6), std::sin(M_PI / 6));
    pixman_f_transform_translate(&f, nullptr, frame_width / 2.0, frame_height / 2.0);
    set_transform(source.image, f, PIXMAN_FILTER_BILINEAR);
    for (auto _ : state) composite(PIXMAN_OP_OVER, source.image, nullptr, dest);
    finish(state, frame_pixels);
}

// The nearest pixman has to our textured triangles: the same 256 x 256
// texture spread over the frame by one bilinear affine transform.
void BM_pixman_affine_bilinear(benchmark::State& state) {
    Picture source = sprites(256, 256, 64);
    Picture dest = frame();
    pixman_f_transform f;
    pixman_f_transform_init_scale(&f, 256.0 / frame_width, 256.0 / frame_height);
    set_transform(source.image, f, PIXMAN_FILTER_BILINEAR);
    for (auto _ : state) composite(PIXMAN_OP_OVER, source.image, nullptr, dest);
    finish(state, frame_pixels);
}

// Text as pixman draws it: the solid colour through the glyphs' coverage.
void draw_text_line(pixman_image_t* colour, Picture& glyphs, Picture& dest, const std::string& line, int x, int y) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ' ') {
            const int g = line[i] - '!';
            pixman_image_composite32(PIXMAN_OP_OVER, colour, glyphs.image, dest.image, 0, 0, g * bench::glyph_width,
                                     0, x, y, bench::glyph_width, bench::glyph_height);
        }
        x += bench::glyph_width;
    }
}

const pixman_color_t text_colour{0xFFFF, 0xE6E6, 0xA0A0, 0xFFFF};

void BM_pixman_font_string(benchmark::State& state) {
    Picture glyphs(bench::premultiplied(bench::glyph_row()), bench::glyph_width * bench::glyph_count,
                   bench::glyph_height);
    Picture dest = frame();
    pixman_image_t* colour = pixman_image_create_solid_fill(&text_colour);
    const std::string line = bench::text_line(bench::text_line_length, 1);
    for (auto _ : state) draw_text_line(colour, glyphs, dest, line, 20, 100);
    pixman_image_unref(colour);
    finish(state, 1LL * bench::text_line_length * bench::glyph_width * bench::glyph_height);
}

void BM_pixman_whole_frame(benchmark::State& state) {
    Picture background = frame();
    Picture sprite = sprites(64, 64, 64);
    Picture glyphs(bench::premultiplied(bench::glyph_row()), bench::glyph_width * bench::glyph_count,
                   bench::glyph_height);
    Picture dest = frame();
    pixman_image_t* colour = pixman_image_create_solid_fill(&text_colour);
    const auto positions = bench::sprite_positions(200, 64);
    std::vector<std::string> lines;
    for (int i = 0; i < bench::text_lines; ++i) lines.push_back(bench::text_line(bench::text_line_length, i));
    for (auto _ : state) {
        composite(PIXMAN_OP_SRC, background.image, nullptr, dest);
        for (const auto& p : positions)
            pixman_image_composite32(PIXMAN_OP_OVER, sprite.image, nullptr, dest.image, 0, 0, 0, 0, p.x, p.y, 64, 64);
        for (int i = 0; i < bench::text_lines; ++i) draw_text_line(colour, glyphs, dest, lines[std::size_t(i)], 16, 20 + i * 36);
    }
    pixman_image_unref(colour);
    finish(state, frame_pixels);
}

}  // namespace

BENCHMARK(BM_pixman_src);
BENCHMARK(BM_pixman_over);
BENCHMARK(BM_pixman_over_translucent);
BENCHMARK(BM_pixman_add);
BENCHMARK(BM_pixman_over_tinted);
BENCHMARK(BM_pixman_scaled_nearest)->Arg(2)->Arg(-2);
BENCHMARK(BM_pixman_scaled_bilinear)->Arg(2)->Arg(-2);
BENCHMARK(BM_pixman_rotated_bilinear);
BENCHMARK(BM_pixman_affine_bilinear);
BENCHMARK(BM_pixman_font_string);
BENCHMARK(BM_pixman_whole_frame);
#endif
