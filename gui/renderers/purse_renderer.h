// The purse that follows the cursor when an object is taken with a score
// prize, and the floating texts ("+50!" and the bonus-task message).
//
// The purse empties over time and, while it empties, hands its prize to
// coins that fly to the HUD; a prize taken while it lives is poured into it.
// What it still holds when the level is left (or it goes) is paid at once.
// A floating text rises 15 pixels a second and fades out over 3 seconds.
#pragma once

#include <string>
#include <vector>

#include "framework/graphics/color.h"
#include "gui/renderers/effects_host.h"
#include "gui/renderers/renderer.h"
#include "logic/game_packet_sender.h"
#include "tovik/kiln/gui/animation_spot.h"

namespace Kiln {
class Font;
}

namespace tovik::game::gui {

// The common skin's node of the purse.
inline constexpr const char* purse_skin_path = "menu/game/PurseRenderer";

class PurseRenderer : public BasicGameRenderer {
public:
    PurseRenderer(EffectsHost& host, int amount);
    ~PurseRenderer() override;

    bool is_finished() override { return m_fill <= 0.0f; }
    void draw(Kiln::Graphics& g) override;
    void draw_under(Kiln::Graphics&) override {}
    void update(float dt) override;
    bool draw_when_paused() const override { return true; }

    float fill() const { return m_fill; }
    int pending() const { return m_pending; }
    int coins_left() const { return m_coins_left; }
    const std::vector<float>& thresholds() const { return m_thresholds; }

private:
    void pour_in(int amount);
    void on_prize(logic::GameAction& action);
    void on_level_left(logic::GameAction& action);
    void pay_pending();

    EffectsHost& m_host;
    logic::GamePacketClient m_client;
    kiln::AnimationSpot m_spot;
    bool m_has_image = false;
    float m_fill = 0.0f;
    std::vector<float> m_thresholds;
    int m_coins_left = 0;
    int m_pending = 0;
    int m_prizes_received = 0;
    int m_coins_all = 0;
    float m_unfilling_speed = 0.0f;
    math::Vector2<float> m_shift{0.0f, 0.0f};
};

class TextRenderer : public BasicGameRenderer {
public:
    // The block grows upwards from `position`: the last line's baseline
    // lies on it, every line centred on its x.
    TextRenderer(EffectsHost& host, std::vector<std::wstring> lines, const PointF& position, Kiln::Font* font,
                 const Kiln::Color& colour);

    bool is_finished() override { return m_life <= 0.0f; }
    void draw(Kiln::Graphics& g) override;
    void draw_under(Kiln::Graphics&) override {}
    void update(float dt) override;
    bool draw_when_paused() const override { return true; }

    // Cleared: the text holds up the end of the level (action 27) until it
    // has faded.
    void set_skip_effects_query(bool skip) { m_skip_effects_query = skip; }

    const PointF& position() const { return m_position; }
    float alpha() const { return m_alpha; }
    const std::vector<std::wstring>& lines() const { return m_lines; }

private:
    void on_effects_query(logic::GameAction& action);

    logic::GamePacketClient m_client;
    std::vector<std::wstring> m_lines;
    PointF m_position;
    Kiln::Font* m_font;
    Kiln::Color m_colour;
    float m_life = 3.0f;
    float m_alpha = 255.0f;
    float m_alpha_speed = -85.0f;
    bool m_skip_effects_query = true;
};

// "+<amount>!" in the common skin's font "pop_up_score" and the colour of
// "menu/game/text_colors/pop_up_score", at the point; the caller adds it.
boost::shared_ptr<TextRenderer> create_pop_up_score_text(EffectsHost& host, int amount,
                                                         const math::Point2<int>& point);

}  // namespace tovik::game::gui
