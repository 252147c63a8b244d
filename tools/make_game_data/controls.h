// The pictures of the menus' controls: the slide bars' track (three slices:
// left cap, a middle piece that repeats, right cap) and thumb, the list
// box's panel, and its scroll bar's track, thumb and arrow buttons in their
// normal, active (under the cursor) and selected (pressed) looks. Drawn from
// rounded rectangles and triangles in the game's warm amber colours, the
// same bytes on every build.
#pragma once

#include <string>
#include <vector>

namespace game_data {

struct ControlPicture {
    std::string file;  // name under the controls folder
    int width, height;
};

// The pictures make_control_pictures writes, in the order it writes them.
std::vector<ControlPicture> control_pictures();

// Writes every control picture into `controls_folder` (made when missing);
// throws std::runtime_error when a file cannot be written.
void make_control_pictures(const std::string& controls_folder);

}  // namespace game_data
