// Sub-pixel, rotated, matrix and triangle drawing of memory images. The
// rotated blit is a sampler of its own (bilinear, every texel weighted by its
// alpha); the matrix and triangle draws go through the software triangle
// rasteriser.
#include "framework/graphics/transformed_drawing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "framework/graphics/matrix_draw_memo.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/pixel_format.h"
#include "framework/graphics/rotated_rows.h"
#include "framework/rasteriser/small_division.h"
#include "framework/rasteriser/triangle_entry.h"

namespace Kiln {

namespace {

using rotated_rows::RotatedBlend;

int channel(int value) { return std::clamp(value, 0, 255); }

// A source rectangle reaching outside its image would make the samplers read
// outside the pixels: only the part inside the image is drawn.
Rect inside_image(const Rect& r, const Image& image) { return r.intersect(Rect(0, 0, image.width, image.height)); }

// The 16.16 source position of a rotated row's first pixel; int64 so that a
// far-off position cannot overflow before the row's interval rejects it.
int64_t fixed_position(double value) {
    const double scaled = value * 65536.0;
    if (!(scaled == scaled)) return INT64_MIN / 4;
    return static_cast<int64_t>(std::clamp(scaled, -1e15, 1e15));
}

struct RotatedSampler {
    MemoryImage& source;
    Rect rect;

    // Pixels of the row, in steps from its first pixel, whose four texels all
    // lie inside the source rectangle.
    bool usable(int64_t u, int64_t v) const {
        return u >= 0 && v >= 0 && (u >> 16) <= rect.width - 2 && (v >> 16) <= rect.height - 2;
    }
};

}  // namespace

int triangle_format_of(const MemoryImage& destination) {
    return destination.alpha_forced && !destination.has_transparency && !destination.has_translucency ? 0x888 : 0x8888;
}

void draw_triangles_software(const TriangleVertex* vertices, int count, MemoryImage* texture, const Color* colour,
                             int draw_mode, const Rect* clip, void* pixels, int pitch, int format, bool smooth,
                             bool vertex_colours, QuadMemo* memo) {
    if (!colour || !clip) return;
    TriangleTexture raw;
    if (texture) {
        texture->scan_alpha_after_change();
        if (texture->width <= 0 || texture->height <= 0) return;  // no pixels to sample
        raw.pixels = texture->pixels();
        raw.width = texture->width;
        raw.height = texture->height;
        raw.has_transparency = texture->has_transparency;
        raw.has_translucency = texture->has_translucency;
        raw.version = static_cast<uint32_t>(texture->change_count);
    }
    const FillerColor filler_colour{channel(colour->alpha), channel(colour->red), channel(colour->green),
                                    channel(colour->blue)};
    const TriangleClip raw_clip{clip->x, clip->y, clip->width, clip->height};
    draw_triangles_software(vertices, count, texture ? &raw : nullptr, filler_colour, draw_mode, raw_clip, pixels,
                            pitch, format, smooth, vertex_colours, memo);
}

bool rotated_bounds(float x, float y, const Rect& source_rect, const Rect& clip, double angle, DoubleRect& out,
                    float center_x, float center_y) {
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    const float w = static_cast<float>(source_rect.width);
    const float h = static_cast<float>(source_rect.height);
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (int i = 0; i < 4; ++i) {
        const float px = corners[i][0] - center_x;
        const float py = corners[i][1] - center_y;
        const float X = x + center_x + px * c + py * s;
        const float Y = y + center_y + py * c - px * s;
        if (i == 0 || X < min_x) min_x = X;
        if (i == 0 || X > max_x) max_x = X;
        if (i == 0 || Y < min_y) min_y = Y;
        if (i == 0 || Y > max_y) max_y = Y;
    }
    // Far-off corners are limited so that the box stays finite.
    auto limited = [](double v) { return std::clamp(v, -10000000.0, 10000000.0); };
    if (!(min_x == min_x) || !(max_x == max_x) || !(min_y == min_y) || !(max_y == max_y)) return false;
    const double left = limited(min_x), top = limited(min_y), right = limited(max_x), bottom = limited(max_y);
    const DoubleRect box =
        DoubleRect(left, top, right - left, bottom - top).intersect(DoubleRect(clip.x, clip.y, clip.width, clip.height));
    if (!(box.width > 0 && box.height > 0)) return false;
    out = box;
    return true;
}

void MemoryImage::copy_area_at_float(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                                     const Color& color, int draw_mode) {
    if (!source) return;
    source->drawn = true;
    draw_rotated(source, x, y, source_rect, clip, color, draw_mode, 0.0, 0.0f, 0.0f);
}

void MemoryImage::draw_rotated(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                               const Color& color, int draw_mode, double angle, float center_x, float center_y) {
    if (!source) return;
    source->drawn = true;
    DoubleRect box;
    const Rect dest_clip = clip.intersect(Rect(0, 0, width, height));
    if (!rotated_bounds(x, y, source_rect, dest_clip, angle, box, center_x, center_y)) return;
    auto* image = dynamic_cast<MemoryImage*>(source);
    if (!image) return;
    const Rect rect = inside_image(source_rect, *image);
    if (rect.is_empty() || !image->source_pixels_ready()) return;
    uint32_t* dest = pixels();

    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const int64_t du = static_cast<int64_t>(c * 65536.0);
    const int64_t dv = static_cast<int64_t>(s * 65536.0);
    const int x0 = static_cast<int>(box.x);
    const int y0 = static_cast<int>(box.y);
    const int64_t last_column = static_cast<int64_t>(box.width - 1);
    const int64_t W = int64_t{rect.width} * 65536;
    const int64_t H = int64_t{rect.height} * 65536;
    const RotatedSampler sampler{*image, rect};
    const RotatedBlend blend{draw_mode != 0, color == white_color, channel(color.red), channel(color.green),
                             channel(color.blue), channel(color.alpha)};

    for (int i = 0; i < box.height; ++i) {
        const int row_y = y0 + i;
        const double dx = double(x0) - center_x - x;
        const double dy = double(row_y) - center_y - y;
        const int64_t u = fixed_position(center_x + dx * c - dy * s);
        const int64_t v = fixed_position(center_y + dx * s + dy * c);

        // The pixels of the row whose samples lie inside the source rectangle.
        int64_t first = 0, last = last_column;
        if (du > 0) {
            if ((u >> 16) >= rect.width - 1) continue;
            const int64_t f = (0x10000 - u) / du;
            if (f >= 1) first = f;
            last = std::min(last, (W - u - 0x17FFF) / du);
        } else if (du < 0) {
            if (u < 0) continue;
            first = std::max<int64_t>(0, (W - u - 0x27FFF) / du);
            last = std::min(last, (0x7FFF - u) / du);
        } else if (!(u >= 0 && u < W - 0x10000)) {
            continue;
        }
        if (dv > 0) {
            if ((v >> 16) >= rect.height - 1) continue;
            first = std::max(first, (0x10000 - v) / dv);
            last = std::min(last, (H - v - 0x17FFF) / dv);
        } else if (dv < 0) {
            if ((v >> 16) < 0) continue;
            first = std::max(first, (H - v - 0x27FFF) / dv);
            last = std::min(last, -(v / dv));
        } else if (!(v >= 0 && v < H - 0x10000)) {
            continue;
        }
        // The interval is linear in u and v, so checking its two ends keeps
        // every sample inside the source even where rounding of the divisions
        // would let an end pixel step over.
        for (int step = 0; step < 4 && first <= last && !sampler.usable(u + first * du, v + first * dv); ++step) ++first;
        for (int step = 0; step < 4 && first <= last && !sampler.usable(u + last * du, v + last * dv); ++step) --last;
        if (first > last || !sampler.usable(u + first * du, v + first * dv) ||
            !sampler.usable(u + last * du, v + last * dv)) {
            continue;
        }

        uint32_t* out = dest + static_cast<int64_t>(row_y) * width + x0;
        int64_t pu = u + first * du;
        int64_t pv = v + first * dv;
        // The texel reader is chosen once per row: the 32-bit pixels
        // straight, or the palette form through its indices.
        auto sample_row = [&](auto texel_at) {
            for (int64_t j = first; j <= last; ++j, pu += du, pv += dv) {
                const std::size_t base =
                    static_cast<std::size_t>(rect.y + (pv >> 16)) * image->width + rect.x + (pu >> 16);
                const uint32_t texel[4] = {texel_at(base), texel_at(base + 1), texel_at(base + image->width),
                                           texel_at(base + image->width + 1)};
                const uint32_t fx = (static_cast<uint32_t>(pu) & 0xFFFE) | 1;
                const uint32_t fy = (static_cast<uint32_t>(pv) & 0xFFFE) | 1;
                const uint32_t w[4] = {((0x10000 - fx) * (0x10000 - fy)) >> 16, (fx * (0x10000 - fy)) >> 16,
                                       ((0x10000 - fx) * fy) >> 16, (fx * fy) >> 16};
                uint32_t k[4];
                for (int n = 0; n < 4; ++n) k[n] = ((texel[n] >> 24) * w[n]) >> 16;
                blend.apply(out[j], texel, k);
            }
        };
        if (image->palette_indices) {
            sample_row([image](std::size_t i) { return image->source_pixel(i); });
        } else if (blend.additive || !rotated_rows::normal_row(image->argb_pixels.get(), std::size_t(image->width), out,
                                                               first, last, pu, pv, du, dv, rect, blend)) {
            const uint32_t* texels = image->argb_pixels.get();
            sample_row([texels](std::size_t i) { return texels[i]; });
        }
    }
    bits_changed();
}

namespace {

// The places of the quad of `draw_quad_transformed_software` (a strip of
// four records): `source_rect` centred on the origin, transformed and moved.
void place_quad(float x, float y, const Matrix3x3& matrix, const Rect& source_rect, TriangleVertex (&quad)[4]) {
    const float half_w = source_rect.width / 2.0f;
    const float half_h = source_rect.height / 2.0f;
    const float local[4][2] = {{-half_w, -half_h}, {half_w, -half_h}, {-half_w, half_h}, {half_w, half_h}};
    const auto& m = matrix.m;
    for (int k = 0; k < 4; ++k) {
        const float px = local[k][0], py = local[k][1];
        quad[k].x = m[0][0] * px + m[0][1] * py + m[0][2] + x - 0.5f;
        quad[k].y = m[1][0] * px + m[1][1] * py + m[1][2] + y - 0.5f;
    }
}

void draw_memory_quad(MemoryImage& image, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                      const Color& colour, int draw_mode, const Rect& source_rect, void* pixels, int pitch,
                      int format, bool smooth, QuadMemo* memo = nullptr) {
    if (image.width <= 0 || image.height <= 0) return;
    TriangleVertex quad[4];
    place_quad(x, y, matrix, source_rect, quad);
    const float u0 = float(source_rect.x) / float(image.width);
    const float u1 = float(source_rect.x + source_rect.width) / float(image.width);
    const float v0 = float(source_rect.y) / float(image.height);
    const float v1 = float(source_rect.y + source_rect.height) / float(image.height);
    const float u[4] = {u0, u1, u0, u1}, v[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 4; ++k) {
        quad[k].u = u[k];
        quad[k].v = v[k];
        quad[k].color = 0xFFFFFFFF;
    }
    draw_triangles_software(quad, 4, &image, &colour, draw_mode, &clip, pixels, pitch, format, smooth, false, memo);
}

}  // namespace

void draw_quad_transformed_software(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                    const Color& colour, int draw_mode, const Rect& source_rect, void* pixels,
                                    int pitch, int format, bool smooth) {
    if (MemoryImage* image = source ? source->as_memory_image() : nullptr)
        draw_memory_quad(*image, x, y, matrix, clip, colour, draw_mode, source_rect, pixels, pitch, format, smooth);
}

void MemoryImage::draw_with_matrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                   const Color& color, int draw_mode, const Rect& source_rect, bool smooth) {
    MemoryImage::draw_with_matrix_memo(source, x, y, matrix, clip, color, draw_mode, source_rect, smooth, nullptr);
}

void MemoryImage::draw_with_matrix_memo(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                        const Color& color, int draw_mode, const Rect& source_rect, bool smooth,
                                        MatrixDrawMemo* memo) {
    if (!source) return;
    source->drawn = true;
    MemoryImage* image = source->as_memory_image();
    if (!image) return;
    const Rect dest_clip = clip.intersect(Rect(0, 0, width, height));
    uint32_t* dest = pixels();
    const int format = triangle_format_of(*this);
    if (memo) {
        memo->quad.prefetch_again(dest, width * 4);
        // The texels as the draw reads them, the alpha flags brought up to
        // date first, as the rasteriser's entry does.
        image->scan_alpha_after_change();
        // Every field is given here, none zeroed first: the call is built
        // for every particle drawn, and clearing it whole before filling it
        // in costs as much as comparing it.
        const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
        const MatrixDrawMemo::Call call{
            .source = image,
            .texels = image->width > 0 && image->height > 0 ? image->pixels() : nullptr,
            .source_changes = image->change_count,
            .source_width = image->width,
            .source_height = image->height,
            .transparency = image->has_transparency,
            .translucency = image->has_translucency,
            .smooth = smooth,
            .place = {bits(x), bits(y), bits(matrix.m[0][0]), bits(matrix.m[0][1]), bits(matrix.m[0][2]),
                      bits(matrix.m[1][0]), bits(matrix.m[1][1]), bits(matrix.m[1][2])},
            .clip = dest_clip,
            .source_rect = source_rect,
            .colour = color,
            .draw_mode = draw_mode,
            .pixels = dest,
            .width = width,
            .height = height,
            .format = format,
        };
        // The same inputs give the same records: what the quad memo drew
        // last time it draws again.
        if (call == memo->last && memo->quad.draw_again(dest, width * 4)) {
            bits_changed();
            return;
        }
        // A particle that moves by whole pixels: only its place is new, and
        // the quad memo draws it at the new place when its records are the
        // last ones shifted alike, without the rest of the set-up.
        if (call.moved_from(memo->last)) {
            TriangleVertex quad[4];
            place_quad(x, y, matrix, source_rect, quad);
            const TriangleClip raw_clip{dest_clip.x, dest_clip.y, dest_clip.width, dest_clip.height};
            if (draw_quad_moved(quad, raw_clip, dest, width * 4, memo->quad)) {
                memo->last = call;
                bits_changed();
                return;
            }
        }
        memo->last = call;
        // This draw may not reach the quad memo at all.
        memo->quad.forget_last_draw();
    }
    draw_memory_quad(*image, x, y, matrix, dest_clip, color, draw_mode, source_rect, dest, width * 4, format, smooth,
                     memo ? &memo->quad : nullptr);
    bits_changed();
}

void draw_triangle_list_software(const TriangleVertex* vertices, int triangle_count, float offset_x,
                                 float offset_y, MemoryImage* texture, const Color* colour, int draw_mode,
                                 const Rect* clip, void* pixels, int pitch, int format, bool smooth) {
    for (int t = 0; t < triangle_count; ++t) {
        TriangleVertex tri[3];
        bool vertex_colours = false;
        for (int i = 0; i < 3; ++i) {
            tri[i] = vertices[3 * t + i];
            tri[i].x += offset_x;
            tri[i].y += offset_y;
            vertex_colours |= tri[i].color != 0;
        }
        draw_triangles_software(tri, 3, texture, colour, draw_mode, clip, pixels, pitch, format, smooth,
                                vertex_colours);
    }
}

void MemoryImage::draw_triangles(Image* source, const TriangleVertex* vertices, int triangle_count,
                                 const Rect& clip, const Color& color, int draw_mode, float offset_x,
                                 float offset_y, bool smooth) {
    if (source) source->drawn = true;
    if (vertices && triangle_count > 0) {
        // Anything that is not a memory image draws untextured.
        MemoryImage* texture = dynamic_cast<MemoryImage*>(source);
        const Rect dest_clip = clip.intersect(Rect(0, 0, width, height));
        draw_triangle_list_software(vertices, triangle_count, offset_x, offset_y, texture, &color, draw_mode,
                                    &dest_clip, pixels(), width * 4, triangle_format_of(*this), smooth);
    }
    bits_changed();
}

}  // namespace Kiln
