// Reading the alpha of 32-bit ARGB pixels in bulk: what kinds of alpha a
// picture holds, and copying a row for as long as it is opaque.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kiln::alpha_scan {

struct Kinds {
    bool clear = false;    // some pixel has alpha 0
    bool partial = false;  // some pixel has alpha 1 to 254
};

// The kinds of alpha among `count` pixels; stops reading once both are seen.
Kinds kinds_of(const std::uint32_t* pixels, std::size_t count);

// Copies the pixels of `src` to `out` from the first while they are opaque,
// sixteen at a time, and returns how many it copied: `count` when all are
// opaque, otherwise a multiple of sixteen short of the group that holds the
// first one that is not (that group and those after it are not written).
std::size_t copy_opaque_prefix(std::uint32_t* out, const std::uint32_t* src, std::size_t count);

}  // namespace Kiln::alpha_scan
