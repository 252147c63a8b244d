#include "gui/renderers/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <limits>

#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"
#include "logic/game_action.h"

namespace tovik::game::gui {

// --- TimedRenderers -------------------------------------------------------------

void TimedRenderers::update(float dt) {
    update_each(dt, [](BasicRenderer&) {});
}

void TimedRenderers::draw(Kiln::Graphics& g) {
    // A child drawing in the walk may walk children of its own: it gathers
    // them into its own room.
    std::vector<Kiln::MatrixDraw> draws;
    StarRun stars(g, draws);
    for (Entry& entry : entries)
        if (elapsed >= entry.start) entry.renderer->draw_in_run(g, stars);
    stars.flush();
}

// --- StarRun --------------------------------------------------------------------

StarRun::StarRun(Kiln::Graphics& g, std::vector<Kiln::MatrixDraw>& draws)
    : m_g(g), m_draws(draws), m_gathers(g.takes_matrix_runs()), m_three_d(kiln::display_draws_3d()) {
    m_draws.clear();
}

void StarRun::flush() {
    if (m_draws.empty()) return;
    m_g.draw_image_matrix_run(m_draws, 0.0f, 0.0f);
    m_draws.clear();
}

// --- SpotRenderer ---------------------------------------------------------------

SpotRenderer::SpotRenderer(Kiln::Image* image, const math::Point2<float>& position, float rotation,
                           const math::Vector2<float>& velocity, const math::Vector2<float>& acceleration,
                           float start_time, float end_time, float animation_duration, bool additive, int depth,
                           bool looped, bool always_drawn)
    : SpotRenderer(kiln::AnimationSpot::animation_data(image), image, position, rotation, velocity, acceleration,
                   start_time, end_time, animation_duration, additive, depth, looped, always_drawn) {}

SpotRenderer::SpotRenderer(kiln::AnimationDataPtr data, Kiln::Image* image, const math::Point2<float>& position,
                           float rotation, const math::Vector2<float>& velocity,
                           const math::Vector2<float>& acceleration, float start_time, float end_time,
                           float animation_duration, bool additive, int depth, bool looped, bool always_drawn)
    : BasicRenderer(depth),
      m_position(position),
      m_velocity(velocity),
      m_acceleration(acceleration),
      m_life(end_time - start_time),
      m_always_drawn(always_drawn) {
    m_spot.set_animation(image, std::move(data));
    m_spot.set_looped(false);
    m_spot.set_duration(animation_duration);
    m_spot.set_time(start_time);
    m_spot.set_rotation(rotation);
    if (looped) {
        m_spot.set_looped(true);
        m_life = std::numeric_limits<float>::infinity();
    }
    if (additive) m_spot.set_additive();
    m_spot.play();
    if (image)
        m_half_size = {static_cast<float>(image->cell_width()) * 0.5f, static_cast<float>(image->cell_height()) * 0.5f};
    place_spot();
}

void SpotRenderer::place_spot() {
    // Toward zero: a corner at -0.6 is pixel 0.
    const math::Point2<int> at{static_cast<int>(m_position.x - m_half_size.x),
                               static_cast<int>(m_position.y - m_half_size.y)};
    // The spot lies on whole pixels only (it never takes a sub-pixel
    // offset), so a place it already has changes nothing.
    if (at.x == m_spot.left() && at.y == m_spot.top()) return;
    m_spot.set_position(at);
    m_moved = true;
}

void SpotRenderer::update(float dt) {
    advance(dt);
    place_spot();
}

void SpotRenderer::advance(float dt) {
    m_moved = false;
    m_life -= dt;
    m_velocity.x += m_acceleration.x * dt;
    m_velocity.y += m_acceleration.y * dt;
    m_position.x += m_velocity.x * dt;
    m_position.y += m_velocity.y * dt;
    // The animation's time does not depend on where the picture lies.
    m_spot.update(dt);
}

void SpotRenderer::draw(Kiln::Graphics& g) {
    if (!m_always_drawn && !kiln::display_draws_3d()) return;
    m_spot.draw(g);
}

void SpotRenderer::draw_in_run(Kiln::Graphics& g, StarRun& run) {
    if (!m_always_drawn && !run.three_d()) return;
    if (!m_spot.visible()) return;
    if (!run.gathers()) {
        m_spot.draw_as(g, run.three_d());
        return;
    }
    Kiln::MatrixDraw& draw = run.add_new();
    switch (m_spot.drawing(g, draw, run.three_d())) {
        case kiln::AnimationSpot::Drawing::nothing: run.drop_last(); return;
        case kiln::AnimationSpot::Drawing::matrix:
            // A star that does not move, and that its effect left where it
            // was, is drawn the same way frame after frame.
            draw.stays = !m_moved && m_velocity == math::Vector2<float>{0.0f, 0.0f} &&
                         m_acceleration == math::Vector2<float>{0.0f, 0.0f};
            return;
        case kiln::AnimationSpot::Drawing::own:
            run.drop_last();
            run.flush();
            m_spot.draw(g);
            return;
    }
}

void SpotRenderer::move_by(const math::Vector2<float>& offset) {
    m_position.x += offset.x;
    m_position.y += offset.y;
    place_spot();
}

// --- the play field's list ------------------------------------------------------

void on_effects_query(logic::GameAction& action) {
    if (auto running = action.data<logic::GameActionData_Bool>()) running->value = false;
}

void update_renderer_list(RendererList& renderers, float dt) {
    // std::list keeps its iterators while destructors append to it, and the
    // walk reaches what they appended.
    for (auto it = renderers.begin(); it != renderers.end();) {
        // A copy, so that the renderer's destructor runs after it left the
        // list.
        RendererPtr renderer = *it;
        if (!renderer->is_finished()) {
            renderer->update(dt);
            if (!renderer->is_finished()) {
                ++it;
                continue;
            }
        }
        it = renderers.erase(it);
        renderer.reset();
    }
}

bool renderer_order_less(const RendererOrderEntry& a, const RendererOrderEntry& b) {
    if (a.level > b.level) return true;
    if (a.level < b.level) return false;
    return a.depth < b.depth;
}

std::vector<BasicRenderer*> drawing_order(const std::vector<BasicRenderer*>& renderers) {
    std::vector<RendererOrderEntry> entries;
    entries.reserve(renderers.size());
    for (BasicRenderer* r : renderers) entries.push_back({r->level(), r->depth(), r});
    std::stable_sort(entries.begin(), entries.end(), renderer_order_less);
    std::vector<BasicRenderer*> order;
    order.reserve(entries.size());
    for (const RendererOrderEntry& e : entries) order.push_back(e.renderer);
    return order;
}

void release_renderers(RendererList& renderers) {
    // The list is emptied before any renderer goes: a destructor that adds
    // a renderer adds it to the emptied list, and what was added is dropped
    // the same way until nothing comes back.
    while (!renderers.empty()) {
        RendererList old;
        old.swap(renderers);
        old.clear();
    }
}

namespace {

// A float position within this of whole pixels is whole: a sub-pixel draw
// there would only filter each pixel from itself.
constexpr float whole_pixel_epsilon = 1.0f / 256.0f;

// The whole pixel a float position sits on, when it does.
bool whole_pixel(float v, int& whole) {
    if (!(v > -1e9f && v < 1e9f)) return false;
    const float nearest = std::round(v);
    if (!(std::fabs(v - nearest) <= whole_pixel_epsilon)) return false;
    whole = int(nearest);
    return true;
}

}  // namespace

void draw_image_placed(Kiln::Graphics& g, Kiln::Image* image, float x, float y) {
    int wx = 0, wy = 0;
    const bool plain_context = g.scale_x == 1.0f && g.scale_y == 1.0f && g.trans_x == std::trunc(g.trans_x) &&
                               g.trans_y == std::trunc(g.trans_y);
    if (plain_context && whole_pixel(x, wx) && whole_pixel(y, wy))
        g.draw_image(image, wx, wy);
    else
        g.draw_image_at_float(image, x, y);
}

}  // namespace tovik::game::gui
