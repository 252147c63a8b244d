// The rectangle fills of memory pictures (the row kernels' opaque and
// translucent fills) against the per-pixel rule written out plainly, bit for
// bit: every destination alpha under every fill alpha, every channel value,
// and rows of every width and start, with the kernels' AVX2 forms off and on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/memory_image.h"

using Kiln::Color;
using Kiln::MemoryImage;
using Kiln::Rect;

namespace {

// The fill of one pixel: an alpha of 255 writes the colour; any other alpha,
// held to 0..255, of 0 leaves the pixel, otherwise blends the colour
// (channels held to 0..255) over it with the weight 255 * a over the new
// alpha.
std::uint32_t fill_rule(std::uint32_t d, const Color& c) {
    if (c.alpha == 255)
        return 0xFF000000u | std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | std::uint32_t(c.blue);
    const int a = std::clamp(c.alpha, 0, 255);
    if (a == 0) return d;
    const int da = int(d >> 24);
    const int na = da + (255 - da) * a / 255;
    const int w = 255 * a / na;
    auto mix = [&](int colour, int shift) {
        const int dc = int((d >> shift) & 0xFF);
        return std::uint32_t(std::min((std::clamp(colour, 0, 255) * w + dc * (256 - w)) >> 8, 255)) << shift;
    };
    return std::uint32_t(na) << 24 | mix(c.red, 16) | mix(c.green, 8) | mix(c.blue, 0);
}

// Runs `check` with the kernels' AVX2 forms turned off (the four-pixel
// forms), then with them as the processor allows.
template <class Check>
void with_each_fill_kernel(Check check) {
    for (const bool avx2 : {false, true}) {
        Kiln::blit_rows::allow_avx2(avx2);
        check(avx2);
    }
    Kiln::blit_rows::allow_avx2(true);
}

// The weights of the translucent fill, made without a division, are the
// rule's divisions for every destination alpha under every fill alpha.
TEST(FillRowsTest, WeightsAreTheDivisionsForEveryAlphaPair) {
    for (std::uint32_t a = 1; a <= 255; ++a)
        for (std::uint32_t da = 0; da <= 255; ++da) {
            const std::uint32_t na = da + (255 - da) * a / 255;
            const Kiln::blit_rows::rule::FillWeight weight = Kiln::blit_rows::rule::fill_weight(da, a);
            ASSERT_EQ(weight.alpha, na) << "alpha " << a << " over " << da;
            ASSERT_EQ(weight.weight, 255 * a / na) << "alpha " << a << " over " << da;
        }
}

// Every destination alpha against every channel value, under every fill
// alpha: the picture's first half has the alpha changing along its rows
// (every group of pixels mixed, the kernels' per-pixel way), its second half
// down them (every group of one alpha, the kernels' grouped way), each
// channel value in the other direction.
TEST(FillRowsTest, TranslucentFillEveryAlphaAndChannelMatches) {
    std::vector<std::uint32_t> before(2 * 256 * 256);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::uint32_t along = std::uint32_t(i % 256), down = std::uint32_t((i / 256) % 256);
        const bool transposed = i >= 256 * 256;
        const std::uint32_t alpha = transposed ? down : along, v = transposed ? along : down;
        before[i] = alpha << 24 | v << 16 | (255 - v) << 8 | ((v * 7) & 0xFF);
    }
    std::vector<Color> colours;
    for (int a = -3; a <= 300; ++a)
        if (a != 255 && (a <= 256 || a == 300)) colours.emplace_back(0, 128, 255, a);
    for (const int a : {1, 2, 127, 128, 254, 256})
        for (const Color& c : {Color(255, 1, 77, a), Color(300, -5, 128, a)}) colours.push_back(c);
    with_each_fill_kernel([&](bool avx2) {
        MemoryImage dest(nullptr);
        for (const Color& colour : colours) {
            dest.set_pixels(before.data(), 256, 512, true);
            dest.fill_rect(Rect(0, 0, 256, 512), colour, Kiln::DRAW_MODE_NORMAL);
            const std::uint32_t* got = dest.pixels();
            for (std::size_t i = 0; i < before.size(); ++i)
                ASSERT_EQ(got[i], fill_rule(before[i], colour))
                    << "pixel " << i << ", colour " << colour.red << "," << colour.green << "," << colour.blue << ","
                    << colour.alpha << (avx2 ? " (AVX2 allowed)" : "");
        }
    });
}

// Rectangles of every width from 0 to past two groups, at every start
// within a group, on pictures whose rows start anywhere within a group
// (odd widths), over destinations mixing opaque runs, runs of one other
// alpha and pixels of any alpha: only the rectangle changes, and it by the
// rule.
TEST(FillRowsTest, EveryWidthAndStartMatches) {
    std::mt19937 engine(11);
    auto range = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); };
    const std::vector<Color> colours{Color(40, 80, 120), Color(40, 80, 120, 128), Color(255, 0, 9, 1),
                                     Color(3, 250, 77, 254), Color(90, 90, 90, 256), Color(7, 7, 7, 0)};
    for (const int picture_width : {37, 64, 67}) {
        const int height = 6;
        std::vector<std::uint32_t> before(std::size_t(picture_width) * height);
        for (std::size_t i = 0; i < before.size();) {
            const int kind = range(0, 2);
            const std::uint32_t run_alpha = kind == 0 ? 255u : std::uint32_t(range(0, 255));
            for (std::size_t end = std::min(before.size(), i + std::size_t(range(1, 24))); i < end; ++i) {
                const std::uint32_t alpha = kind == 2 ? std::uint32_t(range(0, 255)) : run_alpha;
                before[i] = alpha << 24 | std::uint32_t(range(0, 0xFFFFFF));
            }
        }
        with_each_fill_kernel([&](bool avx2) {
            MemoryImage dest(nullptr);
            for (const Color& colour : colours)
                for (int x = 0; x < 9; ++x)
                    for (int w = 0; x + w <= picture_width; w += w < 20 ? 1 : 7) {
                        const Rect rect(x, 1, w, height - 2);
                        dest.set_pixels(before.data(), picture_width, height, true);
                        dest.fill_rect(rect, colour, Kiln::DRAW_MODE_NORMAL);
                        const std::uint32_t* got = dest.pixels();
                        for (int py = 0; py < height; ++py)
                            for (int px = 0; px < picture_width; ++px) {
                                const std::size_t i = std::size_t(py) * picture_width + px;
                                const bool inside = px >= rect.x && px < rect.x + rect.width && py >= rect.y &&
                                                    py < rect.y + rect.height;
                                ASSERT_EQ(got[i], inside ? fill_rule(before[i], colour) : before[i])
                                    << "pixel " << px << "," << py << " of a picture " << picture_width
                                    << " wide, rectangle from " << x << ", " << w << " wide, alpha " << colour.alpha
                                    << (avx2 ? " (AVX2 allowed)" : "");
                            }
                    }
        });
    }
}

}  // namespace
