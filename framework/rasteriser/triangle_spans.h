// Fillers of the table built apart, for processors with wider vectors than
// the library's baseline. Internal to the rasteriser.
#pragma once

#include "framework/rasteriser/triangle_fillers.h"

#include <cstddef>
#include <cstdint>

namespace Kiln::triangle_spans {

// The filler of the stars' slot (0xAARRGGBB pixels that keep alpha,
// textured, texel alpha honoured, nearest texel, untinted): the same pixels
// as the baseline filler, its spans eight pixels at a time. Needs AVX2.
void fill_star_triangle_avx2(const FixedVertex* vertices, void* pixels, unsigned pitch, const FillerTexture* texture,
                             const FillerColor* colour);

// The quad filler of the same slot: both triangles' rows in one pass, the
// two spans of a row that do not overlap worked as one run of eight-pixel
// windows. Needs AVX2.
void fill_star_quad_avx2(const FixedVertex* vertices, void* pixels, unsigned pitch, const FillerTexture* texture,
                         const FillerColor* colour);

// The memo's window kernel (see quad_memo.h) for the same slot, a window's
// eight pixels at once where they are all opaque. Needs AVX2.
void replay_star_windows_avx2(const uint32_t* places, const uint32_t* texels, std::size_t count, uint32_t* origin,
                              int64_t stride);

// The memo's span resolver (see quad_memo.h) for the same slot, eight
// pixels at once. Needs AVX2.
uint32_t resolve_star_span_avx2(uint32_t* cells, uint64_t* row_mask, int64_t at, int64_t n, uint32_t u, uint32_t v,
                                uint32_t du, uint32_t dv, const uint32_t* texels, uint32_t width, uint32_t count);

// The memo's window preparer (see quad_memo.h) for the same slot, the eight
// texels at once. Needs AVX2.
void prepare_star_window_avx2(const uint32_t* cells, int64_t valid, uint32_t* out);

}  // namespace Kiln::triangle_spans
