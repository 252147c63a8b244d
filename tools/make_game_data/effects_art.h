// The pictures, font and sounds of the effects that follow the player's
// actions on the play field: the star particles (taken, opened and tipped
// objects, coin trails and bursts), the purse, the fairy and its glow, the
// big ghost and its life bar, the "+N!" score font, and the purse, fairy and
// ghost sounds. The language skin's resource manifest names the stars and
// the font; the common skin's "menu/game" nodes give the strips' row counts
// (effect_strips below).
#pragma once

#include <string>
#include <vector>

namespace game_data {

// A strip of frames stacked top to bottom, as written.
struct EffectStrip {
    const char* file;  // below the data folder
    int frame_width;
    int frame_height;
    int frames;
};
const std::vector<EffectStrip>& effect_strips();

// The sound files (below the data folder, with ".wav").
const std::vector<std::string>& effect_sounds();

// Writes everything into the game's data folder `data`; throws
// std::runtime_error when a file cannot be written.
void write_effects_art(const std::string& data);

}  // namespace game_data
