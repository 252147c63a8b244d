// Switches of the application configuration that no code of the program
// reads yet. They are declared all the same, so that a first start writes
// each key with its default and a developer finds every switch in
// config/config.cfg.xml. A reader that comes later declares its own value
// with the same key and default; both bind to the one stored entry.
#include "tovik/config_value.h"

namespace tovik::game::gui {

namespace {

// The trophy room: a start button for every level with a game action, and
// every trophy shown whether bought or not.
kiln::ConfigValueReadOnly<bool> g_declared_buttons_for_all_levels("debug/@buttons_for_all_levels", false);
kiln::ConfigValueReadOnly<bool> g_declared_show_all_trophys("debug/@show_all_trophys", false);

}  // namespace

}  // namespace tovik::game::gui
