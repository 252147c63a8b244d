// The in-game interface's pictures and brush strokes: the panel, its
// overlay, the differences frame, the frame of an object opened in its own
// window, the tip-charge strip, the bonus task panel and its cross-out line,
// the small ghost of the fouls display, the brush of the task-element
// disappearance and its two strokes (written through the game's own brush
// effect, so the files are exactly what it reads), the brush and stroke that
// paint the scroll dialogs in (BrushPushScreenEffect), and the HUD's sounds
// with that brush's.
#pragma once

#include <string>
#include <vector>

namespace game_data {

// The size of the panel's picture (gui/backgrounds/panel.png).
constexpr int panel_width = 1024, panel_height = 128;

// The HUD's sound files (below the data folder, with ".wav"): the bonus
// task's appearing, disappearing and crossing out, and the brush that wipes
// a found task out.
const std::vector<std::string>& hud_sounds();

void write_hud_art(const std::string& data);

}  // namespace game_data
