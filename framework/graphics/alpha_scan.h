// Reading the alpha of 32-bit ARGB pixels in bulk: what kinds of alpha a
// picture holds, and whether a row is opaque throughout.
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

// Whether all `count` pixels have alpha 255 (true for none); stops reading at
// the first group holding one that has not.
bool all_opaque(const std::uint32_t* pixels, std::size_t count);

}  // namespace Kiln::alpha_scan
