// The game's global accessors: the application, its screen system, the
// session of the screen system's controller, the session's campaign and the
// current player. A missing object is logged as a soft check ("EXPECT: "
// and the condition) and the caller gets null or an empty reference.
#pragma once

#include <boost/shared_ptr.hpp>

namespace tovik::game {

namespace core {
class CampaignBase;
class CampaignPlayer;
class Session;
}  // namespace core

namespace gui {
class GameAppServices;
class ScreenSystem;
}  // namespace gui

gui::GameAppServices* game_app();
gui::ScreenSystem* screen_system();
core::Session* session();
core::CampaignBase* campaign();
boost::shared_ptr<core::CampaignPlayer> player();
// The current player of that screen system's session, without the check.
boost::shared_ptr<core::CampaignPlayer> player(gui::ScreenSystem& system);
// Writes the profiles of that screen system's controller now (a purchase
// is kept with what it paid); a failure is logged and the old file stays.
void save_profiles_of(gui::ScreenSystem& system);

}  // namespace tovik::game
