/*
 * Loads an image by name, choosing the file reader by extension, and can merge in a second image
 * as its alpha channel. image first loads the colour picture, then calls itself with
 * look_for_alpha off to find the companion, so a companion never searches for one of its own. The
 * allocation helpers enforce a size limit that can be changed at run time and is held in an
 * atomic.
 */
#include "framework/foundation/image_lib.h"

#include <atomic>
#include <new>

#include "framework/foundation/image_lib_internal.h"
#include "platform/text.h"

namespace ImageLib {

std::uint32_t alpha_compose_color = 0x00FFFFFF;

namespace {
std::atomic<std::int64_t> max_image_bytes{default_max_image_bytes};
}

std::int64_t get_max_image_bytes() { return max_image_bytes.load(std::memory_order_relaxed); }

void set_max_image_bytes(std::int64_t bytes) { max_image_bytes.store(bytes, std::memory_order_relaxed); }

Image::~Image() = default;

namespace detail {

// The limit is in bytes and a pixel takes four. Testing each side first keeps the product from
// overflowing, as it is only computed when both sides are within the limit.
bool too_large(std::int64_t width, std::int64_t height) {
    const std::int64_t limit = get_max_image_bytes() / 4;
    return width > limit || height > limit || width * height > limit;
}

// Pixels start at zero. A bad size or failed allocation gives a null pointer instead of an
// exception, so callers have to test the result.
ImagePtr allocate_image(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || too_large(width, height)) return nullptr;
    ImagePtr img(new (std::nothrow) Image);
    if (!img) return nullptr;
    img->pixels.reset(new (std::nothrow) std::uint32_t[std::size_t(width * height)]());
    if (!img->pixels) return nullptr;
    img->width = int(width);
    img->height = int(height);
    return img;
}

}  // namespace detail

namespace {

struct NameParts {
    std::string base;
    std::string extension;  // with its dot, or empty
    std::size_t file_part;  // index of the first character after the last separator
};

NameParts split_name(const std::string& name) {
    std::size_t dot = name.rfind('.');
    std::size_t back = name.rfind('\\');
    std::size_t fwd = name.rfind('/');
    std::size_t sep = std::string::npos;
    if (back != std::string::npos) sep = back;
    if (fwd != std::string::npos && (sep == std::string::npos || fwd > sep)) sep = fwd;
    NameParts parts;
    parts.file_part = sep == std::string::npos ? 0 : sep + 1;
    // A dot counts only after the last separator: "a.b/c" has no extension, while "a/b.c" has
    // ".c".
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        parts.base = name.substr(0, dot);
        parts.extension = name.substr(dot);
    } else {
        parts.base = name;
    }
    return parts;
}

ImagePtr load_colour_image(const std::string& file_name) {
    struct Reader {
        const char* extension;
        ImagePtr (*load)(const std::string&);
    };
    static const Reader readers[] = {
        {".tga", load_tga_file}, {".jpg", load_jpeg_file},     {".gif", load_gif_file},
        {".png", load_png_file}, {".j2k", load_jpeg2000_file}, {".jp2", load_jpeg2000_file},
    };
    NameParts parts = split_name(file_name);
    for (const Reader& r : readers) {
        // A name with an extension tries only matching readers; one without tries them all in
        // table order, and the first that loads wins.
        if (!parts.extension.empty() && !platform::ascii_iequals(parts.extension, r.extension)) continue;
        if (ImagePtr img = r.load(parts.base + r.extension)) return img;
    }
    return nullptr;
}

}  // namespace

ImagePtr image(const std::string& file_name, bool look_for_alpha) {
    ImagePtr colour = load_colour_image(file_name);
    if (!look_for_alpha) return colour;

    NameParts parts = split_name(file_name);
    // The underscore goes before the file part, not the folder: "img/a.png" looks for
    // "img/_a.png".
    std::string prefixed = file_name.substr(0, parts.file_part) + "_" + file_name.substr(parts.file_part);
    ImagePtr alpha = image(prefixed, false);
    if (!alpha) alpha = image(file_name + "_", false);
    if (!alpha) return colour;

    if (colour) {
        // A companion of another size is ignored and the colour image is returned unchanged.
        // Otherwise the lowest byte of each companion pixel becomes the alpha.
        if (colour->width == alpha->width && colour->height == alpha->height) {
            std::size_t n = std::size_t(colour->width) * std::size_t(colour->height);
            for (std::size_t i = 0; i < n; ++i)
                colour->pixels[i] = (colour->pixels[i] & 0x00FFFFFF) | (alpha->pixels[i] << 24);
        }
        return colour;
    }
    std::size_t n = std::size_t(alpha->width) * std::size_t(alpha->height);
    // With no colour image, the companion alone gives the shape: a low byte of 0x80 with the
    // default colour becomes 0x80FFFFFF.
    for (std::size_t i = 0; i < n; ++i) alpha->pixels[i] = (alpha->pixels[i] << 24) | (alpha_compose_color & 0x00FFFFFF);
    return alpha;
}

}  // namespace ImageLib
