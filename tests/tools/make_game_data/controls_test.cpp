/*
 * Writes the control pictures into two temporary folders, decodes the PNG files and compares them
 * with the generator's own table of names and sizes. A second test takes the slider track apart
 * column by column.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/foundation/image_lib.h"
#include "tests/support/test_support.h"
#include "tools/make_game_data/controls.h"

namespace {

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ControlPictures, EveryPictureIsWrittenAtItsSizeTheSameEachTime) {
    kiln_test::TempDir first, second;
    game_data::make_control_pictures(first.file("controls"));
    game_data::make_control_pictures(second.file("controls"));
    const auto pictures = game_data::control_pictures();
    ASSERT_EQ(pictures.size(), 21u);
    for (const game_data::ControlPicture& p : pictures) {
        const std::string path = first.file("controls/" + p.file);
        ImageLib::ImagePtr image = ImageLib::load_png_file(path);
        ASSERT_TRUE(image) << p.file;
        EXPECT_EQ(image->width, p.width) << p.file;
        EXPECT_EQ(image->height, p.height) << p.file;
        bool any_visible = false;
        // Alpha sits in the top byte of a pixel, so a picture of the right size with nothing drawn
        // on it still fails.
        for (int i = 0; i < image->width * image->height; ++i) any_visible |= (image->pixels[i] >> 24) != 0;
        EXPECT_TRUE(any_visible) << p.file;
        EXPECT_EQ(bytes_of(path), bytes_of(second.file("controls/" + p.file))) << p.file;
    }
}

TEST(ControlPictures, TheTracksMiddleSliceRepeatsWithoutASeam) {
    kiln_test::TempDir dir;
    game_data::make_control_pictures(dir.path());
    ImageLib::ImagePtr track = ImageLib::load_png_file(dir.file("slider_track.png"));
    ASSERT_TRUE(track);
    // The middle third has to equal its own first column in every row. A 96 pixel wide track gives
    // a slice of 32, so columns 32 to 63 are compared with column 32.
    const int slice = track->width / 3;
    for (int y = 0; y < track->height; ++y)
        for (int x = slice; x < 2 * slice; ++x)
            EXPECT_EQ(track->pixels[y * track->width + x], track->pixels[y * track->width + slice]) << x << "," << y;
}

}  // namespace
