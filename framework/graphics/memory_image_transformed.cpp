// Sub-pixel, rotated, matrix and triangle drawing of memory images. These go
// through the software triangle rasteriser and its rotated sampler, which are
// not part of this library yet: until they are, the operations only mark the
// source as drawn and leave the destination untouched.
#include "framework/graphics/memory_image.h"

namespace Kiln {

void MemoryImage::copy_area_at_float(Image* source, float, float, const Rect&, const Rect&, const Color&, int) {
    source->drawn = true;
}

void MemoryImage::draw_rotated(Image* source, float, float, const Rect&, const Rect&, const Color&, int, double, float,
                               float) {
    source->drawn = true;
}

void MemoryImage::draw_with_matrix(Image* source, float, float, const Matrix3x3&, const Rect&, const Color&, int,
                                   const Rect&, bool) {
    source->drawn = true;
}

void MemoryImage::draw_triangles(Image* source, const TriangleVertex*, int, const Rect&, const Color&, int, float,
                                 float, bool) {
    if (source) source->drawn = true;
}

}  // namespace Kiln
