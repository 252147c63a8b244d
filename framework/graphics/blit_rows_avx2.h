// Helpers of the AVX2 row kernels, shared by blit_rows.cpp (whose AVX2
// kernels carry the target attribute) and blit_rows_avx2.cpp (built for
// AVX2 as a whole). Every helper here is itself marked for AVX2 and has
// internal linkage, so it is only ever inlined into code that runs after
// the processor has been found to have AVX2. Internal to the graphics library.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define KILN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) static inline

namespace Kiln::blit_rows {

// Two pixels per 128-bit half (in 16-bit lanes) of the packed over blend
// with weight l: red and green are (d * (256 - l) + s * l) >> 8, blue adds
// the two halves separately shifted, exactly as the packed word arithmetic
// does (every sum stays under 65536).
KILN_AVX2_INLINE __m256i over_half8(__m256i d, __m256i s, __m256i l) {
    const __m256i pd = _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(256), l));
    const __m256i ps = _mm256_mullo_epi16(s, l);
    const __m256i joint = _mm256_srli_epi16(_mm256_add_epi16(pd, ps), 8);
    const __m256i split = _mm256_add_epi16(_mm256_srli_epi16(pd, 8), _mm256_srli_epi16(ps, 8));
    const __m256i blue = _mm256_set_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
    return _mm256_blendv_epi8(joint, split, blue);
}

}  // namespace Kiln::blit_rows

#undef KILN_AVX2_INLINE

#endif
