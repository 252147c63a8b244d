// The pipes game's settings: the board (position, rows and columns, the
// folder of the element pictures), the pairs of cells the pipes must join,
// the catalogue of element types shared by every pipes game, every cell's
// type and fixed rotation, and the timing of an element's turn. Also the
// side arithmetic of the board.
//
// Sides are numbered clockwise: 0 up, 1 right, 2 down, 3 left. A cell is
// (col, row), row 0 at the top. An element turned by r quarter turns has an
// opening toward world side rotate_side(s, r) for each of its own sides s.
//
// The settings refuse data the board cannot hold (the library's runtime
// error, naming what is wrong): rows or columns below 1 or more than 4096 cells, a
// need-connect cell off the board, an empty catalogue or a cell naming a
// type beyond it, a connection other than one or two of the letters U, R,
// D, L, a type without animation rows (or more than 4096), element sizes
// that are not 1 to 4096, a board position more than a million pixels out,
// and times that are not above 0.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tovik/geometry.h"
#include "tovik/kiln/mini_game_base.h"

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::pipe {

using Cell = math::Point2<int>;  // x the column, y the row

// "U" 0, "R" 1, "D" 2, "L" 3; -1 for any other letter.
int pipe_side_of_letter(char letter);
// (s + r) brought into 0..3, also for negative sums.
int rotate_side(int side, int turns);
int opposite_side(int side);
Cell neighbour_cell(const Cell& cell, int side);

struct PipeElementType {
    std::string id;
    unsigned rows_in_animations = 0;
    float animation_time = 0.0f;
    std::vector<std::pair<int, int>> passages;
    std::vector<int> ends;

    // Fills the entry from the element at path K; a connection that is not
    // one or two of U, R, D, L is refused.
    void read(const kiln::XmlReader& reader, const std::string& path);
};

struct NeedConnect {
    Cell cell0;
    Cell cell1;
};

struct PipeCell {
    int type = 0;
    int situation = 0;  // the fixed rotation; -1 when the player turns it
};

class PipeSettings : public kiln::MiniGameSettingsBase {
public:
    // At most this many cells on a board; element sizes and animation rows
    // at most max_size, the board's position within max_position of the
    // origin.
    static constexpr int max_cells = 4096;
    static constexpr int max_size = 4096;
    static constexpr int max_position = 1000000;

    // Reads the game at prefix `path` and the shared catalogue
    // "pipe/elements"; on_rotate is the notification (called as an element
    // starts a turn).
    PipeSettings(const kiln::XmlReader& reader, const std::string& path, CursorPosition cursor_position,
                 Notify on_rotate);
    ~PipeSettings() override;

    math::Point2<int> board_position{0, 0};
    int rows = 0;
    int cols = 0;
    std::string cells_images_dir;
    math::Dimensions2<int> element_size{0, 0};
    std::vector<NeedConnect> need_connect;
    std::vector<PipeElementType> element_types;
    std::vector<PipeCell> cells;  // cell (col, row) at col + row * cols
    float time_up = 0.0f;
    float time_down = 0.0f;
    float time_activation = 0.0f;

    bool on_board(const Cell& cell) const {
        return cell.x >= 0 && cell.y >= 0 && cell.x < cols && cell.y < rows;
    }
    const PipeCell& cell(const Cell& at) const { return cells[std::size_t(at.x + at.y * cols)]; }

private:
    void check() const;
};

}  // namespace tovik::pipe
