// The interface's pictures and fonts: the thirteen mouse cursors
// (recipes/cursors.xml into gui/cursors), the loading screen's animation
// strips (recipes/loading.xml into gui/screens/loading, checked against the
// language skin's menu/TessellonLoading nodes) and the two image fonts of
// the loading screen (fonts/loading and fonts/loading_progress, glyphs of
// DejaVu Sans in a single-row atlas beside each descriptor). A source
// folder without a recipe gets none of its pictures.
#pragma once

#include <string>

namespace game_data {

void make_interface_art(const std::string& source_folder, const std::string& out_folder);

// An image font of the printable ASCII characters of DejaVu Sans at
// `pixels` high: `folder`/`name`.txt (the descriptor) and its atlas
// `name`_atlas.png, the glyphs white, tinted by the colour multiplier
// (red, green, blue from 0 to 1) and with a dark shadow layer.
void write_image_font(const std::string& folder, const std::string& name, int pixels, float red, float green,
                      float blue);

}  // namespace game_data
