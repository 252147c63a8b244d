#include "gui/play_field/desktop_saves.h"

#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/play_field/game_desktop_impl.h"
#include "gui/play_field/level_save.h"
#include "gui/play_field/lighting.h"
#include "gui/play_field/simple_game_creator.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"

namespace tovik::game::gui {

// The level left in play: the player's profiles first, holding the score
// and coins earned in it so far, then the level's save. A kill between the
// two can give back a find, never lose one.
void DesktopSaves::save_progress() {
    if (!d.m_level_started || !d.mission_in_progress()) return;
    if (d.m_session_controller) d.m_session_controller->profiles().save_or_log();
    write();
}

bool DesktopSaves::write() {
    core::Session* s = d.m_owner.session();
    if (!s) return false;
    return save_level(*s, d.m_level_info, [this](io::OStream& out) { d.m_game.save(out); });
}

bool DesktopSaves::load() {
    core::Session* s = d.m_owner.session();
    if (!s) return false;
    // Without a save of the level (F3 too) the level runs on as it is.
    const StrDup& id = d.m_level_info.id();
    if (!is_safe_level_id(id.view()) || !s->level_save_exists(id)) return false;
    const LevelInfo kept = d.m_level_info;
    d.m_ghosts.clear();
    release_renderers(d.m_renderers);
    LevelInfo read;
    const bool ok = load_level(*s, kept, read, [&](io::IStream& in) {
        d.m_level_info = read;
        d.m_lighting.set_up(darkening_file_of(read));
        d.m_creator.restore_game(in);
    });
    if (!ok) {
        d.m_level_info = kept;
        d.m_lighting.set_up("");
        d.m_ghosts.clear();
        release_renderers(d.m_renderers);
        d.m_game.reset();
        return false;
    }
    d.m_input.on_level_restored();
    // A restored level starts paused.
    if (d.m_on_pause) d.m_on_pause();
    return true;
}

bool DesktopSaves::store_restart_point() {
    core::Session* s = d.m_owner.session();
    return s && gui::store_restart_point(*s, d.m_level_info);
}

bool DesktopSaves::restore_for_restart() {
    // Coins and purses still in flight belong to the attempt being undone:
    // they pay nothing into the progress put back here.
    d.m_effects.set_credits_blocked(true);
    core::Session* s = d.m_owner.session();
    return s && gui::restore_for_restart(*s, d.m_level_info);
}

}  // namespace tovik::game::gui
