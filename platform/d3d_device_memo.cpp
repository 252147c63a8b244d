// The 3D device's side of the quad memo (d3d_quad_memo.h): the key of a
// quad the renderer is set up to draw, and the terms of a quad's pixels found
// and handed to the memo to keep.
#include "platform/d3d_renderer.h"

namespace platform {

using Renderer = Direct3DDevice::Renderer;

// Keeps in the memo the quad drawn as a strip of two triangles, and
// draws it from there (true); false, drawing nothing, where it cannot be
// kept (the memo then knows not to try again). The terms of its pixels
// are found without drawing into the target; a quad with too many
// pixels is refused.
//
// Under an additive blend (destination factor one, F = 255) each
// channel comes out min(255, d + S / 255), and a pixel drawn twice
// min(255, d + S1 / 255 + S2 / 255): the quad drawn by the stepped
// kernels onto zeroed XRGB pixels (the memo's scratch) leaves there
// exactly the terms to add, in a small part of the per-pixel rule's
// time. (An X1R5G5B5 target's top bit, which every pixel drawn clears,
// needs the pixels drawn even where they add nothing: the rule tells
// those.) Otherwise the per-pixel rule hands each pixel's terms over,
// for small quads only: it is many times slower than the kernels.
bool Renderer::memo_quad(const D3DTLVERTEX* q, const d3d_memo::QuadKey& key, d3d_memo::QuadMemo& memo) const {
    d3d_memo::PixelSink to;
    // The box every pixel drawn lies in, cut to the clip.
    float min_x = q[0].sx, max_x = q[0].sx, min_y = q[0].sy, max_y = q[0].sy;
    for (int k = 1; k < 4; ++k) {
        min_x = std::min(min_x, q[k].sx), max_x = std::max(max_x, q[k].sx);
        min_y = std::min(min_y, q[k].sy), max_y = std::max(max_y, q[k].sy);
    }
    const auto cut = [](double value, int low, int high) {
        return int(std::clamp(value, double(low), double(high)));
    };
    const int x0 = cut(std::ceil(min_x), clip_left, clip_right);
    const int x1 = cut(std::floor(max_x), clip_left - 1, clip_right - 1);
    const int y0 = cut(std::ceil(min_y), clip_top, clip_bottom);
    const int y1 = cut(std::floor(max_y), clip_top - 1, clip_bottom - 1);
    const std::int64_t box = std::int64_t(std::max(0, x1 - x0 + 1)) * std::max(0, y1 - y0 + 1);
    const bool added = blend && dest_factor == D3DBLEND_ONE && stepped_pairs &&
                       key.target() != d3d_rows::target_x1r5g5b5;
    if (!std::isfinite(min_x + max_x + min_y + max_y) ||
        box > std::int64_t(added ? d3d_memo::PixelSink::most_pixels : d3d_memo::PixelSink::most_rule_pixels)) {
        to.refuse();
        return memo.keep(key, to, bits, pitch);
    }
    Renderer rule = *this;
    rule.textured_row_kernel = rule.flat_row_kernel = rule.shaded_row_kernel = nullptr;
    rule.wide_texel_row = nullptr, rule.wide_texel_rows = nullptr, rule.words16 = nullptr;
#if defined(__SSE2__)
    if (added) {
        // The scratch holds the box alone, with room on either side for
        // the kernels' windows (of at most sixteen pixels, which reach at
        // most fifteen past either end of a run and write back what they
        // do not draw): it stays in the cache from one quad kept to the
        // next, where one of the target's size would be met cold each
        // time. Its pixels sit where the target's would, relative to the
        // box.
        constexpr int margin = 16;
        const int columns = x1 - x0 + 1 + 2 * margin;
        std::uint32_t* box_at = nullptr;
        if (x1 >= x0 && y1 >= y0) {
            box_at = memo.scratch(std::size_t(columns) * std::size_t(y1 - y0 + 1)) + margin;
            const std::ptrdiff_t row_bytes = std::ptrdiff_t(columns) * 4;
            rule.bits = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(box_at) -
                                                        std::uintptr_t(std::ptrdiff_t(x0) * 4 + y0 * row_bytes));
            rule.pitch = int(row_bytes);
            rule.format = TargetFormat(pixel_format_xrgb);
            rule.xrgb = true;
            rule.stepped_pairs = d3d_rows::stepped_pairs_avx2(d3d_rows::target_xrgb, linear);
            rule.stepped_rows = stepped_rows ? d3d_rows::stepped_rows_avx2(d3d_rows::target_xrgb, linear) : nullptr;
            if (!rule.stepped_quad(q)) {
                rule.triangle(q[0], q[1], q[2]);
                rule.triangle(q[1], q[2], q[3]);
            }
        }
        return memo.keep_added(key, x0, y0, x1, y1, box_at, std::size_t(columns), bits, pitch);
    }
#endif
    rule.stepped_rows = nullptr, rule.stepped_pairs = nullptr, rule.box_spans = nullptr;
    rule.sink = &to;
    rule.triangle(q[0], q[1], q[2]);
    rule.triangle(q[1], q[2], q[3]);
    return memo.keep(key, to, bits, pitch);
}

// The state part of the memo's key of a quad the renderer is set up to draw;
// false where the memo does not take the target's format.
bool quad_memo_state(const Direct3DDevice::Renderer& r, const DDPIXELFORMAT& f, d3d_memo::QuadKey::State& state) {
    const auto sixteen = [&](const DDPIXELFORMAT& g) {
        return f.bit_count == 16 && f.red_mask == g.red_mask && f.green_mask == g.green_mask &&
               f.blue_mask == g.blue_mask;
    };
    d3d_rows::TargetFormat target;
    if (r.xrgb)
        target = d3d_rows::target_xrgb;
    else if (sixteen(pixel_format_565))
        target = d3d_rows::target_r5g6b5;
    else if (sixteen(pixel_format_555))
        target = d3d_rows::target_x1r5g5b5;
    else
        return false;
    state = {r.texture, r.texture->version(), r.clip_left, r.clip_top, r.clip_right, r.clip_bottom, r.width,
             r.height, r.blend, r.src_factor, r.dest_factor, r.linear, r.modulate_alpha, target};
    return true;
}

}  // namespace platform
