// How the row kernels walk a rectangle of rows, shared by the plain and
// four-pixel forms (blit_rows.cpp, blit_rows_sse2*.cpp) and the eight-pixel
// ones (blit_rows_avx2*.cpp).
// Everything here has internal linkage: each file gets its own copy,
// compiled for its own instruction set, so the AVX2 file's copy can never
// be taken for the other's at link time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "framework/graphics/blit_rows.h"

namespace Kiln::blit_rows {
namespace {

// Runs `body(out_row, src_row)` over every row of `rows`.
template <class Word, class Body>
__attribute__((always_inline)) inline void each_row(const RowsOf<Word>& rows, Body body) {
    Word* out = rows.out;
    const std::uint32_t* src = rows.src;
    for (std::size_t row = 0; row < rows.height; ++row, out += rows.out_pitch, src += rows.src_pitch) body(out, src);
}

// Runs `row(out_row, src_row, width)` over every row of `rows`, asking for
// the destination two rows on while each row is worked (a sprite's rows lie
// a picture's width apart, too far for the hardware to guess); the pointer
// stops at the last row. Rows over 512 bytes are left to the hardware.
template <class Row>
__attribute__((always_inline)) inline void each_row_destination_ahead(const Rows& rows, Row row) {
    if (rows.height == 0) return;
    const std::size_t bytes = rows.width * sizeof(std::uint32_t);
    const char* const last = reinterpret_cast<const char*>(rows.out + (rows.height - 1) * rows.out_pitch);
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        const char* ahead = std::min(reinterpret_cast<const char*>(out + 2 * rows.out_pitch), last);
        if (bytes <= 512) {
            for (std::size_t i = 0; i < bytes; i += 64) __builtin_prefetch(ahead + i, 0, 3);
            __builtin_prefetch(ahead + bytes - 1, 0, 3);
        }
        row(out, src, rows.width);
    });
}

// As each_row_destination_ahead, for a kernel that can learn the alpha
// kinds of the source pixels it reads: runs `row(out_row, src_row, width,
// learn, kinds)` with `learn` std::true_type while `seen` is given and does
// not hold both kinds (the row adding what it finds to `kinds`, which is
// *seen), std::false_type once it does and throughout without `seen`.
template <class Row>
__attribute__((always_inline)) inline void each_row_learning_kinds(const Rows& rows, alpha_scan::Kinds* seen,
                                                                   Row row) {
    alpha_scan::Kinds unused;
    alpha_scan::Kinds& kinds = seen ? *seen : unused;
    bool learning = seen && !seen->both();
    each_row_destination_ahead(rows, [&](std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
        if (learning) {
            row(out, src, count, std::true_type{}, kinds);
            learning = !kinds.both();
        } else {
            row(out, src, count, std::false_type{}, kinds);
        }
    });
}

}  // namespace
}  // namespace Kiln::blit_rows
