/*
 * Runs a ghost foul around a figure it is handed. The constructor gives the figure its picture,
 * area and speed and clears the host's "no ghosts" flag, which the destructor sets again. Clicks
 * lower m_health and lengthen m_boost_time; update() turns the boost into a speed factor and
 * charges extra play time while health remains. At zero health the figure starts dying, and its
 * own end finishes the renderer.
 */
#include "gui/renderers/ghost_renderer.h"

#include <algorithm>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

using kiln::config_plain_value;
using kiln::ConfigValueReadOnly;

// Slightly more than a tenth: ten hits take 1.001, so float rounding cannot leave a remainder of
// health after the tenth.
ConfigValueReadOnly<float> g_click_damage("game/@ghost_click_damage", 0.1001f);
ConfigValueReadOnly<unsigned> g_alpha_threshold("game/@ghost_alpha_threshold", 100);
ConfigValueReadOnly<float> g_time_k("game/@ghost_time_k", 3.0f);
ConfigValueReadOnly<float> g_speed_k_max("game/@ghost_damage__speed_k_max", 2.0f);
ConfigValueReadOnly<float> g_boost_per_hit("game/@ghost_damage__time_speed_k_max", 1.0f);
ConfigValueReadOnly<float> g_time_accel("game/@ghost_damage__time_accel", 0.5f);

constexpr const char* ghost_skin_path = "menu/game/interface/fouls/ghost_big";

int g_life_bar_offset = 150;

}  // namespace

int GhostRenderer::life_bar_offset() { return g_life_bar_offset; }
void GhostRenderer::set_life_bar_offset(int offset) { g_life_bar_offset = offset; }

GhostRenderer::GhostRenderer(EffectsHost& host, std::shared_ptr<GhostFigure> ghost)
    : BasicGameRenderer(host.game_desktop(), 0), m_host(host), m_ghost(std::move(ghost)) {
    m_level = -20000;
    const Rect field = host.visible_field_rect();
    // The big ghost's strip has a cell per frame of its animation file, so
    // that one frame is drawn at a time.
    const auto big = m_images.image("data/gui/images/ghost_big");
    if (big && kiln::has_language_skin())
        big->rows = std::max(1, kiln::skin().load_animation(*big)->frame_count());
    m_ghost->set_image(big, float(field.left), float(field.top),
                       float(field.right), float(field.bottom));
    m_ghost->set_wave(true);
    kiln::Skin& skin = kiln::skin();
    m_base_speed = skin.real(ghost_skin_path, "speed_average");
    m_ghost->set_speed(m_base_speed);
    m_ghost->set_num_points(skin.integer(ghost_skin_path, "num_points"));
    // Comes last: if an earlier step throws, the destructor does not run and could not set the
    // flag back.
    host.set_no_ghosts(false);
}

GhostRenderer::~GhostRenderer() {
    try {
        m_host.set_no_ghosts(true);
    } catch (const std::exception& e) {
        begin_expect() << "ghost release: " << e.what() << end_line;
    }
}

void GhostRenderer::update(float dt) {
    const float k_max = config_plain_value(g_speed_k_max);
    const float accel = config_plain_value(g_time_accel);
    // Change of the speed factor per second: the defaults give (2 - 1) / 0.5 = 2, so going from 1
    // to 2 takes half a second. An accel of 0 would divide by zero and uses k_max instead.
    const float rate = accel > 0.0f ? (k_max - 1.0f) / accel : k_max;
    // The boost time runs down only at full speed. One default hit therefore means half a second
    // of speeding up, one second at double speed and half a second of slowing down.
    if (m_boost_time > 0.0f) {
        if (m_speed_k < k_max)
            m_speed_k = std::min(k_max, m_speed_k + dt * rate);
        else
            m_boost_time = std::max(0.0f, m_boost_time - dt);
    }
    // The exact test for 0 works because the countdown above is clamped to 0.
    if (m_boost_time == 0.0f && m_speed_k > 1.0f) m_speed_k = std::max(1.0f, m_speed_k - dt * rate);
    m_ghost->set_speed(m_base_speed * m_speed_k);
    m_ghost->update(dt);
    // Only the excess is added: with a factor of 3, a step of dt adds 2 * dt.
    if (m_health > 0.0f) m_host.add_play_time(dt * (config_plain_value(g_time_k) - 1.0f));
}

bool GhostRenderer::hit_test(const math::Point2<int>& point) const {
    Kiln::MemoryImage* image = m_ghost->image();
    if (!image) return false;
    const int w = image->cell_width();
    const int h = image->cell_height();
    const PointF c = m_ghost->centre();
    // Turns the screen point into a pixel of the picture centred on the ghost: with w 200 and the
    // centre at 500, x 450 is column 50.
    const int column = point.x + w / 2 - int(c.x);
    const int row = point.y + h / 2 - int(c.y);
    if (column < 0 || column >= w || row < 0 || row >= h) return false;
    const std::uint32_t* pixels = image->pixels();
    if (!pixels || column >= image->width || row >= image->height) return false;
    const unsigned alpha = pixels[std::size_t(row) * std::size_t(image->width) + std::size_t(column)] >> 24;
    return alpha >= config_plain_value(g_alpha_threshold);
}

void GhostRenderer::on_click(const math::Point2<int>& point) {
    // A ghost still appearing or already dying ignores the click, without even the miss sound.
    if (!is_fully_shown()) return;
    if (!hit_test(point)) {
        m_host.play_sound("data//sound//game//ghost_miss");
        return;
    }
    m_health -= config_plain_value(g_click_damage);
    if (m_health <= 0.0f) {
        m_health = 0.0f;
        m_ghost->start_dying();
    } else {
        // Hits add up: two quick ones leave two seconds of boost with the default.
        m_boost_time += config_plain_value(g_boost_per_hit);
    }
    m_host.play_sound(m_health > 0.0f ? "data//sound//game//ghost_damage" : "data//sound//game//ghost_kill");
    m_host.note_ghost_kick(m_host.game_time());
}

void GhostRenderer::draw(Kiln::Graphics& g) {
    m_ghost->draw(g);
    auto life = m_images.image("data\\Gui\\Images\\ghost_life");
    auto back = m_images.image("data\\Gui\\Images\\ghost_life_background");
    // From 150 the first moves up give 129 and 111, and the bar comes to rest at 6. Going back
    // gives 7, then 9; the + 1 is needed there because 6 / 7 is 0.
    int& o = g_life_bar_offset;
    // One move per drawing: up into view while the ghost lives (it stops
    // once o / 7 is 0), back down after.
    if (m_health > 0.0f && o > 1)
        o -= o / 7;
    else if (o < 150)
        o += o / 7 + 1;
    if (!life) return;
    const Rect r = m_host.visible_field_rect();
    const int w = life->cell_width();
    const int h = life->cell_height();
    const int x = (r.left + r.right) / 2 - w / 2;
    const int y = r.bottom - 2 * h + o;
    if (back) g.draw_image(back.get(), x, y);
    // The bar is cropped from the right: health 0.5 of a bar 200 wide shows its left 100 pixels.
    const int filled = int(m_health * float(w));
    if (filled > 0) g.draw_image(life.get(), x, y, Kiln::Rect(0, 0, filled, h));
}

}  // namespace tovik::game::gui
