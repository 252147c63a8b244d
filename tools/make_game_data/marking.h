// The level markings: each level's marking source (recipes/<level>_marking.xml)
// is checked against its level file, the object descriptions and the
// pictures, and written as the level's marking file (<level>.dat) through
// the level model's own writer.
#pragma once

#include <string>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/objects_info.h"

namespace game_data {

// The picture size of one frame that a free place's drawing quad is made
// for.
constexpr float free_place_size = 112.0f;

// Checks one level's marking source and writes `out_level_path` + ".dat".
// `level_path` is the level file's path without ".xml" in the sources.
void make_marking(const std::string& marking_source, const std::string& level_path, const std::string& out_level_path,
                  const ObjectsInfo& objects, const ArtOutput& art);

}  // namespace game_data
