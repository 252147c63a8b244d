// The spinning coin as the game reads it back: the picture and its
// animation file load through the language skin, and every trimmed frame,
// played by an animation spot, puts the untrimmed frame's pixels back in
// place.
#include "tools/make_game_data/coin.h"

#include <gtest/gtest.h>

#include "tests/tovik/kiln/gui/gui_test_support.h"
#include "tests/tovik/kiln/gui/spot_test_support.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/gui/animation_spot.h"

namespace {

TEST(Coin, TrimmedFramesDrawTheWholeFramesBack) {
    const std::string picture = std::string(KILN_GAME_DATA_DIR) + "/gui/images/coin.png";
    const std::string frames_file = std::string(KILN_GAME_DATA_DIR) + "/gui/images/coin_anim.dat";

    // The file holds its count in the long form.
    {
        tovik::io::IFStream in(frames_file);
        std::uint8_t version = 0;
        std::uint32_t marker = 0, count = 0;
        ASSERT_TRUE(in.read_byte(version) && in.read_dword(marker) && in.read_dword(count));
        EXPECT_EQ(marker, 0xFFFFFFFEu);
        EXPECT_EQ(count, std::uint32_t(game_data::coin_frame_count));
    }

    gui_test::ScopedLanguageSkin language("<menu/>");
    tovik::kiln::SkinImagePtr image = tovik::kiln::skin().load_image(picture);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, game_data::coin_frame_size);
    EXPECT_EQ(image->height, game_data::coin_frame_size * game_data::coin_frame_count);
    image->rows = game_data::coin_frame_count;

    tovik::kiln::AnimationSpot spot;
    spot.set_animation(image.get());
    ASSERT_EQ(spot.frame_count(), game_data::coin_frame_count);
    EXPECT_EQ(spot.size(), (tovik::math::Dimensions2<int>{game_data::coin_frame_size, game_data::coin_frame_size}));
    spot.set_duration(0.8f);
    spot.play();

    const auto frames = game_data::coin_frames();
    int trimmed = 0;
    for (int k = 0; k < game_data::coin_frame_count; ++k) {
        ASSERT_EQ(spot.current_frame(), k);
        const Kiln::Rect r = spot.frame_rect();
        // Inside the picture, and some smaller than a whole frame.
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= image->width && r.y + r.height <= image->height) << k;
        if (r.width < game_data::coin_frame_size) ++trimmed;

        Kiln::MemoryImage target;
        spot_test::blank(target, game_data::coin_frame_size, game_data::coin_frame_size);
        {
            Kiln::Graphics g(&target);
            spot.draw(g);
        }
        const std::uint32_t* drawn = target.pixels();
        int differing = 0;
        for (std::size_t i = 0; i < frames[k].size(); ++i) {
            const std::uint32_t want = frames[k][i];
            // Fully transparent pixels may keep any colour.
            if ((want >> 24) == 0 ? (drawn[i] >> 24) != 0 : !spot_test::near(drawn[i], want)) ++differing;
        }
        EXPECT_EQ(differing, 0) << "frame " << k;
        spot.update(0.1f);
    }
    EXPECT_GE(trimmed, 4);
}

}  // namespace
