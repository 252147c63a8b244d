// The layout check of the end-to-end tests: whether the screen on top is
// drawn whole and laid out, as a player would judge it.
//
// - Every visible control (every widget below the screen's root control)
//   lies inside the screen.
// - No two visible controls of the screen overlap, unless one holds the
//   other or the skin says they may: a control's node names the controls it
//   may lie over or under in its attribute "overlaps" (their key's last
//   parts, separated by ";").
// - Every text drawn in the frame (a caption, a label, a wrapped text) lies
//   inside the box it is drawn in: its letters, as the real font places
//   them, are not cut by the clip of the control or spot that draws it.
// - On a level, every column of the play field's viewport (the field less
//   the interface's panel) is drawn by the level: no pixel of it is left
//   undrawn; and no object shown reaches above the field's top edge or
//   under the panel.
//
// The frame is drawn again in full for the check; the game's clock does not
// move.
#pragma once

#include <string>
#include <vector>

#include "tests/support/game_driver.h"

namespace kiln_test {

// Screens and controls the check does not look at, by the start of their
// skin key.
inline const std::vector<std::string>& layout_check_left_out() {
    static const std::vector<std::string> keys{};
    return keys;
}

// The faults of the screen on top, each in a sentence; empty when it is
// laid out.
std::vector<std::string> layout_faults(GameDriver& driver);

// Checks the screen on top and fails the test for each fault, naming
// `where` (the screen as the test knows it).
void expect_laid_out(GameDriver& driver, const std::string& where);

// While it lives, the desktop is larger than the game's screen (1280 x
// 960), and the options it gives run the game full screen there: the
// picture is scaled up to the desktop, the layout must not change.
class LargeFullScreen {
public:
    LargeFullScreen();
    ~LargeFullScreen();
    LargeFullScreen(const LargeFullScreen&) = delete;
    LargeFullScreen& operator=(const LargeFullScreen&) = delete;
    GameDriver::Options options(GameDriver::Options base = {}) const;
    // Whether the game runs full screen on that desktop now.
    static bool shown_full_screen(GameDriver& driver);
};

}  // namespace kiln_test
