// The software rasteriser's entry: a strip of floating-point vertices is
// clipped triangle by triangle, converted to 16.16 fixed point and handed to
// the filler of its features and pixel format.
#pragma once

#include "framework/rasteriser/polygon_clip.h"
#include "framework/rasteriser/quad_memo.h"
#include "framework/rasteriser/triangle_fillers.h"

#include <cstdint>

namespace Kiln {

// A texture as the rasteriser needs it: 0xAARRGGBB pixels, `width` a row, and
// whether any texel is fully transparent or translucent.
struct TriangleTexture {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool has_transparency = false;
    bool has_translucency = false;
    // Changes whenever a texel does (the picture's change count).
    uint64_t version = 0;
};

// The clip rectangle in destination pixels.
struct TriangleClip {
    int x = 0, y = 0, width = 0, height = 0;
};

// The table index of a draw: the format's group and the feature bits.
int triangle_filler_index(int format, bool textured, bool texture_has_alpha, bool smooth, bool vertex_colours,
                          const FillerColor& colour);

// Draws `count` vertices as a strip (triangle k is k, k+1, k+2, taken as
// k, k+2, k+1 when k is odd) into `pixels`, rows `pitch` bytes apart, in
// pixel-format `format` (0x8888, 0x888, 0x565, 0x555; any other code draws as
// 0x8888). Nothing is drawn outside `clip`; its last column and row stay
// unwritten, since right and bottom edges are exclusive. `texture` may be
// null; a texture whose pixels are missing draws nothing. The draw mode is
// accepted and not used. Draws nothing before init_software_triangle_fillers.
// A quad of the memo's slot that no clip bound cuts goes through `memo` when
// one is given (the texture's `version` keys it, see QuadMemo); its windows
// may read and write back unchanged pixels of the clip beside the quad, so
// the clip must then lie in the destination.
void draw_triangles_software(const TriangleVertex* vertices, int count, const TriangleTexture* texture,
                             const FillerColor& colour, int draw_mode, const TriangleClip& clip, void* pixels,
                             int pitch, int format, bool smooth, bool vertex_colours, QuadMemo* memo = nullptr);

// The quad `vertices` (a strip of four) drawn through `memo` as
// draw_triangles_software would draw it, for a caller whose draw differs
// from the memo's last one, which the memo drew, in the vertices' places
// alone (the same texture and texture coordinates, colour, format, clip
// and destination): answers true when the memo drew it (the places are the
// last ones shifted by whole pixels, no clip bound cuts the quad, the
// windows stay inside the clip); false, drawing nothing, when the caller
// must draw it the usual way.
bool draw_quad_moved(const TriangleVertex* vertices, const TriangleClip& clip, void* pixels, int pitch,
                     QuadMemo& memo);

}  // namespace Kiln
