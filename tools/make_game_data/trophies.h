// The trophy room's pictures: drawn from recipes/trophies.xml (the art
// recipe's form) into gui/trophy/, with a 64x64 icon of each in
// gui/trophy/icons/. Every trophy of the common skin's trophy room
// ("menu/trophy-room/items_sell/slot<N>/trophy<I>") must name a picture
// drawn here. Without the recipe no trophy is drawn. The room itself is
// drawn here too: its picture gui/trophy/room, the shop panel
// gui/trophy/buy_interface, the panel toggle's tabs and the room's sounds
// under sound/game/TrophyScreen.
#pragma once

#include <string>

namespace game_data {

void make_trophies(const std::string& source_folder, const std::string& out_folder);

}  // namespace game_data
