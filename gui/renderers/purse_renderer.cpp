/*
 * Turns score prizes into a purse at the cursor that drains into flying coins, and shows floating
 * texts. Pouring in a prize refills the purse and draws new random thresholds; as updates lower
 * the fill past them, coins leave, each taking a share of the pending amount. Whatever is still
 * pending is credited when the level is left or the purse is destroyed, so no points are lost.
 * Both renderers receive game actions through their own packet client.
 */
#include "gui/renderers/purse_renderer.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/renderers/coin_renderer.h"
#include "gui/base/image_cache.h"
#include "platform/crt_rand.h"
#include "tovik/exception.h"
#include "tovik/geometry.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

// --- PurseRenderer -----------------------------------------------------------------

PurseRenderer::PurseRenderer(EffectsHost& host, int amount)
    : BasicGameRenderer(host.game_desktop(), 6200), m_host(host), m_client(host.packet_sender()) {
    m_level = -20000;
    m_coins_all = checked_skin_integer(purse_skin_path, "coins_all");
    m_unfilling_speed = checked_skin_real(purse_skin_path, "unfilling_speed");
    m_shift = math::to_vector2f(checked_skin_string(purse_skin_path, "image_from_cursor_shift"));
    const int rows = checked_skin_integer(purse_skin_path, "purse_num_rows");

    auto image = host.image_cache().image("data/gui/images/purse");
    if (TOVIK_EXPECT(image)) {
        image->rows = std::max(1, rows);
        m_spot.set_animation(image.get());
        m_spot.set_duration(1.0f);
        m_spot.play();
        m_has_image = true;
    }
    m_client.connect(logic::action_id::take_obj_score_prize, [this](logic::GameAction& a) { on_prize(a); });
    m_client.connect(logic::action_id::effects_finished, &gui::on_effects_query);
    m_client.connect(logic::action_id::level_left, [this](logic::GameAction& a) { on_level_left(a); });
    // Comes last because it needs the coin count read from the skin above.
    pour_in(amount);
}

// An exception leaving a destructor would end the program, so a failed payment is only logged.
PurseRenderer::~PurseRenderer() {
    try {
        pay_pending();
    } catch (const std::exception& e) {
        begin_expect() << "purse payment: " << e.what() << end_line;
    }
}

void PurseRenderer::pay_pending() {
    const int amount = m_pending;
    // Cleared before crediting, so a second call, such as the destructor's after the level was
    // left, can't pay the same points twice.
    m_pending = 0;
    credit_score(m_host, amount);
}

// Points not yet handed out stay pending and are shared out anew: 30 left plus 50 poured in makes
// 80 over a full set of coins.
void PurseRenderer::pour_in(int amount) {
    m_pending += amount;
    m_coins_left = m_coins_all;
    m_fill = 1.0f;
    m_thresholds.clear();
    const int n = m_coins_all;
    for (int i = 0; i < n; ++i) {
        const float r = float(platform::crt_rand());
        // With random values up to 32767 the jitter runs from 0 to about 0.5, so each threshold
        // stays within its own slice and the list ascends. For n = 10 and i = 9 it lies between
        // 0.925 and 0.975.
        m_thresholds.push_back((float(i) + 0.25f + r * 32769.0f / 2147483648.0f) / float(n));
    }
    m_host.add_renderer(create_pop_up_score_text(m_host, amount, m_host.mouse_position()));
}

void PurseRenderer::on_prize(logic::GameAction& action) {
    auto prize = action.data<logic::GameActionData_TakeObjScorePrize>();
    if (!prize) return;
    ++m_prizes_received;
    // Set before the pair check, so the prize that is skipped counts as claimed too.
    prize->unclaimed = false;
    // In search_pairs one prize per pair reaches the purse.
    if (m_host.search_pairs_mode() && m_prizes_received % 2 != 0) return;
    pour_in(prize->prize);
}

void PurseRenderer::on_level_left(logic::GameAction&) { pay_pending(); }

void PurseRenderer::update(float dt) {
    m_fill = std::max(0.0f, m_fill - m_unfilling_speed * dt);
    if (m_has_image) m_spot.set_time(m_spot.duration() * (1.0f - m_fill));
    const math::Point2<int> mouse = m_host.mouse_position();
    m_spot.set_position(math::Point2<int>{mouse.x + int(m_shift.x), mouse.y + int(m_shift.y)});
    // Thresholds are used from the highest down, one coin per update at most. Coins still unsent
    // when the fill reaches 0 leave their share to the destructor.
    if (m_coins_left > 0 && std::size_t(m_coins_left) <= m_thresholds.size() &&
        m_fill <= m_thresholds[std::size_t(m_coins_left) - 1]) {
        // Dividing what is left by the coins left loses nothing to rounding: 50 over 4 coins gives
        // 12, 12, 13 and 13.
        const int c = m_pending / m_coins_left;
        m_host.add_renderer(boost::make_shared<CoinRenderer>(m_host, c));
        --m_coins_left;
        m_pending -= c;
    }
}

void PurseRenderer::draw(Kiln::Graphics& g) {
    if (m_has_image) m_spot.draw(g);
}

// --- TextRenderer ------------------------------------------------------------------

TextRenderer::TextRenderer(EffectsHost& host, std::vector<std::wstring> lines, const PointF& position,
                           Kiln::Font* font, const Kiln::Color& colour)
    : BasicGameRenderer(host.game_desktop(), 9000),
      m_client(host.packet_sender()),
      m_lines(std::move(lines)),
      m_position(position),
      m_font(font),
      m_colour(colour) {
    m_client.connect(logic::action_id::effects_finished, [this](logic::GameAction& a) { on_effects_query(a); });
}

// With the flag set, as it is by default, the query goes unanswered by this text.
void TextRenderer::on_effects_query(logic::GameAction& action) {
    if (m_skip_effects_query) return;
    gui::on_effects_query(action);
}

// Alpha falls from 255 by 85 a second, reaching 0 just as the 3 seconds of life run out.
void TextRenderer::update(float dt) {
    m_life -= dt;
    m_alpha += m_alpha_speed * dt;
    m_position.y += -15.0f * dt;
}

void TextRenderer::draw(Kiln::Graphics& g) {
    if (!m_font) return;
    g.save_state();
    g.set_draw_mode(Kiln::DRAW_MODE_NORMAL);
    g.set_font(m_font);
    // The last step may take alpha below 0, hence the clamp.
    g.set_color(Kiln::Color(m_colour.red, m_colour.green, m_colour.blue, std::max(0, int(m_alpha))));
    int y = int(m_position.y);
    // Goes from the last line upwards: with a font height of 20 and y at 300, the line before it
    // is drawn at 280.
    for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it) {
        const int width = m_font->string_width(*it);
        g.draw_string(*it, int(m_position.x - float(width) / 2), y);
        y -= m_font->height();
    }
    g.restore_state();
}

boost::shared_ptr<TextRenderer> create_pop_up_score_text(EffectsHost& host, int amount,
                                                         const math::Point2<int>& point) {
    const std::wstring text = L"+" + std::to_wstring(amount) + L"!";
    kiln::Skin& skin = kiln::common_skin();
    Kiln::Font* font = skin.find_font("pop_up_score");
    // If a null font gets past this check, TextRenderer::draw shows nothing, though the text still
    // lives out its time.
    TOVIK_EXPECT(font);
    const std::string colour_path = "menu/game/text_colors/pop_up_score";
    expect(skin.value_exist(colour_path, "color"),
           "common_skin().value_exist(\"menu/game/text_colors/pop_up_score\", \"color\")");
    const Kiln::Color colour = skin.color(colour_path);
    return boost::make_shared<TextRenderer>(host, std::vector<std::wstring>{text},
                                            PointF{float(point.x), float(point.y)}, font, colour);
}

}  // namespace tovik::game::gui
