// The renderer of a ghost foul: the ghost flies over the play field, the
// level clock runs faster while it lives, and the player's clicks on its
// visible pixels hurt it (ten hits kill it with the default damage), each
// non-lethal hit speeding it up for a while. A life bar slides up from the
// bottom of the field while it lives and back down afterwards.
#pragma once

#include <memory>

#include "gui/renderers/effects_host.h"
#include "gui/base/image_cache.h"
#include "gui/renderers/renderer.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::game::gui {

// The flying figure of a ghost, as the HUD's fouls view makes it.
class GhostFigure {
public:
    virtual ~GhostFigure() = default;
    // Its picture and the rectangle it flies in.
    virtual void set_image(const std::shared_ptr<Kiln::MemoryImage>& image, float left, float top, float right,
                           float bottom) = 0;
    virtual void set_wave(bool on) = 0;
    // Control points of each flight path.
    virtual void set_num_points(int points) = 0;
    virtual void set_speed(float speed) = 0;
    virtual void update(float dt) = 0;
    virtual void draw(Kiln::Graphics& g) = 0;
    virtual bool is_finished() const = 0;
    // 0 (hidden) to 1 (fully shown).
    virtual float appearance() const = 0;
    virtual void start_dying() = 0;
    virtual PointF centre() const = 0;
    // The picture it flies with (null before set_image).
    virtual Kiln::MemoryImage* image() const = 0;
};

class GhostRenderer : public BasicGameRenderer {
public:
    GhostRenderer(EffectsHost& host, std::shared_ptr<GhostFigure> ghost);
    ~GhostRenderer() override;

    bool is_finished() override { return m_ghost->is_finished(); }
    // The ghost, then its life bar.
    void draw(Kiln::Graphics& g) override;
    void draw_under(Kiln::Graphics&) override {}
    void update(float dt) override;
    bool draw_when_paused() const override { return true; }

    // A click of the play field at the screen point.
    void on_click(const math::Point2<int>& point);
    bool is_fully_shown() const { return m_ghost->appearance() == 1.0f && m_health > 0.0f; }
    bool hit_test(const math::Point2<int>& point) const;

    float health() const { return m_health; }
    float speed_k() const { return m_speed_k; }
    float base_speed() const { return m_base_speed; }

    // The life bar's slide offset, shared by every ghost of the run (150 at
    // the start: out of view).
    static int life_bar_offset();
    static void set_life_bar_offset(int offset);

private:
    EffectsHost& m_host;
    std::shared_ptr<GhostFigure> m_ghost;
    float m_health = 1.0f;
    float m_speed_k = 1.0f;
    float m_boost_time = 0.0f;
    float m_base_speed = 0.0f;
    ImageCache m_images;
};

}  // namespace tovik::game::gui
