// PNG through libpng, read through the archive layer and written to disk.
//
// libpng reports errors by jumping back to the setjmp point of the call.
// The functions that set it hold nothing that needs a destructor between the
// setjmp and the end of the library's work; what they own lives in the
// caller's frame and is released there.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/foundation/image_lib_internal.h"
#include "framework/foundation/resource_file.h"
#include "platform/paths.h"

namespace ImageLib {

namespace {

void png_read_data(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<Kiln::ResourceFile*>(png_get_io_ptr(png));
    if (file->read(data, 1, length) != length) png_error(png, "Read Error");
}

struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ImagePtr image;
    std::vector<png_bytep> rows;
};

// Everything that may jump. False on any libpng error or a refused size.
bool read_png(PngReadState& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;

    png_read_info(s.png, s.info);
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);

    // Palette and small greys to 8 bits, transparency chunk to alpha,
    // 16-bit samples to 8, grey to RGB, an opaque filler where there is no
    // alpha, and blue first: every pixel becomes the bytes B, G, R, A.
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(s.png);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != png_size_t(width) * 4) return false;

    s.image = detail::allocate_image(width, height);
    if (!s.image) return false;
    s.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        s.rows[y] = reinterpret_cast<png_bytep>(&s.image->pixels[std::size_t(y) * width]);
    png_read_image(s.png, s.rows.data());
    png_read_end(s.png, nullptr);
    return true;
}

struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
};

bool write_png(PngWriteState& s, const Image& image) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.file);
    png_color_8 bits;
    bits.red = bits.green = bits.blue = bits.alpha = 8;
    bits.gray = 0;
    png_set_sBIT(s.png, s.info, &bits);
    png_set_IHDR(s.png, s.info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    png_set_bgr(s.png);
    for (int y = 0; y < image.height; ++y)
        png_write_row(s.png, reinterpret_cast<png_const_bytep>(&image.pixels[std::size_t(y) * image.width]));
    png_write_end(s.png, s.info);
    return true;
}

}  // namespace

ImagePtr load_png_file(const std::string& file_name) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are stored as B, G, R, A bytes");
    Kiln::ResourceFile file;
    if (!file.open(file_name, "rb")) return nullptr;
    PngReadState s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!s.png) return nullptr;
    s.info = png_create_info_struct(s.png);
    bool ok = false;
    if (s.info) {
        png_set_read_fn(s.png, &file, png_read_data);
        ok = read_png(s);
    }
    png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    if (!ok) return nullptr;
    return std::move(s.image);
}

bool write_png_image(const std::string& file_name, const Image& image) {
    if (image.width <= 0 || image.height <= 0 || !image.pixels) return false;
    PngWriteState s;
    s.file = platform::open_file(file_name, "wb");
    if (!s.file) return false;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    bool ok = false;
    if (s.png) {
        s.info = png_create_info_struct(s.png);
        if (s.info) ok = write_png(s, image);
        png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
    }
    if (std::fclose(s.file) != 0) ok = false;
    return ok;
}

}  // namespace ImageLib
