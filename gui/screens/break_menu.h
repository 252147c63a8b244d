// The break menu of a screen between levels (the campaign map, the trophy
// room): the game-break dialog (confirm_dialogs.h) and what its answers
// open. It sits above the dialogs it opens, so that neither of them needs
// the other.
#pragma once

namespace tovik::game::gui {

class BasicScreen;

// Pushed over `screen`; its answer pops it, then exit (0) pops the
// screen too and options (2) opens the options, which pop when closed;
// continue (1) does nothing more.
void push_break_menu(BasicScreen& screen);
void on_break_menu_answer(BasicScreen& screen, int answer);

}  // namespace tovik::game::gui
