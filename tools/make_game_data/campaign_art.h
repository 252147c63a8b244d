// The pictures and sounds of the campaign map, the main menu's title and
// brackets and logo corners, and the comics pages.
#pragma once

#include <string>

namespace game_data {

// Into the game data folder `data`.
void write_campaign_art(const std::string& data);

}  // namespace game_data
