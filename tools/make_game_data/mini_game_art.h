// The mini-games' pictures and sounds. Pipes: for each element type of the
// shared catalogue (end, straight, elbow, tee) the resting picture "_down",
// the lifted one "_up" (larger, with a shadow), the lit overlay
// "_activation" and the four quarter-turn strips "_0" .. "_3" (strip k turns
// the pipe from rotation k to k + 1 clockwise, frames as rows), the pipes
// screen's background, and the sounds "pipe/rotation" and
// "mini_game_complete".
#pragma once

#include <string>
#include <vector>

namespace game_data {

// The pipes pictures' geometry (data/logic/levels/mini_games.xml agrees).
constexpr int pipe_cell = 96;        // resting picture and cell
constexpr int pipe_lifted = 108;     // lifted picture and turning frames
constexpr int pipe_turn_frames = 8;  // rows of a turning strip

// The pipe element types drawn, with their openings (0 up, 1 right, 2 down,
// 3 left) as the catalogue gives them.
struct PipeArtType {
    std::string id;
    std::vector<int> openings;
    bool end;  // a source or drain: a valve cap in the middle
};
const std::vector<PipeArtType>& pipe_art_types();

void write_mini_game_art(const std::string& data);

}  // namespace game_data
