/*
 * Copies blocks between a memory image and texture rows, mostly through two templates, one for
 * each direction, which take a texel type and a per-texel conversion. The public routines pick
 * that pair and pass their arguments on; only the palette index upload copies its bytes itself.
 * The block is checked against the image before a row is written. The texture's size is not known
 * here, so the caller's memory and pitch must hold the whole block, plus one texel per row when
 * extending.
 */
#include "framework/graphics/texture_transfer.h"

#include <cstring>

#include "framework/graphics/memory_image.h"

namespace Kiln {

namespace {

// The sums are made in 64 bits so that a large x plus width cannot wrap round and pass. In an
// image 64 wide, x 60 with width 4 fits (64 <= 64) and width 5 does not. An empty block passes, so
// the callers answer true having copied nothing.
bool block_fits(int rows, int x, int y, int width, int image_width, int image_height) {
    return rows >= 0 && width >= 0 && x >= 0 && y >= 0 && int64_t{x} + width <= image_width &&
           int64_t{y} + rows <= image_height;
}

template <typename Texel>
void put(uint8_t* row, int i, Texel value) {
    // Copying bytes lets a row start at an address not aligned for Texel, as an odd pitch would
    // give.
    std::memcpy(row + static_cast<std::size_t>(i) * sizeof(Texel), &value, sizeof(Texel));
}

template <typename Texel>
Texel get(const uint8_t* row, int i) {
    Texel value;
    std::memcpy(&value, row + static_cast<std::size_t>(i) * sizeof(Texel), sizeof(Texel));
    return value;
}

// Upload of one block, each texel converted from its 0xAARRGGBB pixel.
template <typename Texel, typename Convert>
bool upload(int rows, void* texels, int pitch, MemoryImage& image, int x, int y, int width, bool extend,
            Convert convert) {
    if (!texels || !block_fits(rows, x, y, width, image.width, image.height)) return false;
    // Must come before the first source_pixel call; a false answer ends the upload with the
    // texture rows unwritten.
    if (!image.source_pixels_ready()) return false;
    uint8_t* row = static_cast<uint8_t*>(texels);
    for (int r = 0; r < rows; ++r, row += pitch) {
        // Widened before multiplying, so a large image cannot overflow int. With width 100, y 2, r
        // 1 and x 5 the row starts at pixel 305.
        const std::size_t first = static_cast<std::size_t>(y + r) * image.width + x;
        // Declared outside the pixel loop so that the last converted texel is still at hand for
        // the extension.
        Texel texel{};
        for (int i = 0; i < width; ++i) {
            texel = convert(image.source_pixel(first + i));
            put<Texel>(row, i, texel);
        }
        // With width 3 this writes index 3, the fourth texel. A row of width 0 has no last texel
        // to repeat, so it gets none.
        if (extend && width > 0) put<Texel>(row, width, texel);
    }
    return true;
}

// The mirror of upload: pitch steps the texture rows in bytes, image_width steps the output in
// pixels. Pixels outside the block keep their values.
template <typename Texel, typename Convert>
bool read_back(int rows, const void* texels, int pitch, uint32_t* pixels, int image_width, int image_height, int x,
               int y, int width, Convert convert) {
    if (!texels || !pixels || !block_fits(rows, x, y, width, image_width, image_height)) return false;
    const uint8_t* row = static_cast<const uint8_t*>(texels);
    for (int r = 0; r < rows; ++r, row += pitch) {
        uint32_t* out = pixels + static_cast<std::size_t>(y + r) * image_width + x;
        for (int i = 0; i < width; ++i) out[i] = convert(get<Texel>(row, i));
    }
    return true;
}

// Each channel is cut to its high nibble, not rounded: 0x80FF4020 becomes 0x8F42.
uint16_t to_argb4444(uint32_t p) {
    return static_cast<uint16_t>(((p >> 16) & 0xF000) | ((p >> 12) & 0x0F00) | ((p >> 8) & 0x00F0) |
                                 ((p >> 4) & 0x000F));
}

// The low bits are cut off, not rounded: 0xFFFF8040 becomes 0xFC08.
uint16_t to_rgb565(uint32_t p) {
    return static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}

// The texel's alpha nibble is not read back: the pixel comes out opaque.
uint32_t from_argb4444(uint16_t t) {
    // Each nibble lands in the high half of its byte and the low half stays zero, so 0x8F42 gives
    // 0xFFF04020 and full white comes back as 0xFFF0F0F0.
    return 0xFF000000u | uint32_t((t >> 8) & 0xF) << 20 | uint32_t((t >> 4) & 0xF) << 12 | uint32_t(t & 0xF) << 4;
}

// The bits lost in the upload come back as zeros: 0xFC08 gives 0xFFF88040, which would upload to
// the same texel again.
uint32_t from_rgb565(uint16_t t) {
    return 0xFF000000u | uint32_t(t >> 11) << 19 | uint32_t((t >> 5) & 0x3F) << 10 | uint32_t(t & 0x1F) << 3;
}

}  // namespace

bool copy_to_texture_argb8888(int rows, void* texels, int pitch, MemoryImage& image, int x, int y, int width,
                              bool extend) {
    return upload<uint32_t>(rows, texels, pitch, image, x, y, width, extend, [](uint32_t p) { return p; });
}

bool copy_to_texture_argb4444(int rows, void* texels, int pitch, MemoryImage& image, int x, int y, int width,
                              bool extend) {
    return upload<uint16_t>(rows, texels, pitch, image, x, y, width, extend, to_argb4444);
}

bool copy_to_texture_rgb565(int rows, void* texels, int pitch, MemoryImage& image, int x, int y, int width,
                            bool extend) {
    return upload<uint16_t>(rows, texels, pitch, image, x, y, width, extend, to_rgb565);
}

bool copy_indices_to_texture(int rows, void* texels, int pitch, MemoryImage& image, int x, int y, int width,
                             bool extend) {
    // Only the palette form will do here: an image without indices is refused, not converted from
    // its pixels.
    if (!texels || !image.palette_indices || !block_fits(rows, x, y, width, image.width, image.height)) return false;
    uint8_t* row = static_cast<uint8_t*>(texels);
    for (int r = 0; r < rows; ++r, row += pitch) {
        const uint8_t* indices = image.palette_indices.get() + static_cast<std::size_t>(y + r) * image.width + x;
        // Indices are single bytes, so a whole row is copied at once without conversion.
        std::memcpy(row, indices, static_cast<std::size_t>(width));
        if (extend && width > 0) row[width] = indices[width - 1];
    }
    return true;
}

bool copy_from_texture_argb8888(int rows, const void* texels, int pitch, uint32_t* pixels, int image_width,
                                int image_height, int x, int y, int width) {
    return read_back<uint32_t>(rows, texels, pitch, pixels, image_width, image_height, x, y, width,
                               [](uint32_t t) { return t; });
}

bool copy_from_texture_argb4444(int rows, const void* texels, int pitch, uint32_t* pixels, int image_width,
                                int image_height, int x, int y, int width) {
    return read_back<uint16_t>(rows, texels, pitch, pixels, image_width, image_height, x, y, width, from_argb4444);
}

bool copy_from_texture_rgb565(int rows, const void* texels, int pitch, uint32_t* pixels, int image_width,
                              int image_height, int x, int y, int width) {
    return read_back<uint16_t>(rows, texels, pitch, pixels, image_width, image_height, x, y, width, from_rgb565);
}

bool copy_from_palettised_texture(int rows, const void* texels, int pitch, const uint8_t (&palette_entries)[256][4],
                                  uint32_t* pixels, int image_width, int image_height, int x, int y, int width) {
    // The table is built once so that each texel costs one lookup. Its 256 entries cover every
    // value of a byte, so no index needs a range check. An entry of 10, 20, 30, 255 becomes
    // 0xFF0A141E.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = palette_entries[i];
        colours[i] = uint32_t(e[3]) << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
    return read_back<uint8_t>(rows, texels, pitch, pixels, image_width, image_height, x, y, width,
                              [&colours](uint8_t index) { return colours[index]; });
}

// The image's width serves both as the limit for the block check and as the row step of the
// output.
bool copy_from_texture_argb8888(int rows, const void* texels, int pitch, MemoryImage& image, int x, int y, int width) {
    return copy_from_texture_argb8888(rows, texels, pitch, image.pixels(), image.width, image.height, x, y, width);
}

bool copy_from_texture_argb4444(int rows, const void* texels, int pitch, MemoryImage& image, int x, int y, int width) {
    return copy_from_texture_argb4444(rows, texels, pitch, image.pixels(), image.width, image.height, x, y, width);
}

bool copy_from_texture_rgb565(int rows, const void* texels, int pitch, MemoryImage& image, int x, int y, int width) {
    return copy_from_texture_rgb565(rows, texels, pitch, image.pixels(), image.width, image.height, x, y, width);
}

bool copy_from_palettised_texture(int rows, const void* texels, int pitch, const uint8_t (&palette_entries)[256][4],
                                  MemoryImage& image, int x, int y, int width) {
    return copy_from_palettised_texture(rows, texels, pitch, palette_entries, image.pixels(), image.width,
                                        image.height, x, y, width);
}

}  // namespace Kiln
