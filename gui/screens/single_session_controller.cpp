// The single-session controller: the session and the start sequence (the
// logos, the start-up loading screen, the main menu). It sits above the
// screens it opens; SessionControllerBase below them needs none.
#include "gui/screens/loading_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tovik/kiln/gui/basic_screen.h"

namespace tovik::game::gui {

SingleSessionController::SingleSessionController(ScreenSystem& system, core::ProfileList& profiles)
    : SessionControllerBase(system, system, profiles),
      m_single_session(std::make_unique<core::SingleSession>(profiles)) {
    set_session(m_single_session.get());
}

SingleSessionController::~SingleSessionController() {
    // The logos this controller showed go with it (the program may end
    // before the loading is over).
    if (kiln::BasicScreen* logos = logo_screen(); logos && &logos->kiln_system() == &screen_system())
        delete_logo_screen();
    set_session(nullptr);
    m_single_session.reset();
}

void SingleSessionController::start() {
    show_logos(screen_system(), [this] { on_logos_done(); });
}

void SingleSessionController::on_logos_done() {
    LoadingScreen* loading = create_loading_screen("menu/loading");
    loading->set_on_done([this] { on_loading_done(); });
    screen_system().queue_push_screen(loading);
}

void SingleSessionController::on_loading_done() {
    delete_logo_screen();
    MainMenuScreen* menu = create_main_menu_screen();
    screen_system().queue_push_screen(menu);
}

}  // namespace tovik::game::gui
