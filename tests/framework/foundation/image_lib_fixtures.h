// Small image files made by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/image_lib.h"

namespace image_lib_test {

// A TGA header for a picture of `width` × `height`.
std::string tga_header(int width, int height, int depth = 32, int image_type = 2, int descriptor = 0,
                       int id_length = 0, int colour_map_type = 0, int colour_map_length = 0,
                       int colour_map_bits = 0);
// An uncompressed 32-bit TGA with the pixels (0xAARRGGBB) given top row
// first, stored bottom row first as most files do.
std::string tga_file(int width, int height, const std::vector<std::uint32_t>& top_down_pixels);

struct GifOptions {
    int min_code_size = 8;
    bool interlaced = false;
    int transparent = -1;               // graphic control block when >= 0
    bool global_table = true;
    int palette_bits = 8;               // the table holds 2^palette_bits colours
    bool defer_clear = false;           // keep coding past a full table instead of clearing
};
// A GIF of the colour indices given in stored row order (for an interlaced
// file the caller gives the rows in pass order). Palette entry i is the
// colour (i, 255 - i, i / 2).
std::string gif_file(int width, int height, const std::vector<int>& indices, const GifOptions& options);
std::uint32_t gif_palette_colour(int i);
// The LZW data of the indices (sub-blocks included, the empty one last).
std::string gif_lzw_data(const std::vector<int>& indices, int min_code_size, bool defer_clear);

// A PNG written with libpng: rows of raw samples as the colour type and bit
// depth lay them out.
struct PngSpec {
    int width = 1, height = 1, bit_depth = 8, colour_type = 6;
    bool interlaced = false;
    std::vector<std::uint8_t> palette_rgb;  // for colour type 3
    std::vector<std::uint8_t> trns;         // raw tRNS chunk bytes
};
void write_png(const std::string& path, const PngSpec& spec, const std::vector<std::vector<std::uint8_t>>& rows);
// Every RGBA sample of a PNG file, read with libpng without our reader.
std::vector<std::uint8_t> read_png_rgba(const std::string& path, int& width, int& height);

// The pixels of a decoded image, row by row; none for no image.
inline std::vector<std::uint32_t> pixels_of(const ImageLib::ImagePtr& img) {
    if (!img) return {};
    return std::vector<std::uint32_t>(img->pixels.get(),
                                      img->pixels.get() + std::size_t(img->width) * std::size_t(img->height));
}

// A JPEG written with libjpeg from raw samples (1, 3 or 4 components).
void write_jpeg(const std::string& path, int width, int height, int components,
                const std::vector<std::uint8_t>& samples, int quality = 100);

// A lossless JPEG-2000 codestream (.j2k) or JP2 file of opaque RGB pixels.
bool write_j2k(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels, bool jp2);

}  // namespace image_lib_test
