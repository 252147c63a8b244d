// The headless sample page of image-font and system-font text (colour
// escapes, scaling, shadows, centring, word wrap, Windows-1251 and wide
// text) against a stored reference picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/foundation/image_lib.h"
#include "tests/support/test_support.h"

namespace {

TEST(TextRender, SamplePageMatchesTheReference) {
    kiln_test::TempDir dir;
    const std::string program = std::string(KILN_BINARY_DIR) + "/tools/render_text_sample";
    const std::string out = dir.file("page.png");
    ASSERT_EQ(std::system(("\"" + program + "\" \"" + out + "\"").c_str()), 0);

    ImageLib::ImagePtr page = ImageLib::load_png_file(out);
    ImageLib::ImagePtr reference = ImageLib::load_png_file(kiln_test::test_data_dir() + "graphics/text_render_reference.png");
    ASSERT_TRUE(page && reference);
    ASSERT_EQ(page->width, 1024);
    ASSERT_EQ(page->height, 768);
    ASSERT_EQ(reference->width, page->width);
    ASSERT_EQ(reference->height, page->height);

    // Anti-aliasing may differ by a few levels; whole glyphs may not move.
    long long far_off = 0;
    long long total_difference = 0;
    const long long count = (long long)page->width * page->height;
    for (long long i = 0; i < count; ++i) {
        int worst = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int((page->pixels[i] >> shift) & 0xFF);
            const int b = int((reference->pixels[i] >> shift) & 0xFF);
            worst = std::max(worst, std::abs(a - b));
        }
        total_difference += worst;
        if (worst > 48) ++far_off;
    }
    EXPECT_LE(far_off, count / 1000) << "pixels far from the reference";
    EXPECT_LE(total_difference, count) << "mean difference above one level";
}

}  // namespace
