/*
 * Serves the requests of the play field's effects by passing them to the desktop, its game and
 * interface, the session or the current player. Most calls are plain forwarding; the rest convert
 * units or supply a fallback. Session, application and player may each be absent: queries then
 * return null or a default, and play time is dropped.
 */
#include "gui/play_field/interface.h"
#include "gui/play_field/desktop_effects_host.h"

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "gui/screens/accessors.h"
#include "gui/base/game_app_services.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/level_sounds_player.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/play_params.h"

namespace tovik::game::gui {

void DesktopEffectsHost::add_renderer(const RendererPtr& renderer) { m_desktop.add_renderer(renderer); }

ImageCache& DesktopEffectsHost::image_cache() { return m_desktop.image_cache(); }

logic::GamePacketSender* DesktopEffectsHost::packet_sender() {
    core::Session* session = m_desktop.session();
    // The sender belongs to the session, so the pointer should be fetched anew for each use
    // instead of being kept; it is null when no session exists.
    return session ? &session->action_dispatcher() : nullptr;
}

void DesktopEffectsHost::on_game_action(logic::GameAction& action) {
    // The desktop takes a shared pointer, but the caller's action is a plain reference of unknown
    // lifetime, so a copy is handed over. Whatever the desktop changes in it doesn't reach the
    // caller's action.
    m_desktop.on_game_action(boost::make_shared<logic::GameAction>(action));
}

PointF DesktopEffectsHost::mouse_position_f() const { return m_desktop.mouse_position_f(); }
math::Point2<int> DesktopEffectsHost::mouse_position() const { return m_desktop.mouse_position(); }
Rect DesktopEffectsHost::visible_field_rect() const { return m_desktop.visible_field_rect(); }

PointF DesktopEffectsHost::position_on_field(const logic::Position& position) const {
    // The qualified name is needed: unqualified, it would find this one-argument member instead of
    // the free function that takes the game.
    return tovik::game::position_on_field(m_desktop.game(), position);
}

float DesktopEffectsHost::step_seconds() const {
    GameAppServices* app = game_app();
    // A step of 20 ms gives 0.02; without an application the step counts as 10 ms, so effects
    // still advance.
    return app ? float(app->step_ms()) / 1000.0f : 0.01f;
}

float DesktopEffectsHost::game_time() const { return m_desktop.game_time(); }
float DesktopEffectsHost::tip_charge() const { return m_desktop.game().tip_charge(); }
void DesktopEffectsHost::add_tip_charge(float charge) { m_desktop.game().add_tip_charge(charge); }
bool DesktopEffectsHost::search_pairs_mode() const {
    return m_desktop.game().play_params().kind().click_rule == logic::ClickRule::pairs;
}

boost::shared_ptr<logic::PresentationData> DesktopEffectsHost::presentation(const std::string& name) const {
    return m_desktop.game().objs_data_manager().find_presentation(name);
}

logic::CampaignProgressData* DesktopEffectsHost::campaign_progress() {
    auto current = player();
    // Returns a borrowed pointer that is valid only while the profile keeps this progress; null
    // without a player or progress.
    return current ? current->progress().get() : nullptr;
}

void DesktopEffectsHost::add_play_time(float seconds) {
    auto current = player();
    // The player is tested first because progress() can't be called on a null one.
    if (current && current->progress()) current->progress()->add_time(seconds);
}

Area DesktopEffectsHost::coins_area() const { return m_desktop.interface().coins_area(); }
Rect DesktopEffectsHost::tip_button_rect() const { return m_desktop.interface().tip_button_rect(); }

void DesktopEffectsHost::set_no_ghosts(bool none) { m_desktop.set_no_ghosts(none); }
// The value passed by the effect is ignored; the desktop learns only that a kick happened.
void DesktopEffectsHost::note_ghost_kick(float) { m_desktop.note_ghost_kick(); }
void DesktopEffectsHost::play_sound(const std::string& path) { m_desktop.sound_layer().play(path, false); }

}  // namespace tovik::game::gui
