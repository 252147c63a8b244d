/*
 * Moves one fairy from creation to release. The constructor loads the picture, lets the flight
 * start on the border and listens for clicks; update() then moves the flight and puts the
 * animation at its centre. Both a catch and the end of its stay set m_final_target, after which
 * arrival finishes the renderer. The reward of a catch is paid in the destructor.
 */
#include "gui/renderers/fairy_renderer.h"

#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/renderers/star_effects.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

using kiln::config_plain_value;
using kiln::ConfigValueReadOnly;

ConfigValueReadOnly<float> g_disappear_min("fairy/@disappear_interval_min", 20.0f);
ConfigValueReadOnly<float> g_disappear_max("fairy/@disappear_interval_max", 30.0f);
// With the default, four caught fairies are worth a whole charge.
ConfigValueReadOnly<float> g_tip_progress_inc("fairy/@tip_progress_inc", 0.25f);
// Kept in the configuration file; the catch is decided by the distance.
ConfigValueReadOnly<unsigned> g_alpha_threshold("fairy/@alpha_threshold", 100);

}  // namespace

FairyRenderer::FairyRenderer(EffectsHost& host)
    : BasicGameRenderer(host.game_desktop(), 0), m_host(host), m_click(host.packet_sender()),
      m_flight(host.step_seconds()) {
    m_level = -20000;
    m_leave_time =
        host.game_time() + random_between(config_plain_value(g_disappear_min), config_plain_value(g_disappear_max));
    kiln::Skin& skin = kiln::common_skin();
    m_image = m_images.image("data/gui/images/fairy_hint");
    if (TOVIK_EXPECT(m_image)) {
        // At least one row, so that the cell height is not divided by 0.
        m_image->rows = std::max(1, skin.integer(fairy_skin_path, "animation_num_rows"));
        m_w = m_image->cell_width();
        m_h = m_image->cell_height();
    }
    // Needs m_w and m_h, so it comes after the picture is loaded.
    m_flight.set_position(random_border_point(float(m_w), float(m_h)));
    const Rect field = host.visible_field_rect();
    // The flight moves the centre, so the area is inset by half a frame: a frame 100 wide in a
    // field from 0 to 800 gives centres from 50 to 750.
    m_flight.set_area_rect(float(field.left + m_w / 2), float(field.top + m_h / 2), float(field.right - m_w / 2),
                           float(field.bottom - m_h / 2));
    m_flight.set_speed(skin.real(fairy_skin_path, "speed_average"));
    m_flight.set_key_count(skin.integer(fairy_skin_path, "num_points"));
    if (m_image) {
        m_spot.set_animation(m_image.get());
        m_spot.set_looped(true);
        m_spot.set_duration(skin.real(fairy_skin_path, "animation_time"));
        m_spot.play();
        m_spot.set_position(m_flight.position().x - float(m_w / 2), m_flight.position().y - float(m_h / 2));
    }
    m_light = m_images.image("data/gui/images/fairy_hint_light");
    m_click.connect(logic::action_id::on_click, [this](logic::GameAction& a) { on_click(a); });
}

FairyRenderer::~FairyRenderer() {
    // The handler holds this, so it is disconnected before the members go away.
    m_click.disconnect_all();
    if (!m_caught) return;
    // An exception that left the destructor would end the program, so it is logged instead.
    try {
        m_host.add_tip_charge(config_plain_value(g_tip_progress_inc));
    } catch (const std::exception& e) {
        begin_expect() << "fairy tip charge: " << e.what() << end_line;
    }
}

// Without a picture the fairy is finished from the start; otherwise arrival counts only for the
// last target, not for points on the way.
bool FairyRenderer::is_finished() { return !m_image || (m_final_target && m_flight.arrived()); }

void FairyRenderer::update(float dt) {
    // m_final_target lets this happen once and also keeps a caught fairy on its way to the button
    // when its leave time passes.
    if (m_host.game_time() >= m_leave_time && !m_final_target && m_image) {
        m_flight.fly_to(random_border_point(float(m_w), float(m_h)));
        m_final_target = true;
    }
    m_flight.update(dt);
    m_spot.update(dt);
    m_spot.set_position(m_flight.position().x - float(m_w / 2), m_flight.position().y - float(m_h / 2));
}

void FairyRenderer::on_click(logic::GameAction& action) {
    const math::Point2<int> mouse = m_host.mouse_position();
    const PointF c = m_flight.position();
    const float dx = float(mouse.x - int(c.x));
    const float dy = float(mouse.y - int(c.y));
    // The distance is cut to a whole number, so 69.9 still catches and 70 misses.
    const int d = int(std::sqrt(dx * dx + dy * dy));
    if (d > 69) {
        m_host.play_sound("data//sound//game//fairy_miss");
        return;
    }
    m_caught = true;
    kiln::Skin& skin = kiln::common_skin();
    m_flight.set_speed(skin.real(fairy_skin_path, "speed_after_click"));
    const math::Point2<int> button = m_host.tip_button_rect().center();
    m_flight.fly_to({float(button.x), float(button.y)});
    m_final_target = true;
    // Only a catch keeps the click from the game; after a miss it goes on as it came.
    if (auto click = action.data<logic::GameActionData_OnClick>()) click->pass_to_game = false;
    m_host.play_sound("data//sound//game//fairy_kill");
}

void FairyRenderer::draw(Kiln::Graphics& g) {
    if (!m_image) return;
    const PointF c = m_flight.position();
    auto draw_light = [&](const Kiln::Color& colour) {
        if (!m_light) return;
        g.save_state();
        g.set_draw_mode(Kiln::DRAW_MODE_ADDITIVE);
        g.set_tint_images(true);
        g.set_color(colour);
        g.draw_image(m_light.get(), int(c.x) - m_light->width / 2, int(c.y) - m_light->height / 2);
        g.restore_state();
    };
    if (m_caught) {
        const math::Point2<int> button = m_host.tip_button_rect().center();
        const float d = distance(c, {float(button.x), float(button.y)});
        if (d < 100.0f) {
            // Fades linearly with the distance: 50 pixels away gives 127, and at the button it is
            // 0. From 100 pixels on the ordinary drawing below is used.
            const int alpha = int(d * 2.55f);
            draw_light(Kiln::Color(255, 255, 255, alpha));
            g.save_state();
            g.set_draw_mode(Kiln::DRAW_MODE_NORMAL);
            g.set_tint_images(true);
            g.set_color(Kiln::Color(255, 255, 255, alpha));
            // The frame is drawn by hand at the spot's place so that the tint carries the fading
            // alpha.
            const PointF at = m_spot.position_f();
            g.draw_image_at_float(m_image.get(), at.x, at.y, m_spot.frame_rect());
            g.restore_state();
            return;
        }
    }
    draw_light(Kiln::Color(255, 255, 255, 255));
    m_spot.draw(g);
}

}  // namespace tovik::game::gui
