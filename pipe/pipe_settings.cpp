/*
 * Loads a pipes board and the shared element catalogue from XML and throws on what does not fit.
 * The constructor reads the board, the pairs and the types, then runs check(), and only then sizes
 * and fills the cell table, which rests on the checked counts. Number pairs arrive as floats and
 * become ints through whole(), so absurdly large ones still reach check() as large ints. The side
 * functions share one numbering, and the table lookups go through rotate_side to stay within 0 to
 * 3.
 */
#include "pipe/pipe_settings.h"

#include <climits>
#include <cmath>

#include "tovik/exception.h"
#include "tovik/xml_reader.h"

namespace tovik::pipe {

namespace {

[[noreturn]] void refuse(const char* function, const std::string& what) {
    throw_runtime_error(SourceLocation{"pipe/PipeSettings", __LINE__, function}, "Pipe settings: " + what);
}

// Truncated toward zero and held to the int range (NaN is 0).
int whole(float value) {
    if (std::isnan(value)) return 0;
    // Converting a float outside the int range is undefined, so both ends are cut off first.
    // 2147483520 is the largest float below 2 to the 31st; it and everything above become INT_MAX.
    if (value >= 2147483520.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return int(value);
}

// A cell written "row;col".
Cell cell_of_text(const std::string& text) {
    // The text has the row first but a Cell the column, so the two are swapped: "2;5" gives x 5, y
    // 2.
    const math::Vector2<float> v = math::to_vector2f(text);
    return {whole(v.y), whole(v.x)};
}

// Keeps the order of the text, unlike cell_of_text: for rows_cols, x is the row count.
math::Vector2<int> int_pair(const std::string& text) {
    const math::Vector2<float> v = math::to_vector2f(text);
    return {whole(v.x), whole(v.y)};
}

bool positive(float value) { return std::isfinite(value) && value > 0.0f; }

std::string cell_text(const Cell& cell) {
    return "(" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ")";
}

}  // namespace

int pipe_side_of_letter(char letter) {
    switch (letter) {
    case 'U': return 0;
    case 'R': return 1;
    case 'D': return 2;
    case 'L': return 3;
    default: return -1;
    }
}

int rotate_side(int side, int turns) {
    // The remainder keeps the sign of the sum, so a negative one is moved up by 4: side 1 turned
    // by -3 gives -2, then 2.
    const int r = (side + turns) % 4;
    return r < 0 ? r + 4 : r;
}

int opposite_side(int side) {
    static constexpr int opposite[4] = {2, 3, 0, 1};
    return opposite[rotate_side(side, 0)];
}

// Rows grow downward, so up is y - 1. The result may lie off the board; on_board() tells.
Cell neighbour_cell(const Cell& cell, int side) {
    static constexpr int dx[4] = {0, 1, 0, -1};
    static constexpr int dy[4] = {-1, 0, 1, 0};
    const int s = rotate_side(side, 0);
    return {cell.x + dx[s], cell.y + dy[s]};
}

// Appends to ends and passages, so it needs a fresh entry. Connections count from 0 and reading
// stops at the first missing number. "U" adds the end 0, "UD" the passage from 0 to 2.
void PipeElementType::read(const kiln::XmlReader& reader, const std::string& path) {
    id = reader.get_string(path + "/@id");
    rows_in_animations = reader.uint_or(path + "/@rows_in_animations", 0);
    animation_time = reader.get_float(path + "/@animation_time", 0.0f);
    for (int k = 0;; ++k) {
        const std::string key = path + "/@connection" + std::to_string(k);
        if (!reader.exists(key)) break;
        const std::string text = reader.get_string(key);
        const int a = text.empty() ? -1 : pipe_side_of_letter(text[0]);
        const int b = text.size() == 2 ? pipe_side_of_letter(text[1]) : -1;
        // Empty text fails through a, longer text by its size. A single letter also leaves b at
        // -1, so b counts only at size 2.
        if (a < 0 || text.size() > 2 || (text.size() == 2 && b < 0))
            refuse("tovik::pipe::PipeElementType::read",
                   "the connection \"" + text + "\" of \"" + id + "\" is not one or two of U, R, D, L");
        if (text.size() == 1)
            ends.push_back(a);
        else
            passages.emplace_back(a, b);
    }
}

PipeSettings::PipeSettings(const kiln::XmlReader& reader, const std::string& path, CursorPosition cursor_position,
                           Notify on_rotate)
    : MiniGameSettingsBase(std::move(cursor_position), std::move(on_rotate)) {
    const std::string board = path + "/board";
    const math::Vector2<int> pos = int_pair(reader.get_string(board + "/@pos"));
    board_position = {pos.x, pos.y};
    const math::Vector2<int> rows_cols = int_pair(reader.get_string(board + "/@rows_cols"));
    rows = rows_cols.x;
    cols = rows_cols.y;
    cells_images_dir = reader.get_string(board + "/@cells_images_dir");
    const math::Vector2<int> size = int_pair(reader.get_string("pipe/elements/@size"));
    element_size = {size.x, size.y};
    time_up = reader.get_float("pipe/elements/@time_up", 0.0f);
    time_down = reader.get_float("pipe/elements/@time_down", 0.0f);
    time_activation = reader.get_float("pipe/elements/@time_activation", 0.0f);

    for (int i = 0;; ++i) {
        const std::string key = board + "/need_connect" + std::to_string(i);
        if (!reader.exists(key + "/@cell0") || !reader.exists(key + "/@cell1")) break;
        need_connect.push_back(
            {cell_of_text(reader.get_string(key + "/@cell0")), cell_of_text(reader.get_string(key + "/@cell1"))});
    }

    std::map<std::string, int> type_of_id;
    for (int i = 0;; ++i) {
        const std::string key = "pipe/elements/element" + std::to_string(i);
        if (!reader.exists(key + "/@id")) break;
        // When an id occurs twice, cells get the later type; both entries stay in element_types.
        type_of_id[reader.get_string(key + "/@id")] = i;
        element_types.emplace_back();
        element_types.back().read(reader, key);
    }

    // Must come before the allocation: a negative count would turn into a huge std::size_t.
    check();
    cells.assign(std::size_t(rows) * std::size_t(cols), PipeCell{0, 0});
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const std::string key = board + "/cell_" + std::to_string(row) + "_" + std::to_string(col);
            PipeCell& c = cells[std::size_t(col + row * cols)];
            const auto found = type_of_id.find(reader.get_string(key + "/@element_id"));
            // An id outside the catalogue gives type 0, which exists because check() refused an
            // empty catalogue.
            c.type = found == type_of_id.end() ? 0 : found->second;
            // A missing attribute is what marks a cell as turned by the player.
            c.situation = reader.exists(key + "/@situation") ? reader.get_int(key + "/@situation", 0) : -1;
        }
    }
}

PipeSettings::~PipeSettings() = default;

void PipeSettings::check() const {
    const char* function = "tovik::pipe::PipeSettings::PipeSettings";
    // The single counts are tested before the product, so the multiplication sees at most 4096 *
    // 4096 = 16777216 and cannot overflow.
    if (rows < 1 || cols < 1 || rows > max_cells || cols > max_cells || rows * cols > max_cells)
        refuse(function, "the board of " + std::to_string(rows) + " rows and " + std::to_string(cols) +
                             " columns is not 1 to " + std::to_string(max_cells) + " cells");
    if (element_size.width <= 0 || element_size.height <= 0 || element_size.width > max_size ||
        element_size.height > max_size)
        refuse(function, "the element size is not 1 to " + std::to_string(max_size));
    const auto out = [](int v) { return v < -max_position || v > max_position; };
    if (out(board_position.x) || out(board_position.y))
        refuse(function, "the board position lies beyond " + std::to_string(max_position));
    if (!positive(time_up) || !positive(time_down) || !positive(time_activation))
        refuse(function, "time_up, time_down and time_activation must be above 0");
    for (const NeedConnect& pair : need_connect) {
        for (const Cell& c : {pair.cell0, pair.cell1})
            if (!on_board(c)) refuse(function, "the need-connect cell " + cell_text(c) + " is off the board");
    }
    if (element_types.empty()) refuse(function, "the element catalogue \"pipe/elements\" is empty");
    for (const PipeElementType& type : element_types) {
        if (type.rows_in_animations == 0 || type.rows_in_animations > unsigned(max_size))
            refuse(function, "the element \"" + type.id + "\" has rows_in_animations not 1 to " +
                                 std::to_string(max_size));
        // Zero passes here, unlike for the three times above.
        if (!std::isfinite(type.animation_time) || type.animation_time < 0.0f)
            refuse(function, "the element \"" + type.id + "\" has a bad animation_time");
    }
}

}  // namespace tovik::pipe
