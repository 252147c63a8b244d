#include "framework/graphics/alpha_scan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kiln::alpha_scan {

bool Kinds::both() const { return clear && partial; }

void Kinds::add(std::uint32_t pixel) {
    const std::uint32_t a = pixel >> 24;
    clear |= a == 0;
    partial |= a - 1 < 254;
}

Kinds& Kinds::operator|=(const Kinds& other) {
    clear |= other.clear;
    partial |= other.partial;
    return *this;
}

namespace {

// Pixels [start, count) one at a time.
void add_kinds(const std::uint32_t* pixels, std::size_t start, std::size_t count, Kinds& kinds) {
    for (std::size_t i = start; i < count; ++i) kinds.add(pixels[i]);
}

}  // namespace

Kinds kinds_of(const std::uint32_t* pixels, std::size_t count, Kinds known) {
    Kinds kinds = known;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Blocks of 1024 pixels, four to a step without a branch; the kinds are
    // looked at between blocks.
    constexpr std::size_t block = 1024;
    const std::size_t whole = count & ~std::size_t(3);
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255), ones = _mm_set1_epi32(-1);
    while (i < whole && !kinds.both()) {
        const std::size_t end = std::min(whole, i + block);
        __m128i clear = zero, partial = zero;
        for (; i < end; i += 4) {
            const __m128i a = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i)), 24);
            const __m128i is_clear = _mm_cmpeq_epi32(a, zero);
            clear = _mm_or_si128(clear, is_clear);
            partial = _mm_or_si128(partial, _mm_xor_si128(_mm_or_si128(is_clear, _mm_cmpeq_epi32(a, full)), ones));
        }
        kinds.clear |= _mm_movemask_epi8(clear) != 0;
        kinds.partial |= _mm_movemask_epi8(partial) != 0;
    }
#endif
    if (!kinds.both()) add_kinds(pixels, i, count, kinds);
    return kinds;
}

std::size_t first_partial_row(const std::uint32_t* pixels, std::size_t pitch, std::size_t width, std::size_t height,
                              Kinds& kinds) {
    // Each row in stretches, so that a translucent pixel ends the reading
    // near where it lies rather than at the row's end.
    constexpr std::size_t stretch = 64;
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t at = 0; at < width; at += stretch) {
            const Kinds found = kinds_of(pixels + row * pitch + at, std::min(stretch, width - at));
            kinds |= found;
            if (found.partial) return row;
        }
    }
    return height;
}

Kinds kinds_around(const std::uint32_t* pixels, std::size_t picture_width, std::size_t picture_height, std::size_t x,
                   std::size_t y, std::size_t width, std::size_t height, Kinds known) {
    // What lies outside the rectangle is one stretch of pixels before its
    // first row's part, one between each of its rows' parts and the next,
    // and one after its last row's part.
    auto add = [&](std::size_t from, std::size_t to) {
        if (!known.both() && from < to) known |= kinds_of(pixels + from, to - from);
    };
    std::size_t start = 0;
    for (std::size_t row = y; row < y + height && !known.both(); ++row) {
        add(start, row * picture_width + x);
        start = row * picture_width + x + width;
        // A rectangle as wide as the picture leaves nothing between its
        // rows: the next stretch starts after its last row.
        if (width == picture_width) {
            start = (y + height) * picture_width;
            break;
        }
    }
    add(start, picture_width * picture_height);
    return known;
}

std::size_t copy_opaque_prefix(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 16 <= count; i += 16) {
        const auto* p = reinterpret_cast<const __m128i*>(src + i);
        const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), c = _mm_loadu_si128(p + 2),
                      d = _mm_loadu_si128(p + 3);
        const __m128i all = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, top), top)) != 0xFFFF) return i;
        auto* q = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(q, a);
        _mm_storeu_si128(q + 1, b);
        _mm_storeu_si128(q + 2, c);
        _mm_storeu_si128(q + 3, d);
    }
#else
    for (; i + 16 <= count; i += 16) {
        std::uint32_t all = 0xFFFFFFFFu;
        for (std::size_t k = 0; k < 16; ++k) all &= src[i + k];
        if (all >> 24 != 255) return i;
        std::copy_n(src + i, 16, out + i);
    }
#endif
    const std::size_t tail = i;
    for (; i < count; ++i)
        if (src[i] >> 24 != 255) return tail;
    std::copy(src + tail, src + count, out + tail);
    return count;
}

}  // namespace Kiln::alpha_scan
