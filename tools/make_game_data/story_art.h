// The pictures of the story: the talkers' portraits (gui/quests/talkers/
// <name>.png), the story dialog's panel and paging arrows, and the scenario
// action's picture (gui/quests/letter.png) with its next arrow. The
// language skin and the resource manifest name them; dialogs.xml names the
// talkers.
#pragma once

#include <string>
#include <vector>

namespace game_data {

inline constexpr int portrait_width = 200;
inline constexpr int portrait_height = 260;
inline constexpr int quest_panel_width = 900;
inline constexpr int quest_panel_height = 540;
inline constexpr int arrow_width = 64;
inline constexpr int arrow_height = 48;

// The talkers that have a portrait.
const std::vector<std::string>& story_talkers();

// Writes the pictures into the game's data folder `data`; throws
// std::runtime_error when a file cannot be written.
void write_story_art(const std::string& data);

}  // namespace game_data
