/*
 * Keeps the wanted shape and the show count in one state object and pushes them to SDL after each
 * change. Setting a shape or changing the count edits that state and calls apply(), which builds
 * the shape's SDL cursor on first use and caches it. State set without video takes effect at the
 * first change made once video is running. release_cursors() empties the cache, and later uses
 * refill it.
 */
#include "platform/cursors.h"

#include <SDL.h>

#include <cstring>

namespace platform {

namespace {

const CursorMask g_pointing_hand = {{
    "", "", "", "",
    "           XX",
    "          X..X",
    "          X..X",
    "          X..X",
    "          X..X",
    "          X..XXX",
    "          X..X..XXX",
    "          X..X..X..XX",
    "       XX X..X..X..X.X",
    "      X..XX........X.X",
    "      X...X..........X",
    "       X..X..........X",
    "        X............X",
    "        X............X",
    "         X..........X",
    "         X..........X",
    "          X........X",
    "          X........X",
    "           X......X",
    "           X......X",
    "           X......X",
    "           XXXXXXXX",
    "", "", "", "", "", "",
}, 11, 4};

const CursorMask g_dragging_hand = {{
    "", "", "", "",
    "          XX XX XX",
    "         X..X..X..XX",
    "         X..X..X..X.X",
    "       XXX..X..X..X.X",
    "      X..X..........X",
    "      X.............X",
    "       X.............X",
    "       X.............X",
    "        X............X",
    "        X............X",
    "        X...........X",
    "         X..........X",
    "         X..........X",
    "         X.........X",
    "          X........X",
    "          X........X",
    "          X........X",
    "          X........X",
    "          X........X",
    "          X........X",
    "          X........X",
    "          XXXXXXXXXX",
    "", "", "", "", "", "",
}, 15, 10};

struct State {
    CursorShape shape = CursorShape::arrow;
    int show_count = 0;
    // One slot for each CursorShape, indexed by its value; a shape added to the enum needs a
    // longer array.
    SDL_Cursor* cursors[12] = {};
};

State& state() {
    static State s;
    return s;
}

SDL_Cursor* make_cursor(CursorShape shape) {
    auto built_in = [](const CursorMask& mask) {
        std::uint8_t colour[128], bits[128];
        cursor_mask_bits(mask, colour, bits);
        return SDL_CreateCursor(colour, bits, 32, 32, mask.hot_x, mask.hot_y);
    };
    switch (shape) {
        case CursorShape::arrow: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        case CursorShape::hand: return built_in(g_pointing_hand);
        case CursorShape::drag_hand: return built_in(g_dragging_hand);
        case CursorShape::ibeam: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
        case CursorShape::no: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO);
        case CursorShape::size_all: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
        case CursorShape::size_nesw: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENESW);
        case CursorShape::size_ns: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS);
        case CursorShape::size_nwse: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE);
        case CursorShape::size_we: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE);
        case CursorShape::wait: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
        case CursorShape::none: return nullptr;
    }
    return nullptr;
}

void apply() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    State& s = state();
    const int index = static_cast<int>(s.shape);
    // none has no SDL cursor of its own: the last one stays set and is merely hidden below.
    if (s.shape != CursorShape::none) {
        if (!s.cursors[index]) s.cursors[index] = make_cursor(s.shape);
        // A cursor SDL could not make leaves the previous one in place, and its slot stays null,
        // so the next apply() tries again.
        if (s.cursors[index]) SDL_SetCursor(s.cursors[index]);
    }
    SDL_ShowCursor(cursor_visible() ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

const CursorMask& pointing_hand_mask() { return g_pointing_hand; }
const CursorMask& dragging_hand_mask() { return g_dragging_hand; }

void cursor_mask_bits(const CursorMask& mask, std::uint8_t colour[128], std::uint8_t shape[128]) {
    std::memset(colour, 0, 128);
    std::memset(shape, 0, 128);
    for (int y = 0; y < 32; ++y) {
        // A mask written with fewer than 32 rows has null pointers at its end; they are read as
        // blank rows.
        const char* row = mask.rows[y] ? mask.rows[y] : "";
        for (int x = 0; x < 32 && row[x]; ++x) {
            // Four bytes a row, the leftmost pixel in the top bit: x 11, y 4 lands in byte 4 * 4 +
            // 1 = 17 with bit 0x80 >> 3 = 0x10. An X sets the bit in both planes, a dot only in
            // the shape.
            const int byte = y * 4 + x / 8;
            const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
            if (row[x] == 'X') colour[byte] |= bit;
            if (row[x] == 'X' || row[x] == '.') shape[byte] |= bit;
        }
    }
}

void set_cursor_shape(CursorShape shape) {
    state().shape = shape;
    apply();
}

CursorShape cursor_shape() { return state().shape; }

int show_cursor(bool show) {
    State& s = state();
    // Calls nest: after two hides the count is -2, and one show brings it to -1, still hidden.
    s.show_count += show ? 1 : -1;
    apply();
    return s.show_count;
}

bool cursor_visible() { return state().shape != CursorShape::none && state().show_count >= 0; }

void release_cursors() {
    for (SDL_Cursor*& c : state().cursors) {
        if (c) SDL_FreeCursor(c);
        // Nulled so that apply() makes the cursor anew rather than handing SDL a freed one.
        c = nullptr;
    }
}

}  // namespace platform
