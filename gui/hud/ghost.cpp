/*
 * Moves, scales, fades and draws one ghost. set_image supplies the picture and the area; update
 * then runs a path through random points of that area, advances along it by speed times dt and
 * leaves the position, scale, wave phase and alpha that draw reads. Clearing the path makes the
 * next flying update build a new one from the current position. An infinite m_pause_start means no
 * pause is set, so set_flight, set_speed and set_speed_factor end a running pause by writing it.
 */
#include "gui/hud/ghost.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/desktop_utils.h"
#include "gui/renderers/effects_host.h"
#include "gui/renderers/smooth_movement.h"
#include "logic/game_action.h"
#include "platform/crt_rand.h"
#include "tovik/config_store.h"
#include "tovik/config_value.h"
#include "tovik/profiler.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

// Seconds a full fade from alpha 255 to 0 takes; at zero or less the ghost vanishes in one update.
kiln::ConfigValueReadOnly<float> g_disappearing_time("game/@ghost_disappearing_time", 1.0f);

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr const char* wave_path = "menu/game/interface/fouls/ghost_big/wave";

bool acceleration_3d() { return kiln::user_config().get<bool>("screen/@acceleration_3d", false); }

}  // namespace

Ghost::Ghost(EffectsHost& owner, float scale_time) : m_owner(owner), m_scale_time(scale_time) {
    m_path.set_start_tangent({});
    m_path.set_end_tangent({});
}

Ghost::~Ghost() {
    m_path.clear_keys();
    // The spot was given a raw pointer to the image, so it is replaced before the image is
    // released.
    m_spot = kiln::AnimationSpot();
    m_image.reset();
}

void Ghost::set_flight(float speed, float pause_min, float pause_max, int key_count) {
    // The base values are kept apart from the current ones so that set_speed_factor can derive
    // from them and later restore them.
    m_base_speed = m_speed = speed;
    m_base_pause_min = m_pause_min = pause_min;
    m_base_pause_max = m_pause_max = pause_max;
    m_key_count = key_count;
    m_pause_start = infinity;
}

void Ghost::set_speed(float speed) {
    m_base_speed = m_speed = speed;
    m_pause_start = infinity;
}

// A factor of 0 restores the base speed and pauses. Any other k flies at (k + 1) times the base
// speed without pauses: k = 0.5 turns a base of 100 into 150.
void Ghost::set_speed_factor(float k) {
    m_speed_factor = k;
    if (k == 0.0f) {
        m_speed = m_base_speed;
        m_pause_min = m_base_pause_min;
        m_pause_max = m_base_pause_max;
    } else {
        m_speed = (k + 1.0f) * m_base_speed;
        m_pause_min = m_pause_max = 0.0f;
    }
    m_pause_start = infinity;
}

void Ghost::set_wave(bool on) {
    m_wave = on;
    if (!on) return;
    kiln::Skin& skin = kiln::skin();
    m_segment_height = skin.integer(wave_path, "segment_height");
    m_wave_speed = skin.real(wave_path, "wave_speed");
    m_wave_amplitude = skin.real(wave_path, "wave_amplitude_max");
    m_wave_stretching = skin.real(wave_path, "wave_stretching");
    m_wave_phase = 0.0f;
}

void Ghost::set_image(const std::shared_ptr<Kiln::MemoryImage>& image, float duration, const PointF& a,
                      const PointF& b, const PointF& c, const PointF& d) {
    // The new picture starts at the old one's apparent size. Going from a 100x100 cell to 50x50
    // gives sqrt(10000 / 2500) = 2, and with a scale time of 0.5 s the scale changes by -2 per
    // second until it is 1.
    if (m_image && image) {
        const float old_area = float(m_image->cell_width()) * float(m_image->cell_height());
        const float new_area = float(image->cell_width()) * float(image->cell_height());
        m_scale = new_area > 0.0f ? std::sqrt(old_area / new_area) : 1.0f;
        m_scale_speed = m_scale_time > 0.0f ? (1.0f - m_scale) / m_scale_time : 1.0f - m_scale;
    } else {
        m_scale = 1.0f;
        m_scale_speed = 0.0f;
    }
    m_image = image;
    if (m_image) {
        m_spot.set_animation(m_image.get());
        m_spot.set_looped(true);
        m_spot.set_duration(duration);
        // A random starting time keeps ghosts with the same animation from running in step.
        m_spot.set_time(float(platform::crt_rand()) * duration / 32767.0f);
        m_spot.play();
    }
    const bool was_empty = m_area.empty;
    m_area = make_area(a, b, c, d);
    // A position is drawn for the first area alone; later images keep the ghost where it is. The
    // image and area must be set by now, as random_area_point reads both.
    if (was_empty) m_position = random_area_point();
    m_path.clear_keys();
}

void Ghost::set_image_in_area(const std::shared_ptr<Kiln::MemoryImage>& image, float duration, const PointF& a,
                              const PointF& b, const PointF& c) {
    // The fourth corner closes the parallelogram as a + c - b: (0,0), (100,0), (100,50) give
    // (0,50).
    set_image(image, duration, a, b, c, PointF{a.x + c.x - b.x, a.y + c.y - b.y});
}

void Ghost::set_image_fitted(const std::shared_ptr<Kiln::MemoryImage>& image, float duration, float x0, float y0,
                             float x1, float y1) {
    const auto fitted = fit_image_to_area(image, int(x0), int(y0), int(x1), int(y1));
    set_image_in_area(fitted, duration, {x0, y0}, {x1, y0}, {x1, y1});
}

void Ghost::set_image(const std::shared_ptr<Kiln::MemoryImage>& image, float left, float top, float right,
                      float bottom) {
    const float duration = m_spot.duration() > 0.0f ? m_spot.duration() : 1.0f;
    set_image_fitted(image, duration, left, top, right, bottom);
}

float Ghost::appearance() const {
    // A ghost still shrinking from a larger size counts as full size, which keeps the result
    // within 0 to 1.
    const float size = m_scale < 1.0f ? m_scale : 1.0f;
    return size * m_alpha / 255.0f;
}

bool Ghost::paused() const { return m_owner.game_time() >= m_pause_start; }

float Ghost::path_end() const { return m_path.empty() ? 0.0f : m_path.keys().back().time; }

PointF Ghost::random_area_point() const {
    if (m_area.empty || !m_image) return {0.0f, 0.0f};
    return random_point_in_area(m_area, float(m_image->cell_width()), float(m_image->cell_height()));
}

void Ghost::new_flight() {
    m_path_parameter = 0.0f;
    // Starting at the current position avoids a jump between flights; m_key_count includes this
    // point.
    std::vector<PointF> points{m_position};
    for (int i = 1; i < m_key_count; ++i) points.push_back(random_area_point());
    m_path = arc_timed_path(points, m_owner.step_seconds());
}

void Ghost::update(float dt) {
    ProfileScope scope("Ghost::update()");
    const float now = m_owner.game_time();
    if (now >= m_pause_start) {
        if (now >= m_pause_end) {
            m_pause_start = infinity;
            new_flight();
        }
    } else {
        const float s = dt * m_speed;
        // Runs after set_image has cleared the path, or before the first flight.
        if (m_path.empty()) new_flight();
        if (m_path_parameter + s >= path_end()) {
            if (m_pause_max > 0.0f) {
                m_pause_start = now;
                m_pause_end = now + random_float(m_pause_min, m_pause_max);
            } else {
                new_flight();
            }
        }
        // At a pause this carries the parameter past the end, so the position below stays put and
        // the next flight starts from there.
        m_path_parameter += s;
        if (m_path_parameter < path_end()) {
            const auto v = m_path.value_at(m_path_parameter);
            m_position = {v.x, v.y};
        }
    }

    const float d = dt * m_scale_speed;
    // The step that would reach or pass 1 snaps to it exactly. The action is sent once, because
    // later updates find the scale already at 1.
    if (std::fabs(m_scale - 1.0f) <= std::fabs(d)) {
        if (m_scale != 1.0f) {
            logic::GameAction action(logic::action_id::ghost);
            m_owner.on_game_action(action);
        }
        m_scale = 1.0f;
    } else {
        m_scale += d;
    }
    m_spot.update(dt);
    m_wave_phase += m_wave_speed * dt;
    if (m_disappearing) {
        const float time = kiln::config_plain_value(g_disappearing_time);
        // Clamping at exactly 0 matters, since is_finished compares alpha with 0.
        m_alpha = time > 0.0f ? std::max(0.0f, m_alpha - dt / time * 255.0f) : 0.0f;
    }
}

Kiln::MemoryImage* Ghost::frame_image() {
    if (!m_image) return nullptr;
    if (m_scale == 1.0f && m_image->rows * m_image->columns <= 1) return m_image.get();
    const Kiln::Rect cell = m_spot.frame_rect();
    const int w = int(float(cell.width) * m_scale + 0.5f);
    const int h = int(float(cell.height) * m_scale + 0.5f);
    if (w <= 0 || h <= 0) return nullptr;
    if (!m_frame) m_frame = std::make_unique<Kiln::MemoryImage>();
    // The buffer is reused while the size holds, so the previous frame has to be cleared before
    // drawing.
    if (m_frame->get_width() != w || m_frame->get_height() != h)
        m_frame->allocate(w, h);
    else
        m_frame->clear_rect(Kiln::Rect(0, 0, w, h));
    Kiln::Graphics g(m_frame.get());
    g.set_smooth_scaling(true);
    g.draw_image(m_image.get(), Kiln::Rect(0, 0, w, h), cell);
    m_frame->bits_changed();
    return m_frame.get();
}

void Ghost::draw(Kiln::Graphics& g) {
    ProfileScope scope("Ghost::draw()");
    if (!m_image) return;
    const bool accelerated = acceleration_3d();
    m_spot.set_scale(m_scale);
    const float x = m_position.x - float(m_image->cell_width()) / 2.0f;
    const float y = m_position.y - float(m_image->cell_height()) / 2.0f;
    if (accelerated)
        m_spot.set_position(x, y);
    else
        m_spot.set_position(math::Point2<int>{int(x), int(y)});

    // The wave and the fade are drawn with acceleration on; otherwise the spot draws the plain
    // frame.
    if (accelerated && (m_wave || m_alpha != 255.0f)) {
        Kiln::MemoryImage* f = frame_image();
        if (!f) return;
        g.save_state();
        g.set_color(Kiln::Color(255, 255, 255, int(m_alpha)));
        g.set_tint_images(true);
        if (m_wave) {
            const float left = m_position.x - float(f->get_width()) / 2.0f;
            const float top = m_position.y - float(f->get_height()) / 2.0f;
            // At least one row per band, or the loop would not advance. The last band may be
            // shorter: height 50 with bands of 8 ends with 2 rows.
            const int band = std::max(1, m_segment_height);
            for (int r = 0; r < f->get_height(); r += band) {
                const int rows = std::min(band, f->get_height() - r);
                // Multiplying the amplitude and dividing the row by the scale keeps the wave's
                // shape the same relative to the picture while it grows or shrinks.
                const float offset = m_wave_amplitude * m_scale *
                                     std::sin(float(r) * m_wave_stretching / m_scale + m_wave_phase);
                g.draw_image_at_float(f, left + offset, top + float(r), Kiln::Rect(0, r, f->get_width(), rows));
            }
        } else {
            g.draw_image_at_float(f, x, y);
        }
        g.restore_state();
        return;
    }
    m_spot.draw(g);
}

}  // namespace tovik::game::gui
