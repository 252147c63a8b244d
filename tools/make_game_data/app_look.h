// The pictures the application itself shows: the window's icon and the
// message dialogs' panels. The language skin (skin_en.xml) and the resource
// manifest (resources.xml) name them.
#pragma once

#include <string>

namespace game_data {

// The icon's and the dialog panel's sizes.
inline constexpr int icon_size = 64;
inline constexpr int dialog_width = 520;
inline constexpr int dialog_height = 300;
// The records tables' boards: ten rows and the buttons below them.
inline constexpr int table_board_height = 400;

// Writes data/icon.png and the dialog looks data/gui/menu/dialogs/question.png
// and scroll.png into the game's data folder `data`; throws
// std::runtime_error when a file cannot be written.
void write_app_look(const std::string& data);

}  // namespace game_data
