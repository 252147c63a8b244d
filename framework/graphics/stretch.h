// Clipping of stretched drawing, shared by the memory image and the display's
// surface images.
#pragma once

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
// (stretch_rows.cpp). Returns false when the source area is empty
// (nothing drawn, nothing changed).
bool filtered_stretch(MemoryImage& dest, MemoryImage& source, const Rect& c, const DoubleRect& r);

}  // namespace Kiln
