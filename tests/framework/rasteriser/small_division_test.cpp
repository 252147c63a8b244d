#include "framework/rasteriser/small_division.h"

#include <gtest/gtest.h>

using namespace Kiln;

// Every divisor against every dividend of the exact range: the blends rely
// on the quotient being the hardware division's, pixel for pixel.
TEST(SmallDivision, EqualsTheDivisionOverTheWholeRange) {
    for (uint32_t d = 1; d <= 256; ++d) {
        uint32_t wrong = 0;
        for (uint32_t n = 0; n <= small_division_max_dividend; ++n) wrong += divide_small(n, d) != n / d;
        EXPECT_EQ(wrong, 0u) << "divisor " << d;
    }
}
