// The pictures of dark levels: the study's darkness picture for the
// hardware path (opaque; it multiplies the scene), the software darkness
// picture of the same size (translucent; lights clear its alpha), the light
// images added into the darkness (bright at the centre, black at the edge)
// for the lamps' and candles' flames, and the light of the tutor's points
// and of the torch that follows the mouse.
#pragma once

#include <string>

namespace game_data {

inline constexpr int darkness_width = 1024;
inline constexpr int darkness_height = 768;

void write_lighting_art(const std::string& data);

}  // namespace game_data
