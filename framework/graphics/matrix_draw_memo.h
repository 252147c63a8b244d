// What a memory image's matrix draw keeps for the next draw of the same
// picture by the same caller (a particle): the call it drew last, and the
// quad memo of the rasteriser (see QuadMemo). A call equal in every input to
// the last one, which the quad memo drew, is drawn again straight from it;
// one that differs in its translation alone goes to the quad memo with its
// places only (see draw_quad_moved).
#pragma once

#include <cstdint>

#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"
#include "framework/rasteriser/quad_memo.h"

namespace Kiln {

struct MatrixDrawMemo {
    // Every input of the draw, the pictures' states included. Floats are
    // compared by their bits.
    struct Call {
        const void* source = nullptr;
        const uint32_t* texels = nullptr;
        int source_changes = 0;
        int source_width = 0, source_height = 0;
        bool transparency = false, translucency = false, smooth = false;
        uint32_t place[8] = {};  // x, y and the matrix's first two rows
        Rect clip, source_rect;
        Color colour;
        int draw_mode = 0;
        const uint32_t* pixels = nullptr;
        int width = 0, height = 0, format = 0;
        bool operator==(const Call& other) const;
        // Equal to `other` but for the translation (x, y and the matrix's
        // third column), which may differ.
        bool moved_from(const Call& other) const;
        // Equal to `other` in everything but `place`.
        bool same_but_place(const Call& other) const;
    };
    Call last;
    QuadMemo quad;
};

}  // namespace Kiln
