#include "tovik/kiln/gui/animation_spot.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cmath>

#include "framework/foundation/matrix.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/graphics_host.h"
#include "framework/graphics/image.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

using spot_detail::add_clamped;
using spot_detail::round_to_int;
using spot_detail::trunc_to_int;

bool display_draws_3d() {
    const Kiln::GraphicsHost* host = Kiln::graphics_host();
    return host && host->is_3d_enabled();
}

AnimationDataPtr AnimationSpot::animation_data(Kiln::Image* image) {
    if (!image) return nullptr;
    return has_language_skin() ? skin().load_animation(*image) : std::make_shared<AnimationRegularData>(*image);
}

void AnimationSpot::set_animation(Kiln::Image* image) { set_animation(image, animation_data(image)); }

void AnimationSpot::set_animation(Kiln::Image* image, AnimationDataPtr data) {
    m_source = image;
    m_data = image ? std::move(data) : nullptr;
    m_frame_index = -1;
    m_frame_synced = false;
    // What was resolved for the last picture says nothing of a new one, even
    // one made where the last one lay.
    m_quad_memo = Kiln::MatrixDrawMemo();
    m_frame_rect = Kiln::Rect();
    set_size(m_data ? m_data->size() : math::Dimensions2<int>{0, 0});
}

void AnimationSpot::set_duration(float seconds) {
    m_duration_ms = round_to_int(double(seconds) * 1000.0);
    const int count = frame_count();
    m_frame_ms = count > 0 ? round_to_int(double(m_duration_ms) / count) : 0;
    if (m_frame_ms == 0) m_frame_ms = 100;
    // The time may now lie in another frame than the one held.
    m_frame_synced = false;
}

void AnimationSpot::set_time(float seconds) {
    m_time_ms = round_to_int(double(seconds) * 1000.0);
    update_frame();
    update(0.0f);
}

void AnimationSpot::play() {
    if (!m_source) return;
    m_time_ms = 0;
    update_frame();
    m_playing = true;
    m_stopped = false;
}

void AnimationSpot::stop() {
    m_playing = false;
    m_stopped = true;
    m_time_ms = 0;
    update_frame();
}

int AnimationSpot::current_frame() const {
    // Before any duration was given every time shows the first frame.
    const int index = m_frame_ms > 0 ? m_time_ms / m_frame_ms : 0;
    return std::min(frame_count() - 1, index);
}

math::Point2<int> AnimationSpot::frame_position() const {
    const AnimationFrame frame = m_data ? m_data->frame(current_frame()) : AnimationFrame{};
    return {add_clamped(left(), frame.dx), add_clamped(top(), frame.dy)};
}

bool AnimationSpot::update_frame() {
    const int index = current_frame();
    const bool changed = index != m_frame_index;
    if (!changed && m_frame_synced) return false;
    const AnimationFrame frame = m_data ? m_data->frame(index) : AnimationFrame{};
    m_frame_dx = frame.dx;
    m_frame_dy = frame.dy;
    m_frame_synced = true;
    if (!changed) return false;
    m_frame_index = index;
    // Frames come from a file: their edges may be anything.
    m_frame_rect = Kiln::Rect(frame.left, frame.top, add_clamped(frame.right, -(long long)frame.left),
                              add_clamped(frame.bottom, -(long long)frame.top));
    return true;
}

bool AnimationSpot::update(float dt) {
    if (!m_source || !m_playing) return false;
    if (advance(dt)) return true;
    return update_frame();
}

bool AnimationSpot::advance(float dt) {
    const long long step = round_to_int(double(dt) * 1000.0);
    if (m_direction == 0) {
        const long long time = (long long)m_time_ms + step;
        if (time <= m_duration_ms) {
            m_time_ms = int(time);
            return false;
        }
        if (m_looped) {
            m_time_ms = 0;
            return false;
        }
    } else if (m_direction == 1) {
        const long long time = (long long)m_time_ms - step;
        if (time >= 0) {
            m_time_ms = int(std::min<long long>(time, INT_MAX));
            return false;
        }
        if (m_looped) {
            m_time_ms = m_duration_ms;
            return false;
        }
    } else {
        throw_exception("NOT IMPLEMENTED");
    }
    stop();
    return true;
}

void AnimationSpot::set_position(float x, float y) {
    const float whole_x = std::trunc(x);
    const float whole_y = std::trunc(y);
    BasicSpot::set_position({trunc_to_int(whole_x), trunc_to_int(whole_y)});
    m_subpixel = {x - whole_x, y - whole_y};
}

math::Point2<float> AnimationSpot::position_f() const {
    return {float(left()) + m_subpixel.x, float(top()) + m_subpixel.y};
}

AnimationSpot::Drawing AnimationSpot::drawing(const Kiln::Graphics& g, Kiln::MatrixDraw& draw) {
    return drawing(g, draw, display_draws_3d());
}

AnimationSpot::Drawing AnimationSpot::drawing(const Kiln::Graphics& g, Kiln::MatrixDraw& draw, bool three_d) {
    if (!m_source) return Drawing::nothing;
    if (!m_playing && !(m_stopped && !m_hide_when_stopped)) return Drawing::nothing;
    const bool plain = (m_rotation == 0.0f && m_scale == 1.0f && m_subpixel == math::Vector2<float>{0.0f, 0.0f});
    if (plain || !three_d) return Drawing::own;
    place_matrix();
    draw.source = m_source;
    draw.matrix = &m_placed;
    draw.source_rect = m_frame_rect;
    draw.draw_mode = m_additive ? Kiln::DRAW_MODE_ADDITIVE : g.get_draw_mode();
    draw.memo = &m_quad_memo;
    return Drawing::matrix;
}

void AnimationSpot::place_matrix() {
    const int width = m_frame_rect.width;
    const int height = m_frame_rect.height;
    // The current frame's offset, as update_frame held it.
    int dx = m_frame_dx, dy = m_frame_dy;
    if (!m_frame_synced) {
        const AnimationFrame frame = m_data ? m_data->frame(current_frame()) : AnimationFrame{};
        dx = frame.dx;
        dy = frame.dy;
    }
    const math::Point2<float> pf = position_f();
    // The scale and rotation are built once for the values they have
    // (bit for bit, so that -0 and NaN build as they are): a copy of
    // the built transform is what building it again would give.
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    if (!m_turn_built || bits(m_turn_of[0]) != bits(m_rotation) || bits(m_turn_of[1]) != bits(m_scale)) {
        Transform2D turn;
        turn.scale(m_scale, m_scale);
        turn.rotate(m_rotation);
        m_turn = turn.matrix();
        m_turn_of[0] = m_rotation;
        m_turn_of[1] = m_scale;
        m_turn_built = true;
        m_placed_built = false;
    }
    // The built transform is a matrix (a rotation after a scale always
    // is), and a matrix transform draws as the matrix draw: a copy of
    // the matrix takes the translation and goes there directly. The
    // sub-pixel offset is part of position_f already. A spot that stays
    // put keeps the translated copy for the same translation (bit for
    // bit, as for the turn).
    const float tx = pf.x + float(dx) + float(width) / 2.0f;
    const float ty = pf.y + float(dy) + float(height) / 2.0f;
    if (!m_placed_built || bits(m_placed_at[0]) != bits(tx) || bits(m_placed_at[1]) != bits(ty)) {
        m_placed = m_turn;
        m_placed.translate(tx, ty);
        m_placed_at[0] = tx;
        m_placed_at[1] = ty;
        m_placed_built = true;
    }
}

void AnimationSpot::on_draw(Kiln::Graphics& g) { draw_as(g, display_draws_3d()); }

void AnimationSpot::draw_as(Kiln::Graphics& g, bool three_d) {
    Kiln::MatrixDraw matrix_draw;
    const Drawing way = drawing(g, matrix_draw, three_d);
    if (way == Drawing::nothing) return;
    const int mode = g.get_draw_mode();
    if (m_additive) g.set_draw_mode(Kiln::DRAW_MODE_ADDITIVE);
    if (way == Drawing::matrix) {
        g.draw_image_matrix(m_source, m_placed, m_frame_rect, 0.0f, 0.0f, &m_quad_memo);
    } else {
        const int width = m_frame_rect.width;
        const int height = m_frame_rect.height;
        const math::Point2<int> p = frame_position();
        if (m_scale == 1.0f) {
            g.draw_image(m_source, p.x, p.y, m_frame_rect);
        } else {
            // Scaled about the frame's middle.
            const Kiln::Rect dest(add_clamped(p.x, trunc_to_int(((1.0 - m_scale) * width + 1.0) / 2.0)),
                                  add_clamped(p.y, trunc_to_int(((1.0 - m_scale) * height + 1.0) / 2.0)),
                                  round_to_int(double(m_scale) * width), round_to_int(double(m_scale) * height));
            g.draw_image(m_source, dest, m_frame_rect);
        }
    }
    if (m_additive) g.set_draw_mode(mode);
}

std::unique_ptr<AnimationSpot> AnimationSpot::clone() const {
    auto copy = std::make_unique<AnimationSpot>();
    if (m_source) {
        copy->set_animation(m_source, m_data);
        copy->set_duration(duration());
    }
    copy->m_looped = m_looped;
    copy->m_hide_when_stopped = m_hide_when_stopped;
    copy->m_direction = m_direction;
    copy->m_rotation = m_rotation;
    copy->m_scale = m_scale;
    if (m_additive) copy->set_additive();
    return copy;
}

}  // namespace tovik::kiln
