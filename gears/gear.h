// One gear of the gears game: a toothed wheel of one of the settings' gear
// types with its picture, its shadow and its angle. It lies loose, is held
// by the player, slides onto an axis (attaching), sits on one (attached) or
// slides off one (detaching). A turn passes from gear to gear with the gear
// ratio; a gear only takes its neighbour's turn once its teeth have engaged
// (its link to that neighbour is connected), and engaging snaps it into
// mesh with one "gears_connected" sound.
//
// Geometry of a type of n teeth: rr the root radius, rt the tip radius,
// al0 = l0 / rr the angle of a tooth's root, ad = d / rr of a gap, the
// pitch al0 + ad = 2 pi / n. Tooth 0's root runs from the gear's angle to
// angle + al0, gap 0 on to angle + al0 + ad, and so on. A picture pixel in
// direction phi from the picture's centre shows in direction phi + angle.
#pragma once

#include <memory>
#include <vector>

#include "tovik/geometry.h"

namespace Kiln {
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::gears {

class Gears;
class GearsSettings;
class Gear;

using PointF = math::Point2<float>;

enum class GearState { free = 0, attaching = 1, attached = 2, detaching = 3 };

// The single-precision pi and 2 pi the gears work with.
constexpr float gear_pi = 3.1415927f;
constexpr float gear_two_pi = 6.2831855f;

// x brought into [lo, hi) by whole periods. Ends for any input: a value that
// is not finite gives lo, one many periods away is first reduced by fmod.
float wrap(float x, float lo, float hi);
// 0 for 0, 1 above, -1 otherwise.
float sgn(float x);

struct GearLink {
    bool connected = false;
    bool side = false;
    std::weak_ptr<Gear> neighbour;
    PointF neighbour_position{0.0f, 0.0f};
    float previous_e = gear_pi;  // pi: none yet
    float previous_g = gear_pi;
};

// A disc of the screen (target pixels, translation applied) that a gear's
// picture covers opaquely: whatever was drawn there before the gear is
// hidden by it.
struct OpaqueDisc {
    PointF centre{0.0f, 0.0f};
    float radius = 0.0f;
};

class Gear {
public:
    static constexpr const char* catch_attached_sound = "data//sound//game//gears//element_catch_attached";
    static constexpr const char* catch_free_sound = "data//sound//game//gears//element_catch_free";
    static constexpr const char* release_attaching_sound = "data//sound//game//gears//element_release_attaching";
    static constexpr const char* release_free_sound = "data//sound//game//gears//element_release_free";
    static constexpr const char* connected_sound = "data//sound//game//gears//gears_connected";
    // A picture pixel belongs to the gear from this alpha on.
    static constexpr unsigned hit_alpha = 250;

    // Raises "Неверный тип шестеренки: " + type for a type the settings do
    // not have. Loads the picture and its "_shadow" (or takes the game's
    // generated disc).
    Gear(Gears& owner, unsigned type);
    ~Gear();
    Gear(const Gear&) = delete;
    Gear& operator=(const Gear&) = delete;

    void set_position(const PointF& p) { m_position = p; }
    const PointF& position() const { return m_position; }
    // Attached at once, at the point.
    void place_on_axis(const PointF& p);

    bool is_free() const { return m_state == GearState::free; }
    bool is_attached() const { return m_state == GearState::attached; }
    bool is_on_axis() const { return m_state == GearState::attaching || m_state == GearState::attached; }
    bool is_grabbed() const { return m_grabbed; }
    GearState state() const { return m_state; }

    void start_attach(const PointF& axis);
    // Off the axis, held at `cursor`; every link is dropped.
    void start_detach(const PointF& cursor);
    // The player's press at `cursor` and release.
    void grab(const PointF& cursor);
    void release();
    void update(float dt);

    void rotate(float delta);
    void propagate_rotation(float old_angle, const Gear* excluded);
    void receive_rotation(Gear& source, float source_old_angle);

    bool hit(const PointF& p) const;
    PointF shadow_position() const;

    void draw(Kiln::Graphics& g);
    void draw_shadow(Kiln::Graphics& g);
    // The shadow without its parts that lie wholly inside one of the discs
    // (pictures drawn over it later hide them).
    void draw_shadow(Kiln::Graphics& g, const std::vector<OpaqueDisc>& hidden);
    // The disc the gear's picture covers opaquely when drawn with `g` (its
    // picture's opaque middle, less the reach of the filter), or false when
    // it covers nothing for certain (translucent, additive, no picture).
    bool opaque_disc(const Kiln::Graphics& g, OpaqueDisc& out) const;
    // The tooth outline overlay, drawn from the tooth settings.
    std::shared_ptr<Kiln::MemoryImage> build_outline() const;

    GearLink& link_to(Gear& neighbour);
    GearLink* find_link(const Gear& neighbour);
    void update_link(Gear& source, float l, float e, float g);
    void prune_links();
    const std::vector<GearLink>& links() const { return m_links; }

    unsigned type() const { return m_type; }
    float angle() const { return m_angle; }
    void set_angle(float a) { m_angle = a; }
    float alpha() const { return m_alpha; }
    float progress() const { return m_progress; }
    float speed() const { return m_speed; }
    const PointF& from() const { return m_from; }
    const PointF& to() const { return m_to; }
    const std::shared_ptr<Kiln::MemoryImage>& image() const { return m_image; }
    const std::shared_ptr<Kiln::MemoryImage>& shadow() const { return m_shadow; }

    // The type's geometry.
    unsigned teeth() const;
    float root_radius() const;
    float tip_radius() const;
    float al0() const;
    float ad() const;
    float pitch() const { return al0() + ad(); }

private:
    const GearsSettings& settings() const;
    void move(float dt);
    void turn_neighbours_into_mesh(float step);
    void set_result() const;
    void update_alpha();
    // Picture drawn with its centre at `centre`, turned by the angle, in the
    // gear's alpha; a plain copy when unturned at whole pixels.
    void draw_turned(Kiln::Graphics& g, Kiln::MemoryImage& picture, const PointF& centre, bool tinted) const;

    Gears& m_owner;
    unsigned m_type;
    std::shared_ptr<Kiln::MemoryImage> m_image;
    std::shared_ptr<Kiln::MemoryImage> m_shadow;
    std::shared_ptr<Kiln::MemoryImage> m_outline;
    // The radius about the picture's centre inside which every pixel is
    // opaque, with the picture's change count it was measured at.
    mutable float m_opaque_radius = -1.0f;
    mutable int m_opaque_changes = 0;
    PointF m_position{0.0f, 0.0f};
    float m_angle = 0.0f;
    bool m_grabbed = false;
    PointF m_grab_offset{0.0f, 0.0f};
    GearState m_state = GearState::free;
    float m_progress = 0.0f;
    float m_speed = 0.0f;
    PointF m_from{0.0f, 0.0f};
    PointF m_to{0.0f, 0.0f};
    std::vector<GearLink> m_links;
    float m_alpha = 255.0f;
};

// How far X's nearest gap middle lies from the direction to P, in [-pi, pi).
float gear_phase(const Gear& x, const PointF& p);
// The gap phase X needs to mesh with S (centre P) at S's angle A.
float required_phase(const Gear& s, const Gear& x, const PointF& p, float a);

}  // namespace tovik::gears
