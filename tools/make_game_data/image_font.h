// Image fonts: the printable ASCII characters of a system font side by
// side in a single-row atlas, white on transparent, and the descriptor
// beside it that maps them.
#pragma once

#include <string>

namespace game_data {

struct ImageFontLook {
    std::string face;
    int points = 0;  // the system font's size
    bool bold = false;
    int size = 0;  // the descriptor's point size
    std::string atlas_file;  // the atlas's name in the descriptor's folder
    std::string heading;  // the descriptor's first line, a comment
    int spacing = 0;  // pixels between the characters
    std::string more;  // descriptor lines after the main layer's (tint, further layers)
};

// Writes `folder`/`look.atlas_file` and the descriptor `folder`/`name`.txt,
// creating the folder; throws on failure.
void write_image_font(const std::string& folder, const std::string& name, const ImageFontLook& look);

}  // namespace game_data
