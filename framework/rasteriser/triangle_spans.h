// Fillers of the table built apart, for processors with wider vectors than
// the library's baseline. Internal to the rasteriser.
#pragma once

#include "framework/rasteriser/triangle_fillers.h"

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

}  // namespace Kiln::triangle_spans
