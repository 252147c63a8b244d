// The 3D device's search of a small triangle's spans through its box with
// AVX2 (see d3d_rows::BoxSpans). Built for AVX2 alone and called only once
// the processor has been found to have it (see d3d_rows_avx2.cpp).
#include <cstdint>

#include "platform/d3d_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace platform::d3d_rows {

namespace {

// Each edge's products a x for the box's columns are worked once; a row
// adds its b y + c to them, four columns a register, and keeps the columns
// inside all three edges as bits. f > 0 is tested as f >= the least
// positive double (no double lies between the two, with denormals kept as
// the device's threads keep them; f is never not a number), so that a tied
// edge's f >= 0 is the same one comparison with 0 in its place.
//
// Four rows at a time go first the short way, edge by edge: along a row an
// edge's pixels inside are a run from one end of the box (f rises or falls
// with x, its rounding too), so the run of a rising edge starts at the
// pixel x where x is inside and x - 1 is not (or x is the box's first
// column; x past the box where none is), a falling edge's likewise ends. x
// is guessed from where the edge crosses the row, -(b y + c) / a, and both
// pixels are tested by the same arithmetic as the box's; a row whose every
// guess holds takes the cut of the three runs, the span the box's test
// finds. A row where one does not goes through the whole box.
void box_spans(const BoxEdges& e, int y, int count, int* lo, int* hi) {
    constexpr int most = box_spans_max_width / 4;
    const int chunks = (e.width + 3) / 4;
    const std::uint32_t box = e.width == 32 ? ~0u : (1u << e.width) - 1;
    // (Worked only once a row needs them.)
    __m256d ax[most][3];
    bool have_ax = false;
    __m256d least[3];
    for (int k = 0; k < 3; ++k) least[k] = _mm256_set1_pd(e.tie[k] ? 0.0 : __DBL_DENORM_MIN__);
    const auto whole_box = [&](int row) {
        if (!have_ax) {
            for (int j = 0; j < chunks; ++j) {
                const __m256d x =
                    _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(e.x0 + 4 * j), _mm_setr_epi32(0, 1, 2, 3)));
                for (int k = 0; k < 3; ++k) ax[j][k] = _mm256_mul_pd(_mm256_set1_pd(e.a[k]), x);
            }
            have_ax = true;
        }
        const double yd = double(y + row);
        __m256d c[3];
        for (int k = 0; k < 3; ++k) c[k] = _mm256_set1_pd(e.b[k] * yd + e.c[k]);
        std::uint32_t inside = 0;
        for (int j = 0; j < chunks; ++j) {
            const auto in = [&](int k) __attribute__((always_inline)) {
                return _mm256_cmp_pd(_mm256_add_pd(ax[j][k], c[k]), least[k], _CMP_GE_OQ);
            };
            inside |= std::uint32_t(_mm256_movemask_pd(_mm256_and_pd(_mm256_and_pd(in(0), in(1)), in(2)))) << (4 * j);
        }
        inside &= box;
        if (inside) {
            lo[row] = e.x0 + __builtin_ctz(inside);
            hi[row] = e.x0 + 31 - __builtin_clz(inside);
        } else {
            lo[row] = e.x0, hi[row] = e.x0 - 1;
        }
    };
    const __m256d first = _mm256_set1_pd(double(e.x0)), last = _mm256_set1_pd(double(e.x0 + e.width - 1));
    const __m256d one = _mm256_set1_pd(1.0), before = _mm256_sub_pd(first, one), past = _mm256_add_pd(last, one);
    __m256d a4[3], b4[3], c4[3], toward[3];
    for (int k = 0; k < 3; ++k) {
        a4[k] = _mm256_set1_pd(e.a[k]), b4[k] = _mm256_set1_pd(e.b[k]), c4[k] = _mm256_set1_pd(e.c[k]);
        // Only a guess: one division for all rows.
        toward[k] = _mm256_set1_pd(e.a[k] != 0 ? -1 / e.a[k] : 0.0);
    }
    const __m128i box_lo = _mm_set1_epi32(e.x0), box_none = _mm_set1_epi32(e.x0 - 1);
    for (int row = 0; row < count; row += 4) {
        const __m256d yd = _mm256_add_pd(_mm256_set1_pd(double(y + row)), _mm256_setr_pd(0, 1, 2, 3));
        __m256d from = first, to = last;
        __m256d holds = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
        for (int k = 0; k < 3; ++k) {
            const __m256d c = _mm256_add_pd(_mm256_mul_pd(b4[k], yd), c4[k]);
            const auto inside = [&](__m256d x) __attribute__((always_inline)) {
                return _mm256_cmp_pd(_mm256_add_pd(_mm256_mul_pd(a4[k], x), c), least[k], _CMP_GE_OQ);
            };
            const __m256d guess = _mm256_mul_pd(c, toward[k]);
            if (e.a[k] > 0) {
                // (A guess that is not a number is held to the box's first column.)
                const __m256d x = _mm256_min_pd(
                    _mm256_max_pd(_mm256_round_pd(guess, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), first), past);
                const __m256d starts = _mm256_or_pd(inside(x), _mm256_cmp_pd(x, last, _CMP_GT_OQ));
                const __m256d after = _mm256_or_pd(_mm256_cmp_pd(x, first, _CMP_EQ_OQ),
                                                   _mm256_andnot_pd(inside(_mm256_sub_pd(x, one)), holds));
                holds = _mm256_and_pd(holds, _mm256_and_pd(starts, after));
                from = _mm256_max_pd(from, x);
            } else if (e.a[k] < 0) {
                const __m256d x = _mm256_min_pd(
                    _mm256_max_pd(_mm256_round_pd(guess, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), before), last);
                const __m256d ends = _mm256_or_pd(inside(x), _mm256_cmp_pd(x, first, _CMP_LT_OQ));
                const __m256d until = _mm256_or_pd(_mm256_cmp_pd(x, last, _CMP_EQ_OQ),
                                                   _mm256_andnot_pd(inside(_mm256_add_pd(x, one)), holds));
                holds = _mm256_and_pd(holds, _mm256_and_pd(ends, until));
                to = _mm256_min_pd(to, x);
            } else {
                // A level edge: the whole row or none of it.
                to = _mm256_blendv_pd(before, to, inside(first));
            }
        }
        __m128i l = _mm256_cvttpd_epi32(from), h = _mm256_cvttpd_epi32(to);
        const __m128i none = _mm_cmpgt_epi32(l, h);
        l = _mm_blendv_epi8(l, box_lo, none), h = _mm_blendv_epi8(h, box_none, none);
        const int sure = _mm256_movemask_pd(holds);
        if (sure == 0xF && row + 4 <= count) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + row), l);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + row), h);
            continue;
        }
        alignas(16) int ls[4], hs[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ls), l);
        _mm_store_si128(reinterpret_cast<__m128i*>(hs), h);
        for (int i = 0; i < 4 && row + i < count; ++i) {
            if (sure >> i & 1)
                lo[row + i] = ls[i], hi[row + i] = hs[i];
            else
                whole_box(row + i);
        }
    }
}

}  // namespace

BoxSpans box_spans_avx2() { return box_spans; }

}  // namespace platform::d3d_rows

#else

namespace platform::d3d_rows {
BoxSpans box_spans_avx2() { return nullptr; }
}  // namespace platform::d3d_rows

#endif
