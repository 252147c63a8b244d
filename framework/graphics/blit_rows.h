// Row kernels of the blits: the same pixels as the per-pixel rules in
// memory_image_blit.cpp, four pixels at a time where the processor allows.
// Internal to the graphics library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kiln::blit_rows {

// The untinted blit onto an opaque destination: a source alpha of 255 copies
// the source pixel, 0 leaves the destination, anything else is the packed
// over blend with the source alpha as weight and an opaque result.
void over_opaque(std::uint32_t* out, const std::uint32_t* src, std::size_t count);

// The untinted additive blit: each colour channel of the destination plus the
// source's (weighted by the source alpha over 256 when `translucent`),
// saturated at 255; the destination alpha stays.
void add(std::uint32_t* out, const std::uint32_t* src, std::size_t count, bool translucent);

// The per-pixel normal blit onto any destination, untinted (`tint` null) or
// tinted by a colour whose channels are already held to 0..255 (`grey` when
// red, green and blue are equal). Returns how many leading pixels it did
// (with the vector instructions, all of a row of four or more); the caller
// does the rest by the per-pixel rule.
//
// Every kernel here reads `src` and writes `out`, which must not overlap.
struct Tint {
    std::uint32_t red, green, blue, alpha;
    bool grey;
};
std::size_t over_any(std::uint32_t* out, const std::uint32_t* src, std::size_t count, const Tint* tint);

// The kernels take their AVX2 forms where the processor has it; tests and
// benchmarks turn that off to reach the four-pixel forms (the default is on).
void allow_avx2(bool allowed);

// over_any eight pixels at a time, for processors with AVX2 only (built
// apart for them); it does the whole row.
std::size_t over_any_avx2(std::uint32_t* out, const std::uint32_t* src, std::size_t count, const Tint* tint);

}  // namespace Kiln::blit_rows
