// The gears' pictures and sounds: for each gear type of the campaign's
// gears game its wheel (teeth of the game's own tooth shape, filled with a
// brass gradient, a dark hub and an axle hole) and its "_shadow" (the same
// silhouette, soft and black), the axis pin and the lit pin of a busy or
// targeted axis, the frame drawn over the field, and the six sounds (the
// rotation a seamless loop).
#pragma once

#include <string>
#include <vector>

namespace game_data {

// The tooth shape of data/logic/levels/mini_games.xml's gears game.
constexpr float gears_tooth_h = 8.0f;
constexpr float gears_tooth_l0 = 8.0f;
constexpr float gears_tooth_l1 = 4.0f;
constexpr float gears_tooth_d = 8.0f;

struct GearArtType {
    std::string image;
    unsigned teeth;
};
// The game's gear types, in type order.
const std::vector<GearArtType>& gear_art_types();

// The root and tip radius of a wheel of n teeth, as the game works them out.
float gear_art_root_radius(unsigned teeth);
float gear_art_tip_radius(unsigned teeth);

void write_gears_art(const std::string& data);

}  // namespace game_data
