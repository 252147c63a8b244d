/*
 * Checks ImageLib's size limit, its lookup by name, its alpha merging and its TGA, PNG, JPEG and
 * JPEG-2000 readers and writers. Most tests write a small file into a fresh temporary folder, load
 * it and compare the 0xAARRGGBB pixels with a literal expectation, often from a table of cases.
 * The limit, the compose colour, the codec and the shared file layer are global to the process, so
 * a test that changes one puts it back before the next test runs.
 */
#include "framework/foundation/image_lib.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/foundation/pak_interface.h"
#include "image_lib_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using namespace image_lib_test;
using ImageLib::ImagePtr;
using Pixels = std::vector<std::uint32_t>;

// Takes the pixels top row first; tga_file turns them over for storage.
void write_tga(const kiln_test::TempDir& dir, const std::string& name, int w, int h, const Pixels& px) {
    kiln_test::write_file(dir.file(name), tga_file(w, h, px));
}

// Uses ImageLib's own writer, so a fault there shows up in the lookup tests too. A failed
// assertion in this helper leaves only the helper, not the test that called it.
void write_our_png(const kiln_test::TempDir& dir, const std::string& name, int w, int h, const Pixels& px) {
    ImageLib::Image img;
    img.width = w;
    img.height = h;
    img.pixels.reset(new std::uint32_t[px.size()]);
    std::copy(px.begin(), px.end(), img.pixels.get());
    ASSERT_TRUE(ImageLib::write_png_image(dir.file(name), img));
}

// ---- size limit ----------------------------------------------------------------

// A 16x8 picture in each format is read under a limit of exactly its size and
// refused under one byte less (the GIF declares its size after arbitrary
// extension blocks, the JPEG in its frame header).
TEST(ImageLibLimit, LoweredLimitRefusesLargerPicturesInEveryFormat) {
    kiln_test::TempDir dir;
    const int w = 16, h = 8;
    write_tga(dir, "p.tga", w, h, Pixels(w * h, 0xFF102030));
    write_our_png(dir, "p.png", w, h, Pixels(w * h, 0xFF102030));
    kiln_test::write_file(dir.file("p.gif"), gif_file(w, h, std::vector<int>(w * h, 3), {}));
    write_jpeg(dir.file("p.jpg"), w, h, 1, std::vector<std::uint8_t>(w * h, 0x40));
    // Resets the limit from a destructor, so later tests get the default however this one is left.
    struct Restore {
        ~Restore() { ImageLib::set_max_image_bytes(ImageLib::default_max_image_bytes); }
    } restore;
    for (const char* name : {"p.tga", "p.png", "p.gif", "p.jpg"}) {
        SCOPED_TRACE(name);
        // A decoded pixel takes four bytes, so the limit is 512 here and 511 in the second half.
        ImageLib::set_max_image_bytes(w * h * 4);
        EXPECT_TRUE(ImageLib::image(dir.file(name), false));
        ImageLib::set_max_image_bytes(w * h * 4 - 1);
        EXPECT_FALSE(ImageLib::image(dir.file(name), false));
    }
}

// ---- image lookup -------------------------------------------------------------

TEST(ImageLibLookup, FindsFormatsAndAlphaImages) {
    const Pixels colour = {0xFF112233, 0xFF445566};
    // The second pixel's own alpha is 0 and its blue is CD, so an expected alpha of CD shows that
    // blue is used and the stored alpha is not.
    const Pixels alpha_src = {0xFF0000AB, 0x000000CD};  // blue becomes alpha
    const Pixels other = {0xFF777777, 0xFF888888};
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Pixels>> files;  // TGA when the name ends so, else PNG
        const char* lookup;
        bool alpha;
        Pixels expected;  // empty: no image
    };
    // Each picture is one row as wide as its pixel list. That is how the single-pixel _pic.tga
    // comes to differ in size from the two-pixel picture, which then keeps its own alpha.
    const Case cases[] = {
        {"png with its alpha image", {{"pic.png", colour}, {"_pic.png", alpha_src}}, "pic", true,
         {0xAB112233, 0xCD445566}},
        {"alpha lookup off ignores the alpha image", {{"pic.png", colour}, {"_pic.png", alpha_src}}, "pic", false,
         colour},
        {"upper-case name on a lower-case disk", {{"pic.png", colour}}, "PIC.PNG", false, colour},
        {"unknown extension", {{"pic.png", colour}}, "pic.bmp", false, {}},
        {"missing format", {{"pic.png", colour}}, "pic.tga", false, {}},
        {"tga comes before png", {{"pic.tga", other}, {"pic.png", colour}}, "pic", false, other},
        {"dot in a folder name only", {{"maps.old/pic.tga", colour}}, "maps.old/pic", false, colour},
        {"alpha image with trailing underscore", {{"pic.png", colour}, {"pic_.png", alpha_src}}, "pic", true,
         {0xAB112233, 0xCD445566}},
        {"alpha image of another size leaves the picture", {{"pic.png", colour}, {"_pic.tga", {0xFF0000AB}}},
         "pic", true, colour},
        {"alpha image alone takes the compose colour", {{"_pic.tga", alpha_src}}, "pic", true,
         {0xABFFFFFF, 0xCDFFFFFF}},
        {"alpha name keeps the folder", {{"img/ship.png", colour}, {"img/_ship.png", alpha_src}}, "img/ship", true,
         {0xAB112233, 0xCD445566}},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps files of an earlier one from answering the lookup.
        kiln_test::TempDir dir;
        for (const auto& [file, px] : c.files) {
            std::string f = file;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".tga") == 0) {
                write_tga(dir, f, int(px.size()), 1, px);
            } else {
                kiln_test::write_file(dir.file(f), "");  // makes the folder; the writer does not
                write_our_png(dir, f, int(px.size()), 1, px);
            }
        }
        ImagePtr img = ImageLib::image(dir.file(c.lookup), c.alpha);
        // pixels_of turns a missing image into an empty list, so the cases that expect no image
        // need no branch of their own.
        EXPECT_EQ(pixels_of(img), c.expected) << c.name;
    }
}

TEST(ImageLibLookup, ComposeColourIsUsedForAlphaOnlyImages) {
    kiln_test::TempDir dir;
    write_tga(dir, "_pic.tga", 1, 1, {0xFF000080});
    ImageLib::alpha_compose_color = 0x00102030;
    ImagePtr img = ImageLib::image(dir.file("pic"), true);
    // Put back before the check, so the global colour is right again whatever the comparison
    // gives.
    ImageLib::alpha_compose_color = 0x00FFFFFF;
    // Alpha 80 is the blue of _pic.tga, and 102030 is the compose colour.
    EXPECT_EQ(pixels_of(img), Pixels{0x80102030});
}

// ---- TGA ---------------------------------------------------------------------------

std::string bgra(std::initializer_list<std::uint32_t> px) {
    // Lays pixels out as stored in a 32-bit TGA: 0xFFFF0000 becomes 00 00 FF FF. Rows are not
    // reordered, so the cases below decide the stored order themselves.
    std::string s;
    for (std::uint32_t p : px)
        for (int k = 0; k < 4; ++k) s.push_back(char((p >> (8 * k)) & 0xFF));
    return s;
}

TEST(ImageLibTga, ReadsStoredLayouts) {
    const std::uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, green = 0x8000FF00;
    struct Case {
        const char* name;
        std::string file;
        int width, height;
        Pixels expected;
    };
    // Descriptor bit 0x20 puts the top row first and bit 0x10 runs each row from right to left, so
    // 0x30 sets both. The skipped case has a 3-byte ID and two 24-bit map entries, 6 bytes in all.
    // In the run-length case 0x81 repeats red twice and 0x00 announces one raw pixel; that zero
    // byte needs an explicit length, as a plain literal would end at it.
    const Case cases[] = {
        {"bottom row first", tga_header(1, 2) + bgra({red, blue}), 1, 2, {blue, red}},
        {"top row first", tga_header(1, 2, 32, 2, 0x20) + bgra({red, blue}), 1, 2, {red, blue}},
        {"right to left", tga_header(2, 1, 32, 2, 0x30) + bgra({red, blue}), 2, 1, {blue, red}},
        {"ID field and colour map skipped", tga_header(1, 1, 32, 2, 0, 3, 1, 2, 24) + "abc" + "123456" + bgra({green}),
         1, 1, {green}},
        {"run-length packets", tga_header(3, 1, 32, 10, 0x20) + "\x81" + bgra({red}) + std::string("\x00", 1) +
                                   bgra({green}),
         3, 1, {red, red, green}},
    };
    for (const Case& c : cases) {
        kiln_test::TempDir dir;
        kiln_test::write_file(dir.file("p.tga"), c.file);
        ImagePtr img = ImageLib::load_tga_file(dir.file("p.tga"));
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(img->width, c.width) << c.name;
        EXPECT_EQ(img->height, c.height) << c.name;
        EXPECT_EQ(pixels_of(img), c.expected) << c.name;
    }
}

TEST(ImageLibTga, RefusesWhatItCannotRead) {
    // Sixteen bytes, exactly the pixels of a 2x2 picture, so a case using it whole is refused for
    // its header and not for missing data.
    const std::string px4 = bgra({0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
    struct Case {
        const char* name;
        std::string file;
    };
    // The counts are chosen to overrun: 15 of 16 pixel bytes, a map of 5000 entries of 3 bytes, a
    // packet 0x83 that repeats four pixels into a picture of one, and a packet 0x03 that promises
    // four raw pixels but has two. At 65535x65535 the picture would need about 17 GB.
    const Case cases[] = {
        {"24-bit pixels", tga_header(2, 2, 24) + px4},
        {"header cut short", tga_header(2, 2).substr(0, 10)},
        {"pixels cut short", tga_header(2, 2) + px4.substr(0, 15)},
        {"colour-mapped picture", tga_header(2, 2, 32, 1) + px4},
        {"unknown colour map type", tga_header(2, 2, 32, 2, 0, 0, 7) + px4},
        {"colour map longer than the file", tga_header(2, 2, 32, 2, 0, 0, 1, 5000, 24) + px4},
        {"run-length packet past the picture", tga_header(1, 1, 32, 10) + "\x83" + bgra({0xFF000000})},
        {"run-length data cut short", tga_header(2, 2, 32, 10) + "\x03" + bgra({0xFF000000, 0xFF000000})},
        {"zero width", tga_header(0, 2) + px4},
        {"too large to allocate", tga_header(65535, 65535) + px4},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        kiln_test::TempDir dir;
        kiln_test::write_file(dir.file("p.tga"), c.file);
        EXPECT_FALSE(ImageLib::load_tga_file(dir.file("p.tga"))) << c.name;
    }
    // A path that does not exist gives no image, just like a malformed file.
    EXPECT_FALSE(ImageLib::load_tga_file("/no/such/file.tga"));
}

// ---- PNG ---------------------------------------------------------------------------

TEST(ImageLibPng, WriterStoresRgbaAndReadsBackExactly) {
    kiln_test::TempDir dir;
    // Includes fully and nearly transparent pixels, whose colours would change if either side
    // multiplied them by alpha.
    const Pixels px = {0x80FF0000, 0xFF00FF00, 0x00000000, 0x7F123456, 0xFFFFFFFF, 0x01ABCDEF};
    write_our_png(dir, "out.png", 3, 2, px);
    int w = 0, h = 0;
    // Reading with libpng directly keeps a channel swap shared by our writer and reader from
    // cancelling out.
    std::vector<std::uint8_t> rgba = read_png_rgba(dir.file("out.png"), w, h);
    ASSERT_EQ(rgba.size(), 24u);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // The first two pixels, 0x80FF0000 and 0xFF00FF00, have to be stored as red, green, blue,
    // alpha.
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 8),
              (std::vector<std::uint8_t>{255, 0, 0, 128, 0, 255, 0, 255}));
    EXPECT_EQ(pixels_of(ImageLib::load_png_file(dir.file("out.png"))), px);
}

TEST(ImageLibPng, ReadsEveryLayoutAsArgb) {
    using Rows = std::vector<std::vector<std::uint8_t>>;
    struct Case {
        const char* name;
        PngSpec spec;
        Rows rows;
        Pixels expected;
    };
    auto spec = [](int w, int h, int depth, int type, bool interlaced = false) {
        PngSpec s;
        s.width = w;
        s.height = h;
        s.bit_depth = depth;
        s.colour_type = type;
        s.interlaced = interlaced;
        return s;
    };
    PngSpec rgba16 = spec(2, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA);
    PngSpec palette = spec(3, 1, 8, PNG_COLOR_TYPE_PALETTE);
    palette.palette_rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    palette.trns = {0, 128};  // entry 2 has no alpha given: opaque
    PngSpec grey_trns = spec(3, 1, 8, PNG_COLOR_TYPE_GRAY);
    // The two bytes form the grey value 64, so only samples equal to 0x40 turn transparent while
    // 0x41 stays opaque.
    grey_trns.trns = {0, 0x40};
    PngSpec grey2 = spec(4, 1, 2, PNG_COLOR_TYPE_GRAY);
    PngSpec rgb = spec(1, 1, 8, PNG_COLOR_TYPE_RGB);
    PngSpec interlaced = spec(5, 5, 8, PNG_COLOR_TYPE_RGB_ALPHA, true);
    Rows interlaced_rows;
    Pixels interlaced_px;
    for (int y = 0; y < 5; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < 5; ++x) {
            // The largest values are 160 for red and 200 for green, so nothing wraps. Red follows
            // the row and green the column, which makes every pixel distinct and exposes a
            // misplaced interlace pass.
            std::uint8_t r = std::uint8_t(y * 40), g = std::uint8_t(x * 50), b = std::uint8_t(x + y), a = 200;
            row.insert(row.end(), {r, g, b, a});
            interlaced_px.push_back(std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b);
        }
        interlaced_rows.push_back(row);
    }
    PngSpec interlaced16 = interlaced;
    interlaced16.bit_depth = 16;
    Rows interlaced16_rows;
    for (const auto& r : interlaced_rows) {
        std::vector<std::uint8_t> wide;
        // Each sample gets 0x7F as its low byte, so reducing it to the high byte gives the 8-bit
        // picture back and both cases can share interlaced_px.
        for (std::uint8_t v : r) wide.insert(wide.end(), {v, 0x7F});
        interlaced16_rows.push_back(wide);
    }
    // In the first case 0x12FF must become 0x12: the low byte is dropped, where rounding would
    // give 0x13. The grey byte 0x1B holds the two-bit samples 0, 1, 2 and 3, which spread to 00,
    // 55, AA and FF.
    const Case cases[] = {
        {"16-bit samples", rgba16, {{0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0x80, 0x01, 1, 2, 3, 4, 5, 6, 7, 8}},
         {0x80123456, 0x07010305}},
        {"palette with transparency", palette, {{0, 1, 2}}, {0x000A141E, 0x8028323C, 0xFF46505A}},
        {"grey with a transparent value", grey_trns, {{0x40, 0x41, 0xFF}}, {0x00404040, 0xFF414141, 0xFFFFFFFF}},
        {"two-bit grey", grey2, {{0x1B}}, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
        {"RGB gets an opaque alpha", rgb, {{1, 2, 3}}, {0xFF010203}},
        {"interlaced", interlaced, interlaced_rows, interlaced_px},
        {"interlaced 16-bit", interlaced16, interlaced16_rows, interlaced_px},
    };
    for (const Case& c : cases) {
        kiln_test::TempDir dir;
        // Written by the libpng fixture because our own writer takes only 32-bit pixels and could
        // not produce these layouts.
        write_png(dir.file("p.png"), c.spec, c.rows);
        ImagePtr img = ImageLib::load_png_file(dir.file("p.png"));
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(img->width, c.spec.width) << c.name;
        EXPECT_EQ(img->height, c.spec.height) << c.name;
        EXPECT_EQ(pixels_of(img), c.expected) << c.name;
    }
}

TEST(ImageLibPng, RefusesBrokenFiles) {
    kiln_test::TempDir dir;
    write_our_png(dir, "ok.png", 2, 2, {1, 2, 3, 4});
    std::string good = kiln_test::read_file(dir.file("ok.png"));
    // The first two cases are cut from a file our writer produced: one ends halfway, the other
    // after the 8-byte PNG signature.
    const std::pair<const char*, std::string> cases[] = {
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 8)},
        {"not a PNG", "GIF89a and more"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        kiln_test::write_file(dir.file("bad.png"), bytes);
        EXPECT_FALSE(ImageLib::load_png_file(dir.file("bad.png"))) << name;
    }
}

TEST(ImageLibPng, WriterReportsAFileItCannotCreate) {
    ImageLib::Image img;
    img.width = img.height = 1;
    // The image itself is complete, so the missing folder is what makes both writers fail.
    img.pixels.reset(new std::uint32_t[1]{0});
    EXPECT_FALSE(ImageLib::write_png_image("/no/such/folder/x.png", img));
    EXPECT_FALSE(ImageLib::write_jpeg_image("/no/such/folder/x.jpg", img));
}

// ---- JPEG --------------------------------------------------------------------------

TEST(ImageLibJpeg, GreyBecomesOpaqueGrey) {
    kiln_test::TempDir dir;
    write_jpeg(dir.file("g.jpg"), 8, 8, 1, std::vector<std::uint8_t>(64, 0x40));
    ImagePtr img = ImageLib::load_jpeg_file(dir.file("g.jpg"));
    ASSERT_TRUE(img);
    // Exact equality holds despite the lossy format, because a flat 8x8 block has only an average
    // term, which quality 100 keeps unrounded.
    EXPECT_EQ(pixels_of(img), Pixels(64, 0xFF404040));
}

TEST(ImageLibJpeg, WriterRoundTripKeepsColoursClose) {
    kiln_test::TempDir dir;
    ImageLib::Image img;
    img.width = 16;
    img.height = 16;
    img.pixels.reset(new std::uint32_t[256]);
    // All pixels are equal, so block edges and reduced colour resolution add no error, and what
    // remains comes from colour conversion and rounding.
    std::fill(img.pixels.get(), img.pixels.get() + 256, 0x00C83214);  // alpha is dropped
    ASSERT_TRUE(ImageLib::write_jpeg_image(dir.file("out.jpg"), img));
    ImagePtr back = ImageLib::load_jpeg_file(dir.file("out.jpg"));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 16);
    ASSERT_EQ(back->height, 16);
    for (int i = 0; i < 256; ++i) {
        std::uint32_t got = back->pixels[i];
        // The source alpha was 0, so FF here shows that the reader supplies an opaque alpha of its
        // own.
        EXPECT_EQ(got >> 24, 0xFFu);
        // The tolerance of 4 absorbs the rounding of the lossy round trip but would still catch
        // swapped channels, since C8, 32 and 14 lie much further apart.
        EXPECT_NEAR(int((got >> 16) & 0xFF), 0xC8, 4);
        EXPECT_NEAR(int((got >> 8) & 0xFF), 0x32, 4);
        EXPECT_NEAR(int(got & 0xFF), 0x14, 4);
    }
}

TEST(ImageLibJpeg, RefusesWhatItCannotRead) {
    kiln_test::TempDir dir;
    // Four components make the fixture write CMYK: 8 x 8 x 4 gives the 256 samples.
    write_jpeg(dir.file("cmyk.jpg"), 8, 8, 4, std::vector<std::uint8_t>(256, 0x80));
    EXPECT_FALSE(ImageLib::load_jpeg_file(dir.file("cmyk.jpg")));
    kiln_test::write_file(dir.file("empty.jpg"), "");
    EXPECT_FALSE(ImageLib::load_jpeg_file(dir.file("empty.jpg")));
    kiln_test::write_file(dir.file("text.jpg"), "not a jpeg at all");
    EXPECT_FALSE(ImageLib::load_jpeg_file(dir.file("text.jpg")));
    // A file cut short still gives a picture of its full size: the library
    // ends the data with an end marker of its own.
    std::vector<std::uint8_t> noise(64 * 64 * 3);
    // The remainder stays below 251 and so fits a byte. Quickly varying samples compress badly,
    // which makes the picture data outweigh the headers, so a cut at half falls inside that data.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 7919 % 251);
    write_jpeg(dir.file("full.jpg"), 64, 64, 3, noise);
    std::string bytes = kiln_test::read_file(dir.file("full.jpg"));
    kiln_test::write_file(dir.file("cut.jpg"), bytes.substr(0, bytes.size() / 2));
    ImagePtr cut = ImageLib::load_jpeg_file(dir.file("cut.jpg"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width, 64);
}

// Counts the reads that reach the file layer.
class CountingPak : public PakInterface {
public:
    // Counts the call and then lets the base class do the real read, so the loader sees ordinary
    // file behaviour.
    std::size_t read(void* buffer, std::size_t element_size, std::size_t count, ArchiveFileHandle* handle) override {
        ++reads;
        return PakInterface::read(buffer, element_size, count, handle);
    }
    int reads = 0;
};

TEST(ImageLibJpeg, ACutFileEndsAfterOneEndMarkerOfOurOwn) {
    // Start of image, then a marker whose length the file no longer holds:
    // the end marker we supply is read as that length, and the library then
    // skips far past the end. It must not ask the file layer over and over.
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("cut.jpg"), std::string("\xFF\xD8\xFF\xE0", 4));
    CountingPak pak;
    PakInterface* previous = set_shared_pak_interface(&pak);
    ImagePtr img = ImageLib::load_jpeg_file(dir.file("cut.jpg"));
    // The local pak must stop being the shared one before it goes out of scope, so this comes
    // ahead of the checks.
    set_shared_pak_interface(previous);
    EXPECT_FALSE(img);
    // The 4 bytes, then the one read that finds the end.
    EXPECT_EQ(pak.reads, 2);
}

// ---- JPEG-2000 ---------------------------------------------------------------------

class ImageLibJpeg2000 : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT has left the test body, so a loaded codec does not carry
    // over into the next test.
    void TearDown() override { ImageLib::free_j2k_codec(); }
};

TEST_F(ImageLibJpeg2000, DecodesThroughTheCodecWhenItIsLoaded) {
    kiln_test::TempDir dir;
    Pixels px = {0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFF806040, 0xFF0A0B0C, 0xFFC0FFEE};
    ASSERT_TRUE(write_j2k(dir.file("p.j2k"), 3, 2, px, false));
    ASSERT_TRUE(write_j2k(dir.file("q.jp2"), 3, 2, px, true));

    // Makes sure the first lookup really runs without a codec, whatever ran before.
    ImageLib::free_j2k_codec();
    EXPECT_FALSE(ImageLib::image(dir.file("p"), false)) << "no codec loaded";

    ASSERT_TRUE(ImageLib::load_j2k_codec());
    // Equality can be exact because the fixture encodes losslessly and all the source pixels are
    // opaque. The name without an extension shows that the lookup tries .j2k as well.
    EXPECT_EQ(pixels_of(ImageLib::image(dir.file("p"), false)), px);
    EXPECT_EQ(pixels_of(ImageLib::image(dir.file("q.jp2"), false)), px);
    // Opens with the two markers that start a codestream and then breaks off into text, so the
    // data looks right at first and fails in decoding.
    kiln_test::write_file(dir.file("bad.j2k"), "\xFF\x4F\xFF\x51 broken");
    EXPECT_FALSE(ImageLib::load_jpeg2000_file(dir.file("bad.j2k")));
}

int old_version() { return 0x110000; }
void* stub() { return nullptr; }
// Stands in for a codec's symbol lookup. Every name resolves to something non-null, so loading
// finds all its entries, and only the reported version 0x110000 sets this codec apart.
void* old_codec_entry(const char* name) {
    if (std::string(name) == "J2K_getVersion") return reinterpret_cast<void*>(old_version);
    return reinterpret_cast<void*>(stub);
}

TEST_F(ImageLibJpeg2000, TooOldCodecIsDroppedForTheRun) {
    kiln_test::TempDir dir;
    ASSERT_TRUE(write_j2k(dir.file("p.j2k"), 1, 1, {0xFF102030}, false));
    // Static storage keeps the table alive after the test body ends, when TearDown still has the
    // codec to free.
    static const ImageLib::J2kCodecLibrary old_codec = {old_codec_entry};
    // Loading succeeds even with the old version; the refusal comes only when a picture is read.
    ASSERT_TRUE(ImageLib::load_j2k_codec(&old_codec));
    EXPECT_FALSE(ImageLib::load_jpeg2000_file(dir.file("p.j2k")));
    // The second attempt checks that the codec stays dropped and that reading without it still
    // fails cleanly.
    EXPECT_FALSE(ImageLib::load_jpeg2000_file(dir.file("p.j2k")));
    // Loading the codec again at the next start-up brings it back.
    ASSERT_TRUE(ImageLib::load_j2k_codec());
    // The same file now loads, so the two refusals above were due to the codec and not to the
    // picture.
    EXPECT_TRUE(ImageLib::load_jpeg2000_file(dir.file("p.j2k")));
}

}  // namespace
