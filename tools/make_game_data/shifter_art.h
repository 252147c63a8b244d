// The shifter's pictures and sounds: for each element kind the five strips
// "<id>_<state>" (normal0 a bob, normal1 a spin drawn over it, active a
// pulse, disappear a shrink and fade, hint a glow ring; frames as rows), the
// screen's background, the progress bar "minigames/progress" and the patch
// over its left end, and the seven "shifter/*" sounds.
#pragma once

#include <string>
#include <vector>

namespace game_data {

// The geometry data/logic/levels/mini_games.xml agrees with.
constexpr int shifter_cell = 72;
constexpr int shifter_frames = 8;

const std::vector<std::string>& shifter_kind_ids();

void write_shifter_art(const std::string& data);

}  // namespace game_data
