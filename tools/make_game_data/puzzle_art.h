// The jigsaw puzzle's pictures and sounds: a 512 x 384 landscape (gradient
// sky, sun, rolling hills, little houses), its cutting mask (jigsaw cells
// with round tabs, each cell one colour of its own, and an opaque black
// border that is in place from the start), the empty board drawn under the
// pieces, and the sounds of a catch and of a right and a wrong release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game_data {

// The puzzle's geometry (data/logic/levels/mini_games.xml agrees).
constexpr int puzzle_width = 512;
constexpr int puzzle_height = 384;
constexpr int puzzle_cell = 64;     // a cell of the grid, before its tabs
constexpr int puzzle_border = 12;   // the black border's width
constexpr int puzzle_cols = puzzle_width / puzzle_cell;
constexpr int puzzle_rows = puzzle_height / puzzle_cell;

// The mask's pixels (0xAARRGGBB): cell (c, r) has a colour of its own,
// the border opaque black.
std::vector<std::uint32_t> puzzle_mask();

void write_puzzle_art(const std::string& data);

}  // namespace game_data
