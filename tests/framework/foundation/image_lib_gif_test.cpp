#include <gtest/gtest.h>

#include <vector>

#include "framework/foundation/image_lib.h"
#include "image_lib_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using namespace image_lib_test;
using ImageLib::ImagePtr;
using Pixels = std::vector<std::uint32_t>;

ImagePtr load_gif_bytes(const std::string& bytes) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("p.gif"), bytes);
    return ImageLib::load_gif_file(dir.file("p.gif"));
}

// Where the image descriptor starts in a file made without a graphic control
// block: after the signature, the screen descriptor and the global table.
std::size_t descriptor_offset(const GifOptions& o) { return 13 + (o.global_table ? 3u << o.palette_bits : 0u); }

Pixels colours_of(const std::vector<int>& indices) {
    Pixels px;
    for (int i : indices) px.push_back(gif_palette_colour(i));
    return px;
}

TEST(ImageLibGif, DecodesPixelsAndTransparency) {
    std::vector<int> idx = {0, 1, 2, 3, 3, 3, 2, 1, 0, 5, 5, 5};
    GifOptions opt;
    opt.transparent = 5;
    ImagePtr img = load_gif_bytes(gif_file(4, 3, idx, opt));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 4);
    EXPECT_EQ(img->height, 3);
    Pixels want = colours_of(idx);
    for (int i = 9; i < 12; ++i) want[std::size_t(i)] = 0;
    EXPECT_EQ(pixels_of(img), want);
}

TEST(ImageLibGif, InterlacedRowsComeInPassOrder) {
    // Height 5 is stored in the row order 0, 4, 2, 1, 3; row y is painted
    // with index y.
    const int stored_rows[] = {0, 4, 2, 1, 3};
    std::vector<int> idx;
    for (int y : stored_rows) idx.insert(idx.end(), 3, y);
    GifOptions opt;
    opt.interlaced = true;
    ImagePtr img = load_gif_bytes(gif_file(3, 5, idx, opt));
    ASSERT_TRUE(img);
    Pixels want;
    for (int y = 0; y < 5; ++y) want.insert(want.end(), 3, gif_palette_colour(y));
    EXPECT_EQ(pixels_of(img), want);
}

TEST(ImageLibGif, LongDataWithAndWithoutClearCodes) {
    // Varied data fills the string table several times over. An encoder that
    // clears at 4096 entries and one that keeps coding with a full table
    // must both decode to the end.
    std::vector<int> idx(200 * 120);
    unsigned state = 12345;
    for (int& v : idx) {
        state = state * 1103515245u + 12345u;
        v = int((state >> 16) % 37);
    }
    for (bool defer : {false, true}) {
        GifOptions opt;
        opt.defer_clear = defer;
        ImagePtr img = load_gif_bytes(gif_file(200, 120, idx, opt));
        ASSERT_TRUE(img) << defer;
        EXPECT_EQ(pixels_of(img), colours_of(idx)) << "defer clear " << defer;
    }
}

TEST(ImageLibGif, SmallCodeSizesAndLocalPalettes) {
    std::vector<int> idx = {0, 1, 1, 0, 1, 0, 0, 0, 1};
    GifOptions opt;
    opt.min_code_size = 2;
    opt.palette_bits = 1;
    EXPECT_EQ(pixels_of(load_gif_bytes(gif_file(3, 3, idx, opt))), colours_of(idx));

    // A local table instead of the global one.
    GifOptions no_global;
    no_global.global_table = false;
    std::string file = gif_file(2, 1, {1, 0}, no_global);
    std::size_t descriptor = descriptor_offset(no_global);
    std::string local = "\x80" + std::string("\x01\x02\x03\x04\x05\x06", 6);  // two colours
    file.replace(descriptor + 9, 1, local);
    EXPECT_EQ(pixels_of(load_gif_bytes(file)), (Pixels{0xFF040506, 0xFF010203}));
}

TEST(ImageLibGif, DataEndingEarlyLeavesTheRestEmpty) {
    std::vector<int> idx(64, 7);
    std::string file = gif_file(8, 8, idx, GifOptions{});
    std::size_t data = descriptor_offset(GifOptions{}) + 10;  // code size byte, then the sub-blocks
    std::string cut = file.substr(0, data + 1) + "\x03" + file.substr(data + 2, 3) + std::string("\0;", 2);
    ImagePtr img = load_gif_bytes(cut);
    ASSERT_TRUE(img);
    Pixels px = pixels_of(img);
    EXPECT_EQ(px.front(), gif_palette_colour(7));
    EXPECT_EQ(px.back(), 0u);
}

TEST(ImageLibGif, MalformedFilesAreRefused) {
    std::vector<int> idx = {0, 1, 2, 3};
    std::string good = gif_file(2, 2, idx, GifOptions{});
    std::size_t desc = descriptor_offset(GifOptions{});
    auto with = [&](std::size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    GifOptions tiny_palette;
    tiny_palette.palette_bits = 1;  // two colours, indices up to 3 used
    GifOptions no_table;
    no_table.global_table = false;
    GifOptions big_code;
    big_code.min_code_size = 12;
    const std::pair<const char*, std::string> cases[] = {
        {"wrong signature", with(0, "GIF90")},
        {"trailer before any image", good.substr(0, desc) + ";"},
        {"no image descriptor", good.substr(0, desc)},
        {"zero width", with(desc + 5, std::string("\0\0", 2))},
        {"negative width", with(desc + 5, std::string("\0\x80", 2))},
        {"negative height", with(desc + 7, std::string("\xFF\xFF", 2))},
        {"code size 12", gif_file(2, 2, idx, big_code)},
        {"code size 0", with(desc + 10, std::string("\0", 1))},
        {"index beyond the palette", gif_file(2, 2, idx, tiny_palette)},
        {"no colour table at all", gif_file(2, 2, idx, no_table)},
        {"too large to allocate", with(desc + 5, "\xFF\x7F\xFF\x7F")},
        {"screen descriptor cut", good.substr(0, 9)},
        {"palette cut", good.substr(0, 100)},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(load_gif_bytes(bytes)) << name;
}

TEST(ImageLibGif, ShortExtensionBlocksAreSafe) {
    std::vector<int> idx = {0, 1, 2, 3};
    std::string good = gif_file(2, 2, idx, GifOptions{});
    std::size_t desc = descriptor_offset(GifOptions{});
    // A graphic control block too short to hold a transparent index, a
    // comment and an application block: none changes the picture.
    std::string ext = std::string("\x21\xF9\x02\x01\x00\x00", 6) + std::string("\x21\xFE\x03hey\x00", 7) +
                      std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    std::string file = good.substr(0, desc) + ext + good.substr(desc);
    EXPECT_EQ(pixels_of(load_gif_bytes(file)), colours_of(idx));
    // An extension cut by the end of the file.
    EXPECT_FALSE(load_gif_bytes(good.substr(0, desc) + "\x21\xF9\x04\x01"));
}

}  // namespace
