/*
 * Feeds ImageLib::image with systematically damaged GIF, TGA, JPEG-2000, PNG and JPEG data. One
 * small valid sample per format is built in memory or through the fixture writers, then expanded
 * into truncated and altered copies. Each copy is written to disk and loaded by path, so the whole
 * lookup and decoding route runs. The codec has to be loaded around the loop for the .j2k copies
 * to reach a decoder.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/foundation/image_lib.h"
#include "image_lib_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Every byte of small valid files set to values that break their fields,
// and every length the files can be cut to: each read ends in an image of a
// sane size or in none, and never leaves its buffers (checked under the
// address sanitizer).
TEST(ImageLibDamagedFiles, EveryDamagedByteIsSafe) {
    using image_lib_test::GifOptions;
    GifOptions gif;
    gif.palette_bits = 2;
    gif.min_code_size = 2;
    gif.interlaced = true;
    gif.transparent = 1;
    std::vector<int> idx;
    // Gives 35 indices between 0 and 3 (0, 2, 0, 3, 1, ...), which fit the four-colour palette and
    // the code size of 2.
    for (int i = 0; i < 7 * 5; ++i) idx.push_back((i * 7 / 3) % 4);
    // The packets fill the 3x2 picture exactly: 0x81 repeats one pixel twice, and 0x03 is followed
    // by four raw pixels, or 16 bytes.
    std::string tga = image_lib_test::tga_header(3, 2, 32, 10, 0x20) + "\x81" + std::string("\x10\x20\x30\x40", 4) +
                      "\x03" + std::string(16, '\x55');
    struct Sample {
        const char* ext;
        std::string bytes;
    };
    kiln_test::TempDir dir;
    ASSERT_TRUE(image_lib_test::write_j2k(dir.file("src.j2k"), 3, 2, {1, 2, 3, 4, 5, 6}, false));
    image_lib_test::PngSpec png;
    png.width = 3;
    png.height = 2;
    png.interlaced = true;
    image_lib_test::write_png(dir.file("src.png"), png, {std::vector<std::uint8_t>(12, 9), std::vector<std::uint8_t>(12, 7)});
    image_lib_test::write_jpeg(dir.file("src.jpg"), 3, 2, 1, std::vector<std::uint8_t>(6, 0x40));
    const Sample samples[] = {{".gif", image_lib_test::gif_file(7, 5, idx, gif)},
                              {".tga", tga},
                              {".j2k", kiln_test::read_file(dir.file("src.j2k"))},
                              {".png", kiln_test::read_file(dir.file("src.png"))},
                              {".jpg", kiln_test::read_file(dir.file("src.jpg"))}};
    const unsigned char values[] = {0x00, 0x01, 0x0C, 0x7F, 0x80, 0xFF};
    ImageLib::load_j2k_codec();
    for (const Sample& s : samples) {
        std::vector<std::string> variants;
        for (std::size_t len = 0; len < s.bytes.size(); ++len) variants.push_back(s.bytes.substr(0, len));
        // With six values per position, a sample of n bytes gives 6n altered copies besides the n
        // cut ones. A value may equal the byte already there, which leaves that copy intact.
        for (std::size_t pos = 0; pos < s.bytes.size(); ++pos)
            for (unsigned char v : values) {
                std::string b = s.bytes;
                b[pos] = char(v);
                variants.push_back(b);
            }
        for (const std::string& b : variants) {
            std::string path = dir.file(std::string("damaged") + s.ext);
            kiln_test::write_file(path, b);
            ImageLib::ImagePtr img = ImageLib::image(path, false);
            // No image is an accepted result, since some damage leaves a readable file and some
            // does not.
            if (img) {
                ASSERT_GT(img->width, 0);
                ASSERT_GT(img->height, 0);
                ASSERT_TRUE(img->pixels);
            }
        }
    }
    ImageLib::free_j2k_codec();
}

}  // namespace
