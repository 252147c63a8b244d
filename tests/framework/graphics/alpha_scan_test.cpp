// The bulk alpha readers against a plain look at every pixel, for lengths
// and positions around their groups of four and sixteen and their blocks of
// 1024 pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/graphics/alpha_scan.h"

using namespace Kiln;

TEST(AlphaScanTest, KindsAndOpaqueRowsMatchEveryPixel) {
    for (const std::size_t count : {0, 1, 3, 4, 15, 16, 17, 1023, 1024, 1025, 2051}) {
        for (const std::uint32_t odd : {0x00000000u, 0x01FFFFFFu, 0xFE000000u, 0x7F123456u}) {
            for (std::size_t at = 0; at <= count; at += count > 40 ? 511 : 1) {
                // Opaque pixels with one odd pixel at `at` (none at count),
                // read from an unaligned start.
                std::vector<std::uint32_t> p(count + 1, 0xFFABCDEFu);
                if (at < count) p[at + 1] = odd;
                const std::uint32_t* pixels = p.data() + 1;
                const std::uint32_t a = odd >> 24;
                const bool has_odd = at < count;
                const alpha_scan::Kinds kinds = alpha_scan::kinds_of(pixels, count);
                EXPECT_EQ(kinds.clear, has_odd && a == 0) << count << " " << at;
                EXPECT_EQ(kinds.partial, has_odd && a != 0) << count << " " << at;
                // The opaque prefix is copied in whole groups of sixteen.
                std::vector<std::uint32_t> out(count, 0x12345678u);
                const std::size_t copied = alpha_scan::copy_opaque_prefix(out.data(), pixels, count);
                ASSERT_EQ(copied, has_odd ? at / 16 * 16 : count) << count << " " << at;
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(out[i], i < copied ? pixels[i] : 0x12345678u) << count << " " << at << " " << i;
            }
        }
    }
    // Both kinds, each on its own side of a block's end.
    std::vector<std::uint32_t> both(3000, 0xFF000000u);
    both[1023] = 0;
    both[2999] = 0x80000000u;
    const alpha_scan::Kinds kinds = alpha_scan::kinds_of(both.data(), both.size());
    EXPECT_TRUE(kinds.clear);
    EXPECT_TRUE(kinds.partial);
}

// The kinds of a picture from those known inside a rectangle and a look at
// the pixels outside it: one odd pixel at every place of the picture, about
// rectangles touching each of its edges, inside it, whole and empty, with
// nothing, one kind or both known beforehand; a pixel inside the rectangle
// is never read (it counts only through what is known).
TEST(AlphaScanTest, KindsAroundARectangleAddThoseOutsideIt) {
    const std::size_t w = 13, h = 7;
    struct Area {
        std::size_t x, y, width, height;
    };
    for (const Area& area : {Area{0, 0, w, h}, Area{2, 1, 9, 4}, Area{0, 0, 5, 3}, Area{8, 4, 5, 3},
                             Area{0, 2, w, 3}, Area{4, 0, 3, h}, Area{6, 3, 0, 0}}) {
        for (const std::uint32_t odd : {0x00000000u, 0x80FFFFFFu}) {
            for (const alpha_scan::Kinds known : {alpha_scan::Kinds{}, alpha_scan::Kinds{true, false},
                                                  alpha_scan::Kinds{false, true}, alpha_scan::Kinds{true, true}}) {
                for (std::size_t at = 0; at < w * h; ++at) {
                    std::vector<std::uint32_t> p(w * h, 0xFF123456u);
                    p[at] = odd;
                    const std::size_t col = at % w, row = at / w;
                    const bool in = col >= area.x && col < area.x + area.width && row >= area.y &&
                                    row < area.y + area.height;
                    const alpha_scan::Kinds kinds =
                        alpha_scan::kinds_around(p.data(), w, h, area.x, area.y, area.width, area.height, known);
                    EXPECT_EQ(kinds.clear, known.clear || (!in && odd == 0))
                        << area.x << "," << area.y << " " << area.width << "x" << area.height << " at " << at;
                    EXPECT_EQ(kinds.partial, known.partial || (!in && odd != 0))
                        << area.x << "," << area.y << " " << area.width << "x" << area.height << " at " << at;
                }
            }
        }
    }
}
