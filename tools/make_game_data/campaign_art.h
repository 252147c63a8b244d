// The pictures and sounds of the campaign map, the main menu's title and
// brackets, and the comics pages.
#pragma once

#include <string>
#include <vector>

namespace game_data {

// Where a chapter's map draws the place of a level: the point the level's
// medallion stands on (the centre of its button in the language skin).
struct MapPlacePoint {
    int x, y;
};
std::vector<MapPlacePoint> map_place_points(int chapter);

// Into the game data folder `data`.
void write_campaign_art(const std::string& data);

}  // namespace game_data
