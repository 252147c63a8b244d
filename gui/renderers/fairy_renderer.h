// A fairy flying about the play field while the tip recharges. A click
// within 69 pixels of its centre catches it: it flies to the tip button,
// fading as it nears it, and charges the tip when it is released. An
// uncaught fairy leaves across the top, right or bottom edge after 20 to 30
// seconds of game time.
#pragma once

#include <memory>

#include "gui/renderers/effects_host.h"
#include "gui/base/image_cache.h"
#include "gui/renderers/renderer.h"
#include "gui/renderers/smooth_movement.h"
#include "logic/game_packet_sender.h"
#include "tovik/kiln/gui/animation_spot.h"

namespace tovik::game::gui {

inline constexpr const char* fairy_skin_path = "menu/game/fairy";

class FairyRenderer : public BasicGameRenderer {
public:
    explicit FairyRenderer(EffectsHost& host);
    ~FairyRenderer() override;

    // Arrived at its last target, or without a picture.
    bool is_finished() override;
    void draw(Kiln::Graphics& g) override;
    void draw_under(Kiln::Graphics&) override {}
    void update(float dt) override;
    bool draw_when_paused() const override { return true; }

    bool caught() const { return m_caught; }
    bool leaving() const { return m_final_target; }
    PointF centre() const { return m_flight.position(); }
    float leave_time() const { return m_leave_time; }
    const SmoothMovement& flight() const { return m_flight; }
    // The size of one frame of the fairy's picture (0 without one).
    math::Dimensions2<int> image_size() const { return {m_w, m_h}; }
    // The light drawn under the fairy while the tip is charged (may be null).
    const std::shared_ptr<Kiln::MemoryImage>& hint_light_image() const { return m_light; }

private:
    void on_click(logic::GameAction& action);

    EffectsHost& m_host;
    logic::GamePacketClient m_click;
    ImageCache m_images;
    SmoothMovement m_flight;
    kiln::AnimationSpot m_spot;
    std::shared_ptr<Kiln::MemoryImage> m_image;
    std::shared_ptr<Kiln::MemoryImage> m_light;
    int m_w = 0;
    int m_h = 0;
    float m_leave_time = 0.0f;
    bool m_caught = false;
    bool m_final_target = false;
};

}  // namespace tovik::game::gui
