// The game's music: two short tracks synthesised note by note (plain sine
// voices with soft attack and release, 22050 Hz 16-bit mono WAVE), written
// the same, byte for byte, on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game_data {

// The names of the tracks as written ("meadow.wav", "brook.wav").
std::vector<std::string> music_track_names();

// The WAVE bytes of track `index` (0 or 1).
std::string music_track(int index);

// Writes every track into `music_folder` (made when missing); throws
// std::runtime_error when a file cannot be written.
void write_music_tracks(const std::string& music_folder);

}  // namespace game_data
