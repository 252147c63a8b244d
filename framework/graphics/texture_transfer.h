// Moving rectangular blocks of a memory image into and out of locked texture
// rows in the texture's pixel format, for the 3D display path. A block is
// `rows` rows of `width` pixels whose top-left pixel in the image is (x, y);
// image rows advance by the image's width, texture rows by `pitch` bytes.
// Every routine answers false, touching nothing, when the block does not lie
// inside the image (or the image lacks the form the routine reads).
#pragma once

#include <cstdint>

namespace Kiln {

class MemoryImage;

// Uploads read the image's palette form when it has one, else its pixels.
// With `extend`, one more texel follows each row's `width` texels, a copy of
// the last one, so that the texture piece is one texel wider than the block.
bool copy_to_texture_argb8888(int rows, void* texels, int pitch, MemoryImage& image, int x, int y, int width,
                              bool extend);
// The top four bits of each channel, alpha included.
bool copy_to_texture_argb4444(int rows, void* texels, int pitch, MemoryImage& image, int x, int y, int width,
                              bool extend);
// The top 5, 6 and 5 bits of red, green and blue; alpha dropped.
bool copy_to_texture_rgb565(int rows, void* texels, int pitch, MemoryImage& image, int x, int y, int width,
                            bool extend);
// The palette index bytes of a palette image.
bool copy_indices_to_texture(int rows, void* texels, int pitch, MemoryImage& image, int x, int y, int width,
                             bool extend);

// Read-backs write 0xAARRGGBB words into `pixels`, an image of
// image_width x image_height; read-back texels come out opaque except in the
// 32-bit and palette forms.
bool copy_from_texture_argb8888(int rows, const void* texels, int pitch, uint32_t* pixels, int image_width,
                                int image_height, int x, int y, int width);
bool copy_from_texture_argb4444(int rows, const void* texels, int pitch, uint32_t* pixels, int image_width,
                                int image_height, int x, int y, int width);
bool copy_from_texture_rgb565(int rows, const void* texels, int pitch, uint32_t* pixels, int image_width,
                              int image_height, int x, int y, int width);
// Each texel indexes `palette_entries`, the texture palette's 256 entries as
// the display hands them over: bytes red, green, blue, flags; the flags byte
// becomes the alpha.
bool copy_from_palettised_texture(int rows, const void* texels, int pitch, const uint8_t (&palette_entries)[256][4],
                                  uint32_t* pixels, int image_width, int image_height, int x, int y, int width);

// The same read-backs into the image's own pixels (built first when missing).
bool copy_from_texture_argb8888(int rows, const void* texels, int pitch, MemoryImage& image, int x, int y, int width);
bool copy_from_texture_argb4444(int rows, const void* texels, int pitch, MemoryImage& image, int x, int y, int width);
bool copy_from_texture_rgb565(int rows, const void* texels, int pitch, MemoryImage& image, int x, int y, int width);
bool copy_from_palettised_texture(int rows, const void* texels, int pitch, const uint8_t (&palette_entries)[256][4],
                                  MemoryImage& image, int x, int y, int width);

}  // namespace Kiln
