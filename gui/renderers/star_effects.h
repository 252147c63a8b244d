// The sparkling effects of the play field: star particles along the
// outline of an object's picture (taken, opened, tipped), a burst of stars
// (a coin arriving) and the appearance of a trophy in the trophy room.
//
// Outline stars lie along the rings of the picture's contour, spaced by
// max(interval, total length / count bound), so an effect has at most about
// the bound of stars. Every random number is the C runtime's rand().
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "Core/trophy.h"
#include "gui/renderers/effects_host.h"
#include "gui/renderers/renderer.h"
#include "logic/game_packet_sender.h"
#include "logic/position.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::game::gui {

using MemoryImagePtr = std::shared_ptr<Kiln::MemoryImage>;

// --- random numbers of the effects (rand() is 0 to 32767) ---
// An angle over a full turn.
float random_angle();
// Uniform in [a, b].
float random_between(float a, float b);
// v spread uniformly over [v(1 - d), v(1 + d)].
float random_dispersed(float v, float d);

// One outline star's place: the point on the screen, its arc length along
// its ring and that ring's length.
struct OutlinePoint {
    PointF point;
    float arc = 0.0f;
    float ring_length = 0.0f;
};

// The outline points of the picture's first cell drawn with its top-left at
// `corner`: visible pixels by the alpha factor, spacing
// max(interval, total / num_max) (`step` receives it), rings of length 0
// skipped.
std::vector<OutlinePoint> outline_points(Kiln::MemoryImage& image, float alpha_k, const PointF& corner,
                                         float interval, unsigned num_max, float* step = nullptr);

// The tips of a level object: what the tip effect follows (the object's
// renderer, by the place its drawer puts the picture).
class TipTarget {
public:
    virtual ~TipTarget() = default;
    virtual PointF drawer_position() const = 0;
};

// The taken object: stars twinkle on its outline and a black silhouette of
// it fades out, both following the object's plane.
class TakeObjRenderer : public EffectRendererSimple {
public:
    TakeObjRenderer(EffectsHost& host, TimedRenderers::Entries stars, MemoryImagePtr image, const PointF& corner,
                    const logic::Position& position);

    bool is_finished() override;
    void draw(Kiln::Graphics& g) override;
    void update(float dt) override;

    float alpha() const { return m_alpha; }

private:
    EffectsHost& m_host;
    MemoryImagePtr m_image;
    logic::Position m_obj_position;
    VectorF m_offset;
    float m_alpha = 255.0f;
    PointF m_last;
    logic::GamePacketClient m_client;
};

// The opened object: stars leave its outline upwards and sparkle inside
// it; the completion function runs when the renderer is released.
class OpenObjRenderer : public EffectRendererSimple {
public:
    OpenObjRenderer(EffectsHost& host, TimedRenderers::Entries stars, const PointF& corner,
                    const logic::Position& position, boost::function<void()> on_finished);
    ~OpenObjRenderer() override;

    void update(float dt) override;

private:
    EffectsHost& m_host;
    logic::Position m_obj_position;
    VectorF m_offset;
    PointF m_last;
    boost::function<void()> m_on_finished;
};

// The tip on an object: stars fly straight out of the picture's centre,
// following the object's renderer while it lives.
class EffectTipRenderer : public EffectRendererSimple {
public:
    EffectTipRenderer(EffectsHost& host, TimedRenderers::Entries stars, boost::weak_ptr<TipTarget> target,
                      const PointF& drawer_position);

    bool is_finished() override;
    void update(float dt) override;

private:
    boost::weak_ptr<TipTarget> m_target;
    PointF m_last;
};

// A burst of stars that grow while they fly.
class ExplosionRenderer : public EffectRendererSimple {
public:
    ExplosionRenderer(EffectsHost& host, TimedRenderers::Entries stars, float scaling_speed, float scaling_accel,
                      boost::function<void()> on_finished = {});
    ~ExplosionRenderer() override;

    void update(float dt) override;
    float scale() const { return m_scale; }

private:
    logic::GamePacketClient m_client;
    boost::function<void()> m_on_finished;
    float m_scale = 1.0f;
    float m_scaling_speed;
    float m_scaling_accel;
};

// A trophy fading in (one second) with stars on its outline, then staying
// as the trophy's picture until a higher item of its group replaces it.
class TrophyAppearRenderer : public BasicRenderer {
public:
    // Announces itself (action 38) at once; older appearances of its group
    // with a lower item go, and it goes itself when a higher one answers.
    TrophyAppearRenderer(logic::GamePacketSender* sender, const core::Trophy& trophy, TimedRenderers::Entries stars,
                         MemoryImagePtr image, const math::Point2<int>& corner, int depth, float alpha);

    bool is_finished() override { return !m_image; }
    void draw(Kiln::Graphics& g) override;
    void draw_under(Kiln::Graphics&) override {}
    void update(float dt) override;

    const core::Trophy& trophy() const { return m_trophy; }
    float alpha() const { return m_alpha; }

private:
    void on_trophy_announced(logic::GameAction& action);
    void on_trophy_shown(logic::GameAction& action);
    // The announced trophy's item index when it is of this group.
    bool same_group(const core::Trophy& other) const;

    core::Trophy m_trophy;
    MemoryImagePtr m_image;
    float m_alpha;
    math::Point2<int> m_position;
    TimedRenderers m_stars;
    logic::GamePacketClient m_client;
    bool m_hide_once = false;
};

boost::shared_ptr<TakeObjRenderer> create_take_obj_effect(EffectsHost& host, const MemoryImagePtr& image,
                                                          const PointF& corner, const logic::Position& position);
boost::shared_ptr<OpenObjRenderer> create_open_obj_renderer(EffectsHost& host, const MemoryImagePtr& image,
                                                            const PointF& corner, const logic::Position& position,
                                                            boost::function<void()> on_finished);
boost::shared_ptr<EffectTipRenderer> create_tip_effect(EffectsHost& host, const MemoryImagePtr& image,
                                                       const logic::ObjDrawingParams& params,
                                                       const boost::weak_ptr<TipTarget>& target);
// The burst's settings are the common skin's attributes of the node `path`.
// A row count of 0 or a star picture that does not load gives no stars: the
// burst is finished at once.
boost::shared_ptr<ExplosionRenderer> create_explosion(EffectsHost& host, const PointF& centre,
                                                      const std::string& path);
boost::shared_ptr<TrophyAppearRenderer> create_trophy_appear_effect(logic::GamePacketSender* sender,
                                                                    const core::Trophy& trophy,
                                                                    const MemoryImagePtr& image,
                                                                    const math::Point2<int>& corner, int depth);

}  // namespace tovik::game::gui
