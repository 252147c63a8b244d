/*
 * Flies a coin from the mouse position over a bent path to a random point in the coins area,
 * shedding stars, and credits its amount to the score. The constructor fixes the path, its
 * duration and the star times; update() then moves the coin and emits the stars that are due. The
 * credit falls either in the destructor or earlier, when the level is left, and m_amount is what
 * keeps it from happening twice.
 */
#include "gui/renderers/coin_renderer.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>

#include "framework/graphics/memory_image.h"
#include "gui/base/image_cache.h"
#include "gui/renderers/purse_renderer.h"
#include "gui/renderers/star_effects.h"
#include "platform/crt_rand.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

// Scales a draw of 0 to 32767 to a range of 0 to about 0.5, since 32767 * 32769 is 2^30 - 1.
constexpr float rand_to_half = 32769.0f / 2147483648.0f;  // 32769 / 2^31

float rnd() { return float(platform::crt_rand()); }

const std::string stars_path = std::string(coin_skin_path) + "/stars";

}  // namespace

CoinRenderer::CoinRenderer(EffectsHost& host, int amount)
    : BasicGameRenderer(host.game_desktop(), 6100), m_host(host), m_client(host.packet_sender()), m_amount(amount) {
    m_level = -20000;
    kiln::Skin& skin = kiln::common_skin();
    // Both factors lie between 0.75 and 1.25, so coins launched together spread out.
    const float r1 = 0.75f + rnd() * rand_to_half;
    const float r2 = 0.75f + rnd() * rand_to_half;
    m_base_speed = skin.real(coin_skin_path, "speed") * r1;
    m_acceleration = skin.real(coin_skin_path, "acceleration") * r2;
    m_speed = m_base_speed;

    const PointF s = host.mouse_position_f();
    const PointF t = random_point_in_area(host.coins_area(), 0.0f, 0.0f);
    const VectorF d{t.x - s.x, t.y - s.y};
    // p is d turned by a right angle with its length kept, so the bend grows with the distance.
    // From (0, 0) to (100, 0) with u = 0.5 and v = 0.25, p is (0, -100) and the waypoint c is (50,
    // -25).
    const VectorF p{d.y, -d.x};
    const float u = 0.4f + rnd() * 0.2f / 32767.0f;
    const float v = rnd() * rand_to_half - 0.25f;
    const PointF c{s.x + u * d.x + v * p.x, s.y + u * d.y + v * p.y};
    float t1 = 0.0f, t2 = 0.0f;
    // Guards the divisions; with no positive speed the key times and the flight time stay 0.
    if (m_base_speed > 0.0f) {
        t1 = distance(s, c) / m_base_speed;
        t2 = t1 + distance(c, t) / m_base_speed;
    }
    m_movement.add_key({s.x, s.y}, 0.0f);
    m_movement.add_key({c.x, c.y}, t1);
    m_movement.add_key({t.x, t.y}, t2);
    m_end_time = t2;
    m_position = s;

    auto image = host.image_cache().image("data/gui/images/coin");
    expect(skin.value_exist(coin_skin_path, "coin_num_rows"),
           "common_skin().value_exist(skin_path, \"coin_num_rows\")");
    const int rows = skin.integer(coin_skin_path, "coin_num_rows", 1);
    if (TOVIK_EXPECT(image)) {
        image->rows = std::max(1, rows);
        m_spot.set_animation(image.get());
        m_spot.set_looped(true);
        m_spot.set_duration(skin.real(coin_skin_path, "animation_time"));
        m_spot.play();
        // Half a cell is taken off when placing the spot, so m_position means the centre of the
        // coin.
        m_half_cell = {float(image->cell_width()) / 2, float(image->cell_height()) / 2};
        m_spot.set_position(s.x - m_half_cell.x, s.y - m_half_cell.y);
        m_has_image = true;
    }

    const float flight = std::max(0.0f, m_end_time);
    // The fraction is dropped: 1.5 seconds at 5 stars per second gives 7 stars.
    const int n = int(flight * skin.real(stars_path, "stars_per_sec"));
    for (int i = 0; i < n; ++i) m_emissions.insert(random_between(0.0f, flight));
    m_stars.entries.reserve(m_emissions.size());

    m_client.connect(logic::action_id::effects_finished, &on_effects_query);
    m_client.connect(logic::action_id::level_left, [this](logic::GameAction& a) { on_level_left(a); });
    host.play_sound("data/sound/game/Purse/coin_start");
}

CoinRenderer::~CoinRenderer() {
    // An amount of 0 means the credit was already given, or there was nothing to give.
    if (m_amount == 0 || m_host.credits_blocked()) return;
    // An exception leaving a destructor would end the program, so it is logged instead.
    try {
        credit_score(m_host, m_amount);
        // A coin destroyed before its arrival still credits its amount, but shows no text or
        // explosion and plays no finishing sound.
        if (!arrived()) return;
        const PointF at = m_position;
        auto text = create_pop_up_score_text(m_host, m_amount, {int(at.x), int(at.y)});
        text->set_skip_effects_query(false);
        m_host.add_renderer(text);
        m_host.add_renderer(create_explosion(m_host, at, std::string(coin_skin_path) + "/explosion"));
        m_host.play_sound("data/sound/game/Purse/coin_finish");
    } catch (const std::exception& e) {
        begin_expect() << "coin arrival: " << e.what() << end_line;
    }
}

// Without an image the coin is finished at once, and its destructor still gives the credit.
bool CoinRenderer::is_finished() { return arrived() || !m_has_image; }

void CoinRenderer::on_level_left(logic::GameAction&) {
    credit_score(m_host, m_amount);
    m_amount = 0;
}

void CoinRenderer::update(float dt) {
    m_speed += m_acceleration * dt;
    m_spot.update(dt);
    // The path's keys are timed for the base speed, so acceleration is applied by running the path
    // clock faster. With base speed 200, current speed 300 and dt 0.1, the clock advances 0.15.
    if (m_base_speed > 0.0f) m_time += dt * m_speed / m_base_speed;
    else m_time = m_end_time;
    // The clamp makes a step past the end land exactly on the target.
    const VectorF at = m_movement.value_at(std::min(m_time, m_end_time));
    m_position = {at.x, at.y};
    m_spot.set_position(m_position.x - m_half_cell.x, m_position.y - m_half_cell.y);
    m_stars.walk<SpotRenderer>(dt, [dt](SpotRenderer& star) { star.update(dt); }, [](SpotRenderer&) {});
    // Several stars can fall due within one long step, so the loop runs until the next time lies
    // ahead.
    while (!m_emissions.empty() && *m_emissions.begin() <= m_stars.elapsed) {
        m_emissions.erase(m_emissions.begin());
        emit_star();
    }
}

void CoinRenderer::emit_star() {
    // The look is read from the skin at the first star and reused for the rest of this coin's
    // trail.
    if (!m_trail_star) {
        kiln::Skin& skin = kiln::common_skin();
        TrailStar look;
        look.speed = skin.real(stars_path, "speed_abs");
        look.accel = skin.real(stars_path, "accel");
        look.play = skin.real(stars_path, "play_time");
        const std::string fname = skin.string(stars_path, "fname");
        look.rows = skin.integer(stars_path, "num_rows");
        look.image = m_host.image_cache().image(fname);
        m_trail_star = std::move(look);
    }
    const TrailStar& look = *m_trail_star;
    // The emission is used up even when no star can be made, because update() erases it
    // beforehand.
    if (!look.image || look.rows <= 0) return;
    // Set at every emission: another effect may cut the same picture
    // otherwise meanwhile.
    look.image->rows = look.rows;
    // Speed and acceleration share this direction, so they act along one line.
    const float a = random_angle();
    const VectorF dir{std::cos(a), std::sin(a)};
    auto star = m_star_store.make(look.image.get(), m_position, random_angle(),
                                  VectorF{look.speed * dir.x, look.speed * dir.y},
                                  VectorF{look.accel * dir.x, look.accel * dir.y}, 0.0f, look.play, look.play, true,
                                  5000, false, true);
    m_stars.entries.push_back({m_stars.elapsed, star});
}

void CoinRenderer::draw(Kiln::Graphics& g) {
    if (m_has_image) m_spot.draw(g);
}

void CoinRenderer::draw_under(Kiln::Graphics& g) { m_stars.draw(g); }

}  // namespace tovik::game::gui
