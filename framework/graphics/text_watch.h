// A watcher of the texts the fonts draw, for the layout checks of the tests:
// each draw hands over the image drawn into, the text, the rectangle it
// takes there and the part of that image the draw could change (what lies
// outside it is cut off). The rectangle runs across from the pen's start to
// its end (the width the font measures, not the glyphs' soft edges) and
// down over the rows the glyphs paint. Without a watcher a draw costs one
// test. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "framework/graphics/rect.h"

namespace Kiln {

class Image;

struct DrawnText {
    const Image* target = nullptr;
    std::wstring text;
    Rect box;
    Rect clip;
};

using TextWatcher = std::function<void(const DrawnText&)>;

// An empty watcher removes the one set.
void set_text_watcher(TextWatcher watcher);
bool text_watched();
// Drawers that draw a text from an image of their own made once (a string
// spot) report it here as drawn; the fonts report their own draws.
void report_drawn_text(const DrawnText& drawn);

}  // namespace Kiln
