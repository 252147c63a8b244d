/*
 * Resolves the game's global objects as a chain: the application from Kiln::gAppBase, its screen
 * system, the session of that system's controller, then the campaign or player of the session. A
 * broken link gives null or an empty pointer further down, so callers must test what they get. The
 * functions taking a ScreenSystem start from the given system instead of the global application.
 */
#include "gui/screens/accessors.h"

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/app/app_base.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tovik/exception.h"

namespace tovik::game {

gui::GameAppServices* game_app() {
    // A null gAppBase and an application of another type both end up as null here, since
    // dynamic_cast passes null through.
    auto* app = dynamic_cast<gui::GameAppServices*>(Kiln::gAppBase.load());
    if (!app) expect(false, "dynamic_cast<GameApp*>(Kiln::gAppBase)");
    return app;
}

gui::ScreenSystem* screen_system() {
    gui::GameAppServices* app = game_app();
    gui::ScreenSystem* system = app ? app->game_screen_system() : nullptr;
    if (!system) expect(false, "game_app().screen_system()");
    return system;
}

core::Session* session() {
    gui::ScreenSystem* system = screen_system();
    if (!system) return nullptr;
    gui::SessionControllerBase* controller = system->session_controller();
    if (!controller) {
        expect(false, "screen_system().session_controller()");
        return nullptr;
    }
    return controller->session();
}

core::CampaignBase* campaign() {
    core::Session* current = session();
    return current ? current->campaign() : nullptr;
}

// One broken link can be logged repeatedly: without an application, game_app(), screen_system()
// and this function each report their own check, while session() returns null silently.
boost::shared_ptr<core::CampaignPlayer> player() {
    core::Session* current = session();
    boost::shared_ptr<core::Profile> profile = current ? current->current_profile() : nullptr;
    if (!profile) {
        expect(false, "session().profile()");
        return {};
    }
    return profile->find_property<core::CampaignPlayer>();
}

boost::shared_ptr<core::CampaignPlayer> player(gui::ScreenSystem& system) {
    gui::SessionControllerBase* controller = system.session_controller();
    core::Session* current = controller ? controller->session() : nullptr;
    boost::shared_ptr<core::Profile> profile = current ? current->current_profile() : nullptr;
    return profile ? profile->find_property<core::CampaignPlayer>() : nullptr;
}

void save_profiles_of(gui::ScreenSystem& system) {
    // Without a controller nothing is written and nothing is logged here.
    if (gui::SessionControllerBase* controller = system.session_controller()) controller->profiles().save_or_log();
}

}  // namespace tovik::game
