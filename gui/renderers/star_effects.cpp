/*
 * Builds and runs the star effects for a taken object, an opened object, a tip, an explosion and
 * an appearing trophy. The create functions read the settings, place the stars along a picture's
 * outline, inside it or at one centre, and hand them to a renderer as timed children. Effects tied
 * to an object shift their stars at each update by how far it went since the one before, which
 * m_last remembers. Completion callbacks run in destructors, so they come when the last owner lets
 * the renderer go.
 */
#include "gui/renderers/star_effects.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/effect_action_data.h"
#include "gui/base/image_cache.h"
#include "logic/contour.h"
#include "platform/crt_rand.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

using kiln::config_plain_value;
using kiln::ConfigValueReadOnly;

// The interval, the maximum and the life time also shape the trophy effect, which reads the same
// values; a change here shows in both.
ConfigValueReadOnly<float> g_take_interval("effect_take_obj/@stars_interval", 1.0f);
ConfigValueReadOnly<unsigned> g_take_num_max("effect_take_obj/@stars_num_max", 200);
ConfigValueReadOnly<float> g_take_life("effect_take_obj/@star_life_time", 1.0f);
// Alpha lost per second by the taken object's picture: at 255, a full alpha of 255 is gone after
// one second.
ConfigValueReadOnly<float> g_take_alpha_speed("effect_take_obj/@alpha_speed", 255.0f);

ConfigValueReadOnly<float> g_open_interval("effect_open_obj/@stars_interval", 1.0f);
ConfigValueReadOnly<unsigned> g_open_num_max("effect_open_obj/@stars_num_max", 200);
ConfigValueReadOnly<float> g_open_life("effect_open_obj/@star_life_time", 1.0f);
// Dispersions are fractions of the value they spread: a life of 1 with 0.1 gives 0.9 to 1.1.
ConfigValueReadOnly<float> g_open_life_dispersion("effect_open_obj/@star_life_time_dispersion", 0.1f);
ConfigValueReadOnly<float> g_open_scale_dispersion("effect_open_obj/@star_scale_dispersion", 0.1f);
ConfigValueReadOnly<float> g_open_speed("effect_open_obj/@star_speed", 50.0f);
ConfigValueReadOnly<float> g_open_speed_dispersion("effect_open_obj/@speed_dispersion", 0.4f);
// A constant deceleration against the star's starting direction, not one that grows with speed. A
// star at speed 50 with friction 10 stops after 5 seconds and would then drift back.
ConfigValueReadOnly<float> g_open_friction("effect_open_obj/@friction", 0.0f);
ConfigValueReadOnly<float> g_open_gravitation("effect_open_obj/@gravitation", 0.0f);
ConfigValueReadOnly<float> g_open_contour_time("effect_open_obj/@stars_contour_time_creation", 0.0f);
// Inner stars per pixel of the picture's cell: 0.01 on an 80 by 60 cell gives 48.
ConfigValueReadOnly<float> g_open_inside_rate("effect_open_obj/@stars_inside_rate", 0.01f);
ConfigValueReadOnly<float> g_open_inside_time("effect_open_obj/@stars_inside_time_creation", 0.0f);
ConfigValueReadOnly<float> g_open_inside_life("effect_open_obj/@star_inside_life_time", 1.0f);
ConfigValueReadOnly<float> g_open_inside_life_dispersion("effect_open_obj/@star_inside_life_time_dispersion", 0.1f);
ConfigValueReadOnly<float> g_open_inside_scale_dispersion("effect_open_obj/@star_inside_scale_dispersion", 0.1f);

ConfigValueReadOnly<float> g_tip_interval("effect_tip/@stars_interval", 1.0f);
ConfigValueReadOnly<unsigned> g_tip_num_max("effect_tip/@stars_num_max", 200);
ConfigValueReadOnly<float> g_tip_life("effect_tip/@star_life_time", 1.0f);
// Kept in the configuration file; the tip stars' flight follows from their
// life time alone.
ConfigValueReadOnly<float> g_tip_speed("effect_tip/@star_speed", 50.0f);
ConfigValueReadOnly<float> g_tip_speed_dispersion("effect_tip/@speed_dispersion", 0.4f);

// The depth given to the stars themselves. Inside an effect they draw in list order whatever it
// is; on the play field the effect's own depth, set in its constructor, counts.
constexpr int star_depth = 5000;
// Brings a draw of 0 to 32767 to the range 0 to 1: 32767 * 32769 is 2^30 - 1, and over 2^30 that
// rounds to 1 in float, so the upper end can be reached.
constexpr float rand_to_unit = 32769.0f / 1073741824.0f;  // 32769 / 2^30

// The random values here all come from this one sequence, so adding, dropping or reordering a call
// changes the values of the stars made after it.
float rnd() { return float(platform::crt_rand()); }

// A star picture of the language skin; a missing one is logged and gives
// no stars.
Kiln::Image* star_image(const char* resource) {
    Kiln::Image* image = kiln::has_language_skin() ? kiln::skin().find_image(resource) : nullptr;
    if (!image) begin_expect() << "star image " << resource << end_line;
    return image;
}

// The life serves as both the end time and the animation's duration, so the picture's animation
// runs once over the star's life. The last three arguments after additive drawing mean star_depth,
// not looped, and drawn even when the display does not draw through 3D.
boost::shared_ptr<SpotRenderer> make_star(StarStore& store, Kiln::Image* image, const PointF& at, float rotation,
                                          const VectorF& velocity, const VectorF& acceleration, float life) {
    return store.make(image, at, rotation, velocity, acceleration, 0.0f, life, life, true, star_depth, false, true);
}

// One star at each outline point, started at once, all made in one store:
// `make(store, point)` makes each.
template <class Make>
TimedRenderers::Entries outline_stars(const std::vector<OutlinePoint>& points, Make&& make) {
    TimedRenderers::Entries stars;
    // One store for the whole outline keeps the lookup of the animation data to one, as long as
    // `make` uses a single picture.
    StarStore store;
    stars.reserve(points.size());
    for (const OutlinePoint& p : points) stars.push_back({0.0f, make(store, p)});
    return stars;
}

// Updates the children and moves every one left by `offset` in the same
// walk (every child of an effect is a star). What moves the effect does not
// depend on its stars, so the offset is known before they are updated. A
// started star is placed once, after the move: where it lay in between is
// never seen.
void update_and_move_stars(TimedRenderers& children, float dt, const VectorF& offset) {
    // The walk casts each child to SpotRenderer without a check, so no other kind of renderer may
    // be put in these lists. move_by() is needed even for a zero offset, because advance() leaves
    // the picture unplaced. Stars that have not started are moved too and so begin at the right
    // place.
    children.walk<SpotRenderer>(
        dt, [dt](SpotRenderer& star) { star.advance(dt); }, [&offset](SpotRenderer& star) { star.move_by(offset); });
}

}  // namespace

// The largest draw, 32767, gives about 6.28319, a full turn in radians.
float random_angle() { return rnd() * 0.00019175345f; }

// Runs from a at a draw of 0 to b at 32767; b may be below a.
float random_between(float a, float b) { return a + rnd() * (b - a) * rand_to_unit; }

// Spreads v evenly between v * (1 - d) and v * (1 + d). A d above 1 would let the result change
// sign.
float random_dispersed(float v, float d) { return v * (1.0f - d + rnd() * 2.0f * d * rand_to_unit); }

// Walks each ring of the picture's contour and notes a point every `step` pixels, with its
// distance along the ring and the ring's length. `corner` is added to the points, so they come out
// in the coordinates the caller uses for the picture.
std::vector<OutlinePoint> outline_points(Kiln::MemoryImage& image, float alpha_k, const PointF& corner,
                                         float interval, unsigned num_max, float* step_out) {
    const logic::Contour contour(image, alpha_k);
    float total = 0.0f;
    for (std::size_t r = 0; r < contour.rings().size(); ++r) total += contour.ring_length(r);
    // The interval is widened when it would give too many points: a total of 1000 with at most 200
    // points needs a step of 5, even if the interval is 1. With num_max at 0 the step is at least
    // the whole length.
    const float step = std::max(interval, num_max > 0 ? total / float(num_max) : total);
    if (step_out) *step_out = step;
    std::vector<OutlinePoint> points;
    // The inner loop moves on by `step` and needs it above 0. step_out has been written by then,
    // also when no points are returned.
    if (!(step > 0.0f)) return points;
    for (std::size_t r = 0; r < contour.rings().size(); ++r) {
        const float length = contour.ring_length(r);
        if (!(length > 0.0f)) continue;
        // Each ring starts again at 0, so its count is rounded up: two rings of 12 at step 5 give
        // 3 points each, 6 in all, though 24 / 5 is under 5. The result can therefore pass num_max
        // by up to one point per ring.
        for (float s = 0.0f; s < length; s += step) {
            const PointF p = contour.point_at(r, s);
            points.push_back({{corner.x + p.x, corner.y + p.y}, s, length});
        }
    }
    return points;
}

// --- TakeObjRenderer ---------------------------------------------------------------

TakeObjRenderer::TakeObjRenderer(EffectsHost& host, TimedRenderers::Entries stars, MemoryImagePtr image,
                                 const PointF& corner, const logic::Position& position)
    : EffectRendererSimple(host.game_desktop(), std::move(stars), 5200),
      m_host(host),
      m_image(std::move(image)),
      m_obj_position(position),
      m_last(corner),
      m_client(host.packet_sender()) {
    const PointF field = host.position_on_field(position);
    // The corner's distance from the object's place on the field is kept fixed. With the corner at
    // (120, 80) and the object at (100, 50) it is (20, 30); when the object moves to (90, 50) the
    // corner follows to (110, 80).
    m_offset = {corner.x - field.x, corner.y - field.y};
    // While this handler is connected, a sender asking whether the effects are finished gets
    // false.
    m_client.connect(logic::action_id::effects_finished, &on_effects_query);
}

// Both parts must be over, the fading picture and the stars. Without stars the fade alone decides.
bool TakeObjRenderer::is_finished() { return m_alpha <= 0.0f && m_children.empty(); }

void TakeObjRenderer::update(float dt) {
    const PointF field = m_host.position_on_field(m_obj_position);
    const PointF corner{field.x + m_offset.x, field.y + m_offset.y};
    // The shift is measured against the previous corner, so m_last may be overwritten only after
    // this call.
    update_and_move_stars(m_children, dt, {corner.x - m_last.x, corner.y - m_last.y});
    m_alpha -= config_plain_value(g_take_alpha_speed) * dt;
    m_last = corner;
}

void TakeObjRenderer::draw(Kiln::Graphics& g) {
    m_children.draw(g);
    // Leaves before save_state(), which keeps it paired with restore_state(). The stars are drawn
    // by now and lie under the picture.
    if (!m_image || m_alpha <= 0.0f) return;
    g.save_state();
    g.set_draw_mode(Kiln::DRAW_MODE_NORMAL);
    g.set_tint_images(true);
    // A black tint: the object fades out as a dark shape, with its alpha cut to a whole number.
    g.set_color(Kiln::Color(0, 0, 0, int(m_alpha)));
    draw_image_placed(g, m_image.get(), m_last.x, m_last.y);
    g.restore_state();
}

boost::shared_ptr<TakeObjRenderer> create_take_obj_effect(EffectsHost& host, const MemoryImagePtr& image,
                                                          const PointF& corner, const logic::Position& position) {
    // When the object's picture or the star picture is missing the list stays empty, and the
    // renderer is still made so that the fade and the query handler work.
    TimedRenderers::Entries stars;
    Kiln::Image* star = star_image("effect_take_obj");
    if (image && star) {
        const float life = config_plain_value(g_take_life);
        stars = outline_stars(outline_points(*image, 0.0f, corner, config_plain_value(g_take_interval),
                                             config_plain_value(g_take_num_max)),
                              [&](StarStore& store, const OutlinePoint& p) {
                                  // The stars stand still apart from following the object, and
                                  // share one life time, so they go out together.
                                  return make_star(store, star, p.point, random_angle(), {0, 0}, {0, 0}, life);
                              });
    }
    return boost::make_shared<TakeObjRenderer>(host, std::move(stars), image, corner, position);
}

// --- OpenObjRenderer ---------------------------------------------------------------

OpenObjRenderer::OpenObjRenderer(EffectsHost& host, TimedRenderers::Entries stars, const PointF& corner,
                                 const logic::Position& position, boost::function<void()> on_finished)
    : EffectRendererSimple(host.game_desktop(), std::move(stars), 5300),
      m_host(host),
      m_obj_position(position),
      m_last(corner),
      m_on_finished(std::move(on_finished)) {
    const PointF field = host.position_on_field(position);
    m_offset = {corner.x - field.x, corner.y - field.y};
}

// The callback also runs when the renderer is dropped before its stars are gone, as
// release_renderers() does. It may add renderers to the play field's list; both functions that
// release from that list allow for it.
OpenObjRenderer::~OpenObjRenderer() {
    if (!m_on_finished) return;
    // A destructor is noexcept by default, so an exception leaving it would end the program; it is
    // logged instead.
    try {
        m_on_finished();
    } catch (const std::exception& e) {
        begin_expect() << "open effect completion: " << e.what() << end_line;
    }
}

void OpenObjRenderer::update(float dt) {
    const PointF field = m_host.position_on_field(m_obj_position);
    const PointF corner{field.x + m_offset.x, field.y + m_offset.y};
    // The same following as in TakeObjRenderer, without a fading picture: the effect is finished
    // once its list of stars is empty.
    update_and_move_stars(m_children, dt, {corner.x - m_last.x, corner.y - m_last.y});
    m_last = corner;
}

boost::shared_ptr<OpenObjRenderer> create_open_obj_renderer(EffectsHost& host, const MemoryImagePtr& image,
                                                            const PointF& corner, const logic::Position& position,
                                                            boost::function<void()> on_finished) {
    // Without a picture the list stays empty, so the effect is finished from the start and
    // on_finished runs as soon as the renderer is released.
    TimedRenderers::Entries stars;
    if (image) {
        const float w = float(image->cell_width());
        const float h = float(image->cell_height());
        // Cut to a whole number, so small pictures may get no inner stars: 0.01 * 9 * 9 is 0.81
        // and gives 0.
        const int count = int(config_plain_value(g_open_inside_rate) * w * h);
        Kiln::Image* moving = star_image("effect_open_obj__star_moving");
        std::vector<OutlinePoint> outline;
        if (moving)
            outline = outline_points(*image, 0.0f, corner, config_plain_value(g_open_interval),
                                     config_plain_value(g_open_num_max));
        // Room for the moving and the inner stars (unused when a picture
        // turns out missing).
        StarStore store;
        // A negative count is raised to 0 here, since as a size_t it would become a huge request.
        stars.reserve(outline.size() + std::size_t(std::max(0, count)));
        if (moving) {
            const float creation = config_plain_value(g_open_contour_time);
            const float speed = config_plain_value(g_open_speed);
            const float dispersion = config_plain_value(g_open_speed_dispersion);
            const float friction = config_plain_value(g_open_friction);
            const float gravitation = config_plain_value(g_open_gravitation);
            for (const OutlinePoint& p : outline) {
                const float half = p.ring_length * 0.5f;
                // The shorter way round the ring to its first point, so the stars appear in two
                // fronts that leave that point and meet opposite it. On a ring of 100 with a
                // creation time of 0.5, arcs 20 and 80 both give t = 20 and a start of 0.5 * 20 /
                // 50 + 0.01 = 0.21. The half is above 0 because outline_points() skips rings
                // without length.
                const float t = p.arc < half ? p.arc : p.ring_length - p.arc;
                const float start = creation * t / half + 0.01f;
                // Angles from 0 to minus half a turn. With y growing downward the sine is 0 or
                // less, so the stars set off upward or sideways: a quarter turn gives (0, -1).
                const float a = rnd() * (-3.14159265f / 32767.0f);
                const VectorF dir{std::cos(a), std::sin(a)};
                // A speed of 50 with a dispersion of 0.4 gives 30 to 70.
                const float v = random_between((1.0f - dispersion) * speed, (1.0f + dispersion) * speed);
                const float life =
                    random_dispersed(config_plain_value(g_open_life), config_plain_value(g_open_life_dispersion));
                // Friction pulls against the starting direction and gravitation adds to y alone,
                // downward when positive.
                auto star = make_star(store, moving, p.point, random_angle(), {v * dir.x, v * dir.y},
                                      {-friction * dir.x, gravitation - friction * dir.y}, life);
                star->set_scale(random_dispersed(1.0f, config_plain_value(g_open_scale_dispersion)));
                stars.push_back({start, star});
            }
        }
        // The inner stars come after all the moving ones, so the store changes its picture once.
        // Mixing the two kinds would make it look up the animation data at every change.
        if (Kiln::Image* inside = star_image("effect_open_obj__star_inside")) {
            const float creation = config_plain_value(g_open_inside_time);
            for (int i = 0; i < count; ++i) {
                // Inner stars start at random moments from 0 up to the creation time, unlike the
                // ordered start along the outline.
                const float start = rnd() * creation / 32767.0f;
                // The place is drawn from the whole cell, so stars may also fall on its
                // transparent parts.
                const float x = random_between(0.0f, w);
                const float y = random_between(0.0f, h);
                const float life = random_dispersed(config_plain_value(g_open_inside_life),
                                                    config_plain_value(g_open_inside_life_dispersion));
                auto star =
                    make_star(store, inside, {corner.x + x, corner.y + y}, random_angle(), {0, 0}, {0, 0}, life);
                star->set_scale(random_dispersed(1.0f, config_plain_value(g_open_inside_scale_dispersion)));
                stars.push_back({start, star});
            }
        }
    }
    return boost::make_shared<OpenObjRenderer>(host, std::move(stars), corner, position, std::move(on_finished));
}

// --- EffectTipRenderer -------------------------------------------------------------

EffectTipRenderer::EffectTipRenderer(EffectsHost& host, TimedRenderers::Entries stars,
                                     boost::weak_ptr<TipTarget> target, const PointF& drawer_position)
    : EffectRendererSimple(host.game_desktop(), std::move(stars), 5100),
      m_target(std::move(target)),
      m_last(drawer_position) {}

// A target that is gone ends the effect at once, even with stars still in flight.
bool EffectTipRenderer::is_finished() { return m_target.expired() || m_children.empty(); }

void EffectTipRenderer::update(float dt) {
    if (auto target = m_target.lock()) {
        const PointF now = target->drawer_position();
        update_and_move_stars(m_children, dt, {now.x - m_last.x, now.y - m_last.y});
        m_last = now;
    } else {
        // Without a target there is no new position to follow, so the stars take an ordinary
        // update, which also places them.
        m_children.update(dt);
    }
}

boost::shared_ptr<EffectTipRenderer> create_tip_effect(EffectsHost& host, const MemoryImagePtr& image,
                                                       const logic::ObjDrawingParams& params,
                                                       const boost::weak_ptr<TipTarget>& target) {
    TimedRenderers::Entries stars;
    PointF corner{0.0f, 0.0f};
    // Holds the target for the rest of the function, so that it cannot go between the check and
    // the use. If it is already gone, no stars are made and the renderer is finished from the
    // start.
    const auto locked = target.lock();
    if (locked) corner = locked->drawer_position();
    Kiln::Image* star = star_image("effect_tip_star");
    if (locked && image && star) {
        const float life = config_plain_value(g_tip_life);
        const PointF c{corner.x + float(image->cell_width()) / 2, corner.y + float(image->cell_height()) / 2};
        stars = outline_stars(outline_points(*image, params.m_alpha, corner, config_plain_value(g_tip_interval),
                                             config_plain_value(g_tip_num_max)),
                              [&](StarStore& store, const OutlinePoint& p) {
                                  const VectorF out{p.point.x - c.x, p.point.y - c.y};
                                  // Over its life a star covers three quarters of its distance
                                  // from the picture's centre, whatever that life is. At 40 pixels
                                  // out with a life of 2 it flies at 15 per second, moves 30 and
                                  // ends 70 from the centre.
                                  const VectorF velocity{0.75f * out.x / life, 0.75f * out.y / life};
                                  return make_star(store, star, p.point, 0.0f, velocity, {0, 0}, life);
                              });
    }
    return boost::make_shared<EffectTipRenderer>(host, std::move(stars), target, corner);
}

// --- ExplosionRenderer -------------------------------------------------------------

ExplosionRenderer::ExplosionRenderer(EffectsHost& host, TimedRenderers::Entries stars, float scaling_speed,
                                     float scaling_accel, boost::function<void()> on_finished)
    : EffectRendererSimple(host.game_desktop(), std::move(stars), 5000),
      m_client(host.packet_sender()),
      m_on_finished(std::move(on_finished)),
      m_scaling_speed(scaling_speed),
      m_scaling_accel(scaling_accel) {
    // Answers the same query as TakeObjRenderer, so an explosion also counts as a running effect.
    m_client.connect(logic::action_id::effects_finished, &on_effects_query);
}

ExplosionRenderer::~ExplosionRenderer() {
    if (!m_on_finished) return;
    // Logged rather than passed on, for the same reason as in ~OpenObjRenderer.
    try {
        m_on_finished();
    } catch (const std::exception& e) {
        begin_expect() << "explosion completion: " << e.what() << end_line;
    }
}

void ExplosionRenderer::update(float dt) {
    // The scale follows from time alone: the stars take it as they are
    // updated.
    m_scaling_speed += m_scaling_accel * dt;
    // The scale does not drop below 1, but the scaling speed is not reset there: once negative, it
    // holds the scale at 1 until the acceleration has turned it round. From scale 1 at speed 2, a
    // dt of 0.1 gives 1.2.
    m_scale = std::max(1.0f, m_scale + m_scaling_speed * dt);
    const float scale = m_scale;
    // Here the stars take the full update(), because nothing moves them afterwards. As in
    // update_and_move_stars(), each child must be a SpotRenderer.
    m_children.walk<SpotRenderer>(
        dt, [dt](SpotRenderer& star) { star.update(dt); }, [scale](SpotRenderer& star) { star.set_scale(scale); });
}

boost::shared_ptr<ExplosionRenderer> create_explosion(EffectsHost& host, const PointF& centre,
                                                      const std::string& path) {
    kiln::Skin& skin = kiln::common_skin();
    const std::string fname = skin.string(path, "star_fname");
    const int num_rows = skin.integer(path, "num_rows");
    // This local hides the function star_image() for the rest of the body; the picture comes from
    // the host's image cache, not from the language skin.
    MemoryImagePtr star_image;
    if (TOVIK_EXPECT(num_rows > 0)) {
        star_image = host.image_cache().image(fname);
        // Set before the stars are made, since SpotRenderer reads the cell size once, in its
        // constructor.
        if (TOVIK_EXPECT(star_image)) star_image->rows = num_rows;
    }
    const float play = skin.real(path, "play_time");
    const int n = skin.integer(path, "stars_num");
    // Both intervals are held as vectors, with one bound in x and the other in y.
    const VectorF speed = math::to_vector2f(skin.string(path, "star_speed_interval"));
    const VectorF accel = math::to_vector2f(skin.string(path, "star_accel_interval"));
    const float scaling_speed = skin.real(path, "scaling_speed");
    const float scaling_accel = skin.real(path, "scaling_accel");

    TimedRenderers::Entries stars;
    if (star_image && star_image->cell_width() > 0 && star_image->cell_height() > 0) {
        StarStore store;
        stars.reserve(std::size_t(std::max(0, n)));
        for (int i = 0; i < n; ++i) {
            const float a = random_angle();
            const VectorF dir{std::cos(a), std::sin(a)};
            const float v = random_between(speed.x, speed.y);
            const float acc = random_between(accel.x, accel.y);
            // Velocity and acceleration share one direction, so an acceleration of the opposite
            // sign slows the star along its line and may bring it back. The play time is both life
            // and animation duration.
            stars.push_back({0.0f, store.make(star_image.get(), centre, random_angle(), VectorF{v * dir.x, v * dir.y},
                                              VectorF{acc * dir.x, acc * dir.y}, 0.0f, play, play, true, star_depth,
                                              false, true)});
        }
    }
    return boost::make_shared<ExplosionRenderer>(host, std::move(stars), scaling_speed, scaling_accel);
}

// --- TrophyAppearRenderer ----------------------------------------------------------

TrophyAppearRenderer::TrophyAppearRenderer(logic::GamePacketSender* sender, const core::Trophy& trophy,
                                           TimedRenderers::Entries stars, MemoryImagePtr image,
                                           const math::Point2<int>& corner, int depth, float alpha)
    : BasicRenderer(depth),
      m_trophy(trophy),
      m_image(std::move(image)),
      m_alpha(alpha),
      m_position(corner),
      m_stars(std::move(stars)),
      m_client(sender) {
    // Both handlers are connected before the announcement goes out, since the renderer's own
    // answer is part of the result read below.
    m_client.connect(trophy_announced_action, [this](logic::GameAction& a) { on_trophy_announced(a); });
    m_client.connect(trophy_shown_action, [this](logic::GameAction& a) { on_trophy_shown(a); });
    auto data = boost::make_shared<GameActionData_Trophy>(m_trophy);
    logic::GameAction action(trophy_announced_action, data);
    // Our own handler hears the announcement too; it leaves equal items alone.
    m_client.send(action);
    // The handlers write the highest index of the group into the shared data while send() runs. If
    // item 1 is announced while item 3 is on show, `highest` comes back as 3 and the new picture
    // is dropped; announcing item 5 makes the older renderer drop its own.
    if (m_trophy.item_index < data->highest) m_image.reset();
}

bool TrophyAppearRenderer::same_group(const core::Trophy& other) const {
    // Trophies without a group stand alone: even two empty group names do not match.
    if (m_trophy.group.empty() || m_trophy.group != other.group) return false;
    TOVIK_EXPECT(m_trophy.slot_index == other.slot_index);
    return true;
}

void TrophyAppearRenderer::on_trophy_announced(logic::GameAction& action) {
    auto data = action.data<GameActionData_Trophy>();
    if (!data || !same_group(data->trophy)) return;
    // A strictly higher item removes this picture for good, while the stars run on. For an equal
    // or lower one this renderer keeps its picture and reports its index.
    if (m_trophy.item_index < data->trophy.item_index)
        m_image.reset();
    else
        data->highest = std::max(data->highest, m_trophy.item_index);
}

void TrophyAppearRenderer::on_trophy_shown(logic::GameAction& action) {
    auto data = action.data<GameActionData_Trophy>();
    if (!data || !same_group(data->trophy)) return;
    // Unlike an announcement, this skips the picture for one draw and keeps it.
    if (m_trophy.item_index < data->trophy.item_index) m_hide_once = true;
}

void TrophyAppearRenderer::update(float dt) {
    m_stars.update(dt);
    // From the 0 that create_trophy_appear_effect() passes, the picture is fully opaque after one
    // second; the limit keeps alpha within a colour's range.
    m_alpha = std::min(255.0f, m_alpha + 255.0f * dt);
}

void TrophyAppearRenderer::draw(Kiln::Graphics& g) {
    m_stars.draw(g);
    if (m_hide_once) {
        // The flag is used up by this draw, so staying hidden takes a new trophy_shown_action
        // before each one. The stars have been drawn regardless.
        m_hide_once = false;
        return;
    }
    if (!m_image) return;
    g.save_state();
    g.set_draw_mode(Kiln::DRAW_MODE_NORMAL);
    g.set_tint_images(true);
    // A white tint leaves the picture's colours as they are, so only the alpha changes.
    g.set_color(Kiln::Color(255, 255, 255, int(m_alpha)));
    g.draw_image(m_image.get(), m_position.x, m_position.y);
    g.restore_state();
}

boost::shared_ptr<TrophyAppearRenderer> create_trophy_appear_effect(logic::GamePacketSender* sender,
                                                                    const core::Trophy& trophy,
                                                                    const MemoryImagePtr& image,
                                                                    const math::Point2<int>& corner, int depth) {
    TimedRenderers::Entries stars;
    // Uses the star picture and settings of the taken object effect, with the stars standing still
    // along the trophy's outline.
    Kiln::Image* star = star_image("effect_take_obj");
    if (image && star) {
        const float life = config_plain_value(g_take_life);
        const PointF at{float(corner.x), float(corner.y)};
        stars = outline_stars(
            outline_points(*image, 0.0f, at, config_plain_value(g_take_interval), config_plain_value(g_take_num_max)),
            [&](StarStore& store, const OutlinePoint& p) {
                return make_star(store, star, p.point, random_angle(), {0, 0}, {0, 0}, life);
            });
    }
    return boost::make_shared<TrophyAppearRenderer>(sender, trophy, std::move(stars), image, corner, depth, 0.0f);
}

}  // namespace tovik::game::gui
