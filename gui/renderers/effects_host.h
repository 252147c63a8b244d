// What the effect renderers (stars, purse, coins, texts, fairies, ghosts,
// animations) and the fairies manager need of the play field they live on.
//
// The play-field desktop implements it: the renderers are built from it,
// put themselves and their offspring on its renderer list, load pictures
// through its image cache, follow its mouse, time themselves in its game's
// time, pay into its player's campaign progress and reach the HUD's coin
// area and tip button through it. Tests give a small host of their own.
#pragma once

#include <string>

#include "gui/base/desktop_utils.h"
#include "gui/base/play_field_helpers.h"
#include "gui/renderers/renderer.h"
#include "logic/presentation_data.h"

namespace tovik::game {

class ImageCache;

namespace logic {
class CampaignProgressData;
class GameAction;
class GamePacketSender;
class Position;
}  // namespace logic

namespace gui {

class GameDesktop;

class EffectsHost {
public:
    virtual ~EffectsHost() = default;

    // The desktop itself when the host is one (renderers keep it as their
    // play field); null for other hosts.
    virtual GameDesktop* game_desktop() { return nullptr; }

    // Appends the renderer to the play field's list.
    virtual void add_renderer(const RendererPtr& renderer) = 0;
    virtual ImageCache& image_cache() = 0;
    // The session's dispatcher of game actions (null without a session).
    virtual logic::GamePacketSender* packet_sender() = 0;
    // Hands an action the play field originates to its reactions and the
    // session's subscribers.
    virtual void on_game_action(logic::GameAction& action) = 0;

    virtual PointF mouse_position_f() const = 0;
    virtual math::Point2<int> mouse_position() const = 0;
    // The part of the screen the level shows in.
    virtual Rect visible_field_rect() const = 0;
    // Where a level position lies on the screen.
    virtual PointF position_on_field(const logic::Position& position) const = 0;
    // The fixed step of the application's clock, in seconds.
    virtual float step_seconds() const = 0;

    // The game: its time (standing still while paused), its tip charge
    // (0 to 1) and whether it is played in the search_pairs mode.
    virtual float game_time() const = 0;
    virtual float tip_charge() const = 0;
    virtual void add_tip_charge(float charge) = 0;
    virtual bool search_pairs_mode() const = 0;
    // The presentation of the objects data (null when unknown).
    virtual boost::shared_ptr<logic::PresentationData> presentation(const std::string& name) const = 0;

    // The current player's campaign progress (null without a player).
    virtual logic::CampaignProgressData* campaign_progress() = 0;
    // Adds seconds of play time to the player's progress and level record.
    virtual void add_play_time(float seconds) = 0;
    // True from the moment the restart copy was put back (level restarted
    // or lost) until the next level start has emptied the renderer list:
    // effects still running then belong to the failed attempt and must not
    // pay into the progress that was just restored.
    virtual bool credits_blocked() const = 0;

    // The HUD: the area the coins fly to and the tip button's rectangle.
    virtual Area coins_area() const = 0;
    virtual Rect tip_button_rect() const = 0;

    // The ghosts: the play field's "no ghost is flying" flag, and a ghost
    // hit at a game time (the cursor shows the kick).
    virtual void set_no_ghosts(bool none) = 0;
    virtual void note_ghost_kick(float game_time) = 0;

    // Plays a sound by its path (the application's sound helper).
    virtual void play_sound(const std::string& path);
};

// Pays the amount into the host's player as score of event 4 (a prize),
// unless the host blocks credits; a host without a player is a soft check.
void credit_score(EffectsHost& host, int amount);

// The common skin's reading with the presence check logged first:
// "EXPECT: common_skin().value_exist(skin_path, \"<name>\")".
int checked_skin_integer(const std::string& path, const std::string& name);
float checked_skin_real(const std::string& path, const std::string& name);
std::string checked_skin_string(const std::string& path, const std::string& name);

}  // namespace gui
}  // namespace tovik::game
