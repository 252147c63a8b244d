// The level markings: each level's marking source (recipes/<level>_marking.xml)
// is checked against its level file, the object descriptions and the
// pictures, and written as the level's marking file (<level>.dat) through
// the level model's own writer.
#pragma once

#include <string>
#include <vector>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/objects_info.h"

namespace game_data {

// The picture size of one frame that a free place's drawing quad is made
// for.
constexpr float free_place_size = 112.0f;

// A rectangle of the screen that the interface covers during play.
struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The rectangles the play's interface covers, from the language skins of
// the data folder (skin_*.xml): the panel of "menu/game/interface", at its
// position, as large as its background picture (`panel_width` x
// `panel_height`). Empty when no skin has the node.
std::vector<ScreenRect> covered_by_interface(const std::string& data_folder, int panel_width, int panel_height);

// Whether a rectangle of a plane (x0, y0)-(x1, y1) can come to lie on the
// screen rectangle `covered`, at any scroll of the plane under its window
// (window_*: the window's screen rectangle; plane_*: the plane's size).
bool can_lie_under(const ScreenRect& place, float window_x, float window_y, float window_w, float window_h,
                   float plane_w, float plane_h, const ScreenRect& covered);

// Checks one level's marking source and writes `out_level_path` + ".dat".
// `level_path` is the level file's path without ".xml" in the sources. No
// findable place may lie under a rectangle of `covered`.
void make_marking(const std::string& marking_source, const std::string& level_path, const std::string& out_level_path,
                  const ObjectsInfo& objects, const ArtOutput& art, const std::vector<ScreenRect>& covered = {});

}  // namespace game_data
