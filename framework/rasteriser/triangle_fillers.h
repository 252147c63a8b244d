// The scan converters of the software rasteriser: one filler for every
// combination of drawing features and destination pixel format, reached
// through one table indexed by (pixel-format group | feature bits).
#pragma once

#include <cstdint>

namespace Kiln {

// A vertex as a filler sees it: every field in 16.16 fixed point. x and y are
// destination pixels; a, r, g, b the vertex colour's channels (0..255 << 16),
// set only when vertex colours are used; u, v the texture position in texels,
// set only for a textured triangle.
struct FixedVertex {
    int32_t x = 0, y = 0;
    int32_t a = 0, r = 0, g = 0, b = 0;
    int32_t u = 0, v = 0;
};
using FillerVertex = FixedVertex;

// The texture as the fillers read it: 0xAARRGGBB texels, non-premultiplied,
// `width` a row; every read is checked against `pixel_count`.
struct FillerTexture {
    const uint32_t* pixels = nullptr;
    int width = 0;
    uint32_t pixel_count = 0;
};

// The constant drawing colour, channels 0..255.
struct FillerColor {
    int alpha = 255, red = 255, green = 255, blue = 255;
};

// Draws one triangle (three consecutive records, left unchanged) into rows of
// destination pixels `pitch` bytes apart. The box of its three vertices
// (columns and rows from the ceiling of the smallest coordinate to below the
// ceiling of the largest) must lie in the destination: a filler may read
// any pixel of it on a row it draws and write it back unchanged.
using TriangleFiller = void (*)(const FixedVertex* vertices, void* pixels, unsigned pitch,
                                const FillerTexture* texture, const FillerColor* colour);

// Draws four records as two triangles, 0, 1, 2 and then 1, 3, 2, with
// exactly the pixels two calls of the triangle filler of its slot give; the
// box of the four vertices must lie in the destination.
using QuadFiller = void (*)(const FixedVertex* vertices, void* pixels, unsigned pitch,
                            const FillerTexture* texture, const FillerColor* colour);

// Feature bits of a table index.
enum : int {
    FILL_FILTERED = 1,        // bilinear texture sampling
    FILL_TINT = 2,            // the constant colour modulates the result
    FILL_VERTEX_COLORS = 4,   // Gouraud-interpolated vertex colours
    FILL_BLEND = 8,           // the texel alpha is honoured
    FILL_TEXTURED = 16,
};

// Pixel-format groups of a table index.
enum : int {
    FILL_GROUP_ARGB = 0x00,   // 32-bit 0xAARRGGBB, alpha kept
    FILL_GROUP_XRGB = 0x20,   // 32-bit, top byte no alpha, written 0xFF
    FILL_GROUP_565 = 0x40,    // 16-bit 5-6-5
    FILL_GROUP_555 = 0x60,    // 16-bit 5-5-5, top bit clear
};

// Pixel-format codes callers pass to the triangle entry.
enum : int {
    PIXEL_FORMAT_ARGB8888 = 0x8888,
    PIXEL_FORMAT_XRGB8888 = 0x888,
    PIXEL_FORMAT_RGB565 = 0x565,
    PIXEL_FORMAT_RGB555 = 0x555,
};

constexpr int triangle_filler_table_size = 128;

// All null until init_software_triangle_fillers has run; constant afterwards.
extern TriangleFiller triangle_filler_table[triangle_filler_table_size];

// The slots whose quads have a filler of their own (one pass over the rows
// of both triangles); null elsewhere, where a quad is two triangles. Filled
// with triangle_filler_table.
extern QuadFiller quad_filler_table[triangle_filler_table_size];

// Fills every entry of triangle_filler_table. Calling it again writes the
// same values.
void init_software_triangle_fillers();

// Whether the table may use the fillers built for AVX2 where the processor
// has it (the default); refills the table, and answers whether AVX2 fillers
// are now in it. Tests and benchmarks turn it off to reach the others.
bool allow_avx2_triangle_fillers(bool allowed);

// The filler of slot `index` that walks every pixel through the per-pixel
// rule, without the table's faster equal paths: what they are checked
// against. Null for an index outside the table.
TriangleFiller plain_triangle_filler(int index);

// The filler of the untextured slots without vertex colours: draws nothing.
void fill_nothing(const FixedVertex* vertices, void* pixels, unsigned pitch,
                  const FillerTexture* texture, const FillerColor* colour);
inline constexpr TriangleFiller fill_triangle_none = &fill_nothing;

}  // namespace Kiln
