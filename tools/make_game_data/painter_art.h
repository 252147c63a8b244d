// The pictures and sounds of the main menu's colouring canvas, the gallery
// and the zoom of a won level: the board's line art as a mask (white
// regions take paint, the dark lines and the margin do not) and as the
// lighting laid over the paint, the paint tubes and their cursors, the
// gallery's and the zoom's backgrounds, and their sounds.
#pragma once

#include <string>

namespace game_data {

struct Canvas;

// Where the board lies on the main menu (the common skin's
// "menu/main/Painter" says the same).
struct PainterBoardPlace {
    int x, y, width, height;
};
constexpr PainterBoardPlace painter_board_place{70, 196, 280, 280};
constexpr int painter_tube_count = 6;

// The paper of the board, framed, at its place on the menu's background.
void paint_painter_board(Canvas& background);

// Writes everything under the game data folder `data`.
void write_painter_art(const std::string& data);

}  // namespace game_data
