// The filtered stretch of a memory image: a source rectangle scaled into a
// destination rectangle, averaged when shrinking and interpolated when
// enlarging (see stretch.h).
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/pixel_math.h"
#include "framework/graphics/stretch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace Kiln {

using pixel::alpha_of;
using pixel::trunc_int;

namespace {

// One accumulator cell: blue, green, red, alpha in the four lanes of one
// vector, so that a cell is added to and scaled in one step.
typedef int Acc __attribute__((vector_size(16)));

inline Acc channels_of(std::uint32_t p) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    return Acc(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero));
#else
    return Acc{int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF), int(p >> 24)};
#endif
}

#if defined(__SSE2__)
// The pixel of one cell: its sums over 65536, held to 0..255 by the
// saturating packs (as the rows' four-cell packs do).
inline std::uint32_t pixel_of_cell(__m128i cell) {
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(cell, 16), _mm_setzero_si128());
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, _mm_setzero_si128())));
}
#endif

// p's channels times w. A weight that fits 16 bits multiplies in one
// instruction: each lane's upper half is zero, so the pairwise products sum
// to channel * w.
inline Acc weighted(std::uint32_t p, int w, bool small_weights) {
#if defined(__SSE2__)
    if (small_weights) return Acc(_mm_madd_epi16(__m128i(channels_of(p)), _mm_set1_epi32(w & 0xFFFF)));
#endif
    (void)small_weights;
    return channels_of(p) * w;
}


// The filtered stretch is separable: a horizontal pass turns source rows into
// rows of accumulator cells (row r for source row y0 + r, column k for
// destination column k - 1), a vertical pass sums weighted cell rows into
// output rows (row r for destination row r - 1), and contributions outside
// the rows and columns are dropped. Every weight is worked out once, and the
// sums are formed row by row, each output row as soon as it is complete. The
// sums are of integers, so the order they are formed in changes nothing.
struct HorizontalTap {
    int cell;    // -1 and cols are dropped
    int column;  // source column
    int weight;
};

struct VerticalTap {
    int row;  // cell row (source row - y0)
    int weight;
    int col_begin, col_end;
};

#if defined(__SSE2__)
// With 16-bit weights, two taps of one cell multiply and add in one
// instruction: their channels interleaved, their weights alternating.
// The first pair of a cell sets it; cells no tap reaches are set to zero.
// Two pairs that set neighbouring cells from four neighbouring columns
// (as a shrink to about half gives) are read with one load: the first
// of them is marked `joined` and the second is done with it.
struct TapPair {
    int cell, first, second;
    bool sets, joined;
    __m128i weights;
    // For a joined pair: how many joined pairs from here on follow one
    // another two cells and four columns apart (itself included).
    int run;
};

struct PlainPair {
    int first, second;
};

struct PlainWeights {
    __m128i w;
};
#endif

// The working lists and rows of one filtered stretch, kept from call to
// call (one set per thread): a small picture drawn scaled, as the effects
// draw hundreds of a frame, then costs no allocation. Each call clears or
// sets what it uses before reading it.
struct StretchScratch {
    std::vector<HorizontalTap> taps;
#if defined(__SSE2__)
    std::vector<TapPair> tap_pairs;
    std::vector<PlainPair> plain_pairs;
    std::vector<PlainWeights> plain_weights;
#endif
    std::vector<int> untouched_cells;
    std::vector<char> touched;
    std::vector<int> pair_of;
    std::vector<std::vector<VerticalTap>> rows;
    std::vector<Acc> cache;
    std::vector<Acc> sum;
    std::vector<std::uint16_t> row_total;
    std::vector<std::uint32_t> stretched;
};

thread_local StretchScratch stretch_scratch;

// Returns false when the source area is empty (nothing drawn, nothing changed).
// Its sums are whole-number vector arithmetic, the same on every instruction
// set; AVX2, where present, multiplies four lanes in one instruction.
__attribute__((target_clones("avx2", "default"))) bool filtered_stretch_rows(MemoryImage& dest, MemoryImage& source, const Rect& c, const DoubleRect& r) {
    const int W = c.width;
    const int H = c.height;
    int x0 = trunc_int(std::floor(r.x));
    int y0 = trunc_int(std::floor(r.y));
    int n = trunc_int(std::ceil(r.x - x0 + r.width));
    int m = trunc_int(std::ceil(r.y - y0 + r.height));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    n = std::min(n, source.width - x0);
    m = std::min(m, source.height - y0);
    if (n < 1 || m < 1) return false;

    const std::uint32_t* src = source.pixels();
    const std::size_t src_pitch = std::size_t(source.width);
    std::uint32_t* out = dest.pixels();
    if (r.x == x0 && r.y == y0 && r.width == W && r.height == H && n == W && m == H && &source != &dest) {
        // A whole-pixel area drawn at its own size (as a picture scaled by
        // nearly 1 gets): each pixel has the one horizontal tap 257 and the
        // one vertical tap 256, and its channels c come out as
        // (c * 257 * 256) >> 16 = c + (c >> 8) = c. The source rows are
        // blended as they are.
        for (int i = 0; i < H; ++i)
            blit_rows::over_stretched(out + std::size_t(c.y + i) * std::size_t(dest.width) + std::size_t(c.x),
                                      src + std::size_t(y0 + i) * src_pitch + std::size_t(x0), std::size_t(W));
        return true;
    }
    const int cols = W + 4;

    StretchScratch& scratch = stretch_scratch;
    // Horizontal taps.
    std::vector<HorizontalTap>& taps = scratch.taps;
    taps.clear();
    auto add_tap = [&](int cell, int column, int weight) {
        if (cell >= 0 && cell < cols) taps.push_back({cell, column, weight});
    };
    if (W <= r.width) {
        const double l = W / r.width;
        for (int i = 0; i < n; ++i) {
            const double p = l * (x0 - r.x) + 1 + l * i;
            const int first = trunc_int(p);
            const int second = trunc_int(p + l);
            int w1, w2 = 0;
            if (first == second) {
                w1 = trunc_int(l * 257);
            } else {
                w1 = trunc_int((second - p) * 257);
                w2 = trunc_int((p + l - second) * 257);
            }
            add_tap(first, x0 + i, w1);
            if (w2) add_tap(first + 1, x0 + i, w2);
        }
    } else {
        const double g = W == 1 ? r.width / W : (r.width - 1) / (W - 1);
        const int last_col = source.width - 1;
        for (int k = 1; k <= W; ++k) {
            const double u = r.x + g * (k - 1);
            const int ui = trunc_int(u);
            const int weight = trunc_int((1 - (u - ui)) * 257);
            // The right-hand neighbour of the last column is the last column
            // itself: never a read past the end of the row.
            add_tap(k, std::clamp(ui, 0, last_col), weight);
            add_tap(k, std::clamp(ui + 1, 0, last_col), 257 - weight);
        }
    }

    // In cell order, taps of one cell kept in the order they were made.
    // They come in that order already but for the odd neighbour a rounding
    // puts one place early, so an insertion sort does it in one pass.
    for (std::size_t k = 1; k < taps.size(); ++k) {
        if (taps[k - 1].cell <= taps[k].cell) continue;
        const HorizontalTap t = taps[k];
        std::size_t j = k;
        for (; j > 0 && taps[j - 1].cell > t.cell; --j) taps[j] = taps[j - 1];
        taps[j] = t;
    }
    const bool small_weights = std::all_of(taps.begin(), taps.end(), [](const HorizontalTap& t) {
        return t.weight >= -32768 && t.weight <= 32767;
    });
#if defined(__SSE2__)
    // Taps in pairs (see TapPair).
    std::vector<TapPair>& tap_pairs = scratch.tap_pairs;
    tap_pairs.clear();
    std::vector<int>& untouched_cells = scratch.untouched_cells;
    untouched_cells.clear();
    if (small_weights) {
        std::vector<char>& touched = scratch.touched;
        touched.assign(std::size_t(cols), false);
        for (std::size_t k = 0; k < taps.size(); ++k) {
            const HorizontalTap& t = taps[k];
            const bool paired = k + 1 < taps.size() && taps[k + 1].cell == t.cell;
            const HorizontalTap& u = paired ? taps[++k] : t;
            const int w2 = paired ? u.weight : 0;
            // Set in place, field by field: a pair put together apart and
            // copied in is read back whole before its parts are stored.
            TapPair& pair = tap_pairs.emplace_back();
            pair.cell = t.cell;
            pair.first = t.column;
            pair.second = u.column;
            pair.sets = !touched[std::size_t(t.cell)];
            pair.joined = false;
            pair.weights = _mm_set1_epi32(int(std::uint32_t(t.weight & 0xFFFF) | std::uint32_t(w2) << 16));
            pair.run = 0;
            touched[std::size_t(t.cell)] = true;
        }
        for (std::size_t k = 0; k + 1 < tap_pairs.size(); ++k) {
            TapPair& a = tap_pairs[k];
            const TapPair& b = tap_pairs[k + 1];
            if (a.sets && b.sets && b.cell == a.cell + 1 && a.second == a.first + 1 && b.first == a.first + 2 &&
                b.second == b.first + 1) {
                a.joined = true;
                ++k;
            }
        }
        for (std::size_t k = tap_pairs.size(); k-- > 0;) {
            TapPair& a = tap_pairs[k];
            if (!a.joined) continue;
            a.run = 1;
            if (k + 2 < tap_pairs.size()) {
                const TapPair& b = tap_pairs[k + 2];
                if (b.joined && b.cell == a.cell + 2 && b.first == a.first + 4) a.run += b.run;
            }
        }
        for (int cell = 0; cell < cols; ++cell)
            if (!touched[std::size_t(cell)]) untouched_cells.push_back(cell);
    }
    // Whether each pair sets a cell of its own, the cells one after another
    // (as enlarging gives): the pairs are then worked in one plain loop
    // over their columns and weights.
    std::vector<PlainPair>& plain_pairs = scratch.plain_pairs;
    plain_pairs.clear();
    std::vector<PlainWeights>& plain_weights = scratch.plain_weights;
    plain_weights.clear();
    bool plain = small_weights && !tap_pairs.empty();
    for (std::size_t k = 0; k < tap_pairs.size() && plain; ++k)
        plain = tap_pairs[k].sets && !tap_pairs[k].joined && tap_pairs[k].cell == tap_pairs[0].cell + int(k);
    if (plain) {
        for (const TapPair& t : tap_pairs) {
            plain_pairs.push_back({t.first, t.second});
            plain_weights.push_back({t.weights});
        }
    }
    // Whether every drawn cell comes from one pair of neighbouring columns
    // of one power-of-two weight, the pairs side by side from `box_first`
    // on (as halving gives): each cell is then the sum of its two columns
    // shifted by `box_shift`.
    int box_first = -1, box_shift = 0;
    if (small_weights && !tap_pairs.empty()) {
        std::vector<int>& pair_of = scratch.pair_of;
        pair_of.assign(std::size_t(cols), -1);  // -2: more than one pair
        for (std::size_t k = 0; k < tap_pairs.size(); ++k) {
            int& at = pair_of[std::size_t(tap_pairs[k].cell)];
            at = at == -1 ? int(k) : -2;
        }
        bool box = pair_of[1] >= 0;
        const int first = box ? tap_pairs[std::size_t(pair_of[1])].first : 0;
        int shift = -1;
        for (int cell = 1; cell <= W && box; ++cell) {
            const int k = pair_of[std::size_t(cell)];
            if (k < 0) {
                box = false;
                break;
            }
            const TapPair& t = tap_pairs[std::size_t(k)];
            const std::uint32_t both = std::uint32_t(_mm_cvtsi128_si32(t.weights));
            const int w = int(both & 0xFFFF);
            box = t.second == t.first + 1 && t.first == first + 2 * (cell - 1) && int(both >> 16) == w && w > 0 &&
                  w < 32768 && (w & (w - 1)) == 0 && (shift < 0 || std::countr_zero(unsigned(w)) == shift);
            shift = std::countr_zero(unsigned(w));
        }
        if (box) {
            box_first = first;
            box_shift = shift;
        }
    }
#endif

    // Vertical taps, gathered per output row (only rows 1..H are drawn).
    std::vector<std::vector<VerticalTap>>& rows = scratch.rows;
    if (rows.size() < std::size_t(H) + 2) rows.resize(std::size_t(H) + 2);
    for (std::size_t k = 0; k < std::size_t(H) + 2; ++k) rows[k].clear();
    // A tap of weight 0 adds nothing to the sums and is left out.
    auto add_row = [&](int to, int from, int weight, int col_begin, int col_end) {
        if (to >= 1 && to <= H && weight != 0) rows[std::size_t(to)].push_back({from, weight, col_begin, col_end});
    };
    if (H <= r.height) {
        const double f = H / r.height;
        for (int i = 0; i < m; ++i) {
            const double u = (y0 - r.y) * f + 1 + f * i;
            const int first = trunc_int(std::floor(u));
            const int second = trunc_int(std::floor(u + f));
            if (first == second) {
                add_row(first, i, trunc_int(f * 256), 0, cols);
            } else {
                add_row(first, i, trunc_int((second - u) * 256), 0, cols);
                add_row(first + 1, i, trunc_int((u + f - second) * 256), 0, cols);
            }
        }
    } else {
        const double g = H == 1 ? r.height / H : (r.height - 1) / (H - 1);
        for (int row = 1; row <= H; ++row) {
            const double v = (r.y - trunc_int(r.y)) + g * (row - 1);
            const int t = std::clamp(trunc_int(v), 0, m - 1);
            const int weight = trunc_int((1 - (v - trunc_int(v))) * 256);
            const int below = t + 1 < m ? t + 1 : t;
            add_row(row, t, weight, 1, std::min(W + 3, cols));
            add_row(row, below, 256 - weight, 1, std::min(W + 3, cols));
        }
    }

    // A few recently made cell rows. Successive output rows ask for cell
    // rows in rising order, each at most a few times, and the fused pass
    // below holds up to four at once: a new row replaces the lowest one.
    // A small source (as a small picture has) gets a slot for each of its
    // rows instead, found without a search. Each row is still made when it
    // is first asked for, and a row the eight slots let go is never asked
    // for again (they are asked for in rising order): the cells are the same.
    constexpr int cached_rows = 8;
    constexpr int own_slot_rows = 32;
    const bool own_slots = m <= own_slot_rows;
    // Every cell of a slot is written before it is read (the cell rows set
    // every cell), so what an earlier call left there is never seen.
    std::vector<Acc>& cache = scratch.cache;
    cache.resize(std::size_t(own_slots ? std::max(m, cached_rows) : cached_rows) * std::size_t(cols));
    int cached_index[std::max(cached_rows, own_slot_rows)];
    std::fill_n(cached_index, std::max(cached_rows, own_slot_rows), -1);
    // Slots whose rows the current output row still reads.
    bool held[cached_rows] = {};
    auto cell_row = [&](int index) -> const Acc* {
        int slot = -1;
        if (own_slots) {
            slot = index;
            if (cached_index[slot] == index) return &cache[std::size_t(slot) * std::size_t(cols)];
        } else {
            for (int s = 0; s < cached_rows; ++s) {
                if (cached_index[s] == index) {
                    held[s] = true;
                    return &cache[std::size_t(s) * std::size_t(cols)];
                }
                if (!held[s] && (slot < 0 || cached_index[s] < cached_index[slot])) slot = s;
            }
            held[slot] = true;
        }
        cached_index[slot] = index;
        Acc* cells = &cache[std::size_t(slot) * std::size_t(cols)];
        const std::uint32_t* line = src + std::size_t(y0 + index) * src_pitch;
#if defined(__SSE2__)
        if (small_weights) {
            const __m128i zero = _mm_setzero_si128();
            // The pixels two rows below are asked for while this row is
            // worked: a large source read once from memory otherwise waits
            // on every line.
            const std::uint32_t* ahead = index + 2 < m ? line + 2 * src_pitch : line;
            for (const int cell : untouched_cells) cells[cell] = Acc{0, 0, 0, 0};
            if (!plain_pairs.empty()) {
                Acc* to = &cells[tap_pairs.front().cell];
                const std::size_t count = plain_pairs.size();
                for (std::size_t k = 0; k < count; ++k) {
                    const PlainPair pair = plain_pairs[k];
                    if (k % 16 == 0) _mm_prefetch(reinterpret_cast<const char*>(ahead + pair.first), _MM_HINT_T0);
                    const __m128i both = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(line[pair.first])),
                                                           _mm_cvtsi32_si128(int(line[pair.second])));
                    to[k] = Acc(_mm_madd_epi16(_mm_unpacklo_epi8(both, zero), plain_weights[k].w));
                }
                return cells;
            }
            for (std::size_t k = 0; k < tap_pairs.size(); ++k) {
                const TapPair& t = tap_pairs[k];
                if (t.joined) {
                    // A run of joined pairs in one loop; in each, columns
                    // first .. first + 3: the even ones beside the odd
                    // ones, byte by byte, as two pairs.
                    const std::uint32_t* from = line + t.first;
                    const std::uint32_t* next = ahead + t.first;
                    Acc* to = &cells[t.cell];
                    const TapPair* pair = &t;
                    for (int j = 0; j < t.run; ++j, from += 4, next += 4, to += 2, pair += 2) {
                        if (j % 4 == 0) _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T0);
                        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                        const __m128i both = _mm_unpacklo_epi8(_mm_shuffle_epi32(four, _MM_SHUFFLE(2, 0, 2, 0)),
                                                               _mm_shuffle_epi32(four, _MM_SHUFFLE(3, 1, 3, 1)));
                        to[0] = Acc(_mm_madd_epi16(_mm_unpacklo_epi8(both, zero), pair[0].weights));
                        to[1] = Acc(_mm_madd_epi16(_mm_unpackhi_epi8(both, zero), pair[1].weights));
                    }
                    k += std::size_t(2 * t.run - 1);
                    continue;
                }
                const __m128i both = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(line[t.first])),
                                                       _mm_cvtsi32_si128(int(line[t.second])));
                const Acc value = Acc(_mm_madd_epi16(_mm_unpacklo_epi8(both, zero), t.weights));
                cells[t.cell] = t.sets ? value : cells[t.cell] + value;
            }
            return cells;
        }
#endif
        std::fill_n(cells, cols, Acc{0, 0, 0, 0});
        // The taps are in cell order: each cell's sum is built in a register.
        Acc acc = Acc{0, 0, 0, 0};
        int current = taps.empty() ? 0 : taps.front().cell;
        for (const HorizontalTap& t : taps) {
            if (t.cell != current) {
                cells[current] += acc;
                acc = Acc{0, 0, 0, 0};
                current = t.cell;
            }
            acc += weighted(line[t.column], t.weight, small_weights);
        }
        if (!taps.empty()) cells[current] += acc;
        return cells;
    };

    std::vector<Acc>& sum = scratch.sum;
    sum.assign(static_cast<std::size_t>(cols), Acc{0, 0, 0, 0});
    typedef int Acc2 __attribute__((vector_size(32), aligned(4)));  // two cells
#if defined(__SSE2__)
    // Source rows of one weight (as whole-number shrinks give) are added up
    // first, channel by channel, into `row_total` (16-bit channels, at most
    // 4 * 255, for the columns first_column .. last_column the taps read):
    // the horizontal taps then weigh the total, and the cell times the
    // rows' weight is the sum of the rows' products, the same integers.
    int first_column = 0, last_column = -1;
    if (!taps.empty()) {
        const auto [lowest, highest] = std::minmax_element(
            taps.begin(), taps.end(), [](const HorizontalTap& a, const HorizontalTap& b) { return a.column < b.column; });
        first_column = lowest->column;
        last_column = highest->column;
    }
    // Four more columns, so that the last group of four may be read whole.
    std::vector<std::uint16_t>& row_total = scratch.row_total;
    row_total.assign(std::size_t(std::max(last_column - first_column + 1, 0) + 4) * 4, 0);
    // A row's source pixels formed from the sums.
    std::vector<std::uint32_t>& stretched = scratch.stretched;
    stretched.assign(static_cast<std::size_t>(W), 0);
#endif
    for (int i = 0; i < H; ++i) {
        const std::vector<VerticalTap>& vertical = rows[std::size_t(i) + 1];
        const std::size_t n = vertical.size();
        std::fill_n(held, cached_rows, false);
        // Set once the row's source pixels are formed without the sums.
        [[maybe_unused]] bool formed = false;
        // Up to four taps over one column range that covers every column
        // drawn: summed in one pass, two cells at a time, written over the
        // row (the columns outside the range are never read).
        bool fused = n >= 1 && n <= 4 && vertical[0].col_begin <= 1 && vertical[0].col_end >= W + 1;
        for (std::size_t k = 1; k < n && fused; ++k)
            fused = vertical[k].col_begin == vertical[0].col_begin && vertical[k].col_end == vertical[0].col_end;
#if defined(__SSE2__)
        bool one_weight = fused && small_weights && n >= 2 && last_column >= first_column;
        for (std::size_t k = 1; k < n && one_weight; ++k) one_weight = vertical[k].weight == vertical[0].weight;
        if (one_weight) {
            const std::uint32_t* lines[4];
            for (std::size_t k = 0; k < n; ++k) lines[k] = src + std::size_t(y0 + vertical[k].row) * src_pitch;
            const int count = last_column - first_column + 1;
            std::uint16_t* total = row_total.data();
            // The rows below the last one read here (those of the next
            // output rows) are asked for ahead: a large source read once
            // from memory otherwise waits on every line.
            const int below = y0 + vertical[n - 1].row;
            const std::uint32_t* ahead[2];
            for (int k = 0; k < 2; ++k)
                ahead[k] = src + std::size_t(std::min(below + 1 + k, source.height - 1)) * src_pitch + first_column;
            // Four pixels' bytes widened to sixteen 16-bit channels (one
            // instruction with AVX2, two without).
            typedef std::uint8_t Bytes __attribute__((vector_size(16), aligned(1), may_alias));
            typedef std::uint16_t Words __attribute__((vector_size(32), aligned(2), may_alias));
#define KILN_WIDENED(k, x) \
    __builtin_convertvector(*reinterpret_cast<const Bytes*>(lines[k] + first_column + (x)), Words)
            auto ask_ahead = [&](int x) {
                _mm_prefetch(reinterpret_cast<const char*>(ahead[0] + x), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(ahead[1] + x), _MM_HINT_T0);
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
                for (std::size_t k = 1; k < n; ++k) sum4 += KILN_WIDENED(k, x);
                *reinterpret_cast<Words*>(total + 4 * x) = sum4;
            }
#undef KILN_WIDENED
            for (; x < count; ++x) {
                for (int ch = 0; ch < 4; ++ch) {
                    int t = 0;
                    for (std::size_t k = 0; k < n; ++k) t += int((lines[k][first_column + x] >> (8 * ch)) & 0xFF);
                    total[4 * x + ch] = std::uint16_t(t);
                }
            }
            // The channels of column c, 16 bits each, in the low half.
            auto column = [&](int c) {
                return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(total + 4 * (c - first_column)));
            };
            const int weight = vertical[0].weight;
            const bool power = weight > 0 && (weight & (weight - 1)) == 0;
            const int shift = power ? std::countr_zero(unsigned(weight)) : 0;
            if (box_first >= 0 && power && shift + box_shift <= 16) {
                // Each pixel's channels are (a + b) << (shift + box_shift)
                // >> 16 for its two columns' totals a and b: their sum
                // shifted right, held to 255 by the pack. Four pixels at a
                // time, straight into the row's source pixels.
                const int right = 16 - shift - box_shift;
                const __m128i by = _mm_cvtsi32_si128(right);
                const std::uint16_t* from = total + 4 * (box_first - first_column);
                auto two = [&](const std::uint16_t* p) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
                    return _mm_srl_epi16(_mm_unpacklo_epi64(_mm_add_epi16(a, _mm_srli_si128(a, 8)),
                                                            _mm_add_epi16(b, _mm_srli_si128(b, 8))),
                                         by);
                };
                int j = 0;
                for (; j + 4 <= W; j += 4, from += 32)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(&stretched[std::size_t(j)]),
                                     _mm_packus_epi16(two(from), two(from + 16)));
                for (; j < W; ++j, from += 8) {
                    std::uint32_t pixel = 0;
                    for (int ch = 0; ch < 4; ++ch)
                        pixel |= std::min<std::uint32_t>(std::uint32_t(from[ch] + from[4 + ch]) >> right, 255) << (8 * ch);
                    stretched[std::size_t(j)] = pixel;
                }
                formed = true;
            } else {
            auto weighed = [&](__m128i cell) {
                return power ? Acc(_mm_slli_epi32(cell, shift)) : Acc(cell) * weight;
            };
            for (const int cell : untouched_cells) sum[std::size_t(cell)] = Acc{0, 0, 0, 0};
            for (std::size_t k = 0; k < tap_pairs.size(); ++k) {
                const TapPair& t = tap_pairs[k];
                if (t.joined) {
                    // Columns first .. first + 3 of a run: each pair's two
                    // columns channel beside channel.
                    const std::uint16_t* from = total + 4 * (t.first - first_column);
                    Acc* to = &sum[std::size_t(t.cell)];
                    const TapPair* pair = &t;
                    for (int j = 0; j < t.run; ++j, from += 16, to += 2, pair += 2) {
                        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
                        to[0] = weighed(_mm_madd_epi16(_mm_unpacklo_epi16(a, _mm_srli_si128(a, 8)), pair[0].weights));
                        to[1] = weighed(_mm_madd_epi16(_mm_unpacklo_epi16(b, _mm_srli_si128(b, 8)), pair[1].weights));
                    }
                    k += std::size_t(2 * t.run - 1);
                    continue;
                }
                const Acc value =
                    weighed(_mm_madd_epi16(_mm_unpacklo_epi16(column(t.first), column(t.second)), t.weights));
                sum[std::size_t(t.cell)] = t.sets ? value : sum[std::size_t(t.cell)] + value;
            }
            }
        } else if (fused && n == 2) {
            // Two rows (as enlarging gives): each pixel's cell summed and
            // turned into the pixel in one pass, four at a time, with the
            // same integers and packs as the sums below.
            const Acc* in0 = cell_row(vertical[0].row);
            const Acc* in1 = cell_row(vertical[1].row);
            const int v0 = vertical[0].weight, v1 = vertical[1].weight;
            auto cell = [&](int col) { return __m128i(in0[col] * v0 + in1[col] * v1); };
            int j = 0;
            for (; j + 4 <= W; j += 4) {
                const __m128i a = _mm_packs_epi32(_mm_srai_epi32(cell(j + 1), 16), _mm_srai_epi32(cell(j + 2), 16));
                const __m128i b = _mm_packs_epi32(_mm_srai_epi32(cell(j + 3), 16), _mm_srai_epi32(cell(j + 4), 16));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&stretched[std::size_t(j)]), _mm_packus_epi16(a, b));
            }
            for (; j < W; ++j) stretched[std::size_t(j)] = pixel_of_cell(cell(j + 1));
            formed = true;
        } else
#endif
        if (fused) {
            const Acc* in[4];
            Acc2 w[4];
            for (std::size_t k = 0; k < n; ++k) {
                in[k] = cell_row(vertical[k].row);
                const int v = vertical[k].weight;
                w[k] = Acc2{v, v, v, v, v, v, v, v};
            }
            const int begin = vertical[0].col_begin, end = vertical[0].col_end;
            int col = begin;
#define KILN_CELLS(k) (*reinterpret_cast<const Acc2*>(&in[k][col]))
            const int v0 = vertical[0].weight;
            if (n == 2 && v0 == vertical[1].weight && v0 > 0 && (v0 & (v0 - 1)) == 0) {
                // Two rows of one weight that is a power of two (as halving
                // gives): their sum shifted, the same integers as the two
                // products.
                const int shift = std::countr_zero(unsigned(v0));
                for (; col + 2 <= end; col += 2)
                    *reinterpret_cast<Acc2*>(&sum[std::size_t(col)]) = (KILN_CELLS(0) + KILN_CELLS(1)) << shift;
            } else if (n == 2 && v0 == vertical[1].weight) {
                // Two rows of one weight: one product of their sum.
                for (; col + 2 <= end; col += 2)
                    *reinterpret_cast<Acc2*>(&sum[std::size_t(col)]) = (KILN_CELLS(0) + KILN_CELLS(1)) * w[0];
            } else if (n == 2) {
                // The common cases spelled out, so that nothing loops per cell.
                for (; col + 2 <= end; col += 2)
                    *reinterpret_cast<Acc2*>(&sum[std::size_t(col)]) = KILN_CELLS(0) * w[0] + KILN_CELLS(1) * w[1];
            } else if (n == 3) {
                for (; col + 2 <= end; col += 2)
                    *reinterpret_cast<Acc2*>(&sum[std::size_t(col)]) =
                        KILN_CELLS(0) * w[0] + KILN_CELLS(1) * w[1] + KILN_CELLS(2) * w[2];
            }
#undef KILN_CELLS
            for (; col + 2 <= end; col += 2) {
                Acc2 acc = *reinterpret_cast<const Acc2*>(&in[0][col]) * w[0];
                for (std::size_t k = 1; k < n; ++k) acc += *reinterpret_cast<const Acc2*>(&in[k][col]) * w[k];
                *reinterpret_cast<Acc2*>(&sum[std::size_t(col)]) = acc;
            }
            for (; col < end; ++col) {
                Acc acc = in[0][col] * vertical[0].weight;
                for (std::size_t k = 1; k < n; ++k) acc += in[k][col] * vertical[k].weight;
                sum[std::size_t(col)] = acc;
            }
        } else {
            std::fill(sum.begin(), sum.end(), Acc{0, 0, 0, 0});
            for (const VerticalTap& t : vertical) {
                const Acc* in = cell_row(t.row);
                for (int col = t.col_begin; col < t.col_end; ++col) sum[std::size_t(col)] += in[col] * t.weight;
                std::fill_n(held, cached_rows, false);  // one row at a time here
            }
        }
        std::uint32_t* row = out + std::size_t(c.y + i) * std::size_t(dest.width) + std::size_t(c.x);
        int j = 0;
#if defined(__SSE2__)
        // The sums over 65536, held to 0..255 by the saturating packs, form
        // the source pixels (blue, green, red, alpha is the byte order of a
        // pixel), four at a time; the row kernel blends them by the rule
        // below.
        if (formed) j = W;
        for (; j + 4 <= W; j += 4) {
            const Acc* cell = &sum[std::size_t(j) + 1];
            const __m128i s = _mm_packus_epi16(
                _mm_packs_epi32(_mm_srai_epi32(__m128i(cell[0]), 16), _mm_srai_epi32(__m128i(cell[1]), 16)),
                _mm_packs_epi32(_mm_srai_epi32(__m128i(cell[2]), 16), _mm_srai_epi32(__m128i(cell[3]), 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&stretched[std::size_t(j)]), s);
        }
        for (; j < W; ++j) stretched[std::size_t(j)] = pixel_of_cell(__m128i(sum[std::size_t(j) + 1]));
        blit_rows::over_stretched(row, stretched.data(), std::size_t(W));
#endif
        for (; j < W; ++j) {
            const Acc& cell = sum[std::size_t(j) + 1];
            auto value = [&](int k) { return std::clamp(cell[k] >> 16, 0, 255); };
            const int t = value(3);
            if (t == 0) continue;
            const std::uint32_t d = row[j];
            auto mix = [&](int shift, int sc) {
                const int dc = int((d >> shift) & 0xFF);
                return std::uint32_t(std::min(((dc * (256 - t)) >> 8) + ((t * sc) >> 8), 255));
            };
            const std::uint32_t da = alpha_of(d);
            const std::uint32_t na = da + (255 - da) * std::uint32_t(t) / 255;
            row[j] = (na << 24) | mix(16, value(2)) << 16 | mix(8, value(1)) << 8 | mix(0, value(0));
        }
    }
    return true;
}

}  // namespace

bool filtered_stretch(MemoryImage& dest, MemoryImage& source, const Rect& c, const DoubleRect& r) {
    return filtered_stretch_rows(dest, source, c, r);
}

}  // namespace Kiln
