// Clipping of stretched drawing, shared by the memory image and the display's
// surface images, and the row kernels of the filtered stretch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/graphics/rect.h"

namespace Kiln {

class MemoryImage;

// Cuts the destination `dest` to `clip` (written to `dest_out`) and works out
// the part of `source` that lands there (written to `source_out`). False when
// nothing of the source is left.
bool stretch_clip(const Rect& source, const Rect& clip, const Rect& dest, DoubleRect& source_out, Rect& dest_out);

// The same for a mirrored stretch: what is cut away at the right of the
// destination is taken away at the left of the source.
bool stretch_clip_mirrored(const Rect& source, const Rect& clip, const Rect& dest, DoubleRect& source_out,
                           Rect& dest_out);

// The filtered stretch of `source`'s area `r` into `dest`'s rectangle `c`
// (as stretch_clip gives them), blended by the filtered stretch's rule
// (memory_image_stretch.cpp). Returns false when the source area is empty
// (nothing drawn, nothing changed).
bool filtered_stretch(MemoryImage& dest, MemoryImage& source, const Rect& c, const DoubleRect& r);

// The filtered stretch's row kernels (stretch_rows.cpp): the same sums as
// the rule's loops, four channels (and whole groups of pixels) at a time.
// Internal to the graphics library.
//
// The stretch is separable: a horizontal pass turns source rows into rows
// of cells (column k for destination column k - 1), a vertical pass sums
// weighted cell rows into a row of sums, whose cells 1..W over 65536, held
// to 0..255, are the drawn row's source pixels. Every sum is of whole
// numbers, so the order the kernels form them in changes nothing.
namespace stretch_rows {

// One cell: blue, green, red and alpha sums in four lanes.
typedef int Cell __attribute__((vector_size(16)));

struct HorizontalTap {
    int cell;    // a cell of the row, 0 .. cols - 1
    int column;  // source column
    int weight;
};

struct VerticalTap {
    int row;  // cell row (source row less the area's first)
    int weight;
    int col_begin, col_end;
};

// Two taps of one cell (the second's weight 0 where the cell has one),
// whose channels the kernels multiply and add in one step: weights holds
// the first's weight in each lane's low 16 bits and the second's in the
// high ones. The first pair of a cell sets it (`sets`); the others add to
// it. A pair `joined` is done with the next, the two setting neighbouring
// cells from four neighbouring columns; `run` counts the joined pairs from
// here on two cells and four columns apart (itself included).
struct TapPair {
    int cell, first, second;
    bool sets, joined;
    int run;
    Cell weights;
};

// What the kernels work out once a stretch from its horizontal taps, and
// their working rows (kept from stretch to stretch by the caller).
struct Plan {
    // Whether the kernels take the horizontal pass (every weight fits 16
    // bits): the rest below is set only then.
    bool taken = false;
    int cols = 0, width = 0;
    std::vector<TapPair> pairs;
    // The cells no pair reaches (set to zero).
    std::vector<int> untouched;
    // Where every pair sets a cell of its own, one after another from
    // pairs.front().cell (as enlarging gives): their columns and weights
    // (else empty).
    struct Columns {
        int first, second;
    };
    std::vector<Columns> plain_columns;
    std::vector<Cell> plain_weights;
    // Where every drawn cell comes from one pair of neighbouring columns of
    // one power-of-two weight, the pairs side by side from box_first on (as
    // halving gives): each cell is the sum of its two columns shifted by
    // box_shift. box_first is -1 where they do not.
    int box_first = -1, box_shift = 0;
    // The source columns the taps read.
    int first_column = 0, last_column = -1;
    // Working rows.
    std::vector<char> touched;
    std::vector<int> pair_of;
    std::vector<std::uint16_t> row_total;
};

// Plans the kernels' horizontal pass for `taps` (in cell order, cells
// 0 .. cols - 1) of a stretch `width` pixels wide.
void plan(const std::vector<HorizontalTap>& taps, int cols, int width, Plan& plan);

struct Kernels {
    // The horizontal pass of one source line into cells[0 .. cols) (every
    // cell set), by a taken plan; `ahead` is a line to ask for ahead.
    void (*cells)(const Plan& plan, const std::uint32_t* line, const std::uint32_t* ahead, Cell* cells);
    // An output row of `count` (2 .. 4) source lines of one vertical weight,
    // by a taken plan: the lines are added up column by column, then weighed
    // by the taps. Writes the row's source pixels into pixels[0 .. width)
    // and returns true, or its sums into sums[0 .. cols) and returns false.
    // ahead[0] and ahead[1] are lines to ask for ahead.
    bool (*one_weight)(Plan& plan, const std::uint32_t* const* lines, int count, int weight,
                       const std::uint32_t* const* ahead, Cell* sums, std::uint32_t* pixels);
    // The sums of `count` (1 .. 4) cell rows of weights `weights` over cells
    // begin .. end - 1.
    void (*sums)(const Cell* const* rows, const int* weights, int count, int begin, int end, Cell* sums);
    // The source pixels of two cell rows of weights w0 and w1, `width` of
    // them (cells 1 .. width), without a row of sums.
    void (*two_rows)(const Cell* row0, const Cell* row1, int w0, int w1, int width, std::uint32_t* pixels);
    // The source pixels of sums' cells 1 .. width.
    void (*pixels)(const Cell* sums, int width, std::uint32_t* pixels);
};

// The kernels in use (their AVX2 forms where the blits' are), or null
// where there are none (a processor without SSE2): the rule then does
// every pass itself.
const Kernels* kernels();

}  // namespace stretch_rows

}  // namespace Kiln
