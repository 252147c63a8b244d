#include "framework/rasteriser/triangle_entry.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace Kiln {

namespace {

int format_group(int format) {
    switch (format) {
    case PIXEL_FORMAT_XRGB8888: return FILL_GROUP_XRGB;
    case PIXEL_FORMAT_RGB565: return FILL_GROUP_565;
    case PIXEL_FORMAT_RGB555: return FILL_GROUP_555;
    default: return FILL_GROUP_ARGB;
    }
}

// Truncation toward zero into 16.16, saturated: a coordinate no int can hold
// (or a NaN) must not become undefined behaviour.
int32_t to_fixed(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t clamp_fixed(int32_t value, int64_t low, int64_t high) {
    if (value < low) return static_cast<int32_t>(low);
    if (value > high) return static_cast<int32_t>(high);
    return value;
}

// The clip rectangle's bounds as the entry tests the vertices against them:
// its first and last column and row, as floats and in 16.16.
struct ClipBounds {
    float left = 0, top = 0, right = 0, bottom = 0;
    int64_t fixed_left = 0, fixed_top = 0, fixed_right = 0, fixed_bottom = 0;

    explicit ClipBounds(const TriangleClip& clip)
        : left(static_cast<float>(clip.x)), top(static_cast<float>(clip.y)),
          right(static_cast<float>(static_cast<int64_t>(clip.x) + clip.width - 1)),
          bottom(static_cast<float>(static_cast<int64_t>(clip.y) + clip.height - 1)),
          fixed_left(int64_t{clip.x} * 65536), fixed_top(int64_t{clip.y} * 65536),
          fixed_right((int64_t{clip.x} + clip.width - 1) * 65536),
          fixed_bottom((int64_t{clip.y} + clip.height - 1) * 65536) {}

    // False for a clip that holds no pixel or lies beyond what 16.16 can
    // address: nothing is drawn then.
    bool usable() const {
        constexpr int64_t fixed_limit = std::numeric_limits<int32_t>::max();
        return fixed_right >= fixed_left && fixed_bottom >= fixed_top && fixed_left >= -fixed_limit &&
               fixed_top >= -fixed_limit && fixed_right <= fixed_limit && fixed_bottom <= fixed_limit;
    }

    // Whether no bound cuts the strip: the clipper would hand every
    // triangle back whole, as it comes.
    bool holds(const TriangleVertex* vertices, int count) const {
        bool whole = true;
        for (int i = 0; i < count && whole; ++i) {
            const TriangleVertex& p = vertices[i];
            whole = !(p.x < left) && !(p.x > right) && !(p.y < top) && !(p.y > bottom);
        }
        return whole;
    }

    // The vertex's place in 16.16. Float rounding in the clipper can put a
    // cut vertex a hair beyond its bound; the fixed-point vertices are kept
    // inside the bounds so that no filler span can leave the clip rectangle.
    void place(const TriangleVertex& p, FixedVertex& f) const {
        f.x = clamp_fixed(to_fixed(static_cast<double>(p.x * 65536.0f)), fixed_left, fixed_right);
        f.y = clamp_fixed(to_fixed(static_cast<double>(p.y * 65536.0f)), fixed_top, fixed_bottom);
    }
};

}  // namespace

int triangle_filler_index(int format, bool textured, bool texture_has_alpha, bool smooth, bool vertex_colours,
                          const FillerColor& colour) {
    int index = format_group(format);
    if (textured) {
        index |= FILL_TEXTURED;
        if (texture_has_alpha || smooth) index |= FILL_BLEND;
    }
    if (vertex_colours) index |= FILL_VERTEX_COLORS;
    if (colour.alpha != 255 || colour.red != 255 || colour.green != 255 || colour.blue != 255) index |= FILL_TINT;
    if (smooth) index |= FILL_FILTERED;
    return index;
}

void draw_triangles_software(const TriangleVertex* vertices, int count, const TriangleTexture* texture,
                             const FillerColor& colour, int /*draw_mode*/, const TriangleClip& clip, void* pixels,
                             int pitch, int format, bool smooth, bool vertex_colours, QuadMemo* memo) {
    if (!vertices || count < 3 || !pixels) return;
    FillerTexture filler_texture;
    if (texture) {
        if (!texture->pixels || texture->width <= 0 || texture->height <= 0) return;
        const uint64_t texels = static_cast<uint64_t>(texture->width) * static_cast<uint64_t>(texture->height);
        filler_texture.pixels = texture->pixels;
        filler_texture.width = texture->width;
        filler_texture.pixel_count =
            texels > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(texels);
    }
    const int index = triangle_filler_index(format, texture != nullptr,
                                            texture && (texture->has_transparency || texture->has_translucency),
                                            smooth, vertex_colours, colour);
    const TriangleFiller filler = triangle_filler_table[index];
    if (!filler) return;

    const ClipBounds bounds(clip);
    if (!bounds.usable()) return;

    const float texture_width = texture ? static_cast<float>(texture->width) : 0.0f;
    const float texture_height = texture ? static_cast<float>(texture->height) : 0.0f;
    const unsigned filler_pitch = static_cast<unsigned>(pitch);

    // Each vertex is converted as the fan reaches it: a whole array of
    // records, value-initialised, would cost more than the triangle.
    auto convert = [&](const TriangleVertex& p) {
        FixedVertex f;
        bounds.place(p, f);
        if (texture) {
            f.u = to_fixed(static_cast<double>(p.u * texture_width * 65536.0f));
            f.v = to_fixed(static_cast<double>(p.v * texture_height * 65536.0f));
        }
        if (vertex_colours) {
            f.a = static_cast<int32_t>((p.color >> 24) << 16);
            f.r = static_cast<int32_t>(((p.color >> 16) & 0xFF) << 16);
            f.g = static_cast<int32_t>(((p.color >> 8) & 0xFF) << 16);
            f.b = static_cast<int32_t>((p.color & 0xFF) << 16);
        }
        return f;
    };
    const FillerTexture* const filler_texture_used = texture ? &filler_texture : nullptr;

    // A strip no bound cuts converts each vertex once, for the up to three
    // triangles that share it: a particle's quad is nearly always such.
    if (bounds.holds(vertices, count)) {
        // A quad (a particle's picture) goes to its slot's quad filler,
        // where there is one.
        if (count == 4 && quad_filler_table[index]) {
            const FixedVertex four[4] = {convert(vertices[0]), convert(vertices[1]), convert(vertices[2]),
                                         convert(vertices[3])};
            if (memo && index == quad_memo_slot &&
                memo->draw(four, filler_texture, texture->version, pixels, filler_pitch, clip.x, clip.y,
                           int64_t{clip.x} + clip.width, int64_t{clip.y} + clip.height)) {
                return;
            }
            quad_filler_table[index](four, pixels, filler_pitch, filler_texture_used, &colour);
            return;
        }
        FixedVertex first = convert(vertices[0]), second = convert(vertices[1]);
        for (int k = 0; k + 2 < count; ++k) {
            const FixedVertex third = convert(vertices[k + 2]);
            if (k & 1) {
                const FixedVertex piece[3] = {first, third, second};
                filler(piece, pixels, filler_pitch, filler_texture_used, &colour);
            } else {
                const FixedVertex piece[3] = {first, second, third};
                filler(piece, pixels, filler_pitch, filler_texture_used, &colour);
            }
            first = second;
            second = third;
        }
        return;
    }

    for (int k = 0; k + 2 < count; ++k) {
        const TriangleVertex* triangle[3] = {&vertices[k], &vertices[k + 1], &vertices[k + 2]};
        if (k & 1) std::swap(triangle[1], triangle[2]);
        const TriangleVertex* polygon[clip_list_capacity];
        const unsigned n = clip_triangle(triangle, polygon, bounds.left, bounds.right, bounds.top, bounds.bottom);
        if (n < 3) continue;

        // The polygon is drawn as a fan from its first vertex.
        FixedVertex piece[3] = {convert(*polygon[0]), convert(*polygon[1]), convert(*polygon[2])};
        filler(piece, pixels, filler_pitch, filler_texture_used, &colour);
        for (unsigned j = 3; j < n; ++j) {
            piece[1] = piece[2];
            piece[2] = convert(*polygon[j]);
            filler(piece, pixels, filler_pitch, filler_texture_used, &colour);
        }
    }
}

bool draw_quad_moved(const TriangleVertex* vertices, const TriangleClip& clip, void* pixels, int pitch,
                     QuadMemo& memo) {
    const ClipBounds bounds(clip);
    if (!vertices || !pixels || !bounds.usable() || !bounds.holds(vertices, 4)) return false;
    FixedVertex four[4];
    for (int k = 0; k < 4; ++k) bounds.place(vertices[k], four[k]);
    return memo.draw_moved(four, pixels, static_cast<unsigned>(pitch), clip.x, clip.y, int64_t{clip.x} + clip.width,
                           int64_t{clip.y} + clip.height);
}

}  // namespace Kiln
