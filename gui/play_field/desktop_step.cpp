/*
 * Advances a started level by one step and keeps the camera, cursor and tooltip in line with it.
 * The desktop's calculate gates the step on being enabled and started, while the check that brings
 * back the foul-hidden cursor runs regardless. Inside a step the game is updated first, so the
 * scroll, play time, tutor and mission check see its new state; a pause skips all of these but not
 * the cursor, tip, sounds and fairies. The tooltip placement at the end is a free function that
 * can also be called with an explicit window size.
 */
#include "gui/play_field/desktop_step.h"

#include <boost/make_shared.hpp>
#include <cmath>

#include "Core/campaign_progress_base.h"
#include "Core/foul.h"
#include "Core/profile.h"
#include "gui/screens/accessors.h"
#include "gui/play_field/game_desktop_impl.h"
#include "gui/renderers/ghost_renderer.h"
#include "gui/screens/screen_system.h"
#include "logic/bad_clicks_meter.h"
#include "logic/game_packet_sender.h"
#include "logic/obj.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/profiler.h"
#include "tovik/kiln/gui/screen_system.h"
#include "tovik/kiln/gui/tooltip.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

kiln::ConfigValueReadOnly<float> g_camera_speed("game/@camera_speed", 100.0f);
kiln::ConfigValueReadOnly<unsigned> g_scrolling_zone_width("game/@scrolling_zone_width", 200u);
kiln::ConfigValueReadOnly<float> g_ghost_kick_time("game/@ghost_kick_time", 0.5f);

constexpr int ghost_kick_cursor = 9;
constexpr int ghost_active_cursor = 10;

}  // namespace

void GameDesktop::calculate() {
    Impl_& d = *m_impl;
    if (enabled() && d.m_level_started) d.m_step.calculate();
    d.m_step.show_cursor_when_due();
}

void DesktopStep::show_cursor_when_due() {
    // Infinity means that no hiding is running, so the test fails for any finite game time.
    // Setting it back here makes the cursor shown once, not on every step.
    if (d.m_game.time() >= m_foul_cursor_until) {
        m_foul_cursor_until = infinity;
        d.m_screen_system.cursor_manager().show_system_cursor();
    }
}

void DesktopStep::calculate() {
    ProfileScope scope("GameDesktop::Impl_::calculate()");
    logic::Game& game = d.m_game;
    // Held arrow keys are forgotten on a pause; otherwise a key released while paused could leave
    // the camera scrolling afterwards.
    if (game.paused()) {
        m_scroll_left_key = m_scroll_right_key = false;
    } else {
        // The factor 0.001 turns milliseconds into seconds: a frame time of 20 gives 0.02.
        const float dt = static_cast<float>(d.m_screen_system.frame_time()) * 0.001f;
        game.update(dt);
        scroll_camera(dt);
        add_play_time(dt);
        const bool has_id = d.m_owner.has_level_id();
        // The tutor runs in play mode only, and stops once a mission is no longer in progress; a
        // level without a mission keeps it running.
        if (has_id && (!game.mission() || d.mission_in_progress()) && game.mode() == logic::Game::mode_play)
            d.m_tutor->update();
        ProfileScope check("check mission");
        // Called on each unpaused step while the mission is out of progress, so the receiver can
        // see the same state more than once.
        if (has_id && game.mission() && !d.mission_in_progress()) d.m_end.on_mission_state(game.mission()->state());
    }
    {
        ProfileScope cursor("cursor");
        update_cursor();
    }
    update_tip_tooltip();
    d.m_sounds.update();
    if (d.m_fairies) d.m_fairies->update();
}

void DesktopStep::set_scroll_key(bool left, bool down) { (left ? m_scroll_left_key : m_scroll_right_key) = down; }

// Negative distances scroll left. A new call replaces what remained of an earlier scroll.
void DesktopStep::scroll_by(float distance) {
    m_auto_scroll_left = distance;
    m_auto_scroll = true;
}

void DesktopStep::stop_scroll() {
    m_auto_scroll = false;
    m_auto_scroll_left = 0.0f;
}

// The end is kept in game time. Hiding for 3 seconds at time 10 ends at 13; a further call for 2
// seconds before then moves the end to 15, whenever it comes, without hiding the cursor twice.
void DesktopStep::hide_cursor_for(float seconds) {
    if (m_foul_cursor_until == infinity) {
        m_foul_cursor_until = d.m_game.time() + seconds;
        d.m_screen_system.cursor_manager().hide_system_cursor();
    } else {
        m_foul_cursor_until += seconds;
    }
}

void DesktopStep::scroll_camera(float dt) {
    const float v = config_plain_value(g_camera_speed) * dt;
    if (m_auto_scroll) {
        float step;
        // The last step is cut to the remainder, so the scroll ends exactly at its distance. With
        // v = 2 a distance of 5 goes 2, 2, 1; the sign of the remainder gives the direction.
        if (std::fabs(m_auto_scroll_left) < v) {
            step = m_auto_scroll_left;
            m_auto_scroll = false;
            m_auto_scroll_left = 0.0f;
        } else {
            step = (m_auto_scroll_left < 0.0f ? -1.0f : m_auto_scroll_left > 0.0f ? 1.0f : 0.0f) * v;
            m_auto_scroll_left -= step;
        }
        d.m_game.scroll(step);
        // While a scripted scroll runs, the keys and the side zones are ignored.
        return;
    }
    const math::Point2<int> mouse = d.m_owner.mouse_position();
    const Rect field = d.m_owner.visible_field_rect();
    // The right and bottom edges are outside. With a field from 0 to 1000 and a zone of 200, x
    // below 200 scrolls left and x from 800 to 999 scrolls right.
    const bool inside = field.left <= mouse.x && mouse.x < field.right && field.top <= mouse.y && mouse.y < field.bottom;
    const int zone = static_cast<int>(config_plain_value(g_scrolling_zone_width));
    const bool left_zone = inside && mouse.x < field.left + zone;
    const bool right_zone = inside && mouse.x >= field.right - zone;
    if (m_scroll_left_key || left_zone) d.m_game.scroll(-v);
    if (m_scroll_right_key || right_zone) d.m_game.scroll(v);
}

void DesktopStep::add_play_time(float dt) {
    if (!d.m_owner.has_level_id() || !d.mission_in_progress()) return;
    const auto current = d.m_session_controller ? player(d.m_screen_system) : nullptr;
    if (!current || !current->progress()) return;
    current->progress()->add_time(dt);
    // The same time goes into the campaign's total and into this level's own record.
    current->progress()->level_record(d.m_level_info.id()).time += dt;
}

void DesktopStep::restore_cursor() {
    if (!m_cursor_overridden) return;
    d.m_screen_system.cursor_manager().set_cursor(cursor_kind_of(m_saved_cursor));
    m_cursor_overridden = false;
}

// Works out the cursor kind for this step, where -1 means that the play field wants none of its
// own. A pause or another screen on top gives the application's cursor back at once.
void DesktopStep::update_cursor() {
    logic::Game& game = d.m_game;
    ScreenSystem& screens = d.m_screen_system;
    if (game.paused() || !d.m_owner.on_top_screen()) {
        restore_cursor();
        return;
    }
    int kind = -1;
    if (d.m_no_ghosts) {
        kind = game.cursor_kind();
    } else {
        bool active = false;
        for (const auto& weak : d.m_ghosts) {
            const auto ghost = boost::dynamic_pointer_cast<GhostRenderer>(weak.lock());
            // Only a live ghost that is fully shown and not finished counts.
            if (ghost && !ghost->is_finished() && ghost->is_fully_shown()) active = true;
        }
        // A recent kick wins over an active ghost: a kick at time 10 with a window of 0.5 holds
        // its cursor through 10.5.
        if (game.time() <= d.m_last_ghost_kick + config_plain_value(g_ghost_kick_time))
            kind = ghost_kick_cursor;
        else if (active)
            kind = ghost_active_cursor;
    }
    if (kind == -1) {
        restore_cursor();
    } else {
        // The application's cursor is saved only at the first override; saving it on each step
        // would store the play field's own kind and lose the one to restore.
        if (!m_cursor_overridden) {
            m_saved_cursor = screens.cursor();
            m_cursor_overridden = true;
        }
        screens.cursor_manager().set_cursor(kind);
    }
    if (d.m_session && d.m_session->foul().type() == core::fouls_cursor_hide) {
        // The cursor fades as bad clicks add up: with a limit of 4, a meter of 1 gives 0.75 * 255,
        // cut to 191, and a meter of 4 gives 0.
        const float meter = game.bad_clicks().value();
        const float alpha = (1.0f - meter / config_plain_value(logic::bad_clicks_error_for_foul)) * 255.0f;
        screens.cursor_manager().set_alpha(static_cast<int>(std::trunc(alpha)));
    }
}

void DesktopStep::drop_tip_tooltip() {
    if (!m_tip_tooltip) return;
    m_tip_tooltip->detach();
    m_tip_tooltip.reset();
}

void DesktopStep::update_tip_tooltip() {
    const math::Point2<int> mouse = d.m_owner.mouse_position();
    const auto obj = d.m_game.top_obj_at(PointF{float(mouse.x), float(mouse.y)}).lock();
    if (!obj) return;
    const logic::SpecialObjNames& names = d.m_game.special_obj_names();
    const logic::CampaignKeys& keys = d.m_game.campaign_keys();
    // The special names 3 and 4 are the candlestick's two looks (without
    // and with its candle): the object shows one of them.
    const std::string look = obj->presentation_curr_name();
    const char* tip = nullptr;
    // An empty special name is skipped, as it would otherwise match an object whose look is empty
    // too. Holding the matching key suppresses the tip.
    if (!names[3].empty() && look == names[3] && !keys.contains(names[0]))
        tip = "menu/tips/need_candle";
    else if (!names[4].empty() && look == names[4] && !obj->light_on() && !keys.contains(names[2]))
        tip = "menu/tips/need_match";
    if (!tip) {
        drop_tip_tooltip();
        return;
    }
    const std::wstring text = kiln::skin().text(tip);
    // The tooltip is rebuilt only when its text changes; otherwise it just follows the mouse.
    if (!m_tip_tooltip || m_tip_tooltip->text() != text) {
        drop_tip_tooltip();
        m_tip_tooltip = std::make_shared<kiln::TextTooltip>("menu/tutor/tooltip", text);
        d.m_owner.add_child(*m_tip_tooltip);
    }
    // With the offset equal to the width, an unflipped tooltip has its left edge at the mouse and
    // a horizontally flipped one its right edge.
    place_tooltip(*m_tip_tooltip, mouse.x, mouse.y, m_tip_tooltip->dimensions().width);
}

void place_tooltip(kiln::Tooltip& tooltip, int x, int y, int offset) {
    place_tooltip(tooltip, x, y, offset, config_plain_value(kiln::screen_lx), config_plain_value(kiln::screen_ly));
}

// Places the tooltip above the point, first pushing it back from the right or bottom edge. Only
// when neither was needed does it flip at the left or top edge and place itself again; the flip
// flags then take the first branch, which ends the recursion. For example, y = 30 with a height of
// 50 gives -20, so it flips and sits at y = 30. Nothing here undoes a flip.
void place_tooltip(kiln::Tooltip& tooltip, int x, int y, int offset, int window_width, int window_height) {
    const int w = tooltip.dimensions().width, h = tooltip.dimensions().height;
    const bool fh = tooltip.flipped_horizontally(), fv = tooltip.flipped_vertically();
    if (fh || fv) {
        if (fh && !fv)
            tooltip.set_position({x - offset, y - h});
        else if (fv && !fh)
            tooltip.set_position({x + offset - w, y});
        else
            tooltip.set_position({x - offset, y});
        return;
    }
    math::Point2<int> p{x + offset - w, y - h};
    tooltip.set_position(p);
    bool clamped = false;
    if (p.x + w > window_width) {
        // With a window of 800 and a width of 100, an x of 750 is pulled back to 700.
        p.x = window_width - w;
        clamped = true;
    }
    if (p.y + h > window_height) {
        p.y = window_height - h;
        tooltip.set_position(p);
        return;
    }
    if (clamped) {
        tooltip.set_position(p);
        return;
    }
    bool flipped = false;
    if (p.x < 0) {
        tooltip.flip_horizontally();
        flipped = true;
    }
    if (p.y < 0) {
        tooltip.flip_vertically();
        flipped = true;
    }
    if (flipped) place_tooltip(tooltip, x, y, offset, window_width, window_height);
}

}  // namespace tovik::game::gui
