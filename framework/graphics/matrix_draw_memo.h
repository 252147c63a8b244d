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
        bool operator==(const Call& other) const { return same_but_place(other) && !place_differs(other, 0xFF); }
        // Equal to `other` but for the translation (x, y and the matrix's
        // third column), which may differ.
        bool moved_from(const Call& other) const {
            // The matrix's linear part: its first two columns.
            return same_but_place(other) && !place_differs(other, 1u << 2 | 1u << 3 | 1u << 5 | 1u << 6);
        }
        // Equal to `other` in everything but `place`. Every field is
        // compared, without stopping at the first that differs: a particle's
        // calls are nearly always equal, and one straight run of compares
        // costs less than a branch a field.
        bool same_but_place(const Call& other) const {
            return !((source != other.source) | (texels != other.texels) |
                     (source_changes != other.source_changes) | (source_width != other.source_width) |
                     (source_height != other.source_height) | (transparency != other.transparency) |
                     (translucency != other.translucency) | (smooth != other.smooth) | (clip != other.clip) |
                     (source_rect != other.source_rect) | (colour != other.colour) | (draw_mode != other.draw_mode) |
                     (pixels != other.pixels) | (width != other.width) | (height != other.height) |
                     (format != other.format));
        }

    private:
        // Whether a word of `place` picked by `words` (bit i for word i)
        // differs from the other call's.
        bool place_differs(const Call& other, unsigned words) const {
            uint32_t differ = 0;
            for (int i = 0; i < 8; ++i)
                if (words >> i & 1) differ |= place[i] ^ other.place[i];
            return differ != 0;
        }
    };
    Call last;
    QuadMemo quad;
};

}  // namespace Kiln
