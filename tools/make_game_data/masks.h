// The mask cache (logic/objects/mask_data.dat): findable objects cut out of
// the painted backgrounds, from the mask recipe (recipes/masks.xml):
//   <mask name= background= layer= position="x;y" image_position="x;y"/>
// cuts the background layer `layer` (painted with that id by the art
// recipe) out of the background picture; the object stands at `position`,
// the picture's top-left corner lies at `image_position`.
// The scale file (logic/objects/scalings.dat) from recipes/scalings.xml:
//   <scale presentation= factor=/>
#pragma once

#include <map>
#include <string>

#include "tools/make_game_data/art.h"

namespace game_data {

// Writes the mask cache; gives the masks' names.
std::vector<std::string> make_masks(const std::string& recipe, const std::string& out_path, const ArtOutput& art,
                                    float visible_alpha);

// Writes the scale file; gives the factors by presentation.
std::map<std::string, float> make_scalings(const std::string& recipe, const std::string& out_path,
                                           const ArtOutput& art);

}  // namespace game_data
