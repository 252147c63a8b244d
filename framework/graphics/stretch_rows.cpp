// The filtered stretch's row kernels (see stretch.h): the rule's sums four
// channels at a time with SSE2, each kernel in two forms, the second built
// for AVX2 (called only once the blits have found the processor has it).
// Both forms are the same code: an always-inline body and two functions
// around it, one of them built for AVX2, so nothing shared is ever taken
// from the AVX2 form for a processor without it.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/stretch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace Kiln::stretch_rows {

void plan(const std::vector<HorizontalTap>& taps, int cols, int width, Plan& plan) {
    plan.cols = cols;
    plan.width = width;
    plan.pairs.clear();
    plan.untouched.clear();
    plan.plain_columns.clear();
    plan.plain_weights.clear();
    plan.box_first = -1, plan.box_shift = 0;
    plan.first_column = 0, plan.last_column = -1;
    plan.taken = std::all_of(taps.begin(), taps.end(), [](const HorizontalTap& t) {
        return t.weight >= -32768 && t.weight <= 32767;
    });
    if (!plan.taken) return;
    if (!taps.empty()) {
        const auto [lowest, highest] =
            std::minmax_element(taps.begin(), taps.end(),
                                [](const HorizontalTap& a, const HorizontalTap& b) { return a.column < b.column; });
        plan.first_column = lowest->column;
        plan.last_column = highest->column;
    }
    // Four more columns, so that the last group of four may be read whole.
    plan.row_total.assign(std::size_t(std::max(plan.last_column - plan.first_column + 1, 0) + 4) * 4, 0);
    // Taps in pairs (see TapPair).
    std::vector<TapPair>& pairs = plan.pairs;
    std::vector<char>& touched = plan.touched;
    touched.assign(std::size_t(cols), false);
    for (std::size_t k = 0; k < taps.size(); ++k) {
        const HorizontalTap& t = taps[k];
        const bool paired = k + 1 < taps.size() && taps[k + 1].cell == t.cell;
        const HorizontalTap& u = paired ? taps[++k] : t;
        const int w2 = paired ? u.weight : 0;
        // Set in place, field by field: a pair put together apart and
        // copied in is read back whole before its parts are stored.
        TapPair& pair = pairs.emplace_back();
        pair.cell = t.cell;
        pair.first = t.column;
        pair.second = u.column;
        pair.sets = !touched[std::size_t(t.cell)];
        pair.joined = false;
        const int both = int(std::uint32_t(t.weight & 0xFFFF) | std::uint32_t(w2) << 16);
        pair.weights = Cell{both, both, both, both};
        pair.run = 0;
        touched[std::size_t(t.cell)] = true;
    }
    for (std::size_t k = 0; k + 1 < pairs.size(); ++k) {
        TapPair& a = pairs[k];
        const TapPair& b = pairs[k + 1];
        if (a.sets && b.sets && b.cell == a.cell + 1 && a.second == a.first + 1 && b.first == a.first + 2 &&
            b.second == b.first + 1) {
            a.joined = true;
            ++k;
        }
    }
    for (std::size_t k = pairs.size(); k-- > 0;) {
        TapPair& a = pairs[k];
        if (!a.joined) continue;
        a.run = 1;
        if (k + 2 < pairs.size()) {
            const TapPair& b = pairs[k + 2];
            if (b.joined && b.cell == a.cell + 2 && b.first == a.first + 4) a.run += b.run;
        }
    }
    for (int cell = 0; cell < cols; ++cell)
        if (!touched[std::size_t(cell)]) plan.untouched.push_back(cell);
    if (pairs.empty()) return;
    // Whether each pair sets a cell of its own, the cells one after another.
    bool plain = true;
    for (std::size_t k = 0; k < pairs.size() && plain; ++k)
        plain = pairs[k].sets && !pairs[k].joined && pairs[k].cell == pairs[0].cell + int(k);
    if (plain) {
        for (const TapPair& t : pairs) {
            plan.plain_columns.push_back({t.first, t.second});
            plan.plain_weights.push_back(t.weights);
        }
    }
    // Whether every drawn cell comes from one pair of neighbouring columns
    // of one power-of-two weight, the pairs side by side.
    std::vector<int>& pair_of = plan.pair_of;
    pair_of.assign(std::size_t(cols), -1);  // -2: more than one pair
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        int& at = pair_of[std::size_t(pairs[k].cell)];
        at = at == -1 ? int(k) : -2;
    }
    bool box = pair_of[1] >= 0;
    const int first = box ? pairs[std::size_t(pair_of[1])].first : 0;
    int shift = -1;
    for (int cell = 1; cell <= width && box; ++cell) {
        const int k = pair_of[std::size_t(cell)];
        if (k < 0) {
            box = false;
            break;
        }
        const TapPair& t = pairs[std::size_t(k)];
        const std::uint32_t both = std::uint32_t(t.weights[0]);
        const int w = int(both & 0xFFFF);
        box = t.second == t.first + 1 && t.first == first + 2 * (cell - 1) && int(both >> 16) == w && w > 0 &&
              w < 32768 && (w & (w - 1)) == 0 && (shift < 0 || std::countr_zero(unsigned(w)) == shift);
        shift = std::countr_zero(unsigned(w));
    }
    if (box) {
        plan.box_first = first;
        plan.box_shift = shift;
    }
}

#if defined(__SSE2__)

namespace {

#define KILN_STRETCH_BODY __attribute__((always_inline)) inline

// The pixel of one cell: its sums over 65536, held to 0..255 by the
// saturating packs (as the four-cell packs do).
KILN_STRETCH_BODY std::uint32_t pixel_of_cell(__m128i cell) {
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(cell, 16), _mm_setzero_si128());
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, _mm_setzero_si128())));
}

// The pixels of four cells, likewise.
KILN_STRETCH_BODY __m128i pixels_of_cells(__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)),
                            _mm_packs_epi32(_mm_srai_epi32(c, 16), _mm_srai_epi32(d, 16)));
}

// The horizontal pass with 16-bit weights: each pair's two columns'
// channels interleaved, times their weights, added in one instruction.
KILN_STRETCH_BODY void cells_body(const Plan& plan, const std::uint32_t* line, const std::uint32_t* ahead,
                                  Cell* cells) {
    const __m128i zero = _mm_setzero_si128();
    for (const int cell : plan.untouched) cells[cell] = Cell{0, 0, 0, 0};
    if (!plan.plain_columns.empty()) {
        // The pairs one after another: one plain loop over their columns
        // and weights.
        Cell* to = &cells[plan.pairs.front().cell];
        const std::size_t count = plan.plain_columns.size();
        const Plan::Columns* columns = plan.plain_columns.data();
        const Cell* weights = plan.plain_weights.data();
        for (std::size_t k = 0; k < count; ++k) {
            const Plan::Columns pair = columns[k];
            // The pixels two rows below are asked for while this row is
            // worked: a large source read once from memory otherwise waits
            // on every line.
            if (k % 16 == 0) _mm_prefetch(reinterpret_cast<const char*>(ahead + pair.first), _MM_HINT_T0);
            const __m128i both =
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(line[pair.first])), _mm_cvtsi32_si128(int(line[pair.second])));
            to[k] = Cell(_mm_madd_epi16(_mm_unpacklo_epi8(both, zero), __m128i(weights[k])));
        }
        return;
    }
    const std::vector<TapPair>& pairs = plan.pairs;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const TapPair& t = pairs[k];
        if (t.joined) {
            // A run of joined pairs in one loop; in each, columns first ..
            // first + 3: the even ones beside the odd ones, byte by byte,
            // as two pairs.
            const std::uint32_t* from = line + t.first;
            const std::uint32_t* next = ahead + t.first;
            Cell* to = &cells[t.cell];
            const TapPair* pair = &t;
            for (int j = 0; j < t.run; ++j, from += 4, next += 4, to += 2, pair += 2) {
                if (j % 4 == 0) _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T0);
                const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                const __m128i both = _mm_unpacklo_epi8(_mm_shuffle_epi32(four, _MM_SHUFFLE(2, 0, 2, 0)),
                                                       _mm_shuffle_epi32(four, _MM_SHUFFLE(3, 1, 3, 1)));
                to[0] = Cell(_mm_madd_epi16(_mm_unpacklo_epi8(both, zero), __m128i(pair[0].weights)));
                to[1] = Cell(_mm_madd_epi16(_mm_unpackhi_epi8(both, zero), __m128i(pair[1].weights)));
            }
            k += std::size_t(2 * t.run - 1);
            continue;
        }
        const __m128i both =
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(line[t.first])), _mm_cvtsi32_si128(int(line[t.second])));
        const Cell value = Cell(_mm_madd_epi16(_mm_unpacklo_epi8(both, zero), __m128i(t.weights)));
        cells[t.cell] = t.sets ? value : cells[t.cell] + value;
    }
}

// Source rows of one weight (as whole-number shrinks give) added up first,
// channel by channel, into the plan's row_total (16-bit channels, at most
// 4 * 255, for the columns the taps read): the horizontal taps then weigh
// the total, and a cell times the rows' weight is the sum of the rows'
// products, the same integers.
KILN_STRETCH_BODY bool one_weight_body(Plan& plan, const std::uint32_t* const* rows, int n, int weight,
                                       const std::uint32_t* const* below, Cell* sums, std::uint32_t* pixels) {
    // The lines in locals of their own: the totals' stores below may alias
    // anything, and would otherwise have them read again at every step.
    const std::uint32_t* lines[4];
    for (int k = 0; k < n; ++k) lines[k] = rows[k];
    const std::uint32_t* const ahead[2] = {below[0], below[1]};
    const int first_column = plan.first_column;
    const int count = plan.last_column - first_column + 1;
    std::uint16_t* total = plan.row_total.data();
    // Four pixels' bytes widened to sixteen 16-bit channels (one
    // instruction with AVX2, two without).
    typedef std::uint8_t Bytes __attribute__((vector_size(16), aligned(1), may_alias));
    typedef std::uint16_t Words __attribute__((vector_size(32), aligned(2), may_alias));
#define KILN_WIDENED(k, x) \
    __builtin_convertvector(*reinterpret_cast<const Bytes*>(lines[k] + first_column + (x)), Words)
    // The rows below the last one read here (those of the next output
    // rows) are asked for ahead: a large source read once from memory
    // otherwise waits on every line.
    const auto ask_ahead = [&](int x) __attribute__((always_inline)) {
        _mm_prefetch(reinterpret_cast<const char*>(ahead[0] + first_column + x), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead[1] + first_column + x), _MM_HINT_T0);
    };
    int x = 0;
    if (n == 2) {
        // Two rows, as halving gives, without a loop over them.
        for (; x + 4 <= count; x += 4) {
            if (x % 16 == 0) ask_ahead(x);
            *reinterpret_cast<Words*>(total + 4 * x) = KILN_WIDENED(0, x) + KILN_WIDENED(1, x);
        }
    }
    for (; x + 4 <= count; x += 4) {
        if (x % 16 == 0) ask_ahead(x);
        Words sum4 = KILN_WIDENED(0, x);
        for (int k = 1; k < n; ++k) sum4 += KILN_WIDENED(k, x);
        *reinterpret_cast<Words*>(total + 4 * x) = sum4;
    }
#undef KILN_WIDENED
    for (; x < count; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
            int t = 0;
            for (int k = 0; k < n; ++k) t += int((lines[k][first_column + x] >> (8 * ch)) & 0xFF);
            total[4 * x + ch] = std::uint16_t(t);
        }
    }
    const bool power = weight > 0 && (weight & (weight - 1)) == 0;
    const int shift = power ? std::countr_zero(unsigned(weight)) : 0;
    const int width = plan.width;
    if (plan.box_first >= 0 && power && shift + plan.box_shift <= 16) {
        // Each pixel's channels are (a + b) << (shift + box_shift) >> 16
        // for its two columns' totals a and b: their sum shifted right, held
        // to 255 by the pack. Four pixels at a time, straight into the
        // row's source pixels.
        const int right = 16 - shift - plan.box_shift;
        const __m128i by = _mm_cvtsi32_si128(right);
        const std::uint16_t* from = total + 4 * (plan.box_first - first_column);
        const auto two = [&](const std::uint16_t* p) __attribute__((always_inline)) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
            return _mm_srl_epi16(
                _mm_unpacklo_epi64(_mm_add_epi16(a, _mm_srli_si128(a, 8)), _mm_add_epi16(b, _mm_srli_si128(b, 8))), by);
        };
        int j = 0;
        for (; j + 4 <= width; j += 4, from += 32)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + j), _mm_packus_epi16(two(from), two(from + 16)));
        for (; j < width; ++j, from += 8) {
            std::uint32_t pixel = 0;
            for (int ch = 0; ch < 4; ++ch)
                pixel |= std::min<std::uint32_t>(std::uint32_t(from[ch] + from[4 + ch]) >> right, 255) << (8 * ch);
            pixels[j] = pixel;
        }
        return true;
    }
    // The channels of column c, 16 bits each, in the low half.
    const auto column = [&](int c) __attribute__((always_inline)) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(total + 4 * (c - first_column)));
    };
    const auto weighed = [&](__m128i cell) __attribute__((always_inline)) {
        return power ? Cell(_mm_slli_epi32(cell, shift)) : Cell(cell) * weight;
    };
    for (const int cell : plan.untouched) sums[cell] = Cell{0, 0, 0, 0};
    const std::vector<TapPair>& pairs = plan.pairs;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const TapPair& t = pairs[k];
        if (t.joined) {
            // Columns first .. first + 3 of a run: each pair's two columns
            // channel beside channel.
            const std::uint16_t* from = total + 4 * (t.first - first_column);
            Cell* to = &sums[t.cell];
            const TapPair* pair = &t;
            for (int j = 0; j < t.run; ++j, from += 16, to += 2, pair += 2) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
                to[0] = weighed(_mm_madd_epi16(_mm_unpacklo_epi16(a, _mm_srli_si128(a, 8)), __m128i(pair[0].weights)));
                to[1] = weighed(_mm_madd_epi16(_mm_unpacklo_epi16(b, _mm_srli_si128(b, 8)), __m128i(pair[1].weights)));
            }
            k += std::size_t(2 * t.run - 1);
            continue;
        }
        const Cell value =
            weighed(_mm_madd_epi16(_mm_unpacklo_epi16(column(t.first), column(t.second)), __m128i(t.weights)));
        sums[t.cell] = t.sets ? value : sums[t.cell] + value;
    }
    return false;
}

// Two cells at a time.
typedef int Cell2 __attribute__((vector_size(32), aligned(4)));

KILN_STRETCH_BODY void sums_body(const Cell* const* in, const int* weights, int n, int begin, int end, Cell* sums) {
    Cell2 w[4];
    for (int k = 0; k < n; ++k) {
        const int v = weights[k];
        w[k] = Cell2{v, v, v, v, v, v, v, v};
    }
    int col = begin;
#define KILN_CELLS(k) (*reinterpret_cast<const Cell2*>(&in[k][col]))
#define KILN_SUMS (*reinterpret_cast<Cell2*>(&sums[col]))
    const int v0 = weights[0];
    if (n == 2 && v0 == weights[1] && v0 > 0 && (v0 & (v0 - 1)) == 0) {
        // Two rows of one weight that is a power of two (as halving gives):
        // their sum shifted, the same integers as the two products.
        const int shift = std::countr_zero(unsigned(v0));
        for (; col + 2 <= end; col += 2) KILN_SUMS = (KILN_CELLS(0) + KILN_CELLS(1)) << shift;
    } else if (n == 2 && v0 == weights[1]) {
        // Two rows of one weight: one product of their sum.
        for (; col + 2 <= end; col += 2) KILN_SUMS = (KILN_CELLS(0) + KILN_CELLS(1)) * w[0];
    } else if (n == 2) {
        // The common cases spelled out, so that nothing loops per cell.
        for (; col + 2 <= end; col += 2) KILN_SUMS = KILN_CELLS(0) * w[0] + KILN_CELLS(1) * w[1];
    } else if (n == 3) {
        for (; col + 2 <= end; col += 2)
            KILN_SUMS = KILN_CELLS(0) * w[0] + KILN_CELLS(1) * w[1] + KILN_CELLS(2) * w[2];
    }
    for (; col + 2 <= end; col += 2) {
        Cell2 acc = KILN_CELLS(0) * w[0];
        for (int k = 1; k < n; ++k) acc += KILN_CELLS(k) * w[k];
        KILN_SUMS = acc;
    }
#undef KILN_SUMS
#undef KILN_CELLS
    for (; col < end; ++col) {
        Cell acc = in[0][col] * weights[0];
        for (int k = 1; k < n; ++k) acc += in[k][col] * weights[k];
        sums[col] = acc;
    }
}

// Two rows (as enlarging gives): each pixel's cell summed and turned into
// the pixel in one pass, four at a time.
KILN_STRETCH_BODY void two_rows_body(const Cell* in0, const Cell* in1, int v0, int v1, int width,
                                     std::uint32_t* pixels) {
    const auto cell = [&](int col) __attribute__((always_inline)) { return __m128i(in0[col] * v0 + in1[col] * v1); };
    int j = 0;
    for (; j + 4 <= width; j += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + j),
                         pixels_of_cells(cell(j + 1), cell(j + 2), cell(j + 3), cell(j + 4)));
    for (; j < width; ++j) pixels[j] = pixel_of_cell(cell(j + 1));
}

// The sums over 65536, held to 0..255 by the saturating packs, as the
// source pixels (blue, green, red, alpha is the byte order of a pixel),
// four at a time.
KILN_STRETCH_BODY void pixels_body(const Cell* sums, int width, std::uint32_t* pixels) {
    int j = 0;
    for (; j + 4 <= width; j += 4) {
        const Cell* cell = &sums[j + 1];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + j),
                         pixels_of_cells(__m128i(cell[0]), __m128i(cell[1]), __m128i(cell[2]), __m128i(cell[3])));
    }
    for (; j < width; ++j) pixels[j] = pixel_of_cell(__m128i(sums[j + 1]));
}

#undef KILN_STRETCH_BODY

// The two forms of each kernel.
#define KILN_STRETCH_FORMS(attributes, suffix)                                                                       \
    attributes void cells_##suffix(const Plan& plan, const std::uint32_t* line, const std::uint32_t* ahead,          \
                                   Cell* cells) {                                                                    \
        cells_body(plan, line, ahead, cells);                                                                        \
    }                                                                                                                \
    attributes bool one_weight_##suffix(Plan& plan, const std::uint32_t* const* lines, int count, int weight,        \
                                        const std::uint32_t* const* ahead, Cell* sums, std::uint32_t* pixels) {      \
        return one_weight_body(plan, lines, count, weight, ahead, sums, pixels);                                     \
    }                                                                                                                \
    attributes void sums_##suffix(const Cell* const* rows, const int* weights, int count, int begin, int end,        \
                                  Cell* sums) {                                                                      \
        sums_body(rows, weights, count, begin, end, sums);                                                           \
    }                                                                                                                \
    attributes void two_rows_##suffix(const Cell* row0, const Cell* row1, int w0, int w1, int width,                 \
                                      std::uint32_t* pixels) {                                                       \
        two_rows_body(row0, row1, w0, w1, width, pixels);                                                            \
    }                                                                                                                \
    attributes void pixels_##suffix(const Cell* sums, int width, std::uint32_t* pixels) {                            \
        pixels_body(sums, width, pixels);                                                                            \
    }                                                                                                                \
    constexpr Kernels suffix##_kernels{cells_##suffix, one_weight_##suffix, sums_##suffix, two_rows_##suffix,        \
                                       pixels_##suffix};

KILN_STRETCH_FORMS(, sse2)
KILN_STRETCH_FORMS(__attribute__((target("avx2"))), avx2)

#undef KILN_STRETCH_FORMS

}  // namespace

const Kernels* kernels() { return blit_rows::avx2_in_use() ? &avx2_kernels : &sse2_kernels; }

#else

const Kernels* kernels() { return nullptr; }

#endif

}  // namespace Kiln::stretch_rows
