/*
 * Connects the game-break dialog to the screen it covers: one function has the session controller
 * create the dialog, the other turns its answer into requests on the screen system's queue. The
 * button callback holds the screen by reference, so the screen must still exist when a button is
 * pressed.
 */
#include "gui/screens/break_menu.h"

#include "gui/screens/basic_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"

namespace tovik::game::gui {

void push_break_menu(BasicScreen& screen) {
    SessionControllerBase* controller = screen.session_controller();
    if (!controller) return;
    GameBreakScreen* dialog = controller->create_game_break_screen();
    dialog->set_on_button([&screen](GameBreakScreen::ButtonId id) { on_break_menu_answer(screen, id); });
    screen.screen_system().queue_push_modal_screen(dialog);
}

void on_break_menu_answer(BasicScreen& screen, int answer) {
    ScreenSystem& system = screen.screen_system();
    system.queue_pop_screen();
    if (answer == GameBreakScreen::exit) {
        // The dialog's own pop is queued already, so this second one is meant for the screen
        // beneath.
        system.queue_pop_screen();
    } else if (answer == GameBreakScreen::options) {
        SessionControllerBase* controller = screen.session_controller();
        if (!controller) return;
        OptionsScreen* dialog = controller->create_options_screen();
        dialog->set_on_button([&system](OptionsScreen::ButtonId) { system.queue_pop_screen(); });
        system.queue_push_modal_screen(dialog);
    }
}

}  // namespace tovik::game::gui
