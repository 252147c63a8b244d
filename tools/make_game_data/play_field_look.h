// What the play field itself sounds and looks like: the sounds of taking,
// bad clicks, fouls, tips, unlocking and lighting; the ambient sounds that
// the levels' lists (data/sound/game/amb/<level>.xml) name; and the HUD tip
// button's pictures (use a tip / buy a tip, three states each).
#pragma once

#include <string>
#include <vector>

namespace game_data {

// The sound files made, below the data folder.
const std::vector<std::string>& play_field_sounds();
// The tip button's pictures, below the data folder.
const std::vector<std::string>& tip_button_pictures();

void write_play_field_look(const std::string& data);

}  // namespace game_data
