// TGA: 32-bit true-colour pictures, uncompressed or run-length encoded, in
// any of the four corner orders. Everything else is refused.
#include <algorithm>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/foundation/image_lib_internal.h"
#include "framework/foundation/resource_file.h"

namespace ImageLib {

namespace {

constexpr int kUncompressedTrueColour = 2;
constexpr int kRunLengthTrueColour = 10;

// Puts the pixels in file order straight into the picture. Bit 5 of the
// descriptor: rows stored from the top; bit 4: columns stored from the
// right. The usual file stores the bottom row first.
class PixelPlacer {
public:
    PixelPlacer(Image& img, int descriptor)
        : m_img(img), m_top_first(descriptor & 0x20), m_right_first(descriptor & 0x10) {}

    std::size_t remaining() const { return m_total - m_next; }

    void put(const unsigned char* bgra) {
        std::size_t w = std::size_t(m_img.width);
        std::size_t row = m_next / w, col = m_next % w;
        std::size_t y = m_top_first ? row : std::size_t(m_img.height) - 1 - row;
        std::size_t x = m_right_first ? w - 1 - col : col;
        m_img.pixels[y * w + x] = detail::argb(bgra[3], bgra[2], bgra[1], bgra[0]);
        ++m_next;
    }

private:
    Image& m_img;
    bool m_top_first, m_right_first;
    std::size_t m_total = std::size_t(m_img.width) * std::size_t(m_img.height);
    std::size_t m_next = 0;
};

bool read_tga_pixels(Kiln::ResourceFile& file, bool run_length, PixelPlacer& out) {
    unsigned char px[4 * 128];
    while (out.remaining() > 0) {
        std::size_t count;
        bool repeat = false;
        if (run_length) {
            int header = file.read_byte();
            if (header < 0) return false;
            count = std::size_t(header & 0x7F) + 1;
            repeat = header & 0x80;
            if (count > out.remaining()) return false;  // a packet may not run past the picture
        } else {
            count = std::min<std::size_t>(128, out.remaining());
        }
        if (!file.read_exact(px, repeat ? 4 : count * 4)) return false;
        for (std::size_t k = 0; k < count; ++k) out.put(repeat ? px : &px[k * 4]);
    }
    return true;
}

}  // namespace

ImagePtr load_tga_file(const std::string& file_name) {
    Kiln::ResourceFile file;
    if (!file.open(file_name, "rb")) return nullptr;

    unsigned char h[18];
    if (!file.read_exact(h, sizeof h)) return nullptr;
    int id_length = h[0];
    int colour_map_type = h[1];
    int image_type = h[2];
    int colour_map_length = h[5] | h[6] << 8;
    int colour_map_entry_bits = h[7];
    int width = h[12] | h[13] << 8;
    int height = h[14] | h[15] << 8;
    int pixel_depth = h[16];
    int descriptor = h[17];

    if (pixel_depth != 32) return nullptr;
    if (image_type != kUncompressedTrueColour && image_type != kRunLengthTrueColour) return nullptr;
    if (colour_map_type > 1) return nullptr;

    // The ID field and a colour map (which a true-colour picture does not
    // use) come before the pixels.
    long skip = id_length;
    if (colour_map_type == 1) skip += long(colour_map_length) * ((colour_map_entry_bits + 7) / 8);
    std::vector<unsigned char> ignored(std::size_t(skip) + 1);
    if (!file.read_exact(ignored.data(), std::size_t(skip))) return nullptr;

    // The file must still hold the pixels it announces (at least one
    // five-byte packet per 128 pixels when run-length encoded) before any
    // memory is taken for them.
    std::int64_t pixels = std::int64_t(width) * height;
    std::int64_t needed = image_type == kRunLengthTrueColour ? (pixels + 127) / 128 * 5 : pixels * 4;
    long size = file.size();
    if (size < 0 || std::int64_t(size) - file.tell() < needed) return nullptr;

    ImagePtr img = detail::allocate_image(width, height);
    if (!img) return nullptr;
    PixelPlacer placer(*img, descriptor);
    if (!read_tga_pixels(file, image_type == kRunLengthTrueColour, placer)) return nullptr;
    return img;
}

}  // namespace ImageLib
