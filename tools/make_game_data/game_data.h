// The whole data step: copies the hand-written text files of the source
// data folder into the game's data folder and generates every binary file
// from the recipes (data/recipes/, which is not copied). The configuration
// files (data/config/) are placed beside the program by the build instead.
#pragma once

#include <string>

namespace game_data {

// Makes `out` (created, or emptied when it holds an earlier generation) the
// game's data folder made from `source`. Throws SourceError for a malformed
// source and std::runtime_error for anything else.
void generate(const std::string& source, const std::string& out);

// Makes `copy` (created, or emptied when it holds an earlier generation or
// copy) a copy of the generated folder `out`. The program gets such a copy,
// so that what it writes into its own data folder never reaches the folder
// the tests read.
void copy_generated(const std::string& out, const std::string& copy);

}  // namespace game_data
