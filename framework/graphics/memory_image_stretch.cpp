// Drawing a source rectangle scaled into a destination rectangle: the clip,
// the nearest sampler, and the filtered one that averages when shrinking and
// interpolates when enlarging (its row kernels in stretch_rows.cpp).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/graphics/blit_rows.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/pixel_math.h"
#include "framework/graphics/stretch.h"

namespace Kiln {

using pixel::alpha_of;
using pixel::blit_over;
using pixel::trunc_int;

namespace {

bool clip_stretch(const Rect& s, const Rect& clip, const Rect& d, DoubleRect& source_out, Rect& dest_out,
                  bool mirrored) {
    const Rect c = d.intersect(clip);
    dest_out = c;
    const double sx = double(s.width) / d.width;
    const double sy = double(s.height) / d.height;
    const double left_cut = mirrored ? double(d.x) + d.width - c.width - c.x : double(c.x) - d.x;
    source_out.x = left_cut * sx + s.x;
    source_out.y = (double(c.y) - d.y) * sy + s.y;
    source_out.width = s.width + (double(c.width) - d.width) * sx;
    source_out.height = s.height + (double(c.height) - d.height) * sy;
    return source_out.width > 0 && source_out.height > 0;
}

}  // namespace

bool stretch_clip(const Rect& source, const Rect& clip, const Rect& dest, DoubleRect& source_out, Rect& dest_out) {
    return clip_stretch(source, clip, dest, source_out, dest_out, false);
}

bool stretch_clip_mirrored(const Rect& source, const Rect& clip, const Rect& dest, DoubleRect& source_out,
                           Rect& dest_out) {
    return clip_stretch(source, clip, dest, source_out, dest_out, true);
}

namespace {

void nearest_stretch(MemoryImage& dest, MemoryImage& source, const Rect& c, const DoubleRect& r) {
    const std::uint32_t* src = source.pixels();
    std::uint32_t* out = dest.pixels();
    const double step_x = r.width / c.width;
    const double step_y = r.height / c.height;
    const int last_col = source.width - 1;
    const int last_row = source.height - 1;
    // The source column of every destination column, worked out once.
    std::vector<int> columns(std::size_t(c.width));
    for (int j = 0; j < c.width; ++j) columns[std::size_t(j)] = std::clamp(trunc_int(r.x + j * step_x), 0, last_col);
    // The row's source pixels gathered first, then blended by the blit
    // kernel (the same over rule as blit_over). Onto itself the image keeps
    // the pixel-by-pixel order.
    const bool gather = &source != &dest;
    std::vector<std::uint32_t> gathered(gather ? std::size_t(c.width) : 0);
    for (int i = 0; i < c.height; ++i) {
        const int sy = std::clamp(trunc_int(r.y + i * step_y), 0, last_row);
        const std::uint32_t* src_row = src + std::size_t(sy) * std::size_t(source.width);
        std::uint32_t* row = out + std::size_t(c.y + i) * std::size_t(dest.width) + std::size_t(c.x);
        int done = 0;
        if (gather) {
            for (int j = 0; j < c.width; ++j) gathered[std::size_t(j)] = src_row[columns[std::size_t(j)]];
            done = int(blit_rows::over_any(row, gathered.data(), std::size_t(c.width), nullptr));
        }
        for (int j = done; j < c.width; ++j) {
            const std::uint32_t s = src_row[columns[std::size_t(j)]];
            const std::uint32_t sa = alpha_of(s);
            const std::uint32_t d = row[j];
            if (sa == 0) continue;
            // Over an opaque pixel the new alpha is 255 and the weight the
            // source alpha, as blit_over's divisions give.
            row[j] = alpha_of(d) == 255 ? pixel::packed_over(d, s, sa) | 0xFF000000u : blit_over(d, s);
        }
    }
}

}  // namespace

// The filtered stretch is separable: a horizontal pass turns source rows into
// rows of cells (row r for source row y0 + r, column k for destination
// column k - 1), a vertical pass sums weighted cell rows into output rows
// (row r for destination row r - 1), and contributions outside the rows and
// columns are dropped. Every weight is worked out once, and the sums are
// formed row by row, each output row as soon as it is complete. The sums are
// of integers, so the order they are formed in (here or by the row kernels,
// see stretch.h) changes nothing.
namespace {

using stretch_rows::Cell;
using stretch_rows::HorizontalTap;
using stretch_rows::VerticalTap;

// The working lists and rows of one filtered stretch, kept from call to
// call (one set per thread): a small picture drawn scaled, as the effects
// draw hundreds of a frame, then costs no allocation. Each call clears or
// sets what it uses before reading it.
// Kept for speed: with lists made afresh at every call,
// BM_ours_small_stretches_filtered (bench/framework/graphics) took 478 us
// instead of 239 and BM_EffectsFrame (bench/game_effects) 323 us instead
// of 202.
struct StretchScratch {
    std::vector<HorizontalTap> taps;
    stretch_rows::Plan plan;
    std::vector<std::vector<VerticalTap>> rows;
    std::vector<Cell> cache;
    std::vector<Cell> sum;
    std::vector<std::uint32_t> stretched;
};

thread_local StretchScratch stretch_scratch;

Cell cell_of_pixel(std::uint32_t p) {
    return Cell{int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF), int(p >> 24)};
}

// A cell's sums over 65536, held to 0..255, as a pixel.
std::uint32_t pixel_of_sums(const Cell& cell) {
    std::uint32_t p = 0;
    for (int k = 0; k < 4; ++k) p |= std::uint32_t(std::clamp(cell[k] >> 16, 0, 255)) << (8 * k);
    return p;
}

}  // namespace

bool filtered_stretch(MemoryImage& dest, MemoryImage& source, const Rect& c, const DoubleRect& r) {
    using pixel::trunc_int;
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
    const stretch_rows::Kernels* kernels = stretch_rows::kernels();
    stretch_rows::Plan& plan = scratch.plan;
    plan.taken = false;
    if (kernels) stretch_rows::plan(taps, cols, W, plan);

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
    // rows in rising order, each at most a few times, and a row of sums
    // holds up to four at once: a new row replaces the lowest one. A small
    // source (as a small picture has) gets a slot for each of its rows
    // instead, found without a search. Each row is still made when it is
    // first asked for, and a row the eight slots let go is never asked for
    // again (they are asked for in rising order): the cells are the same.
    constexpr int cached_rows = 8;
    constexpr int own_slot_rows = 32;
    const bool own_slots = m <= own_slot_rows;
    // Every cell of a slot is written before it is read (the cell rows set
    // every cell), so what an earlier call left there is never seen.
    std::vector<Cell>& cache = scratch.cache;
    cache.resize(std::size_t(own_slots ? std::max(m, cached_rows) : cached_rows) * std::size_t(cols));
    int cached_index[std::max(cached_rows, own_slot_rows)];
    std::fill_n(cached_index, std::max(cached_rows, own_slot_rows), -1);
    // Slots whose rows the current output row still reads.
    bool held[cached_rows] = {};
    auto cell_row = [&](int index) -> const Cell* {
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
        Cell* cells = &cache[std::size_t(slot) * std::size_t(cols)];
        const std::uint32_t* line = src + std::size_t(y0 + index) * src_pitch;
        if (plan.taken) {
            const std::uint32_t* ahead = index + 2 < m ? line + 2 * src_pitch : line;
            kernels->cells(plan, line, ahead, cells);
            return cells;
        }
        std::fill_n(cells, cols, Cell{0, 0, 0, 0});
        for (const HorizontalTap& t : taps) cells[t.cell] += cell_of_pixel(line[t.column]) * t.weight;
        return cells;
    };

    std::vector<Cell>& sum = scratch.sum;
    sum.assign(std::size_t(cols), Cell{0, 0, 0, 0});
    // A row's source pixels formed from the sums.
    std::vector<std::uint32_t>& stretched = scratch.stretched;
    stretched.assign(std::size_t(W), 0);
    for (int i = 0; i < H; ++i) {
        const std::vector<VerticalTap>& vertical = rows[std::size_t(i) + 1];
        const std::size_t n = vertical.size();
        std::uint32_t* row = out + std::size_t(c.y + i) * std::size_t(dest.width) + std::size_t(c.x);
        std::fill_n(held, cached_rows, false);
        // Up to four taps over one column range that covers every column
        // drawn: the kernels sum them in one pass.
        bool fused = kernels && n >= 1 && n <= 4 && vertical[0].col_begin <= 1 && vertical[0].col_end >= W + 1;
        for (std::size_t k = 1; k < n && fused; ++k)
            fused = vertical[k].col_begin == vertical[0].col_begin && vertical[k].col_end == vertical[0].col_end;
        bool one_weight = fused && plan.taken && n >= 2 && plan.last_column >= plan.first_column;
        for (std::size_t k = 1; k < n && one_weight; ++k) one_weight = vertical[k].weight == vertical[0].weight;
        bool formed = false;
        if (one_weight) {
            const std::uint32_t* lines[4];
            for (std::size_t k = 0; k < n; ++k) lines[k] = src + std::size_t(y0 + vertical[k].row) * src_pitch;
            // The rows of the next output rows, asked for ahead.
            const int below = y0 + vertical[n - 1].row;
            const std::uint32_t* ahead[2];
            for (int k = 0; k < 2; ++k)
                ahead[k] = src + std::size_t(std::min(below + 1 + k, source.height - 1)) * src_pitch;
            formed = kernels->one_weight(plan, lines, int(n), vertical[0].weight, ahead, sum.data(), stretched.data());
        } else if (fused && n == 2) {
            kernels->two_rows(cell_row(vertical[0].row), cell_row(vertical[1].row), vertical[0].weight,
                              vertical[1].weight, W, stretched.data());
            formed = true;
        } else if (fused) {
            const Cell* in[4];
            int weights[4];
            for (std::size_t k = 0; k < n; ++k) in[k] = cell_row(vertical[k].row), weights[k] = vertical[k].weight;
            kernels->sums(in, weights, int(n), vertical[0].col_begin, vertical[0].col_end, sum.data());
        } else {
            std::fill(sum.begin(), sum.end(), Cell{0, 0, 0, 0});
            for (const VerticalTap& t : vertical) {
                const Cell* in = cell_row(t.row);
                for (int col = t.col_begin; col < t.col_end; ++col) sum[std::size_t(col)] += in[col] * t.weight;
                std::fill_n(held, cached_rows, false);  // one row at a time here
            }
        }
        // The sums over 65536, held to 0..255, are the row's source pixels,
        // blended by the filtered stretch's blend (blit_rows::over_stretched).
        if (!kernels) {
            for (int j = 0; j < W; ++j)
                row[j] = blit_rows::rule::stretched(row[j], pixel_of_sums(sum[std::size_t(j) + 1]));
            continue;
        }
        if (!formed) kernels->pixels(sum.data(), W, stretched.data());
        blit_rows::over_stretched(row, stretched.data(), std::size_t(W));
    }
    return true;
}

void MemoryImage::stretch_area(Image* source_image, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                               const Color& color, int /*draw_mode: stretches always draw normally*/, bool fast) {
    source_image->drawn = true;
    auto* source = dynamic_cast<MemoryImage*>(source_image);
    if (!source) return;
    DoubleRect r;
    Rect c;
    // The clip is cut to the image as a guard against callers that did not.
    if (!stretch_clip(source_rect, clip.intersect(Rect(0, 0, width, height)), dest_rect, r, c)) return;
    if (c.width <= 0 || c.height <= 0 || source->width <= 0 || source->height <= 0) return;
    if (fast) {
        if (color == white_color) nearest_stretch(*this, *source, c, r);
        bits_changed();
        return;
    }
    if (filtered_stretch(*this, *source, c, r)) bits_changed();
}

}  // namespace Kiln
