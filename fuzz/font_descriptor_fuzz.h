// The font descriptor targets: the descriptor is read into an image font
// (beside it a 64 x 64 glyph image "glyphs.png" and a "small.tga"), whose
// text is then measured and drawn into a small picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace kiln_fuzz {

// Descriptor texts of the font language.
std::wstring font_seed_text(int index);
int font_seed_count();

// Reads the file bytes as a descriptor and uses the font.
void fuzz_font_descriptor(const std::string& bytes);

}  // namespace kiln_fuzz
