// The system cursor: its shape, including the two hand cursors the
// framework brings itself, and the show count that decides whether it is
// seen at all (shown while the count is 0 or more, as the system counts).
// Main thread only. Without a video system the state is still kept, so
// that the application behaves alike with and without a screen.
#pragma once

#include <cstdint>

namespace platform {

enum class CursorShape {
    arrow,
    hand,       // the framework's pointing hand
    drag_hand,  // the framework's closed, dragging hand
    ibeam,
    no,  // the circle with a slash
    size_all,
    size_nesw,
    size_ns,
    size_nwse,
    size_we,
    wait,
    none,
};

// A 32 x 32 monochrome cursor: 'X' black, '.' white, ' ' transparent; rows
// shorter than 32 are transparent to the right.
struct CursorMask {
    const char* rows[32];
    int hot_x, hot_y;
};
const CursorMask& pointing_hand_mask();
const CursorMask& dragging_hand_mask();
// The mask as the window system takes it: 128 bytes of colour and 128 of
// shape, most significant bit first (colour 1 = black; shape 0 = see-through).
void cursor_mask_bits(const CursorMask& mask, std::uint8_t colour[128], std::uint8_t shape[128]);

// Shows a shape (none hides the cursor).
void set_cursor_shape(CursorShape shape);
CursorShape cursor_shape();
// Raises (show) or lowers the show count and answers the new count.
int show_cursor(bool show);
// Whether the cursor is seen: a shape other than none and a count of 0 or more.
bool cursor_visible();
// Frees the cursors made (before the video system goes).
void release_cursors();

}  // namespace platform
