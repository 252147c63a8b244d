// The shifter game's settings, read from the game's node P of the
// mini-games file: the board (position, rows and columns), the folder of
// the element pictures, the element kinds (P/element0, P/element1 ... up to
// the first without an id) with the frame rows and time of each of their
// five animations, the run length and snap distances of a match, the speeds
// of a moving line and the idle flourish's interval.
//
// The settings refuse (the library's runtime error, naming what is wrong)
// data the game cannot play: fewer than three kinds, rows or columns below
// 1 or a board above max_cells, a run length below 2 or longer than both
// sides of the board, an animation without frame rows, a missing board pair
// or flourish interval, and num_consume_for_complete 0.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tovik/geometry.h"
#include "tovik/kiln/mini_game_base.h"

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::shifter {

enum ShifterElementState { normal0 = 0, normal1 = 1, active = 2, disappear = 3, hint = 4 };
constexpr int shifter_state_count = 5;

// "normal0", "normal1", "active", "disappear", "hint" for 0 to 4.
const char* shifter_state_name(int state);

struct ShifterElementType {
    std::string id;
    std::array<unsigned, shifter_state_count> rows_in_animation{};
    std::array<float, shifter_state_count> animation_time{};

    // Fills the kind from the keys under prefix; false when its id is empty.
    bool read(const kiln::XmlReader& reader, const std::string& prefix);
};

class ShifterSettings : public kiln::MiniGameSettingsBase {
public:
    static constexpr int max_cells = 4096;
    static constexpr unsigned max_rows_in_animation = 4096;
    static constexpr int max_position = 1000000;

    // on_consume is the notification, sent once at every removal pass.
    ShifterSettings(const kiln::XmlReader& reader, const std::string& path, CursorPosition cursor_position,
                    Notify on_consume);
    ~ShifterSettings() override;

    math::Point2<int> board_position{0, 0};
    int rows = 0;
    int cols = 0;
    std::string cells_images_dir;
    std::vector<ShifterElementType> element_types;
    unsigned run_length = 0;
    unsigned num_consume_for_complete = 0;
    unsigned dist_start = 0;
    unsigned dist_finish = 0;
    float initial_speed = 0.0f;
    float acceleration = 0.0f;
    float speed_max = 0.0f;
    float back_accel_path = 0.0f;
    float normal1_min = 0.0f;
    float normal1_max = 0.0f;

private:
    void check() const;
};

}  // namespace tovik::shifter
