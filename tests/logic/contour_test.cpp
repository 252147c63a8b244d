// The visible-pixel rule, outline tracing and outline bands. The bands are
// checked by hand on small pictures and against a plain transcription of
// their rules on random pictures.
#include "logic/contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tests/logic/picture_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"

namespace {

using picture_test::picture;
using picture_test::pixel_at;
using tovik::game::logic::Contour;
using tovik::game::logic::create_contour;
using tovik::game::logic::is_visible_pixel;
using tovik::math::Point2;

using ContourFixture = picture_test::SkinsFixture;

// The limit is 128 * (1 + k), stopped at 255. A k of 0.5 gives 192, -0.5 gives 64, and -1 gives 0,
// so that even alpha 0 is visible. For k = 1 the product is 256, which no alpha could reach
// without the stop.
TEST_F(ContourFixture, VisiblePixelsReachTheCorrectedThreshold) {
    struct Case {
        std::uint32_t alpha;
        float k;
        bool visible;
    };
    const Case cases[] = {
        {128, 0.0f, true},  {127, 0.0f, false}, {255, 0.0f, true},   {0, 0.0f, false},
        {192, 0.5f, true},  {191, 0.5f, false}, {255, 1.0f, true},   {254, 1.0f, false},  // the limit stops at 255
        {0, -1.0f, true},   {64, -0.5f, true},  {63, -0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " k=" << c.k);
        // Alpha sits in the top byte; the lower three bytes are a colour that must not affect the
        // answer.
        EXPECT_EQ(is_visible_pixel(c.alpha << 24 | 0x123456u, c.k), c.visible);
    }
}

TEST_F(ContourFixture, TheThresholdIsReadOnceAndSharedByThreads) {
    std::vector<std::thread> threads;
    // A slot still at -1 would mean its thread never wrote. Each thread writes its own slot and
    // the slots are read after the joins, so the vector needs no lock.
    std::vector<int> seen(4, -1);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { seen[std::size_t(t)] = is_visible_pixel(0x80000000u, 0.0f) ? 1 : 0; });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(seen, std::vector<int>(4, 1));

    // A later change of the skin's value is not seen.
    skin_test::put_property(managers.common, "menu/game", "visible_pixel_alpha", "250");
    // The skin now says 250, but the kept value of 128 still decides.
    EXPECT_TRUE(is_visible_pixel(0x80000000u, 0.0f));
    // The reset drops the kept value, so the next call reads 250 and alpha 0x80, which is 128,
    // falls below it.
    tovik::game::logic::reset_visible_pixel_threshold();
    EXPECT_FALSE(is_visible_pixel(0x80000000u, 0.0f));
}

TEST_F(ContourFixture, AMissingThresholdIsReportedThenRaised) {
    kiln_test::write_file(dir.file("empty_common.xml"), skin_test::xml_file("<menu><game/></menu>"));
    tovik::kiln::set_common_skin_file(dir.file("empty_common.xml"));
    tovik::kiln::create_common_skin(resources);
    // Capturing starts after the new skin is built, so the text compared is what the pixel check
    // itself logs.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // Even a fully opaque pixel cannot be judged without a threshold; there is no default to fall
    // back on.
    EXPECT_ANY_THROW(is_visible_pixel(0xFF000000u, 0.0f));
    EXPECT_EQ(errors.text(), "EXPECT: kiln::common_skin().value_exist(\"menu/game\", \"visible_pixel_alpha\")\n");
}

TEST_F(ContourFixture, RingsOfSmallShapes) {
    using Ring = Contour::Ring;
    {
        SCOPED_TRACE("single pixel");
        auto image = picture({"...", ".#.", "..."});
        Contour contour(*image, 0.0f);
        ASSERT_EQ(contour.rings().size(), 1u);
        EXPECT_EQ(contour.rings()[0], (Ring{{1, 1}}));
        // A ring of one point has no steps, so its length is 0 and a walk of whatever distance
        // stays on that point.
        EXPECT_EQ(contour.ring_length(0), 0.0f);
        EXPECT_EQ(contour.point_at(0, 0.0f), (Point2<float>(1, 1)));
        EXPECT_EQ(contour.point_at(0, 3.0f), (Point2<float>(1, 1)));
    }
    {
        SCOPED_TRACE("filled rectangle: its border, clockwise from the top-left corner");
        auto image = picture({"......", ".###..", ".###..", ".###..", "......"});
        Contour contour(*image, 0.0f);
        EXPECT_EQ(contour.width(), 6);
        EXPECT_EQ(contour.height(), 5);
        ASSERT_EQ(contour.rings().size(), 1u);
        // The eight border pixels are listed once each and the inner pixel (2, 2) is absent.
        // Clockwise is as seen on the screen, with y growing downwards.
        EXPECT_EQ(contour.rings()[0], (Ring{{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}}));
        // Eight points give seven steps of length 1. The closing step from (1, 2) back to (1, 1)
        // is not part of the length.
        EXPECT_EQ(contour.ring_length(0), 7.0f);
    }
    {
        SCOPED_TRACE("a ring with a hole: one ring, outer border only");
        auto image = picture({"#####", "#...#", "#...#", "#####"});
        Contour contour(*image, 0.0f);
        ASSERT_EQ(contour.rings().size(), 1u);
        // A border of 5 by 4 pixels has 2 * (5 + 4) - 4 = 14 of them. The edge of the hole adds no
        // ring of its own.
        EXPECT_EQ(contour.rings()[0].size(), 14u);
        EXPECT_EQ(contour.rings()[0].front(), (Point2<int>(0, 0)));
        EXPECT_EQ(contour.rings()[0][1], (Point2<int>(1, 0)));
    }
    {
        SCOPED_TRACE("two regions touching at a corner are one; a third apart has its own");
        auto image = picture({"##....", "##....", "..##.#", "..##.."});
        Contour contour(*image, 0.0f);
        ASSERT_EQ(contour.rings().size(), 2u);
        EXPECT_EQ(contour.rings()[0].front(), (Point2<int>(0, 0)));
        // Column 4 is blank, so (5, 2) has no visible neighbour and forms a ring by itself.
        EXPECT_EQ(contour.rings()[1], (Ring{{5, 2}}));
        // The walk crosses the corner both ways.
        const Ring& joined = contour.rings()[0];
        // The far corner (3, 3) is passed once, while (1, 1) is the bridge between the squares and
        // is passed on the way out and again on the way back. A ring may therefore hold the same
        // point twice.
        EXPECT_EQ(std::count(joined.begin(), joined.end(), Point2<int>(3, 3)), 1);
        EXPECT_EQ(std::count(joined.begin(), joined.end(), Point2<int>(1, 1)), 2);
    }
    {
        SCOPED_TRACE("only pixels from the threshold on count");
        auto image = picture({"--+", "---"});
        Contour contour(*image, 0.0f);
        ASSERT_EQ(contour.rings().size(), 1u);
        // The '+' pixel reaches the threshold and the '-' pixels do not, so the ring has one point
        // although all six pixels have some alpha.
        EXPECT_EQ(contour.rings()[0], (Ring{{2, 0}}));
        EXPECT_TRUE(Contour(*picture({"---", "..."}), 0.0f).rings().empty());
        EXPECT_TRUE(Contour(*picture({"..."}), 0.0f).rings().empty());
    }
}

TEST_F(ContourFixture, WalkingARingByArcLength) {
    // A line of three: (0,0) (1,0) (2,0) then back to (1,0).
    auto image = picture({"###"});
    Contour contour(*image, 0.0f);
    ASSERT_EQ(contour.rings().size(), 1u);
    EXPECT_EQ(contour.rings()[0], (Contour::Ring{{0, 0}, {1, 0}, {2, 0}, {1, 0}}));
    // Four points make three counted steps; the return from (1, 0) to the start is left out.
    EXPECT_EQ(contour.ring_length(0), 3.0f);
    EXPECT_EQ(contour.point_at(0, 0.0f), (Point2<float>(0, 0)));
    EXPECT_EQ(contour.point_at(0, 1.5f), (Point2<float>(1.5f, 0)));
    // Two units lead to (2, 0), and the remaining half unit goes back towards (1, 0), which gives
    // x = 1.5 again.
    EXPECT_EQ(contour.point_at(0, 2.5f), (Point2<float>(1.5f, 0)));
    // A distance beyond the length stops at the last point of the ring. It does not wrap round to
    // the start.
    EXPECT_EQ(contour.point_at(0, 100.0f), (Point2<float>(1, 0)));

    // Diagonal steps are sqrt(2) long.
    auto diagonal = picture({"#..", ".#.", "..#"});
    Contour stairs(*diagonal, 0.0f);
    ASSERT_EQ(stairs.rings().size(), 1u);
    // The ring is (0, 0), (1, 1), (2, 2), (1, 1): three diagonal steps, with the closing one again
    // not counted.
    EXPECT_FLOAT_EQ(stairs.ring_length(0), 3 * float(std::sqrt(2.0)));  // down and halfway back
    const Point2<float> half = stairs.point_at(0, float(std::sqrt(2.0)) / 2);
    EXPECT_FLOAT_EQ(half.x, 0.5f);
    EXPECT_FLOAT_EQ(half.y, 0.5f);

    // The picture has one ring, so index 1 is already out of range.
    EXPECT_THROW(contour.ring_length(1), std::logic_error);
}

TEST_F(ContourFixture, TracingStaysInTheFirstCell) {
    auto image = picture({"...#", "..##"});
    // Two columns split the four-pixel width into cells of two. The visible pixels all have x of 2
    // or more, so the first cell is empty.
    image->columns = 2;
    Contour contour(*image, 0.0f);
    EXPECT_EQ(contour.width(), 2);
    EXPECT_TRUE(contour.rings().empty());
    image->columns = 1;
    // With one column the cell is the whole picture, and the three visible pixels touch and share
    // a ring.
    EXPECT_EQ(Contour(*image, 0.0f).rings().size(), 1u);
}

// --- Bands by hand ---------------------------------------------------------------

const Kiln::Color red(255, 0, 0);

TEST_F(ContourFixture, WithoutWidthTheOutlineIsEmpty) {
    auto image = picture({"##", "##"});
    for (bool soft : {false, true}) {
        // Width 0 adds no margin, so the outline has the size of the picture and stays blank for
        // both kinds of band.
        auto outline = create_contour(*image, 0.0f, red, 0, 255, 0, soft);
        ASSERT_EQ(outline->width, 2);
        ASSERT_EQ(outline->height, 2);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(outline->pixels()[i], 0u);
    }
}

TEST_F(ContourFixture, HardBandFadesWithDistance) {
    auto image = picture({"...", ".#.", "..."});
    auto outline = create_contour(*image, 0.0f, red, 4, 255, 0, false);
    // The outline gains the width on each side: 3 + 2 * 4 = 11. Picture coordinates are therefore
    // shifted by 4 in the checks below.
    ASSERT_EQ(outline->width, 11);
    ASSERT_EQ(outline->height, 11);
    // The visible pixel (1, 1) lies under (5, 5).
    EXPECT_EQ(pixel_at(*outline, 5, 5), 0u);
    EXPECT_EQ(pixel_at(*outline, 6, 5), 191u << 24 | 0xFF0000u);  // trunc(255 - 255 / 4)
    EXPECT_EQ(pixel_at(*outline, 5, 4), 191u << 24 | 0xFF0000u);
    EXPECT_EQ(pixel_at(*outline, 6, 6), 164u << 24 | 0xFF0000u);  // distance sqrt(2)
    EXPECT_EQ(pixel_at(*outline, 9, 5), 0x00FF0000u);              // distance 4: alpha 0
    EXPECT_EQ(pixel_at(*outline, 10, 5), 0u);                      // beyond the width
    EXPECT_EQ(pixel_at(*outline, 8, 8), 0u);                       // sqrt(18) > 4

    // The nearest visible pixel counts.
    auto pair = picture({"#...#"});
    auto between = create_contour(*pair, 0.0f, red, 2, 200, 100, false);
    // The level runs from 200 at distance 0 to 100 at distance 2, so distance 1 gives 200 - 100 /
    // 2 = 150.
    EXPECT_EQ(pixel_at(*between, 3, 2) >> 24, 150u);  // 1 from the left pixel, 3 from the right
    EXPECT_EQ(pixel_at(*between, 4, 2) >> 24, 100u);  // 2 from both
    EXPECT_EQ(pixel_at(*between, 5, 2) >> 24, 150u);
}

TEST_F(ContourFixture, SoftBandWeakensOnHalfAlphaEdges) {
    // An opaque pixel, then a half-transparent one.
    auto image = picture({"#+"});
    auto outline = create_contour(*image, 0.0f, red, 4, 255, 0, true);
    // The size is 2 + 2 * 4 = 10, which puts the opaque pixel at (4, 4) and the half-transparent
    // one at (5, 4).
    ASSERT_EQ(outline->width, 10);
    // Over the opaque pixel: left alone.
    EXPECT_EQ(pixel_at(*outline, 4, 4), 0u);
    // Over the half pixel: distance 1 to the opaque one, full level, weight 255 - 128.
    EXPECT_EQ(pixel_at(*outline, 5, 4), 127u << 24 | 0xFF0000u);
    // Left of the opaque pixel: weighted distance 1, alpha0.
    EXPECT_EQ(pixel_at(*outline, 3, 4), 255u << 24 | 0xFF0000u);
    // Two to the left: weighted distance 2, one third of the way to alpha1.
    EXPECT_EQ(pixel_at(*outline, 2, 4), 170u << 24 | 0xFF0000u);
}

TEST_F(ContourFixture, PicturesWithoutVisiblePixels) {
    auto faint = picture({"...", ".-.", "..."});
    EXPECT_TRUE(Contour(*faint, 0.0f).rings().empty());
    auto hard = create_contour(*faint, 0.0f, red, 3, 255, 0, false);
    for (std::size_t i = 0; i < hard->pixel_count(); ++i) ASSERT_EQ(hard->pixels()[i], 0u);
    // The soft band still grows around the faint pixel.
    auto soft = create_contour(*faint, 0.0f, red, 3, 255, 0, true);
    // The soft band does not ask for the threshold, just for an alpha above 0. The faint pixel
    // lies under (4, 4), so this is its right-hand neighbour.
    EXPECT_NE(pixel_at(*soft, 5, 4) >> 24, 0u);

    auto clear = picture({"...", "..."});
    for (bool soft_band : {false, true}) {
        auto outline = create_contour(*clear, 0.0f, red, 3, 255, 0, soft_band);
        // With alpha 0 everywhere neither band has a pixel to grow from, and the colour is not
        // written either.
        for (std::size_t i = 0; i < outline->pixel_count(); ++i) ASSERT_EQ(outline->pixels()[i], 0u);
    }
}

TEST_F(ContourFixture, CorrectionMinusOneMakesEveryPixelOpaque) {
    auto clear = picture({"..", ".."});
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    auto hard = create_contour(*clear, -1.0f, red, 2, 255, 0, false);
    // The limit has dropped to 0, so fully clear pixels count as visible. (1, 2) lies one pixel
    // left of the picture, and 127.5 is cut to 127.
    EXPECT_EQ(pixel_at(*hard, 1, 2) >> 24, 127u);  // next to the picture: 255 - 255 / 2
    EXPECT_EQ(pixel_at(*hard, 2, 2), 0u);
    EXPECT_EQ(errors.text(), "");
    auto soft = create_contour(*clear, -1.0f, red, 2, 255, 0, true);
    // The soft band begins its fade at distance 1, not 0, so the nearest pixel gets the full first
    // alpha of 255.
    EXPECT_EQ(pixel_at(*soft, 1, 2) >> 24, 255u);
    EXPECT_EQ(pixel_at(*soft, 2, 2), 0u);
    // The soft band divides alpha by image_alpha_k + 1, which is 0 here. It logs this and takes
    // the pixels as opaque. The hard band has no such division, as the empty text above shows.
    EXPECT_EQ(errors.text(), "EXPECT: image_alpha_k + 1 != 0\n");
}

TEST_F(ContourFixture, WidthIsCappedAndHugeOutlinesAreRefused) {
    auto image = picture({"#"});
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    auto outline = create_contour(*image, 0.0f, red, 1000000, 255, 0, false);
    // Too large a width is logged and cut to the limit, and the outline is still made: one pixel
    // plus the limit on both sides.
    EXPECT_EQ(outline->width, 1 + 2 * int(tovik::game::logic::max_contour_width));
    EXPECT_EQ(errors.text(), "EXPECT: width <= max_contour_width\n");

    // A picture whose size cannot be an outline: refused before any pixel is read.
    Kiln::MemoryImage huge(nullptr);
    // The sides multiply to 2^60 pixels. They are set by hand with no pixel data behind them.
    huge.width = 1 << 30;
    huge.height = 1 << 30;
    EXPECT_THROW(create_contour(huge, 0.0f, red, 4, 255, 0, false), std::runtime_error);
}

// --- Bands against their plain rules ------------------------------------------------

constexpr float one_255th = 0.003921569f;

std::uint32_t source_pixel(Kiln::MemoryImage& image, int x, int y) { return pixel_at(image, x, y); }

// Every visible pixel spreads its distance to every pixel within the width
// that is not visible itself.
std::vector<std::uint32_t> plain_hard(Kiln::MemoryImage& image, float k, std::uint32_t rgb, int w, unsigned a0,
                                      unsigned a1) {
    // W and H are the sides of the outline grid, which has a margin of w around the picture.
    const int iw = image.width, ih = image.height, W = iw + 2 * w, H = ih + 2 * w;
    // Larger than the squared distance between two points of the grid, so it can mark a pixel that
    // nothing has reached and still lose to a real distance in std::min.
    const long long none = (long long)W * W + (long long)H * H;
    std::vector<long long> d2(std::size_t(W) * H, none);
    // The bounds are tested before the pixel is read. Places outside count as not visible, which
    // lets the band spread into the margin.
    auto visible = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < iw && y < ih && is_visible_pixel(source_pixel(image, x, y), k);
    };
    for (int x = 0; x < iw; ++x)
        for (int y = 0; y < ih; ++y) {
            if (!visible(x, y)) continue;
            for (int nx = x - w; nx <= x + w; ++nx)
                for (int ny = y - w; ny <= y + w; ++ny) {
                    if (visible(nx, ny)) continue;
                    const long long dist2 = (long long)(nx - x) * (nx - x) + (long long)(ny - y) * (ny - y);
                    // The two loops cover a square; this cuts it to a circle. A distance of
                    // exactly w is kept, which is where the second alpha is reached.
                    if (dist2 > (long long)w * w) continue;
                    // Adding w turns picture coordinates into grid ones: nx = -w becomes column 0,
                    // so the index is never negative.
                    long long& kept = d2[std::size_t(ny + w) * W + std::size_t(nx + w)];
                    kept = std::min(kept, dist2);
                }
        }
    std::vector<std::uint32_t> out(d2.size(), 0);
    for (std::size_t i = 0; i < d2.size(); ++i) {
        // Unreached pixels stay 0 as a whole, while a reached pixel whose alpha comes to 0 still
        // carries the colour.
        if (d2[i] == none) continue;
        long long alpha = (long long)(float(a0) + std::sqrt(float(d2[i])) / float(w) * (float(a1) - float(a0)));
        // Either alpha may be the larger one, and std::clamp requires its low bound not to exceed
        // the high one, hence the min and max.
        alpha = std::clamp<long long>(alpha, std::min(a0, a1), std::max(a0, a1));
        out[i] = std::uint32_t(alpha) << 24 | rgb;
    }
    return out;
}

// Each grid pixel that is not opaque looks for its nearest source with some alpha, where a fainter
// source counts as farther away. The distance found sets the level between a0 and a1, and the
// pixel's own alpha then weakens the result.
std::vector<std::uint32_t> plain_soft(Kiln::MemoryImage& image, float k, std::uint32_t rgb, int w, unsigned a0,
                                      unsigned a1) {
    const int iw = image.width, ih = image.height, W = iw + 2 * w, H = ih + 2 * w;
    auto a = [&](int x, int y) {
        // The division below would be by zero, so all pixels are taken as opaque.
        if (k + 1 == 0) return 255.0f;
        // The correction scales alpha instead of the limit: with k = 0.5 an alpha of 192 becomes
        // 128, and with k = -0.25 an alpha of 200 passes 255 and is cut to it.
        return std::min(float(source_pixel(image, x, y) >> 24) / (k + 1), 255.0f);
    };
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < iw && y < ih; };
    std::vector<std::uint32_t> out(std::size_t(W) * H, 0);
    // Accepted distances are at most w * w, which is below this, so the value also tells later
    // that no source was found.
    const float initial = float((long long)W * W + (long long)H * H);
    for (int gx = 0; gx < W; ++gx)
        for (int gy = 0; gy < H; ++gy) {
            const int sx = gx - w, sy = gy - w;
            const float own = inside(sx, sy) ? a(sx, sy) : 0.0f;
            if (own >= 255) continue;
            float q = initial, weight = 0;
            for (int dx = -w; dx <= w; ++dx)
                for (int dy = -w; dy <= w; ++dy) {
                    if (!inside(sx + dx, sy + dy)) continue;
                    const float v = a(sx + dx, sy + dy);
                    if (!(v > 0)) continue;
                    const int dist2 = dx * dx + dy * dy;
                    // A pixel is not a source for itself; at distance 0 it would win its own
                    // search.
                    if (dist2 <= 0) continue;
                    // Squared distance over squared opacity. A source with alpha 51 has opacity
                    // 0.2, so from one pixel away it counts as 1 / 0.04 = 25, that is five pixels,
                    // and is out of reach for a width of 4.
                    const float qn = float(dist2) / ((v * one_255th) * (v * one_255th));
                    if (qn <= float(w * w) && qn < q) {
                        q = qn;
                        // Depends on the receiving pixel alone, so it is the same whichever source
                        // wins. Outside the picture own is 0 and the weight is the full 255.
                        weight = 255 - own;
                    }
                }
            if (q == initial) continue;
            // The fade runs from 0 at distance 1 to 1 at distance w. For w = 4 and distance 2 it
            // is 1 / 3. A width of 1 would divide by zero, so it has no fade.
            const float f = w < 2 ? 0.0f : (std::sqrt(q) - 1) / float(w - 1);
            const float g = std::clamp(float(a0) + f * (float(a1) - float(a0)), float(std::min(a0, a1)),
                                       float(std::max(a0, a1)));
            // The product is cut to a whole number, not rounded, and the comparison with
            // create_contour is exact.
            out[std::size_t(gy) * W + std::size_t(gx)] = std::uint32_t((long long)(g * weight * one_255th)) << 24 | rgb;
        }
    return out;
}

TEST_F(ContourFixture, BandsEqualTheirPlainRulesOnRandomPictures) {
    // The fixed seed repeats the same pictures in each run, so a round named in a failure can be
    // reached again.
    std::mt19937 random(20261214);
    // The repeated 0 and 255 make half of the draws fully clear or fully opaque. The values 127
    // and 128 lie on the two sides of the uncorrected limit.
    const std::uint32_t alphas[] = {0, 0, 0, 255, 255, 255, 1, 64, 127, 128, 200, 254};
    const float corrections[] = {0.0f, 0.0f, 0.5f, -0.25f, 2.0f};
    for (int round = 0; round < 120; ++round) {
        const int iw = 1 + int(random() % 14), ih = 1 + int(random() % 14);
        std::vector<std::uint32_t> pixels(std::size_t(iw) * ih);
        // One round in three draws each alpha independently; the others draw a disc with an uneven
        // rim, closer to a real picture.
        const bool noisy = round % 3 == 0;
        const int cx = int(random() % iw), cy = int(random() % ih), r = 1 + int(random() % 6);
        for (int y = 0; y < ih; ++y)
            for (int x = 0; x < iw; ++x) {
                std::uint32_t alpha;
                if (noisy) {
                    alpha = alphas[random() % std::size(alphas)];
                } else {  // a blob with a soft edge
                    const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    alpha = d2 <= r * r ? 255 : d2 <= (r + 1) * (r + 1) ? 40 + std::uint32_t(random() % 200) : 0;
                }
                pixels[std::size_t(y) * iw + x] = alpha << 24 | 0x336699u;
            }
        Kiln::MemoryImage image(nullptr);
        image.set_pixels(pixels.data(), iw, ih, true);
        // From 0 to 6, so the blank outline and the width without a fade are drawn as well.
        const int w = int(random() % 7);
        const float k = corrections[random() % std::size(corrections)];
        const unsigned a0 = random() % 256, a1 = random() % 256;
        const Kiln::Color colour(10, 20, 30);
        // The same colour as above in packed form: 10, 20 and 30 are 0x0A, 0x14 and 0x1E.
        const std::uint32_t rgb = 0x0A141Eu;
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << iw << "x" << ih << " w=" << w << " k=" << k
                                        << " alpha0=" << a0 << " alpha1=" << a1);
        for (bool soft : {false, true}) {
            auto outline = create_contour(image, k, colour, unsigned(w), a0, a1, soft);
            // At width 0 the grid is the picture itself, so the blank expectation has as many
            // pixels as the picture.
            const std::vector<std::uint32_t> expected =
                w == 0 ? std::vector<std::uint32_t>(pixels.size(), 0)
                       : soft ? plain_soft(image, k, rgb, w, a0, a1) : plain_hard(image, k, rgb, w, a0, a1);
            // The sizes must agree before the pixels are compared; a failure here ends the test.
            ASSERT_EQ(outline->pixel_count(), expected.size());
            const std::vector<std::uint32_t> got(outline->pixels(), outline->pixels() + outline->pixel_count());
            ASSERT_EQ(got, expected) << (soft ? "soft" : "hard");
        }
    }
}

}  // namespace
