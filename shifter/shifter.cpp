/*
 * Runs a match game in which whole rows or columns are shifted cyclically to line up runs of one
 * kind. An element is held either by its cell in m_cells or by a moving ShifterLine, never by
 * both: drag() and remove_and_refill() lift elements out, and land_line() puts them back.
 * on_update() drives the cycle of drag, landing, marking of runs, removal and fall, with
 * m_check_pending asking for a run check once all lines have landed and m_disappearing blocking
 * input while elements vanish. The match found by highlight() is what on_select_release() acts on.
 */
#include "shifter/shifter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "platform/crt_rand.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/sound.h"
#include "tovik/profiler.h"

namespace tovik::shifter {

namespace {

kiln::ConfigValueReadOnly<float> g_time_for_hint("shifter/@time_for_hint", 30.0f);

constexpr const char* catch_sound = "data//sound//game//shifter//user_catch_line";
constexpr const char* release_sound = "data//sound//game//shifter//user_release_line";
constexpr const char* attaching_sound = "data//sound//game//shifter//line_attaching";
constexpr const char* falled_sound = "data//sound//game//shifter//line_falled";
constexpr const char* disappearing_sound = "data//sound//game//shifter//elements_disappearing";

float sign_of_float(float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); }

// v brought into [low, high) by whole steps of high - low.
int wrap_int(int v, int low, int high) {
    const int span = high - low;
    // An empty span has no remainder, so low is returned. For a negative v the remainder is
    // negative too: wrap_int(-3, 10, 50) gets -13, adds 40 and returns 10 + 27 = 37.
    if (span <= 0) return low;
    int r = (v - low) % span;
    if (r < 0) r += span;
    return low + r;
}

float wrap_float(float v, float low, float high) {
    const float span = high - low;
    if (!(span > 0.0f) || !std::isfinite(v)) return low;
    float r = std::fmod(v - low, span);
    if (r < 0.0f) r += span;
    // Adding span to a tiny negative remainder can round to span itself, which stands for the same
    // place as 0.
    if (r >= span) r = 0.0f;
    return low + r;
}

int modulo(int v, int m) {
    // The % operator keeps the sign of v, so modulo(-1, 6) turns -1 into 5. m must be positive.
    const int r = v % m;
    return r < 0 ? r + m : r;
}

}  // namespace

// --- ShifterLine -----------------------------------------------------------------

ShifterLine::ShifterLine(Shifter& owner, bool vertical, bool player_line, int index)
    : m_owner(owner), m_vertical(vertical), m_player_line(player_line), m_index(index) {
    m_position = home();
}

// The coordinate of element 0 along the line's axis when the line is not shifted; drags and
// targets are both measured from it.
float ShifterLine::home() const {
    const Kiln::Rect board = m_owner.board_rect();
    return float(m_vertical ? board.y : board.x);
}

// One coordinate is fixed by the line's index, the other follows m_position. With the board at x =
// 100, cells 40 wide and a row at position 110, element 2 stands at x = 190. The result is not
// wrapped into the board.
math::Point2<float> ShifterLine::element_position(int index) const {
    const Kiln::Rect board = m_owner.board_rect();
    const math::Dimensions2<int>& cell = m_owner.cell_size();
    if (m_vertical)
        return {float(board.x + m_index * cell.width), m_position + float(index) * float(cell.height)};
    return {m_position + float(index) * float(cell.width), float(board.y + m_index * cell.height)};
}

float ShifterLine::target_position(int offset) const {
    const math::Dimensions2<int>& cell = m_owner.cell_size();
    return home() + float(offset) * float(m_vertical ? cell.height : cell.width);
}

void ShifterLine::move_to(int offset) {
    const ShifterSettings& s = m_owner.shifter_settings();
    m_moving = true;
    m_target = offset;
    // The settings hold speeds without direction, so the sign of the way to go is put on both. A
    // line already at its target gets sign 0, hence no speed, and arrives on its next update.
    const float sigma = sign_of_float(target_position(offset) - m_position);
    m_motion.start(sigma * s.initial_speed, s.speed_max, sigma * s.acceleration, s.back_accel_path);
}

bool ShifterLine::update(float dt) {
    // A line held by the player has no target yet and so never reports an arrival.
    if (!m_moving) return false;
    const float target = target_position(m_target);
    m_position = m_motion.step(dt, m_position, target);
    // Exact comparison works here because step() returns the target value itself on arrival, not a
    // sum close to it.
    return m_position == target;
}

void ShifterLine::draw(Kiln::Graphics& g) {
    for (const ElementPtr& element : m_elements) element->draw(g);
}

// --- Shifter ---------------------------------------------------------------------

Shifter::Shifter() : m_caught_line(m_lines.end()) {}
Shifter::~Shifter() = default;

void Shifter::create() {
    // Must come before the assignment below, since clear() drops m_settings. If the settings have
    // the wrong type the pointer stays null, and updates, drawing and presses do nothing.
    clear();
    m_settings = std::dynamic_pointer_cast<ShifterSettings>(settings());
    if (!m_settings)
        throw_runtime_error(SourceLocation{"shifter/Shifter", __LINE__, "tovik::shifter::Shifter::create"},
                            "The shifter game needs shifter settings");
    build_board();
}

void Shifter::clear() {
    m_lines.clear();
    m_caught_line = m_lines.end();
    m_cells.clear();
    m_hinted.clear();
    m_match.clear();
    m_pressed = false;
    m_check_pending = false;
    m_disappearing = false;
    m_settings.reset();
}

std::shared_ptr<Kiln::MemoryImage> Shifter::image(const std::string& path) {
    auto found = m_images.find(path);
    // Whatever load_image() returned is kept under its path, so one path is loaded once, and
    // clear() leaves this cache alone.
    if (found != m_images.end()) return found->second;
    std::shared_ptr<Kiln::MemoryImage> loaded = load_image(path);
    m_images[path] = loaded;
    return loaded;
}

void Shifter::play(const std::string& path) {
    if (m_sound_player)
        m_sound_player(path);
    else
        kiln::play_sound(path, false);
}

Kiln::Rect Shifter::board_rect() const {
    if (!m_settings) return {};
    return {m_settings->board_position.x, m_settings->board_position.y, m_settings->cols * m_cell_size.width,
            m_settings->rows * m_cell_size.height};
}

math::Point2<int> Shifter::cell_position(const Cell& cell) const {
    return {m_settings->board_position.x + cell.x * m_cell_size.width,
            m_settings->board_position.y + cell.y * m_cell_size.height};
}

// The division truncates toward zero, so with cells 40 wide a point 5 pixels left of the board
// would give column 0 and not -1. Callers therefore pass points on the board: a press that was
// accepted, or a centre already wrapped into it.
Cell Shifter::cell_at(const math::Point2<int>& point) const {
    return {(point.x - m_settings->board_position.x) / m_cell_size.width,
            (point.y - m_settings->board_position.y) / m_cell_size.height};
}

bool Shifter::on_board(const Cell& cell) const {
    return cell.x >= 0 && cell.y >= 0 && cell.x < m_settings->cols && cell.y < m_settings->rows;
}

ShifterElement* Shifter::element(const Cell& cell) const {
    // A cell on the board can still give null, while its element travels in a line.
    if (!m_settings || !on_board(cell)) return nullptr;
    return slot(cell).get();
}

void Shifter::build_board() {
    const ShifterSettings& s = *m_settings;
    const int kinds = int(s.element_types.size());
    // Large boards get fewer tries: the whole search stays within about
    // build_cells_budget elements.
    const int cells = s.rows * s.cols;
    const int tries = std::clamp(build_cells_budget / std::max(cells, 1), 20, max_build_tries);
    for (int attempt = 0;; ++attempt) {
        if (attempt == tries)
            throw_runtime_error(SourceLocation{"shifter/Shifter", __LINE__, "tovik::shifter::Shifter::build_board"},
                                "Shifter: no board with a move found in " + std::to_string(tries) +
                                    " tries; the board, kinds and run length allow none");
        m_lines.clear();
        m_caught_line = m_lines.end();
        m_hinted.clear();
        m_cells.assign(std::size_t(s.rows) * std::size_t(s.cols), nullptr);
        for (int y = 0; y < s.rows; ++y) {
            for (int x = 0; x < s.cols; ++x) {
                // Cells are filled row by row, so only the neighbours above and to the left exist
                // yet. Kinds that would complete a run with them are barred, and a newly dealt
                // board therefore starts without runs.
                std::vector<bool> excluded(std::size_t(kinds), false);
                const auto exclude_run = [&](int dx, int dy) {
                    const Cell first{x - dx, y - dy};
                    if (!on_board(first)) return;
                    const int k = slot(first).get()->kind();
                    unsigned count = 0;
                    // Counts equal elements going back from the neighbour. With run_length 3, two
                    // of one kind to the left give 2 + 1 >= 3, so a third is barred.
                    for (Cell c = first; on_board(c) && slot(c)->kind() == k; c = {c.x - dx, c.y - dy}) ++count;
                    if (count + 1 >= s.run_length) excluded[std::size_t(k)] = true;
                };
                exclude_run(0, 1);
                exclude_run(1, 0);
                // Must be above 0 for the remainder below. The two calls bar at most two kinds, so
                // three kinds are always enough.
                const int left = int(std::count(excluded.begin(), excluded.end(), false));
                int n = platform::crt_rand() % left;
                int kind = 0;
                // Finds the n-th allowed kind, with barred ones not counted. With five kinds, 1
                // and 3 barred and n = 2, it passes 0 and 2 and stops at 4.
                for (; kind < kinds; ++kind)
                    if (!excluded[std::size_t(kind)] && n-- == 0) break;
                slot({x, y}) = std::make_shared<ShifterElement>(*this, Cell{x, y}, kind);
            }
        }
        // The size is taken from the first element, so it is known only after a deal. The board
        // rectangle, hit tests and line positions all rest on it, and cell_at() divides by it,
        // hence the refusal of an empty size.
        m_cell_size = slot({0, 0})->frame_size();
        if (m_cell_size.width <= 0 || m_cell_size.height <= 0)
            throw_runtime_error(SourceLocation{"shifter/Shifter", __LINE__, "tovik::shifter::Shifter::build_board"},
                                "Shifter: the element pictures have no size (the normal0 picture of \"" +
                                    s.element_types[std::size_t(slot({0, 0})->kind())].id +
                                    "\" is missing or empty)");
        if (!need_shuffle()) return;
    }
}

// Lays out given kinds row by row, without looking for runs or possible moves. Cells beyond the
// end of the list get kind 0, and numbers out of range are wrapped, so -1 among five kinds is kind
// 4. Needs settings with at least one element type.
void Shifter::set_board(const std::vector<int>& kinds) {
    const ShifterSettings& s = *m_settings;
    m_lines.clear();
    m_caught_line = m_lines.end();
    m_hinted.clear();
    m_match.clear();
    m_pressed = false;
    m_check_pending = false;
    m_disappearing = false;
    m_cells.assign(std::size_t(s.rows) * std::size_t(s.cols), nullptr);
    const int count = int(s.element_types.size());
    for (int y = 0; y < s.rows; ++y)
        for (int x = 0; x < s.cols; ++x) {
            const std::size_t i = std::size_t(x + y * s.cols);
            const int kind = i < kinds.size() ? modulo(kinds[i], count) : 0;
            slot({x, y}) = std::make_shared<ShifterElement>(*this, Cell{x, y}, kind);
        }
}

void Shifter::shuffle() {
    if (!m_settings) return;
    build_board();
    m_check_pending = false;
    m_disappearing = false;
    m_pressed = false;
}

bool Shifter::is_complete() { return m_settings && m_consumed >= m_settings->num_consume_for_complete; }

// Tells which neighbours would form a run if an element of this kind stood in the cell; what the
// cell holds now is not looked at, and the cell is left out of the result. Too short a run gives
// an empty list: with run_length 3, one equal neighbour gives nothing and two give both. An empty
// cell ends the run, as the board's edge does.
std::vector<Cell> Shifter::run_through(const Cell& cell, int kind, bool vertical) const {
    const Cell step = vertical ? Cell{0, 1} : Cell{1, 0};
    std::vector<Cell> cells;
    for (Cell c{cell.x - step.x, cell.y - step.y}; on_board(c) && slot(c) && slot(c)->kind() == kind;
         c = {c.x - step.x, c.y - step.y})
        cells.push_back(c);
    for (Cell c{cell.x + step.x, cell.y + step.y}; on_board(c) && slot(c) && slot(c)->kind() == kind;
         c = {c.x + step.x, c.y + step.y})
        cells.push_back(c);
    if (cells.size() + 1 < m_settings->run_length) cells.clear();
    return cells;
}

bool Shifter::makes_run(const Cell& cell, int kind, bool vertical) const {
    return !run_through(cell, kind, vertical).empty();
}

// Tries each element at every place its row or column can be shifted to. A shift moves the
// neighbours along the line with it, so only runs across the line are looked for: vertical ones
// for a row, horizontal ones for a column. The first hit is returned, with the element to move in
// front and the cells it would join after it; an empty list means no move.
std::vector<Cell> Shifter::find_move() const {
    const ShifterSettings& s = *m_settings;
    for (int y = 0; y < s.rows; ++y)
        for (int x = 0; x < s.cols; ++x) {
            const ElementPtr& e = slot({x, y});
            if (!e) continue;
            const int k = e->kind();
            for (int j = 0; j < s.cols; ++j) {
                std::vector<Cell> run = run_through({j, y}, k, true);
                if (!run.empty()) {
                    run.insert(run.begin(), Cell{x, y});
                    return run;
                }
            }
            for (int j = 0; j < s.rows; ++j) {
                std::vector<Cell> run = run_through({x, j}, k, false);
                if (!run.empty()) {
                    run.insert(run.begin(), Cell{x, y});
                    return run;
                }
            }
        }
    return {};
}

bool Shifter::need_shuffle() const {
    // Not while anything moves or is being consumed: the board is not settled.
    if (!m_settings || !m_lines.empty() || m_disappearing || m_check_pending) return false;
    return find_move().empty();
}

void Shifter::on_select_press(int x, int y) {
    if (!m_settings) return;
    const Kiln::Rect board = board_rect();
    const bool inside = x >= board.x && y >= board.y && x < board.x + board.width && y < board.y + board.height;
    // Refused while any line is still gliding or falling, or elements are vanishing, because the
    // cells are not all filled and settled then. No line is lifted yet: whether it is a row or a
    // column is decided by drag() from the first movement.
    if (!inside || !m_lines.empty() || m_disappearing) return;
    m_pressed = true;
    m_press_point = {x, y};
    m_drag_dir = {0, 0};
    play(catch_sound);
}

void Shifter::on_select_release() {
    m_pressed = false;
    // A press without movement lifted no line, so there is nothing to send back.
    if (!caught()) return;
    ShifterLine& line = **m_caught_line;
    // The match is the one highlight() left at the last update. Without a match the line glides
    // home and no run check is asked for.
    if (m_match.empty()) {
        line.move_to(0);
    } else {
        m_check_pending = true;
        const Kiln::Rect board = board_rect();
        // Takes whole board lengths out of the drag, as the target is a cell from 0 up. On a board
        // from 100 to 340, a line dragged to 350 continues from 110 and glides 10 pixels back to
        // cell 0 instead of 250.
        line.m_position = line.m_vertical ? wrap_float(line.m_position, float(board.y), float(board.y + board.height))
                                          : wrap_float(line.m_position, float(board.x), float(board.x + board.width));
        line.move_to(m_match.target);
    }
    m_match.clear();
    // Only the hold ends here; the line stays in m_lines until move_lines() lands it.
    m_caught_line = m_lines.end();
    play(release_sound);
}

void Shifter::drag() {
    if (!m_pressed) return;
    const math::Point2<int> c = m_settings->cursor();
    const int dx = c.x - m_press_point.x, dy = c.y - m_press_point.y;
    // The first movement fixes the axis for the whole drag, and a tie goes to the row: (2, -5)
    // picks the column, (3, 3) the row.
    if (m_drag_dir.x == 0 && m_drag_dir.y == 0 && (dx != 0 || dy != 0))
        m_drag_dir = std::abs(dx) < std::abs(dy) ? math::Point2<int>{0, 1} : math::Point2<int>{1, 0};
    if (m_drag_dir.x == 0 && m_drag_dir.y == 0) return;
    // Runs once per drag. The elements move from their cells into the line, leaving those cells
    // empty until the line lands.
    if (m_lines.empty()) {
        const bool vertical = m_drag_dir.y == 1;
        const Cell at = cell_at(m_press_point);
        auto line = std::make_shared<ShifterLine>(*this, vertical, true, vertical ? at.x : at.y);
        const int length = vertical ? m_settings->rows : m_settings->cols;
        for (int k = 0; k < length; ++k) {
            ElementPtr& cell = slot(vertical ? Cell{at.x, k} : Cell{k, at.y});
            cell->attach(line.get(), k);
            line->m_elements.push_back(std::move(cell));
            cell.reset();
        }
        m_lines.push_back(line);
        m_caught_line = std::prev(m_lines.end());
    }
    if (caught()) {
        ShifterLine& line = **m_caught_line;
        // Computed from the press point and not added up from update to update, so bringing the
        // cursor back brings the line back exactly.
        line.m_position = line.home() + float(line.m_vertical ? dy : dx);
    }
}

// Looks for runs the held line would make if dropped now. The line must be within snap pixels of a
// whole-cell position; otherwise the blank match is returned.
ShifterMatch Shifter::find_match(unsigned snap) const {
    ShifterMatch match;
    if (!caught()) return match;
    const ShifterLine& line = **m_caught_line;
    const Kiln::Rect board = board_rect();
    const int length = line.m_vertical ? m_cell_size.height : m_cell_size.width;
    const int near = line.m_vertical ? board.y : board.x;
    const int far = near + (line.m_vertical ? board.height : board.width);
    // Clamped before the cast, since int cannot hold every float.
    const float position = std::isfinite(line.m_position) ? std::clamp(line.m_position, -1.0e9f, 1.0e9f) : 0.0f;
    const int p = wrap_int(int(position), near, far);
    const int f = modulo(p - near, length);
    // f is how far the line stands past a cell edge, and the distance to the nearer edge counts.
    // With cells of 40 and a shift of 75, f is 35 and the distance 5.
    if (unsigned(std::min(f, length - f)) > snap) return match;
    for (int i = 0; i < int(line.m_elements.size()); ++i) {
        const math::Point2<float> at = line.element_position(i);
        const float ax = std::isfinite(at.x) ? std::clamp(at.x, -1.0e9f, 1.0e9f) : 0.0f;
        const float ay = std::isfinite(at.y) ? std::clamp(at.y, -1.0e9f, 1.0e9f) : 0.0f;
        // Taking the cell under the element's centre rounds to the nearest cell: a shift of 75
        // puts the centre of element 0 at 95, which is cell 2. Wrapping carries elements pushed
        // off one edge to the opposite one.
        const math::Point2<int> centre{wrap_int(int(ax) + m_cell_size.width / 2, board.x, board.x + board.width),
                                       wrap_int(int(ay) + m_cell_size.height / 2, board.y, board.y + board.height)};
        const Cell e = cell_at(centre);
        if (i == 0) match.target = line.m_vertical ? e.y : e.x;
        // Across a row line is its column, across a column line its row.
        const std::vector<Cell> cells = run_through(e, line.m_elements[std::size_t(i)]->kind(), !line.m_vertical);
        if (!cells.empty()) {
            match.cells.insert(match.cells.end(), cells.begin(), cells.end());
            match.indices.push_back(i);
        }
    }
    return match;
}

bool Shifter::any_run() const {
    const ShifterSettings& s = *m_settings;
    for (int x = 0; x < s.cols; ++x)
        for (int y = s.rows - 1; y >= 0; --y) {
            const ElementPtr& e = slot({x, y});
            if (e && (makes_run({x, y}, e->kind(), false) || makes_run({x, y}, e->kind(), true))) return true;
        }
    return false;
}

void Shifter::land_line(ShifterLine& line) {
    const ShifterSettings& s = *m_settings;
    for (int k = 0; k < int(line.m_elements.size()); ++k) {
        // Elements shifted past the end come back at the start: in a row of 6 with target 2,
        // element 5 lands in column 1.
        const Cell cell = line.m_vertical ? Cell{line.m_index, modulo(line.m_target + k, s.rows)}
                                          : Cell{modulo(line.m_target + k, s.cols), line.m_index};
        ElementPtr& at = slot(cell);
        at = line.m_elements[std::size_t(k)];
        at->place(cell);
    }
    // The cells hold the elements again, so the line gives up its share.
    line.m_elements.clear();
}

void Shifter::move_lines(float dt) {
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        ShifterLine& line = **it;
        if (!line.update(dt)) {
            ++it;
            continue;
        }
        const bool player = line.m_player_line;
        // The elements must be back in their cells before the line is erased, and a hold on it
        // must be dropped while its iterator is still valid.
        land_line(line);
        if (m_caught_line == it) m_caught_line = m_lines.end();
        it = m_lines.erase(it);
        // When the last line lands and completes a run, the landing sound is left out, as
        // mark_runs() plays the disappearing sound in the same update.
        if (m_check_pending && m_lines.empty() && any_run()) continue;
        play(player ? attaching_sound : falled_sound);
    }
}

void Shifter::mark_runs() {
    // Waits for the last line, since a run is judged on the full board only.
    if (!m_check_pending || !m_lines.empty()) return;
    const ShifterSettings& s = *m_settings;
    for (int x = 0; x < s.cols; ++x)
        for (int y = s.rows - 1; y >= 0; --y) {
            ShifterElement* e = slot({x, y}).get();
            if (!e) continue;
            if (makes_run({x, y}, e->kind(), false) || makes_run({x, y}, e->kind(), true)) {
                // Only the state changes here. The element keeps its cell, so crossing runs are
                // both found in this pass; remove_and_refill() takes it out once it reports that
                // it has vanished.
                e->set_state(disappear);
                m_disappearing = true;
            } else if (e->state() == disappear) {
                // Still playing a longer disappear from an earlier pass.
                m_disappearing = true;
            }
        }
    m_check_pending = false;
    if (m_disappearing) play(disappearing_sound);
}

// Clears every mark and sets it anew at each update, because the match changes as the line is
// dragged.
void Shifter::highlight() {
    for (const ElementPtr& e : m_cells)
        if (e) e->set_highlighted(false);
    for (const auto& line : m_lines)
        for (const ElementPtr& e : line->m_elements) e->set_highlighted(false);
    if (!caught()) {
        m_match.clear();
        return;
    }
    // Two distances keep the match steady: dist_start decides when one appears, dist_finish how
    // long it is kept. The previous match must therefore still be in m_match at this point.
    m_match = find_match(m_match.empty() ? m_settings->dist_start : m_settings->dist_finish);
    for (const Cell& c : m_match.cells)
        if (ShifterElement* e = slot(c).get()) e->set_highlighted(true);
    const ShifterLine& line = **m_caught_line;
    for (int i : m_match.indices) line.m_elements[std::size_t(i)]->set_highlighted(true);
}

void Shifter::clear_hint() {
    // The references are weak, so an element consumed meanwhile is simply passed over.
    for (const auto& weak : m_hinted)
        if (ElementPtr e = weak.lock()) e->set_hinted(false);
    m_hinted.clear();
}

std::vector<ShifterElement*> Shifter::hinted() const {
    std::vector<ShifterElement*> out;
    for (const auto& weak : m_hinted)
        if (ElementPtr e = weak.lock()) out.push_back(e.get());
    return out;
}

// Takes vanished elements out and lets those above fall. Each column is scanned from the bottom,
// and every unbroken group above a gap becomes one falling line. With rows 2 and 4 of six gone,
// row 3 falls to 4, then rows 0 and 1 with two new elements above them fall to rows 0 to 3.
void Shifter::remove_and_refill() {
    if (!m_disappearing) return;
    const ShifterSettings& s = *m_settings;
    // Taken once before anything moves, because the cells are emptied during the scan and could no
    // longer be asked.
    std::vector<bool> vanished(m_cells.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        if (m_cells[i] && m_cells[i]->vanished()) vanished[i] = any = true;
    if (!any) return;
    const auto gone = [&](const Cell& c) { return vanished[std::size_t(c.x + c.y * s.cols)]; };
    // Elements still playing a longer disappearance are picked up again by mark_runs() after the
    // fall.
    m_disappearing = false;
    s.send_notification();
    const int kinds = int(s.element_types.size());
    const int h = m_cell_size.height;
    for (int x = 0; x < s.cols; ++x) {
        int lowest_empty = -1;
        int removed = 0;
        int y = s.rows - 1;
        while (y >= 0) {
            if (gone({x, y}) && slot({x, y})) {
                slot({x, y}).reset();
                ++m_consumed;
                ++removed;
                m_last_consume_time = elapsed();
                clear_hint();
            }
            if (lowest_empty < 0 && !slot({x, y})) lowest_empty = y;
            // Goes on up past filled cells, and past a gap whose upper neighbour is gone too, so
            // that adjacent gaps are closed by one line.
            if (slot({x, y}) || (y - 1 >= 0 && gone({x, y - 1}))) {
                --y;
                continue;
            }
            auto line = std::make_shared<ShifterLine>(*this, true, false, x);
            int from = y - 1;
            for (; from >= 0 && !gone({x, from}); --from) {
                ElementPtr& cell = slot({x, from});
                line->m_elements.push_back(std::move(cell));
                cell.reset();
            }
            // The group that reaches the top also brings the replacements, as many as the column
            // lost. Their index 0 is provisional, since the final one is known only after the
            // reversal below.
            if (from < 0)
                for (int k = 0; k < removed; ++k)
                    line->m_elements.push_back(
                        std::make_shared<ShifterElement>(*this, line.get(), 0, platform::crt_rand() % kinds));
            std::reverse(line->m_elements.begin(), line->m_elements.end());
            for (int k = 0; k < int(line->m_elements.size()); ++k) line->m_elements[std::size_t(k)]->attach(line.get(), k);
            const int n = int(line->m_elements.size());
            // The group starts where it stands, its lowest element just above row y, so
            // replacements begin above the board.
            line->m_position = float(s.board_position.y + y * h - n * h);
            // The target is the row of the topmost element, chosen so that the lowest one lands on
            // lowest_empty. Four elements falling to row 3 give 3 - 4 + 1 = 0.
            line->move_to(lowest_empty - n + 1);
            lowest_empty -= n;
            m_lines.push_back(line);
            y = from;
        }
    }
    // The fall may have made new runs, so the board is checked again after the landing and chains
    // carry on by themselves.
    if (!m_lines.empty()) m_check_pending = true;
}

void Shifter::show_hint() {
    // A hint already shown stays until an element is consumed, and none is sought while cells are
    // empty under a moving line.
    if (!m_hinted.empty() || !m_lines.empty()) return;
    if (elapsed() - m_last_consume_time < kiln::config_plain_value(g_time_for_hint)) return;
    for (const Cell& c : find_move())
        if (const ElementPtr& e = slot(c)) {
            e->set_hinted(true);
            m_hinted.push_back(e);
        }
}

// The order matters: the drag and the landings settle positions before runs are marked and the
// match is computed, and elements advance before the vanished ones are removed. Without settings
// nothing happens.
void Shifter::on_update(float dt) {
    ProfileScope scope("Shifter::on_update()");
    if (!m_settings) return;
    drag();
    move_lines(dt);
    mark_runs();
    highlight();
    for (const ElementPtr& e : m_cells)
        if (e) e->update(dt);
    for (const auto& line : m_lines)
        for (const ElementPtr& e : line->m_elements) e->update(dt);
    remove_and_refill();
    if (m_pressed) {
        set_result(2);
    } else {
        const math::Point2<int> c = m_settings->cursor();
        const Kiln::Rect board = board_rect();
        const bool inside = c.x >= board.x && c.y >= board.y && c.x < board.x + board.width &&
                            c.y < board.y + board.height;
        // The same conditions under which a press is accepted, so the cursor shows 1 only where a
        // line can be caught.
        if (inside && m_lines.empty() && !m_disappearing) set_result(1);
    }
    show_hint();
}

void Shifter::draw(Kiln::Graphics& g) {
    if (!m_settings) return;
    g.save_state();
    // Dragged lines reach past the board's edges and replacements wait above it, so drawing is cut
    // to the board. The saved state is restored so that the clip ends with this call.
    g.clip_rect(board_rect());
    for (const ElementPtr& e : m_cells)
        if (e) e->draw(g);
    for (const auto& line : m_lines) line->draw(g);
    g.restore_state();
}

}  // namespace tovik::shifter
