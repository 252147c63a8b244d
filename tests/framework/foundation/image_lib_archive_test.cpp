// Image and XML files come out of the archive when it holds them, from the
// disk otherwise.
#include <gtest/gtest.h>

#include "framework/foundation/image_lib.h"
#include "framework/foundation/pak_archive.h"
#include "framework/foundation/pak_interface.h"
#include "framework/foundation/xml_parser.h"
#include "image_lib_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using kiln_test::TempDir;

// Makes an empty PakInterface the shared one while a test runs, with a temporary folder as the
// current directory, so that one relative name can be looked up both in the archive and on disk.
class ArchiveReads : public ::testing::Test {
protected:
    ArchiveReads() : cwd(dir.path()) { previous = set_shared_pak_interface(&pak); }
    // The body runs before the members are destroyed, so the shared pointer stops naming pak
    // before pak goes away.
    ~ArchiveReads() override { set_shared_pak_interface(previous); }

    // Builds main.pak from files laid out in a second temporary folder. The packed data therefore
    // never lies loose in dir, where a disk lookup could find it and hide a failed archive read.
    void pack(const std::vector<std::pair<std::string, std::string>>& files) {
        TempDir src;
        for (const auto& [name, data] : files) kiln_test::write_file(src.file(name), data);
        std::string error;
        ASSERT_TRUE(write_pak_archive_from_folder(src.path(), dir.file("main.pak"), &error)) << error;
        // The relative name works because cwd has made dir, the folder main.pak was written to,
        // the current directory.
        ASSERT_TRUE(pak.add_archive("main.pak"));
    }

    // Must stand before cwd, whose initializer uses dir.path(); destruction runs in reverse, so
    // cwd goes before dir.
    TempDir dir;
    kiln_test::ScopedCwd cwd;
    PakInterface pak;
    PakInterface* previous = nullptr;
};

TEST_F(ArchiveReads, ImagesComeFromTheArchiveBeforeTheDisk) {
    using image_lib_test::tga_file;
    kiln_test::write_file(dir.file("data/pic.tga"), tga_file(1, 1, {0xFF999999}));  // hidden by the archive
    kiln_test::write_file(dir.file("data/_pic.tga"), tga_file(1, 1, {0xFF000042}));  // only on disk
    pack({{"data/pic.tga", tga_file(1, 1, {0xFF123456})}});
    ImageLib::ImagePtr img = ImageLib::image("Data\\PIC", true);
    ASSERT_TRUE(img);
    // The colour 123456 is from the archive entry, and the blue byte 42 of _pic.tga on disk has
    // become the alpha.
    EXPECT_EQ(img->pixels[0], 0x42123456u);
}

TEST_F(ArchiveReads, EveryFormatReadsFromAnEntry) {
    TempDir work;
    ImageLib::Image src;
    src.width = 2;
    src.height = 1;
    src.pixels.reset(new std::uint32_t[2]{0x80FF0000, 0xFF00FF00});
    ASSERT_TRUE(ImageLib::write_png_image(work.file("p.png"), src));
    image_lib_test::write_jpeg(work.file("g.jpg"), 8, 8, 1, std::vector<std::uint8_t>(64, 0x40));
    ASSERT_TRUE(image_lib_test::write_j2k(work.file("j.j2k"), 1, 1, {0xFF102030}, false));
    image_lib_test::GifOptions gif;
    pack({{"p.png", kiln_test::read_file(work.file("p.png"))},
          {"g.jpg", kiln_test::read_file(work.file("g.jpg"))},
          {"j.j2k", kiln_test::read_file(work.file("j.j2k"))},
          {"a.gif", image_lib_test::gif_file(1, 1, {3}, gif)}});
    ImageLib::load_j2k_codec();
    struct Case {
        const char* name;
        std::uint32_t first_pixel;
    };
    // The grey sample 0x40 fills all three colour channels; palette index 3 works out to
    // 0xFF03FC01.
    const Case cases[] = {{"p", 0x80FF0000}, {"g", 0xFF404040}, {"j", 0xFF102030}, {"a", image_lib_test::gif_palette_colour(3)}};
    for (const Case& c : cases) {
        ImageLib::ImagePtr img = ImageLib::image(c.name, false);
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(img->pixels[0], c.first_pixel) << c.name;
    }
    ImageLib::free_j2k_codec();
}

TEST_F(ArchiveReads, XmlKeepsEveryByteOfAnEntry) {
    // Characters read from an entry skip carriage returns and push-backs
    // only step back one byte; the byte-order-mark check must not lose the
    // first byte of a file that starts with a line end.
    pack({{"a.xml", "<a\r\n x=\"1\"/>"}, {"b.xml", "\xEF\xBB\xBF\r\n<b>\xD0\x96</b>"}});
    Kiln::XMLParser a;
    ASSERT_TRUE(a.open_file("a.xml"));
    Kiln::XmlElementRecord r;
    ASSERT_TRUE(a.read_next_element(r));
    EXPECT_EQ(r.value, L"a");
    EXPECT_EQ(r.attributes[L"x"], L"1");
    EXPECT_EQ(a.line_number, 2);

    Kiln::XMLParser b;
    ASSERT_TRUE(b.open_file("B.XML"));
    ASSERT_TRUE(b.read_next_element(r));
    // The second read gives the text inside b, where the bytes D0 96 are UTF-8 for U+0416.
    ASSERT_TRUE(b.read_next_element(r));
    EXPECT_EQ(r.value, L"\x0416");
}

}  // namespace
