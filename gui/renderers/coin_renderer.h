// One coin of a score prize: it flies from the cursor to the HUD's coin
// area along a curve through a random control point, speeding up and
// trailing stars; on arrival (when the play field releases it) it pays its
// amount, bursts into stars and shows "+<amount>!". Leaving the level pays
// at once; the coin then flies on without effect.
#pragma once

#include <memory>
#include <optional>
#include <set>

#include "gui/renderers/effects_host.h"
#include "gui/renderers/renderer.h"
#include "logic/game_packet_sender.h"
#include "tovik/interpolator.h"
#include "tovik/kiln/gui/animation_spot.h"

namespace tovik::game::gui {

// The common skin's node of the coins.
inline constexpr const char* coin_skin_path = "menu/game/CoinRenderer";

class CoinRenderer : public BasicGameRenderer {
public:
    CoinRenderer(EffectsHost& host, int amount);
    ~CoinRenderer() override;

    // The flight is over, or the coin has no picture.
    bool is_finished() override;
    // The coin; its trail goes below every coin.
    void draw(Kiln::Graphics& g) override;
    void draw_under(Kiln::Graphics& g) override;
    void update(float dt) override;
    bool draw_when_paused() const override { return true; }

    int amount() const { return m_amount; }
    bool arrived() const { return m_time >= m_end_time; }
    const PointF& position() const { return m_position; }
    float end_time() const { return m_end_time; }
    const TimedRenderers& stars() const { return m_stars; }
    std::size_t emissions_left() const { return m_emissions.size(); }
    float speed() const { return m_speed; }
    float base_speed() const { return m_base_speed; }

private:
    void on_level_left(logic::GameAction& action);
    void emit_star();

    EffectsHost& m_host;
    logic::GamePacketClient m_client;
    g::CubicInterpolator<VectorF> m_movement;
    float m_time = 0.0f;
    float m_end_time = 0.0f;
    PointF m_position;
    kiln::AnimationSpot m_spot;
    bool m_has_image = false;
    math::Vector2<float> m_half_cell{0.0f, 0.0f};
    int m_amount;
    float m_base_speed = 0.0f;
    float m_speed = 0.0f;
    float m_acceleration = 0.0f;
    TimedRenderers m_stars;
    std::multiset<float> m_emissions;
    // The trail's stars, made in one store; their skin values and picture,
    // read at the first emission and kept for the others.
    StarStore m_star_store;
    struct TrailStar {
        float speed = 0.0f, accel = 0.0f, play = 0.0f;
        int rows = 0;
        std::shared_ptr<Kiln::MemoryImage> image;
    };
    std::optional<TrailStar> m_trail_star;
};

}  // namespace tovik::game::gui
