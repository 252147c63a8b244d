// Drawing a source rectangle scaled into a destination rectangle: the clip,
// the nearest sampler, and the filtered one (stretch_rows.cpp) that
// averages when shrinking and interpolates when enlarging.
#include <algorithm>
#include <vector>

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/pixel_math.h"
#include "framework/graphics/stretch.h"

namespace Kiln {

using pixel::alpha_of;
using pixel::blit_over;
using pixel::trunc_int;

namespace {

bool clip_stretch(const Rect& s, const Rect& clip, const Rect& d, DoubleRect& source_out, Rect& dest_out,
                  bool mirrored) {
    const Rect c = d.intersect(clip);
    dest_out = c;
    const double sx = double(s.width) / d.width;
    const double sy = double(s.height) / d.height;
    const double left_cut = mirrored ? double(d.x) + d.width - c.width - c.x : double(c.x) - d.x;
    source_out.x = left_cut * sx + s.x;
    source_out.y = (double(c.y) - d.y) * sy + s.y;
    source_out.width = s.width + (double(c.width) - d.width) * sx;
    source_out.height = s.height + (double(c.height) - d.height) * sy;
    return source_out.width > 0 && source_out.height > 0;
}

}  // namespace

bool stretch_clip(const Rect& source, const Rect& clip, const Rect& dest, DoubleRect& source_out, Rect& dest_out) {
    return clip_stretch(source, clip, dest, source_out, dest_out, false);
}

bool stretch_clip_mirrored(const Rect& source, const Rect& clip, const Rect& dest, DoubleRect& source_out,
                           Rect& dest_out) {
    return clip_stretch(source, clip, dest, source_out, dest_out, true);
}

namespace {

void nearest_stretch(MemoryImage& dest, MemoryImage& source, const Rect& c, const DoubleRect& r) {
    const std::uint32_t* src = source.pixels();
    std::uint32_t* out = dest.pixels();
    const double step_x = r.width / c.width;
    const double step_y = r.height / c.height;
    const int last_col = source.width - 1;
    const int last_row = source.height - 1;
    // The source column of every destination column, worked out once.
    std::vector<int> columns(std::size_t(c.width));
    for (int j = 0; j < c.width; ++j) columns[std::size_t(j)] = std::clamp(trunc_int(r.x + j * step_x), 0, last_col);
    // The row's source pixels gathered first, then blended by the blit
    // kernel (the same over rule as blit_over). Onto itself the image keeps
    // the pixel-by-pixel order.
    const bool gather = &source != &dest;
    std::vector<std::uint32_t> gathered(gather ? std::size_t(c.width) : 0);
    for (int i = 0; i < c.height; ++i) {
        const int sy = std::clamp(trunc_int(r.y + i * step_y), 0, last_row);
        const std::uint32_t* src_row = src + std::size_t(sy) * std::size_t(source.width);
        std::uint32_t* row = out + std::size_t(c.y + i) * std::size_t(dest.width) + std::size_t(c.x);
        int done = 0;
        if (gather) {
            for (int j = 0; j < c.width; ++j) gathered[std::size_t(j)] = src_row[columns[std::size_t(j)]];
            done = int(blit_rows::over_any(row, gathered.data(), std::size_t(c.width), nullptr));
        }
        for (int j = done; j < c.width; ++j) {
            const std::uint32_t s = src_row[columns[std::size_t(j)]];
            const std::uint32_t sa = alpha_of(s);
            const std::uint32_t d = row[j];
            if (sa == 0) continue;
            // Over an opaque pixel the new alpha is 255 and the weight the
            // source alpha, as blit_over's divisions give.
            row[j] = alpha_of(d) == 255 ? pixel::packed_over(d, s, sa) | 0xFF000000u : blit_over(d, s);
        }
    }
}

}  // namespace

void MemoryImage::stretch_area(Image* source_image, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                               const Color& color, int /*draw_mode: stretches always draw normally*/, bool fast) {
    source_image->drawn = true;
    auto* source = dynamic_cast<MemoryImage*>(source_image);
    if (!source) return;
    DoubleRect r;
    Rect c;
    // The clip is cut to the image as a guard against callers that did not.
    if (!stretch_clip(source_rect, clip.intersect(Rect(0, 0, width, height)), dest_rect, r, c)) return;
    if (c.width <= 0 || c.height <= 0 || source->width <= 0 || source->height <= 0) return;
    if (fast) {
        if (color == white_color) nearest_stretch(*this, *source, c, r);
        bits_changed();
        return;
    }
    if (filtered_stretch(*this, *source, c, r)) bits_changed();
}

}  // namespace Kiln
