// Image files: TGA, GIF, PNG, JPEG and JPEG-2000 pictures read into plain
// 32-bit images, and images written back as PNG or JPEG.
//
// Reading goes through the archive layer (an archived file wins over the
// disk); writing always goes to the disk. Readers return no image for a file
// they cannot read and show nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ImageLib {

// width × height words 0xAARRGGBB, row by row from the top-left corner.
class Image {
public:
    Image() = default;
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint32_t[]> pixels;
};

using ImagePtr = std::unique_ptr<Image>;

// The colour (0x00RRGGBB) of an image made from an alpha image alone. The
// resource manager sets it around one load; it is process-wide and unlocked.
extern std::uint32_t alpha_compose_color;

// The largest picture the readers build, in bytes of 32-bit pixels. A file
// declaring more is refused before anything is allocated for its pixels, so a
// damaged header cannot turn into a huge allocation; no image of the program
// comes near the default. Process-wide; a tool reading untrusted files in bulk
// may lower it.
constexpr std::int64_t default_max_image_bytes = std::int64_t(1) << 28;
std::int64_t get_max_image_bytes();
void set_max_image_bytes(std::int64_t bytes);

// Finds and loads an image by name. Without an extension every format is
// tried in the order tga, jpg, gif, png, j2k, jp2; with one, only that
// format. With `look_for_alpha`, an alpha image "_name" (or "name_") gives
// the picture its alpha from its blue channel.
ImagePtr image(const std::string& file_name, bool look_for_alpha);

ImagePtr load_tga_file(const std::string& file_name);
ImagePtr load_gif_file(const std::string& file_name);
ImagePtr load_png_file(const std::string& file_name);
ImagePtr load_jpeg_file(const std::string& file_name);
ImagePtr load_jpeg2000_file(const std::string& file_name);

// PNG as 8-bit RGBA; JPEG at quality 80 (alpha dropped). False when the file
// cannot be created or the library reports an error.
bool write_png_image(const std::string& file_name, const Image& image);
bool write_jpeg_image(const std::string& file_name, const Image& image);

// The JPEG-2000 codec is a library of entry points found by name, loaded
// once at start-up and freed at shutdown. Without it (or when its entry
// points or version do not fit) .j2k and .jp2 files yield no image.
struct J2kCodecLibrary {
    void* (*find_entry_point)(const char* name);
};
using J2kLibraryHandle = const J2kCodecLibrary*;

// Loads the program's own codec (built on OpenJPEG).
J2kLibraryHandle load_j2k_codec();
// Loads the given codec in its place (a stand-in, or none).
J2kLibraryHandle load_j2k_codec(const J2kCodecLibrary* library);
void free_j2k_codec();

// The callbacks a codec reads its stream through; the codec's user data is
// the reader's open file.
struct J2kStreamCallbacks {
    int (*seek)(void* file, long offset);
    int (*read)(void* buffer, int size, void* file);
    void (*close)(void* file);
};

}  // namespace ImageLib
