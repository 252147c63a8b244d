/*
 * Plays a presentation's picture once at a level position. The constructor loads and starts it,
 * and each update advances the animation and places it again, so it follows when the field
 * position changes.
 */
#include "gui/renderers/animation_renderer.h"

#include <algorithm>

#include "framework/graphics/memory_image.h"
#include "gui/base/image_cache.h"
#include "tovik/exception.h"

namespace tovik::game::gui {

AnimationRenderer::AnimationRenderer(EffectsHost& host, const std::string& presentation,
                                     const logic::Position& position, float duration)
    : BasicGameRenderer(host.game_desktop(), position.m_level), m_host(host), m_position(position) {
    // A position's plane is its draw level, its level inside the plane the
    // depth.
    m_level = position.m_plane;
    m_presentation = host.presentation(presentation);
    m_image = host.image_cache().object_image(presentation);
    // Without an image the spot is never started, so the renderer counts as finished.
    if (TOVIK_EXPECT(m_image)) {
        if (m_presentation) m_image->rows = std::max(1, int(m_presentation->num_rows));
        m_spot.set_animation(m_image.get());
        m_spot.set_looped(false);
        m_spot.set_duration(duration);
        m_spot.play();
        place();
    }
}

void AnimationRenderer::place() {
    const PointF at = m_host.position_on_field(m_position);
    const VectorF offset = m_presentation ? m_presentation->junction_point : VectorF{0.0f, 0.0f};
    // Subtracting the junction point puts that point of the picture on the position. Field (120.7,
    // 80.2) with junction (20, 10.5) gives (100, 69), fractions cut off.
    m_spot.set_position(math::Point2<int>{int(at.x - offset.x), int(at.y - offset.y)});
}

void AnimationRenderer::update(float dt) {
    m_spot.update(dt);
    place();
}

void AnimationRenderer::draw(Kiln::Graphics& g) {
    if (m_spot.visible()) m_spot.draw(g);
}

}  // namespace tovik::game::gui
