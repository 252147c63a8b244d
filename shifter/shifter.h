// The shifter game: a board of rows x cols elements of a few kinds. The
// player presses on the board and drags: the row (or, dragged more up or
// down than sideways, the column) under the press follows the cursor along
// its axis, wrapped around the board. Let go where some of its elements
// complete runs of at least the run length across it, it snaps there, the
// runs vanish, the columns close their gaps with falling lines and new
// elements drop in from above; runs this makes are consumed in turn.
// Otherwise the line slides home. After shifter/@time_for_hint seconds
// without a consumption a hint marks one move; a board without any move
// asks its host for a shuffle (need_shuffle, shuffle).
//
// Pictures: for a kind with id I and a state word S, cells_images_dir/I_S,
// the frames stacked as rows.
#pragma once

#include <array>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shifter/accelerated_motion.h"
#include "shifter/shifter_settings.h"
#include "tovik/kiln/gui/animation_spot.h"
#include "tovik/kiln/mini_game_base.h"

namespace Kiln {
class MemoryImage;
struct Rect;
}  // namespace Kiln

namespace tovik::shifter {

using Cell = math::Point2<int>;  // x the column, y the row

class Shifter;
class ShifterLine;

class ShifterElement {
public:
    // On the board at the cell.
    ShifterElement(Shifter& owner, const Cell& cell, int kind);
    // Inside the line at the index (an element falling in from above).
    ShifterElement(Shifter& owner, ShifterLine* line, int index, int kind);

    void place(const Cell& cell);
    void attach(ShifterLine* line, int index);
    void set_state(ShifterElementState state);
    void set_highlighted(bool highlighted) { m_highlighted = highlighted; }
    void set_hinted(bool hinted) { m_hinted = hinted; }
    void update(float dt);
    void draw(Kiln::Graphics& g);
    // Disappearing and its animation has ended.
    bool vanished() const;
    // The normal0 frame size.
    math::Dimensions2<int> frame_size() const;

    int kind() const { return m_kind; }
    bool in_line() const { return m_in_line; }
    const Cell& cell() const { return m_cell; }
    ShifterElementState state() const { return m_state; }
    bool highlighted() const { return m_highlighted; }
    bool hinted() const { return m_hinted; }
    float normal1_countdown() const { return m_normal1_countdown; }
    const kiln::AnimationSpot& spot(int state) const { return m_spots[std::size_t(state)]; }

private:
    void init();
    void draw_spot(Kiln::Graphics& g, int state, const std::vector<math::Point2<float>>& places, bool whole);
    static bool ended(const kiln::AnimationSpot& spot) { return !spot.playing(); }

    Shifter& m_owner;
    int m_kind;
    bool m_in_line = false;
    Cell m_cell{0, 0};
    ShifterLine* m_line = nullptr;
    int m_line_index = 0;
    ShifterElementState m_state = normal0;
    std::array<std::shared_ptr<Kiln::MemoryImage>, shifter_state_count> m_images;
    std::array<kiln::AnimationSpot, shifter_state_count> m_spots;
    bool m_highlighted = false;
    float m_normal1_countdown = 0.0f;
    bool m_hinted = false;
};

using ElementPtr = std::shared_ptr<ShifterElement>;

class ShifterLine {
public:
    ShifterLine(Shifter& owner, bool vertical, bool player_line, int index);

    math::Point2<float> element_position(int index) const;
    float target_position(int offset) const;
    float home() const;
    void move_to(int offset);
    // True on arrival.
    bool update(float dt);
    void draw(Kiln::Graphics& g);

    Shifter& m_owner;
    bool m_vertical;
    bool m_player_line;
    float m_position = 0.0f;
    int m_index;
    std::vector<ElementPtr> m_elements;
    bool m_moving = false;
    int m_target = 0;
    AcceleratedMotion m_motion;
};

struct ShifterMatch {
    std::vector<Cell> cells;
    std::vector<int> indices;
    int target = -1;

    bool empty() const { return cells.empty() && indices.empty(); }
    void clear() {
        cells.clear();
        indices.clear();
        target = -1;
    }
};

class Shifter : public kiln::MiniGameBase {
public:
    using SoundPlayer = std::function<void(const std::string& path)>;
    // A board build gives up with an error after this many tries.
    static constexpr int max_build_tries = 1000;
    static constexpr int build_cells_budget = 100000;

    Shifter();
    ~Shifter() override;

    void create() override;
    void clear() override;
    void draw(Kiln::Graphics& g) override;
    void on_select_press(int x, int y) override;
    void on_select_release() override;
    void on_context_press() override {}
    void on_context_release() override {}
    bool is_complete() override;
    void on_update(float dt) override;

    unsigned consumed() const { return m_consumed; }
    bool need_shuffle() const;
    void shuffle();

    const ShifterSettings& shifter_settings() const { return *m_settings; }
    Kiln::Rect board_rect() const;
    math::Point2<int> cell_position(const Cell& cell) const;
    Cell cell_at(const math::Point2<int>& point) const;
    const math::Dimensions2<int>& cell_size() const { return m_cell_size; }

    std::shared_ptr<Kiln::MemoryImage> image(const std::string& path);
    // Sounds go through play_sound unless a test listens.
    void play(const std::string& path);
    void set_sound_player(SoundPlayer player) { m_sound_player = std::move(player); }

    // The board's element at the cell (null while in a line).
    ShifterElement* element(const Cell& cell) const;
    // Replaces the board by the kinds given row by row (tests, the fuzz
    // target).
    void set_board(const std::vector<int>& kinds);
    const std::list<std::shared_ptr<ShifterLine>>& lines() const { return m_lines; }
    const ShifterMatch& match() const { return m_match; }
    bool disappearing() const { return m_disappearing; }
    bool pressed() const { return m_pressed; }
    std::vector<ShifterElement*> hinted() const;
    bool caught() const { return m_caught_line != m_lines.end(); }
    // The match a held line shows at snap distance s.
    ShifterMatch find_match(unsigned snap) const;
    // The elements of kind k next to the cell in a straight run through it
    // (the cell itself not looked at), empty when they and the cell fall
    // short of the run length. `vertical` walks the column.
    std::vector<Cell> run_through(const Cell& cell, int kind, bool vertical) const;
    bool makes_run(const Cell& cell, int kind, bool vertical) const;
    // One move, as the hint shows it: a board cell and the cells completing
    // its run; empty without a move.
    std::vector<Cell> find_move() const;

private:
    ElementPtr& slot(const Cell& cell) { return m_cells[std::size_t(cell.x + cell.y * m_settings->cols)]; }
    const ElementPtr& slot(const Cell& cell) const {
        return m_cells[std::size_t(cell.x + cell.y * m_settings->cols)];
    }
    bool on_board(const Cell& cell) const;
    void build_board();
    void drag();
    void move_lines(float dt);
    void land_line(ShifterLine& line);
    bool any_run() const;
    void mark_runs();
    void highlight();
    void remove_and_refill();
    void clear_hint();
    void show_hint();

    std::shared_ptr<ShifterSettings> m_settings;
    unsigned m_consumed = 0;
    bool m_pressed = false;
    math::Point2<int> m_press_point{0, 0};
    math::Point2<int> m_drag_dir{0, 0};
    std::list<std::shared_ptr<ShifterLine>> m_lines;
    std::list<std::shared_ptr<ShifterLine>>::iterator m_caught_line;
    math::Dimensions2<int> m_cell_size{0, 0};
    bool m_check_pending = false;
    ShifterMatch m_match;
    bool m_disappearing = false;
    std::vector<std::weak_ptr<ShifterElement>> m_hinted;
    float m_last_consume_time = 0.0f;
    std::map<std::string, std::shared_ptr<Kiln::MemoryImage>> m_images;
    std::vector<ElementPtr> m_cells;
    SoundPlayer m_sound_player;
};

}  // namespace tovik::shifter
