// The play-field helpers: random points, the variant sound player, the data
// root and path normalisation, field positions and the picture helpers.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/app/sound_front.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/play_field_helpers.h"
#include "logic/game.h"
#include "logic/position.h"
#include "platform/crt_rand.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/framework/app/sound_test_helpers.h"
#include "tests/logic/test_creator.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/file.h"
#include "tovik/kiln/sound.h"

namespace {

using namespace tovik::game;

// Checks free helper functions on inputs small enough to work out by hand. Helpers that draw
// random numbers are pinned by seeding crt_rand, either to replay the same draws beside the call
// or to sweep many seeds and test bounds. Sound choices go to a recording player instead of the
// sound system, and field positions are read through a Game given one plane. Picture tests build
// images from pixel lists, run the helper and compare the pixels, within one step per channel
// where scaling or blending may round and exactly elsewhere.
std::shared_ptr<Kiln::MemoryImage> image_of(int w, int h, const std::vector<std::uint32_t>& pixels) {
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    image->set_pixels(pixels.data(), w, h, true);
    return image;
}

// Returns a copy in row order, so the result stays as it was when the image is drawn on again.
std::vector<std::uint32_t> pixels_of(Kiln::MemoryImage& image) {
    const std::uint32_t* p = image.pixels();
    return std::vector<std::uint32_t>(p, p + image.pixel_count());
}

// The blits may round a channel by one: channels are compared within 1.
bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        // The channels are taken as int because the differences below may be negative; unsigned
        // ones would wrap to huge values. Channels 0x10 and 0x11 pass, 0x10 and 0x12 do not.
        const int x = int(a >> shift & 0xFF), y = int(b >> shift & 0xFF);
        if (x - y > 1 || y - x > 1) return false;
    }
    return true;
}

::testing::AssertionResult near_all(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want) {
    // Sizes are compared first because the loop indexes both lists by the length of the first.
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "size " << got.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!near(got[i], want[i]))
            return ::testing::AssertionFailure() << "pixel " << i << ": " << std::hex << got[i] << " for " << want[i];
    return ::testing::AssertionSuccess();
}

TEST(RandomPointInArea, AreaNarrowerThanTheBoxGivesItsMiddleLine) {
    // 100 wide, 10 high; the box is 20 x 30, so it fits only across.
    const Area area = make_area({0, 0}, {100, 0}, {100, 10}, {0, 10});
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        platform::crt_srand(seed);
        const PointF p = random_point_in_area(area, 20, 30);
        // The box is 30 high in an area of 10, so y has no room to vary and stays at 10 / 2 = 5.
        // Across, half the box's width of 20 is kept free at both ends, which leaves x between 10
        // and 90.
        ASSERT_EQ(p.y, 5.0f) << seed;
        ASSERT_GE(p.x, 10.0f) << seed;
        ASSERT_LE(p.x, 90.0f) << seed;
    }
}

TEST(RandomPointInArea, DrawsAlongTheSecondEdgeFirstAndKeepsTheBoxInside) {
    EXPECT_EQ(random_point_in_area(Area{}, 5, 5), PointF(0, 0));

    const Area area = make_area({10, 20}, {110, 20}, {110, 70}, {10, 70});
    // Reads the two numbers this seed yields, then seeds again so that the helper draws the same
    // two. Swapping its draws would swap first and second in the expectations below.
    platform::crt_srand(7);
    const int first = platform::crt_rand();
    const int second = platform::crt_rand();
    platform::crt_srand(7);
    const PointF p = random_point_in_area(area, 0, 0);
    // A draw runs from 0 to 32767, so 0 gives y = 20 and 32767 gives y = 70, both edges included.
    // The box has no size here, so no margin is taken off.
    EXPECT_FLOAT_EQ(p.y, 20 + first * 50.0f / 32767);
    EXPECT_FLOAT_EQ(p.x, 10 + second * 100.0f / 32767);

    // A turned area: the box's half extent along each edge stays free.
    const Area turned = make_area({0, 0}, {100, 100}, {50, 150}, {-50, 50});
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        platform::crt_srand(seed);
        const PointF q = random_point_in_area(turned, 10, 10);
        // Projects the point on the area's own edges, which run along (1, 1) and (-1, 1). A 10 x
        // 10 box reaches (5 + 5) / sqrt(2) = 5 * sqrt(2), about 7.07, along either of them, and
        // that is the margin checked; 1e-3 allows for float rounding.
        const float along_u = (q.x + q.y) / std::sqrt(2.0f);
        const float along_v = (q.y - q.x) / std::sqrt(2.0f);
        ASSERT_GE(along_u, 5 * std::sqrt(2.0f) - 1e-3f);
        ASSERT_LE(along_u, 100 * std::sqrt(2.0f) - 5 * std::sqrt(2.0f) + 1e-3f);
        ASSERT_GE(along_v, 5 * std::sqrt(2.0f) - 1e-3f);
    }
    // A degenerate area (A = B = D) gives A, not NaN.
    const Area point = make_area({3, 4}, {3, 4}, {3, 4}, {3, 4});
    EXPECT_EQ(random_point_in_area(point, 2, 2), PointF(3, 4));
}

TEST(RandomBorderPoint, NeverOnTheLeftSide) {
    const float w = 40, h = 20;
    std::set<int> sides;
    for (std::uint32_t seed = 1; seed <= 500; ++seed) {
        platform::crt_srand(seed);
        const PointF p = random_border_point(w, h);
        // The border lies half a box outside the 1024 x 768 field: for 40 x 20 the top is y = -10,
        // the right x = 1044 and the bottom y = 778. Top is tested first, so the upper right
        // corner counts as top.
        if (p.y == -h / 2) {
            sides.insert(0);
            ASSERT_GE(p.x, -w / 2);
            ASSERT_LE(p.x, 1024 + w / 2);
        } else if (p.x == 1024 + w / 2) {
            sides.insert(1);
            ASSERT_LE(p.y, 768 + h / 2);
        } else {
            sides.insert(2);
            ASSERT_EQ(p.y, 768 + h / 2) << seed;
            ASSERT_GE(p.x, -w / 2);
        }
        // The left side's inner points are never chosen.
        ASSERT_FALSE(p.x == -w / 2 && p.y > -h / 2 && p.y < 768 + h / 2) << seed;
    }
    // Without this the bounds above would also pass if one side were picked for all 500 seeds.
    EXPECT_EQ(sides.size(), 3u);
}

// --- the variant sound player -------------------------------------------------

class SoundVariantTest : public sound_test::SoundFixture {
protected:
    std::vector<std::string> played;
    SoundPlayer recorder = [this](const std::string& path) { played.push_back(path); };
};

TEST_F(SoundVariantTest, PlaysOneOfTheNumberedVariants) {
    write("data/sound/x_0.wav", "a");
    write("data/sound/x_1.ogg", "b");
    write("data/sound/x_3.wav", "not counted: x_2 is missing");
    std::set<std::string> seen;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        platform::crt_srand(seed);
        // Two variants count, x_0 and x_1, since numbering stops at the gap. The pick is one draw
        // modulo 2, and seeding again lets the player repeat that draw.
        const int pick = platform::crt_rand() % 2;
        platform::crt_srand(seed);
        played.clear();
        play_sound_variant("data/sound/x", recorder);
        ASSERT_EQ(played, std::vector<std::string>{"data/sound/x_" + std::to_string(pick)});
        seen.insert(played[0]);
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SoundVariantTest, WithoutVariantsPlaysTheFirstAndThenTheNameItself) {
    play_sound_variant("data/sound/y", recorder);
    // The first numbered name is asked for even though no such file exists. The plain name follows
    // only in the next case, where z.wav is there to be found.
    EXPECT_EQ(played, std::vector<std::string>{"data/sound/y_0"});

    write("data/sound/z.wav", "z");
    played.clear();
    play_sound_variant("data/sound/z", recorder);
    EXPECT_EQ(played, (std::vector<std::string>{"data/sound/z_0", "data/sound/z"}));
}

TEST_F(SoundVariantTest, TheSoundHelperLeavesThePlaceholderThatIsTheOnlyVariantAfterwards) {
    Kiln::SoundFront front;
    front.set_sound_objects(std::make_unique<Kiln::DSoundManager>(reinterpret_cast<void*>(1), false),
                            std::make_unique<Kiln::MusicInterface>());
    // The front is a local object installed globally, so the previous one has to be put back
    // before this test returns.
    Kiln::SoundFront* previous = tovik::kiln::set_sound_front(&front);
    write("data/sound/w.wav", "w");
    play_sound_variant("data/sound/w");
    EXPECT_TRUE(std::filesystem::exists(dir.file("data/sound/w_0.wav")));
    played.clear();
    // Played through the recorder, w would have given w_0 and then w, as z does above. The file
    // left by the first call now counts as a variant, so w_0 is played alone.
    play_sound_variant("data/sound/w", recorder);
    EXPECT_EQ(played, std::vector<std::string>{"data/sound/w_0"});
    tovik::kiln::set_sound_front(previous);
}

// --- data root and paths ------------------------------------------------------

TEST(NormalizePath, Table) {
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd(dir.path());
    // Taken after the change of folder, and lowered because normalising lowers the whole path.
    const std::string here = platform::ascii_lower_copy(platform::current_folder());
    // Backslashes become slashes and a closing slash is added. A parent step removes the name
    // before it, so a/b/../../ shrinks to a single dot, while a step with nothing left to remove
    // is kept, as in a/../../x giving ../x/. A name that merely starts with two dots, like ..abc,
    // is an ordinary name.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {".\\Data\\..\\Data", here + "/./data/"},
        {"C:\\A\\B\\..\\", "c:/a/"},
        {"Data/", "data/"},
        {"a/b/../../", "."},
        {"a/../../x", "../x/"},
        {"/../x/", "/../x/"},
        {"c:/../x", "c:/../x/"},
        {"/q/r/../../../s", "/../s/"},
        {"/p/..abc/../t", "/p/t/"},
        {"/p/..abc/x", "/p/..abc/x/"},
        {"/p/q/..", "/p/"},
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        normalize_path(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(DataRoot, IsNormalisedAndPrefixed) {
    // The data root is shared by the whole process, so it is saved here and restored at the end
    // for the tests that follow.
    const std::string previous = tovik::data_dir();
    set_data_path("Game\\Data");
    EXPECT_EQ(data_path(), "game/data/");
    EXPECT_EQ(with_data_root("skin_en.xml"), "game/data/skin_en.xml");
    tovik::set_data_dir(previous);
}

// --- field positions ----------------------------------------------------------

TEST(PositionOnField, PlaneOffsetMovesThePoint) {
    logic::Game game;
    game.planes().push_back(boost::make_shared<logic::Plane>(VectorF(-512, 8), 2048.0f, 768.0f));
    const logic::Position on_plane(0, 0, logic::PointF(600, 100), 0, true);
    // The plane's offset is added to the point: 600 - 512 = 88 and 100 + 8 = 108. Plane index -1
    // below means no plane, so the point comes back unchanged.
    EXPECT_EQ(position_on_field(game, on_plane), PointF(88, 108));
    const logic::Position without_plane(0, -1, logic::PointF(600, 100), 0, true);
    EXPECT_EQ(position_on_field(game, without_plane), PointF(600, 100));
}

TEST(ShadowTopLeft, FieldPointLessTheJunctionPointPlusTheOffset) {
    logic_test::TestCreator creator;
    auto shadow = boost::make_shared<logic::ShadowData>();
    shadow->junction_point = VectorF(10, 4);
    creator.objs.data().shadows["cup_sh.png"] = shadow;
    logic::Game game;
    game.take_creator(creator);
    game.planes().push_back(boost::make_shared<logic::Plane>(VectorF(-100, 0), 1224.0f, 768.0f));
    const logic::Position position(0, 0, logic::PointF(300, 200), 0, true);
    // x is 300 - 100 (plane) - 10 (junction) + 1 (offset) = 191, and y is 200 + 0 - 4 + 2 = 198.
    EXPECT_EQ(shadow_top_left(game, position, "cup_sh.png", PointF(1, 2)), PointF(191, 198));

    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // An unknown shadow is reported and counts as having its junction at (0, 0), which leaves 300
    // - 100 = 200 and 200.
    EXPECT_EQ(shadow_top_left(game, position, "none.png", PointF(0, 0)), PointF(200, 200));
    EXPECT_EQ(errors.text(), "EXPECT: shadow\n");
}

// --- pictures -----------------------------------------------------------------

TEST(FlipImage, MirrorsEitherWayOrBoth) {
    const std::vector<std::uint32_t> start{1, 2, 3, 4, 5, 6};  // 3 x 2
    const struct {
        bool h, v;
        std::vector<std::uint32_t> out;
    } cases[] = {
        {false, false, {1, 2, 3, 4, 5, 6}},
        {true, false, {3, 2, 1, 6, 5, 4}},
        {false, true, {4, 5, 6, 1, 2, 3}},
        {true, true, {6, 5, 4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        auto image = image_of(3, 2, start);
        flip_image(*image, c.h, c.v);
        EXPECT_EQ(pixels_of(*image), c.out) << c.h << c.v;
    }
}

TEST(DrawFrameByCorners, OddSizesCloseTheFrameFromTheFourCorners) {
    // A 4 x 4 picture, every pixel its own opaque colour 1..16.
    std::vector<std::uint32_t> source;
    // The shift keeps the blue channels of different pixels at least 16 apart, so the tolerance of
    // near cannot mistake one for another.
    for (std::uint32_t i = 1; i <= 16; ++i) source.push_back(0xFF000000u | i << 4);
    auto picture = image_of(4, 4, source);
    Kiln::MemoryImage target(nullptr);
    target.allocate(5, 5);
    std::fill(target.pixels(), target.pixels() + target.pixel_count(), 0u);
    target.bits_changed();
    Kiln::Graphics g(&target);

    // Larger than the picture: nothing.
    draw_frame_by_corners(g, picture.get(), 0, 0, 5, 3);
    EXPECT_EQ(pixels_of(target), std::vector<std::uint32_t>(25, 0u));

    // 3 x 3 at (1, 1): a = b = 1, a' = b' = 2.
    draw_frame_by_corners(g, picture.get(), 1, 1, 4, 4);
    auto px = [](std::uint32_t n) { return 0xFF000000u | n << 4; };
    // Each side of 3 splits into 1 pixel from the near edge and 2 from the far edge, so the second
    // column and second row of the picture drop out: 1, 3, 4, then 9, 11, 12, then 13, 15, 16. The
    // zero rim shows that nothing is drawn outside the rectangle.
    const std::vector<std::uint32_t> golden{
        0, 0,      0,      0,      0,  //
        0, px(1),  px(3),  px(4),  0,  //
        0, px(9),  px(11), px(12), 0,  //
        0, px(13), px(15), px(16), 0,  //
        0, 0,      0,      0,      0,
    };
    EXPECT_TRUE(near_all(pixels_of(target), golden));
}

TEST(FitImageToArea, ShrinksSoOneCellTakesHalfTheRectangle) {
    auto picture = image_of(40, 20, std::vector<std::uint32_t>(800, 0xFF336699u));
    // The 40 x 20 picture already fits inside 41 x 21, so the same object comes back instead of a
    // copy shrunk to half the rectangle.
    EXPECT_EQ(fit_image_to_area(picture, 0, 0, 41, 21), picture);

    const auto fitted = fit_image_to_area(picture, 10, 10, 30, 30);  // c = min(10/40, 10/20)
    ASSERT_NE(fitted, picture);
    EXPECT_EQ(fitted->width, 10);
    EXPECT_EQ(fitted->height, 5);
    EXPECT_TRUE(near(fitted->pixels()[0], 0xFF336699u));

    // With two rows the cell is 40 x 10: c = min(10/40, 10/10).
    picture->rows = 2;
    const auto rows = fit_image_to_area(picture, 0, 0, 20, 20);
    // The factor 0.25 comes from one cell but scales the whole picture, so 40 x 20 becomes 10 x 5
    // with both rows in it.
    EXPECT_EQ(rows->width, 10);
    EXPECT_EQ(rows->height, 5);
    EXPECT_EQ(rows->rows, 2);
}

TEST(FitImageToArea, NoSizeGivesThePictureItself) {
    auto picture = image_of(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFFu));
    // Here the rectangle has no width, and in the next call its far corner lies before its near
    // one; neither yields a usable scale.
    EXPECT_EQ(fit_image_to_area(picture, 5, 5, 5, 20), picture);
    EXPECT_EQ(fit_image_to_area(picture, 5, 5, 1, 1), picture);
    auto empty = image_of(0, 0, {});
    EXPECT_EQ(fit_image_to_area(empty, 0, 0, 0, 0), empty);
}

TEST(WstringToString, UsesTheAnsiCodePage) {
    // In code page 1251 this Cyrillic letter is the single byte C6, where UTF-8 would need two.
    EXPECT_EQ(wstring_to_string(L"ab\u0416"), std::string("ab\xC6"));
}

}  // namespace

namespace {

// A picture with transparent stretches of every length between a few
// visible pixels of random colour and alpha.
std::shared_ptr<Kiln::MemoryImage> mostly_transparent(int w, int h, std::mt19937& random) {
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h), 0u);
    for (std::uint32_t& p : pixels) {
        // One number both chooses the kind of pixel and supplies its colour. About 2 in 29 pixels
        // can be visible; those that match no branch stay 0.
        const auto r = std::uint32_t(random());
        if (r % 29 == 0) p = r | 0xFF000000u;
        else if (r % 29 == 1) p = r;  // any alpha, 0 too
        else if (r % 3 == 2) p = r & 0x00FFFFFFu;  // colour under alpha 0
    }
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    image->set_pixels(pixels.data(), w, h, false);
    return image;
}

TEST(SparsePictureTest, DrawsWhatTheWholePictureDraws) {
    // The fixed seed makes pictures and targets the same on each run, so a mismatch can be
    // reproduced.
    std::mt19937 random(20261215u);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{64, 9}, {300, 40}, {17, 3}}) {
        auto picture = mostly_transparent(w, h, random);
        const tovik::game::SparsePicture sparse(picture);
        EXPECT_TRUE(sparse.sparse()) << w;
        // Onto opaque and translucent targets, inside and cut by each edge.
        for (const std::uint32_t alpha_mask : {0xFF000000u, 0u})
            for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 4}, {-9, -2}, {80, 30}, {-w, 0}}) {
                std::vector<std::uint32_t> start(100u * 50u);
                // The first mask forces full alpha; the mask 0 keeps the random alpha, so blending
                // onto translucent pixels is covered too.
                for (std::uint32_t& p : start) p = std::uint32_t(random()) | alpha_mask;
                Kiln::MemoryImage whole(nullptr), runs(nullptr);
                whole.set_pixels(start.data(), 100, 50, false);
                runs.set_pixels(start.data(), 100, 50, false);
                Kiln::Graphics gw(&whole), gr(&runs);
                gw.draw_image(picture.get(), x, y);
                sparse.draw(gr, x, y);
                // Compared byte for byte, alpha included and with no tolerance: skipping
                // transparent stretches must not change the result even by rounding. At x = -w the
                // picture ends just left of the target.
                EXPECT_EQ(0, std::memcmp(whole.pixels(), runs.pixels(), start.size() * 4u))
                    << w << " at " << x << ";" << y << " mask " << alpha_mask;
            }
    }
    // A picture mostly covered is drawn whole.
    auto solid = std::make_shared<Kiln::MemoryImage>(nullptr);
    std::vector<std::uint32_t> opaque(64u, 0xFF102030u);
    solid->set_pixels(opaque.data(), 8, 8, false);
    EXPECT_FALSE(tovik::game::SparsePicture(solid).sparse());
}

}  // namespace
