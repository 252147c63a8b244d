// The same operations through pixman, on the same pictures (premultiplied, as
// pixman wants them): the yardstick for our own drawing. Built only when
// pixman's development package is installed.
#ifdef KILN_BENCH_PIXMAN
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "drawing_ops.h"

namespace {

using bench::frame_height;
using bench::frame_pixels;
using bench::frame_width;

// A pixman image over pixels it holds.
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
using PicturePtr = std::shared_ptr<Picture>;

PicturePtr frame() { return std::make_shared<Picture>(bench::background(frame_width, frame_height), frame_width, frame_height); }
PicturePtr sprites(int w, int h, int tile) {
    return std::make_shared<Picture>(bench::premultiplied(bench::sprite_sheet(w, h, tile)), w, h);
}

// A pixman image released with its last holder (null stays null).
std::shared_ptr<pixman_image_t> owned(pixman_image_t* image) {
    return {image, [](pixman_image_t* i) {
                if (i) pixman_image_unref(i);
            }};
}

// A solid component-alpha mask: each channel scaled by its own factor, as
// our tinted drawing does.
std::shared_ptr<pixman_image_t> tint_mask() {
    const pixman_color_t tint{0xFFFF, 0xC8C8, 0x7878, 0xFFFF};
    pixman_image_t* mask = pixman_image_create_solid_fill(&tint);
    pixman_image_set_component_alpha(mask, 1);
    return owned(mask);
}

void composite(pixman_op_t op, pixman_image_t* source, pixman_image_t* mask, Picture& dest) {
    pixman_image_composite32(op, source, mask, dest.image, 0, 0, 0, 0, 0, 0, dest.width, dest.height);
}

void finish(benchmark::State& state, long long pixels_per_iteration) {
    state.SetItemsProcessed(state.iterations() * pixels_per_iteration);
}

void BM_pixman_src(benchmark::State& state) {
    PicturePtr source = frame(), dest = frame();
    for (auto _ : state) composite(PIXMAN_OP_SRC, source->image, nullptr, *dest);
    finish(state, frame_pixels);
}

void BM_pixman_over(benchmark::State& state) { bench::run_alone(state, bench::pixman_blit(0)); }
void BM_pixman_over_translucent(benchmark::State& state) { bench::run_alone(state, bench::pixman_blit(1)); }
void BM_pixman_add(benchmark::State& state) { bench::run_alone(state, bench::pixman_blit(2)); }
void BM_pixman_over_tinted(benchmark::State& state) { bench::run_alone(state, bench::pixman_blit(3)); }

void set_transform(pixman_image_t* image, const pixman_f_transform& f, pixman_filter_t filter) {
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, filter, nullptr, 0);
}

// range(0) as in our stretch benchmarks: 2 twice up, -2 half down.
void BM_pixman_scaled_nearest(benchmark::State& state) {
    bench::run_alone(state, bench::pixman_scaled(int(state.range(0)), true));
}
void BM_pixman_scaled_bilinear(benchmark::State& state) {
    bench::run_alone(state, bench::pixman_scaled(int(state.range(0)), false));
}

void BM_pixman_rotated_bilinear(benchmark::State& state) { bench::run_alone(state, bench::pixman_rotated_bilinear()); }

// Our textured triangles through pixman's own triangles: the same 16 x 12
// grid of quads, two triangles each, filled with the 256 x 256 texture
// spread over the frame by one bilinear affine transform (the mapping the
// grid's texture coordinates give).
void BM_pixman_triangles_bilinear(benchmark::State& state) {
    PicturePtr source = sprites(256, 256, 64), dest = frame();
    pixman_f_transform f;
    pixman_f_transform_init_scale(&f, 256.0 / frame_width, 256.0 / frame_height);
    set_transform(source->image, f, PIXMAN_FILTER_BILINEAR);
    std::vector<pixman_triangle_t> triangles;
    const int cols = 16, rows = 12;
    auto point = [&](int a, int b) {
        return pixman_point_fixed_t{pixman_int_to_fixed(a * frame_width / cols),
                                    pixman_int_to_fixed(b * frame_height / rows)};
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            triangles.push_back({point(i, j), point(i + 1, j), point(i, j + 1)});
            triangles.push_back({point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)});
        }
    for (auto _ : state)
        pixman_composite_triangles(PIXMAN_OP_OVER, source->image, dest->image, PIXMAN_a8, 0, 0, 0, 0,
                                   int(triangles.size()), triangles.data());
    finish(state, frame_pixels);
}

// Sprite mixes as in BM_ours_sprites: 200 sprites of `size` pixels square;
// kind 0 OVER onto the opaque frame, 1 OVER onto a translucent frame,
// 2 ADD onto the opaque frame, 3 OVER through the tint mask onto the opaque
// frame, 4 the same onto a translucent frame.
bench::Operation sprite_mix(int size, int kind, PicturePtr dest) {
    PicturePtr sprite = sprites(size, size, size);
    const auto mask = kind >= 3 ? tint_mask() : owned(nullptr);
    const pixman_op_t op = kind == 2 ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    const auto positions = bench::sprite_positions(bench::sprite_mix_count, size);
    return {[=] {
                for (const auto& p : positions)
                    pixman_image_composite32(op, sprite->image, mask.get(), dest->image, 0, 0, 0, 0, p.x, p.y, size,
                                             size);
            },
            1LL * bench::sprite_mix_count * size * size};
}

void BM_pixman_sprites(benchmark::State& state) {
    bench::run_alone(state, bench::pixman_sprites(int(state.range(0)), int(state.range(1))));
}

// The sprite mixes of 64 x 64 onto frames in the display's layouts:
// range(0) 0 x8r8g8b8, 1 r5g6b5, 2 x1r5g5b5; range(1) the kind as above.
void BM_pixman_surface_sprites(benchmark::State& state) {
    bench::run_alone(state, bench::pixman_surface_sprites(int(state.range(0)), int(state.range(1))));
}

// A palettised sprite sheet (an indexed c8 picture) onto the opaque frame.
void BM_pixman_palette_over(benchmark::State& state) {
    const std::vector<std::uint32_t> sheet = bench::premultiplied(bench::few_colour_sheet(frame_width, frame_height, 64));
    static pixman_indexed_t palette;
    std::vector<std::uint8_t> indices(sheet.size());
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        std::size_t k = 0;
        while (k < colours.size() && colours[k] != sheet[i]) ++k;
        if (k == colours.size()) colours.push_back(sheet[i]);
        indices[i] = std::uint8_t(k);
    }
    for (std::size_t k = 0; k < colours.size() && k < 256; ++k) palette.rgba[k] = colours[k];
    palette.color = 1;
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_c8, frame_width, frame_height,
                                                      reinterpret_cast<std::uint32_t*>(indices.data()), frame_width);
    pixman_image_set_indexed(source, &palette);
    PicturePtr dest = frame();
    for (auto _ : state) composite(PIXMAN_OP_OVER, source, nullptr, *dest);
    pixman_image_unref(source);
    finish(state, frame_pixels);
}

// Fills of the whole frame: range(0) 1 opaque (SRC), 0 translucent (OVER).
void BM_pixman_fill(benchmark::State& state) {
    const bool opaque = state.range(0) != 0;
    // Premultiplied: (40, 80, 120) at alpha 128.
    const pixman_color_t colour = opaque ? pixman_color_t{0x2828, 0x5050, 0x7878, 0xFFFF}
                                         : pixman_color_t{0x1414, 0x2828, 0x3C3C, 0x8080};
    PicturePtr dest = frame();
    const pixman_rectangle16_t rect{0, 0, std::uint16_t(frame_width), std::uint16_t(frame_height)};
    for (auto _ : state)
        pixman_image_fill_rectangles(opaque ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, dest->image, &colour, 1, &rect);
    finish(state, frame_pixels);
}

// The glyphs as pixman's text takes them: an a8 coverage mask per glyph row.
struct GlyphMask {
    std::vector<std::uint8_t> coverage;
    pixman_image_t* image = nullptr;

    GlyphMask() {
        const std::vector<std::uint32_t> row = bench::glyph_row();
        const int w = bench::glyph_width * bench::glyph_count;
        const int stride = (w + 3) & ~3;
        coverage.assign(std::size_t(stride) * bench::glyph_height, 0);
        for (int y = 0; y < bench::glyph_height; ++y)
            for (int x = 0; x < w; ++x)
                coverage[std::size_t(y) * stride + x] = std::uint8_t(row[std::size_t(y) * w + x] >> 24);
        image = pixman_image_create_bits(PIXMAN_a8, w, bench::glyph_height,
                                         reinterpret_cast<std::uint32_t*>(coverage.data()), stride);
    }
    GlyphMask(const GlyphMask&) = delete;
    ~GlyphMask() { pixman_image_unref(image); }
};

// Text as pixman draws it: the solid colour through the glyphs' coverage.
void draw_text_line(pixman_image_t* colour, GlyphMask& glyphs, Picture& dest, const std::string& line, int x, int y) {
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

void BM_pixman_font_string(benchmark::State& state) { bench::run_alone(state, bench::pixman_font_string()); }

void BM_pixman_whole_frame(benchmark::State& state) { bench::run_alone(state, bench::pixman_whole_frame()); }

}  // namespace

namespace bench {

// kind 0 OVER onto the opaque frame, 1 OVER onto a sheet of sprites on a
// different grid (transparent, translucent and opaque parts), 2 ADD, 3 OVER
// through the tint mask.
Operation pixman_blit(int kind) {
    PicturePtr source = sprites(frame_width, frame_height, 64);
    PicturePtr dest = kind == 1 ? sprites(frame_width, frame_height, 48) : frame();
    const auto mask = kind == 3 ? tint_mask() : owned(nullptr);
    const pixman_op_t op = kind == 2 ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    return {[=] { composite(op, source->image, mask.get(), *dest); }, frame_pixels};
}

Operation pixman_scaled(int range, bool nearest) {
    const bool up = range > 0;
    const int w = up ? frame_width / 2 : frame_width * 2, h = up ? frame_height / 2 : frame_height * 2;
    PicturePtr source = sprites(w, h, up ? 32 : 128), dest = frame();
    pixman_f_transform f;
    pixman_f_transform_init_scale(&f, double(w) / frame_width, double(h) / frame_height);
    set_transform(source->image, f, nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR);
    return {[=] { composite(PIXMAN_OP_OVER, source->image, nullptr, *dest); }, frame_pixels};
}

Operation pixman_rotated_bilinear() {
    PicturePtr source = sprites(frame_width, frame_height, 64), dest = frame();
    pixman_f_transform f;
    pixman_f_transform_init_translate(&f, -frame_width / 2.0, -frame_height / 2.0);
    pixman_f_transform_rotate(&f, nullptr, std::cos(M_PI / 6), std::sin(M_PI / 6));
    pixman_f_transform_translate(&f, nullptr, frame_width / 2.0, frame_height / 2.0);
    set_transform(source->image, f, PIXMAN_FILTER_BILINEAR);
    return {[=] { composite(PIXMAN_OP_OVER, source->image, nullptr, *dest); }, frame_pixels};
}

Operation pixman_sprites(int size, int kind) {
    return sprite_mix(size, kind, (kind == 1 || kind == 4) ? sprites(frame_width, frame_height, 48) : frame());
}

Operation pixman_surface_sprites(int layout, int kind) {
    const pixman_format_code_t formats[] = {PIXMAN_x8r8g8b8, PIXMAN_r5g6b5, PIXMAN_x1r5g5b5};
    const pixman_format_code_t format = formats[layout];
    const int bytes = PIXMAN_FORMAT_BPP(format) / 8;
    std::vector<std::uint32_t> bits(std::size_t(frame_width) * frame_height * bytes / 4);
    PicturePtr dest = frame();
    // The frame converted into the layout once, then drawn onto.
    pixman_image_t* surface = pixman_image_create_bits(format, frame_width, frame_height, bits.data(), frame_width * bytes);
    pixman_image_composite32(PIXMAN_OP_SRC, dest->image, nullptr, surface, 0, 0, 0, 0, 0, 0, frame_width, frame_height);
    pixman_image_unref(dest->image);
    dest->image = surface;
    dest->pixels = std::move(bits);
    return sprite_mix(64, kind, dest);
}

Operation pixman_font_string() {
    auto glyphs = std::make_shared<GlyphMask>();
    PicturePtr dest = frame();
    const auto colour = owned(pixman_image_create_solid_fill(&text_colour));
    const std::string line = text_line(text_line_length, 1);
    return {[=] { draw_text_line(colour.get(), *glyphs, *dest, line, 20, 100); },
            1LL * text_line_length * glyph_width * glyph_height};
}

Operation pixman_whole_frame() {
    PicturePtr background = frame(), sprite = sprites(64, 64, 64), dest = frame();
    auto glyphs = std::make_shared<GlyphMask>();
    const auto colour = owned(pixman_image_create_solid_fill(&text_colour));
    const auto positions = sprite_positions(200, 64);
    std::vector<std::string> lines;
    for (int i = 0; i < text_lines; ++i) lines.push_back(text_line(text_line_length, i));
    return {[=] {
                composite(PIXMAN_OP_SRC, background->image, nullptr, *dest);
                for (const auto& p : positions)
                    pixman_image_composite32(PIXMAN_OP_OVER, sprite->image, nullptr, dest->image, 0, 0, 0, 0, p.x,
                                             p.y, 64, 64);
                for (int i = 0; i < text_lines; ++i)
                    draw_text_line(colour.get(), *glyphs, *dest, lines[std::size_t(i)], 16, 20 + i * 36);
            },
            frame_pixels};
}

}  // namespace bench

BENCHMARK(BM_pixman_src);
BENCHMARK(BM_pixman_over);
BENCHMARK(BM_pixman_over_translucent);
BENCHMARK(BM_pixman_add);
BENCHMARK(BM_pixman_over_tinted);
BENCHMARK(BM_pixman_scaled_nearest)->Arg(2)->Arg(-2);
BENCHMARK(BM_pixman_scaled_bilinear)->Arg(2)->Arg(-2);
BENCHMARK(BM_pixman_rotated_bilinear);
BENCHMARK(BM_pixman_triangles_bilinear);
BENCHMARK(BM_pixman_sprites)->ArgsProduct({{16, 32, 64, 128}, {0, 1, 2, 3, 4}});
BENCHMARK(BM_pixman_surface_sprites)->ArgsProduct({{0, 1, 2}, {0, 2, 3}});
BENCHMARK(BM_pixman_palette_over);
BENCHMARK(BM_pixman_fill)->Arg(0)->Arg(1);
BENCHMARK(BM_pixman_font_string);
BENCHMARK(BM_pixman_whole_frame);
#endif
