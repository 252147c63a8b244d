// The effects host of a real play field: forwards to the desktop, its game,
// the session's dispatcher and the current player. The coins fly to the
// HUD's coin area and the fairies to its tip button.
//
// The desktop keeps one and must let it outlive its renderers; it blocks the
// credits from putting the restart copy back until the next level start has
// emptied the renderer list (set_credits_blocked).
#pragma once

#include "gui/renderers/effects_host.h"

namespace tovik::game::gui {

class GameDesktop;

class DesktopEffectsHost : public EffectsHost {
public:
    explicit DesktopEffectsHost(GameDesktop& desktop) : m_desktop(desktop) {}

    GameDesktop* game_desktop() override { return &m_desktop; }
    void add_renderer(const RendererPtr& renderer) override;
    ImageCache& image_cache() override;
    logic::GamePacketSender* packet_sender() override;
    void on_game_action(logic::GameAction& action) override;
    PointF mouse_position_f() const override;
    math::Point2<int> mouse_position() const override;
    Rect visible_field_rect() const override;
    PointF position_on_field(const logic::Position& position) const override;
    float step_seconds() const override;
    float game_time() const override;
    float tip_charge() const override;
    void add_tip_charge(float charge) override;
    bool search_pairs_mode() const override;
    boost::shared_ptr<logic::PresentationData> presentation(const std::string& name) const override;
    logic::CampaignProgressData* campaign_progress() override;
    void add_play_time(float seconds) override;
    bool credits_blocked() const override { return m_credits_blocked; }
    Area coins_area() const override;
    Rect tip_button_rect() const override;
    void set_no_ghosts(bool none) override;
    void note_ghost_kick(float game_time) override;
    // Through the desktop's sound layer.
    void play_sound(const std::string& path) override;

    void set_credits_blocked(bool blocked) { m_credits_blocked = blocked; }

private:
    GameDesktop& m_desktop;
    bool m_credits_blocked = false;
};

}  // namespace tovik::game::gui
