// Reading the alpha of 32-bit ARGB pixels in bulk: what kinds of alpha a
// picture holds, and copying a row for as long as it is opaque.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kiln::alpha_scan {

// The members are built apart (never inline), so that the kernels built
// for AVX2 can call them without lending their own copies to other code.
struct Kinds {
    bool clear = false;    // some pixel has alpha 0
    bool partial = false;  // some pixel has alpha 1 to 254

    // Nothing more can be learnt: both kinds are seen.
    bool both() const;
    // The kind of one pixel added.
    void add(std::uint32_t pixel);
    Kinds& operator|=(const Kinds& other);
};

// `known` with the kinds of alpha among `count` pixels added; stops reading
// once both are known.
Kinds kinds_of(const std::uint32_t* pixels, std::size_t count, Kinds known = {});

// The first of `height` rows of `width` pixels, each `pitch` pixels after
// the one before, that holds a pixel of alpha 1 to 254 (`height` when none
// does), with the kinds of alpha among the pixels it read added to `kinds`:
// every pixel of the rows before it, and of that row at least up to the
// first translucent one.
std::size_t first_partial_row(const std::uint32_t* pixels, std::size_t pitch, std::size_t width, std::size_t height,
                              Kinds& kinds);

// `known` (the kinds found inside the rectangle of `width` x `height` pixels
// at `x`, `y`) with those of the picture's pixels outside it added: the
// kinds of the whole picture of `picture_width` x `picture_height` pixels,
// the rectangle lying inside it. Reads nothing once both kinds are known.
Kinds kinds_around(const std::uint32_t* pixels, std::size_t picture_width, std::size_t picture_height, std::size_t x,
                   std::size_t y, std::size_t width, std::size_t height, Kinds known);

// Copies the pixels of `src` to `out` from the first while they are opaque,
// sixteen at a time, and returns how many it copied: `count` when all are
// opaque, otherwise a multiple of sixteen short of the group that holds the
// first one that is not (that group and those after it are not written).
std::size_t copy_opaque_prefix(std::uint32_t* out, const std::uint32_t* src, std::size_t count);

}  // namespace Kiln::alpha_scan
