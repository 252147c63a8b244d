// Settings that many modules read. Each module that includes this file gets
// its own value objects, all registered with the application store; the
// first refresh adds a missing key and the others find it present.
#pragma once

#include <string>

#include "tovik/config_value.h"

namespace tovik::kiln {
namespace {

ConfigValueReadOnly<std::string> debug_start_level_id("debug/@start_level_id", "");
ConfigValueReadOnly<std::string> debug_play_mode_prefer("debug/@play_mode_prefer", "");
ConfigValueReadOnly<bool> debug_cheating("debug/@cheating", false);
ConfigValueReadOnly<bool> debug_draw_control_rect("debug/@draw_control_rect", false);
ConfigValueReadOnly<bool> debug_brush_effect_editing("debug/@brush_effect_editing", false);
ConfigValueReadOnly<int> screen_lx("screen/@lx", 1024);
ConfigValueReadOnly<int> screen_ly("screen/@ly", 768);

}  // namespace
}  // namespace tovik::kiln
