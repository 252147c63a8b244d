// Sub-pixel, rotated, matrix and triangle drawing into memory images, and the
// form of the software triangle rasteriser's entry that takes a memory image
// as its texture.
#pragma once

#include <cstdint>

#include "framework/foundation/matrix.h"
#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"
#include "framework/rasteriser/polygon_clip.h"

namespace Kiln {

class Image;
class MemoryImage;
class QuadMemo;

// The rasteriser's entry with a memory image as texture (or none): the
// texture's alpha flags are brought up to date first, and a texture without
// pixels (no size) draws nothing. See the raw entry in
// framework/rasteriser/triangle_entry.h for the rest (the memo is keyed by
// the texture's change count).
void draw_triangles_software(const TriangleVertex* vertices, int count, MemoryImage* texture, const Color* colour,
                             int draw_mode, const Rect* clip, void* pixels, int pitch, int format, bool smooth,
                             bool vertex_colours, QuadMemo* memo = nullptr);

// A list of separate triangles (three vertices each), moved by the offset;
// each triangle uses vertex colours when any of its vertices has one.
void draw_triangle_list_software(const TriangleVertex* vertices, int triangle_count, float offset_x,
                                 float offset_y, MemoryImage* texture, const Color* colour, int draw_mode,
                                 const Rect* clip, void* pixels, int pitch, int format, bool smooth);

// The pixel-format code a memory image draws its triangles with: 0x888 when
// its alpha flags are forced and say it is opaque (its alpha is not kept),
// else 0x8888.
int triangle_format_of(const MemoryImage& destination);

// The destination box of `source_rect` drawn at (x, y) rotated by `angle`
// about (center_x, center_y) (relative to the rectangle's top-left), cut to
// `clip`. False, with `out` untouched, when nothing of it is left.
bool rotated_bounds(float x, float y, const Rect& source_rect, const Rect& clip, double angle, DoubleRect& out,
                    float center_x, float center_y);

// Draws `source_rect` of `source` centred on the origin, transformed by
// `matrix` (its third row ignored) and moved by (x - 0.5, y - 0.5), as a strip of two textured
// triangles into `pixels`. Nothing when the source is not a memory image.
void draw_quad_transformed_software(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                    const Color& colour, int draw_mode, const Rect& source_rect, void* pixels,
                                    int pitch, int format, bool smooth);

}  // namespace Kiln
