// The game's pictures, made from the art recipe: object pictures and
// animation strips built from DejaVu symbol glyphs and simple shapes (tinted,
// shaded, with a dark outline), their icons and parts, soft shadows and the
// level backgrounds (gradient, shapes, seeded scatter and noise).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/source_file.h"

namespace game_data {

// What later steps need to know of a picture that was written.
struct PictureInfo {
    int width = 0;   // of one frame
    int height = 0;  // of one frame
    int frames = 1;
    bool background = false;
    std::vector<std::uint32_t> first_frame;  // 0xAARRGGBB, width x height
};

struct ArtOutput {
    // By file name as written under the images folder ("cup.png").
    std::map<std::string, PictureInfo> pictures;
    // Shadows by file name.
    std::map<std::string, PictureInfo> shadows;
    // Coverage of the background layers that carry an id, at the
    // background's full size, by "background file/id".
    std::map<std::string, Mask> painted;
};

// Reads the recipe and writes every picture into `images_folder` (the
// game's gui/objects folder: pictures there, shadows in shadows/, icons and
// parts in Representations/Icons/ and Representations/Parts/).
ArtOutput make_art(const std::string& recipe_path, const std::string& images_folder);

// Writes 0xAARRGGBB pixels as PNG (or JPEG for a ".jpg" name); throws on
// failure.
void write_picture(const std::string& path, int width, int height, const std::vector<std::uint32_t>& argb);
// Writes the canvas as write_picture does, making its folder first.
void write_canvas(const std::string& path, const Canvas& c);
// Writes the bytes of a sound file, making its folder first; throws on
// failure.
void write_sound(const std::string& file, const std::string& bytes);

}  // namespace game_data
