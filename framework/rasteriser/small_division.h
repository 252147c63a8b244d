// Exact division of small whole numbers by a divisor 1..256 through a
// multiply and a shift: the blend of pixels that keep their alpha divides by
// the result alpha once per channel, and a hardware divide costs many times
// a multiply.
#pragma once

#include <array>
#include <cstdint>

namespace Kiln {

// The largest dividend the exactness holds for: every n <= this gives
// n * reciprocal >> 32 == n / d for every divisor 1..256 (the rounding error
// of the reciprocal, below d / 2^32 per unit of n, stays under 1/d).
inline constexpr uint32_t small_division_max_dividend = (1u << 17) - 1;

// ceil(2^32 / d) for d = 1..256; entry 0 is unused.
inline constexpr std::array<uint64_t, 257> small_division_reciprocals = [] {
    std::array<uint64_t, 257> table{};
    for (uint64_t d = 1; d <= 256; ++d) table[d] = ((uint64_t{1} << 32) + d - 1) / d;
    return table;
}();

// n / d for n <= small_division_max_dividend and 1 <= d <= 256.
inline uint32_t divide_small(uint32_t n, uint32_t d) {
    return static_cast<uint32_t>((uint64_t{n} * small_division_reciprocals[d]) >> 32);
}

}  // namespace Kiln
