/*
 * Moves, meshes and draws a toothed wheel. update carries the slide on or off an axis and
 * refreshes what depends on the position, while grab and release start the player's part of it. A
 * turn enters through rotate, is handed on by propagate_rotation and taken up by receive_rotation,
 * which calls back into propagate_rotation, so it spreads gear by gear. Whether a neighbour
 * follows depends on the links, which compare the phase a gear has with the phase it needs. The
 * angle must be changed before a turn is propagated, because the receivers work out the turn from
 * the old angle and the current one.
 */
#include "gears/gear.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gears/gears.h"
#include "platform/text.h"
#include "tovik/exception.h"

namespace tovik::gears {

namespace {

float squared(float x) { return x * x; }

float distance_squared(const PointF& a, const PointF& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Truncated toward zero; 0 for what no pixel can be (not finite, far away).
int whole_pixel(float v) { return std::fabs(v) <= 1.0e6f ? int(v) : 0; }

bool has_pixels(const std::shared_ptr<Kiln::MemoryImage>& image) {
    return image && image->width > 0 && image->height > 0 && image->pixels();
}

// m + sgn(m) / 2 truncated: the nearest whole number, halves away from 0.
float nearest_whole(float m) { return std::trunc(m + sgn(m) / 2.0f); }

const std::string& wrong_type_text() {
    static const std::string text = platform::utf8_to_cp1251("Неверный тип шестеренки: ");
    return text;
}

}  // namespace

float sgn(float x) { return x == 0.0f ? 0.0f : x > 0.0f ? 1.0f : -1.0f; }

// Only values more than one period outside the range go through fmod; the short loops do the rest.
// For [0, 2 pi), 20 becomes about 1.15, while -20 becomes -1.15 after fmod and 5.13 after one
// added period. The last test returns lo if rounding still leaves x outside.
float wrap(float x, float lo, float hi) {
    if (!std::isfinite(x)) return lo;
    const float span = hi - lo;
    if (x < lo - span || x >= hi + span) x = lo + std::fmod(x - lo, span);
    for (int i = 0; i < 4 && x < lo; ++i) x += span;
    for (int i = 0; i < 4 && x >= hi; ++i) x -= span;
    return x >= lo && x < hi ? x : lo;
}

float gear_phase(const Gear& x, const PointF& p) {
    const float theta = std::atan2(p.y - x.position().y, p.x - x.position().x);
    const float g0 = x.angle() + x.al0() + x.ad() / 2.0f;
    const float pitch = x.pitch();
    const float k = nearest_whole((theta - g0) / pitch);
    return wrap(g0 + k * pitch - theta, -gear_pi, gear_pi);
}

// Finds how far the nearest tooth middle of S lies from the line of centres, then scales it by the
// gear ratio and flips its sign, since meshed gears turn opposite ways. A tooth 6 degrees short of
// the line on 18 teeth asks 3 degrees of a gear with 36. X must have teeth. P is passed apart from
// S so that a gear still sliding can be measured at its destination.
float required_phase(const Gear& s, const Gear& x, const PointF& p, float a) {
    const float theta = std::atan2(x.position().y - p.y, x.position().x - p.x);
    const float l = a + s.al0() / 2.0f;
    const float pitch = s.pitch();
    const float k = nearest_whole((theta - l) / pitch);
    const float u = wrap(l + k * pitch - theta, -gear_pi, gear_pi);
    return wrap(-u * float(s.teeth()) / float(x.teeth()), -gear_pi, gear_pi);
}

// The type is checked before it indexes gear_types. A picture without pixels is dropped here, so
// the rest of the class needs to test only for null.
Gear::Gear(Gears& owner, unsigned type) : m_owner(owner), m_type(type) {
    const GearsSettings& s = settings();
    if (!s.has_type(type))
        throw_runtime_error(SourceLocation{"gears/Gear", __LINE__, "tovik::gears::Gear::Gear"},
                            wrong_type_text() + std::to_string(type));
    const std::string path = s.gears_images_dir + "/" + s.gear_types[type].image;
    m_image = owner.load_image(path, false);
    if (!has_pixels(m_image)) m_image.reset();
    m_shadow = owner.load_image(path + "_shadow", false);
    if (!has_pixels(m_shadow)) m_shadow = owner.generated_shadow(type);
}

Gear::~Gear() = default;

const GearsSettings& Gear::settings() const { return m_owner.gears_settings(); }

unsigned Gear::teeth() const { return settings().teeth(m_type); }
float Gear::root_radius() const { return settings().root_radius(m_type); }
float Gear::tip_radius() const { return settings().tip_radius(m_type); }
float Gear::al0() const { return settings().l0 / root_radius(); }
float Gear::ad() const { return settings().d / root_radius(); }

// Makes no links: gears placed this way engage later, when a turn reaches them through
// receive_rotation.
void Gear::place_on_axis(const PointF& p) {
    m_state = GearState::attached;
    m_position = p;
}

void Gear::start_attach(const PointF& axis) {
    m_from = m_position;
    m_to = axis;
    m_state = GearState::attaching;
    m_progress = 0.0f;
    m_speed = settings().initial_speed;
}

// The gear is lifted against the free shadow shift, so its shadow ends where the gear sat: from
// (100, 100) with a shift of (5, 8) it goes to (95, 92), and its shadow falls on (100, 100). Only
// this gear's links are cleared here; the neighbours drop theirs in prune_links once it has moved.
void Gear::start_detach(const PointF& cursor) {
    const math::Vector2<float> shift = settings().shadow_shift_free;
    m_from = m_position;
    m_to = {m_position.x - shift.x, m_position.y - shift.y};
    m_grabbed = true;
    m_grab_offset = {m_position.x - cursor.x, m_position.y - cursor.y};
    m_state = GearState::detaching;
    m_progress = 0.0f;
    m_speed = settings().initial_speed;
    m_links.clear();
}

// A gear on the start or finish axis stays there, though the sound still plays. The offset keeps
// the grabbed point under the cursor instead of jumping the centre to it. A press on a sliding
// gear does nothing.
void Gear::grab(const PointF& cursor) {
    if (m_state == GearState::attached) {
        const int axis = m_owner.axis_of(*this);
        const GearsSettings& s = settings();
        if (axis != int(s.start_point) && axis != int(s.finish_point)) m_owner.detach(*this, cursor);
        m_owner.play(catch_attached_sound);
    }
    if (m_state == GearState::free) {
        m_grabbed = true;
        m_grab_offset = {m_position.x - cursor.x, m_position.y - cursor.y};
        m_owner.play(catch_free_sound);
    }
}

// A gear let go while still detaching is not attached; its slide runs on and ends in the free
// state. The state is read again after attach, so the sound tells whether the gear has begun to
// slide onto an axis.
void Gear::release() {
    if (!m_grabbed) return;
    m_grabbed = false;
    if (m_state == GearState::free && m_owner.can_attach(*this)) m_owner.attach(*this);
    m_owner.play(m_state == GearState::attaching ? release_attaching_sound : release_free_sound);
}

void Gear::rotate(float delta) {
    const float old = m_angle;
    m_angle += delta;
    propagate_rotation(old, nullptr);
}

void Gear::propagate_rotation(float old_angle, const Gear* excluded) {
    // The mesh is a forest (closed loops are refused), so the passing ends;
    // the depth bound only guards against a broken invariant.
    if (!m_owner.enter_propagation()) return;
    // The excluded gear is the one the turn came from; without that test the turn would be handed
    // straight back. Gears still sliding are passed over.
    for (const std::weak_ptr<Gear>& weak : m_owner.meshing_gears(*this, true)) {
        const std::shared_ptr<Gear> n = weak.lock();
        if (n && n.get() != excluded && n->is_attached()) n->receive_rotation(*this, old_angle);
    }
    m_owner.leave_propagation();
}

// A connected gear turns by the gear ratio in the opposite sense: 0.3 rad from 12 teeth gives
// -0.15 rad on 24. An unconnected one first lets update_link decide whether the teeth have met
// during this turn, and stays still if they have not. On engaging it turns by g - l instead, which
// brings its phase exactly to the one required at the source's new angle.
void Gear::receive_rotation(Gear& source, float source_old_angle) {
    // A gear without teeth neither takes nor gives a turn (its ratio would
    // divide by 0).
    if (teeth() == 0 || source.teeth() == 0) return;
    const float saved = m_angle;
    bool just = false;
    float correction = 0.0f;
    const GearLink* link = find_link(source);
    if (!link || !link->connected) {
        const float e = required_phase(source, *this, source.position(), source_old_angle);
        const float g = required_phase(source, *this, source.position(), source.angle());
        const float l = gear_phase(*this, source.position());
        update_link(source, l, e, g);
        // update_link may have added the link to the vector, so the pointer is looked up afresh.
        link = find_link(source);
        if (link && link->connected) {
            correction = g - l;
            m_owner.play(connected_sound);
            just = true;
        }
    }
    if (link && link->connected)
        m_angle += just ? correction
                        : -(source.angle() - source_old_angle) * float(source.teeth()) / float(teeth());
    // Passes the turn on with this gear's own old angle, and ends the chain where nothing has
    // moved.
    if (m_angle != saved) propagate_rotation(saved, &source);
}

// Returns the existing link or appends one that remembers where the neighbour stands now, which
// prune_links checks later. The reference points into m_links and is good only until that vector
// next changes.
GearLink& Gear::link_to(Gear& neighbour) {
    if (GearLink* link = find_link(neighbour)) return *link;
    GearLink link;
    link.neighbour = m_owner.find_gear(neighbour);
    link.neighbour_position = neighbour.position();
    m_links.push_back(link);
    return m_links.back();
}

GearLink* Gear::find_link(const Gear& neighbour) {
    for (GearLink& link : m_links)
        if (link.neighbour.lock().get() == &neighbour) return &link;
    return nullptr;
}

// l is the phase this gear has; e and g are the phases needed before and after the source's turn.
// The teeth meet when the needed phase sweeps over the present one: with e = 0.10, g = 0.16 and l
// = 0.14, f is 0.04 and q is 0.06, so the link connects. Nothing here clears connected; a link
// ends by being removed.
void Gear::update_link(Gear& source, float l, float e, float g) {
    GearLink& link = link_to(source);
    // Kept before link.side is overwritten, because a change of side between two turns also counts
    // as a meeting.
    const bool side_before = link.side;
    const float f = l - e;
    const float q = g - e;
    link.side = sgn(f) == sgn(q);
    if (link.previous_e != gear_pi) {
        if (sgn(e - link.previous_g) != sgn(link.previous_g - link.previous_e)) {
            if (side_before)
                link.connected = true;
            else
                link.side = true;
        }
    }
    link.previous_e = e;
    link.previous_g = g;
    if (side_before && !link.side)
        link.connected = true;
    else if (sgn(f) == sgn(q) && std::fabs(q) >= std::fabs(f))
        link.connected = true;
}

// Exact comparison is enough, as a resting gear's position is not recomputed. The last link fills
// the hole, so the order is not kept and the index stays put after a removal to test the link
// moved in.
void Gear::prune_links() {
    for (std::size_t i = 0; i < m_links.size();) {
        const std::shared_ptr<Gear> n = m_links[i].neighbour.lock();
        if (!n || n->position().x != m_links[i].neighbour_position.x ||
            n->position().y != m_links[i].neighbour_position.y) {
            m_links[i] = m_links.back();
            m_links.pop_back();
        } else {
            ++i;
        }
    }
}

// The order matters: the cursor is applied first, then the slide, and the links, the result and
// the alpha are worked out from the position that gives. Wrapping the angle is not propagated,
// since whole turns leave the teeth where they were.
void Gear::update(float dt) {
    m_angle = wrap(m_angle, 0.0f, gear_two_pi);
    const GearsSettings& s = settings();
    if (m_grabbed) {
        const math::Point2<int> cursor = m_owner.cursor_position();
        const PointF c{float(cursor.x) + m_grab_offset.x, float(cursor.y) + m_grab_offset.y};
        if (m_state == GearState::free) {
            m_position = c;
        } else {
            // During a slide the cursor carries both ends of the path along, so a held gear
            // follows the hand without losing its progress.
            m_from = c;
            m_to = {c.x - s.shadow_shift_free.x, c.y - s.shadow_shift_free.y};
        }
    }
    if (m_state == GearState::attaching || m_state == GearState::detaching) move(dt);
    prune_links();
    set_result();
    update_alpha();
}

// Speed and progress are measured in fractions of the path. The braking distance is v * t - b * t
// * t / 2 with t = v / b: at speed 2 and braking 4 it is 0.5, so braking starts halfway. Until
// then the gear accelerates up to speed_max.
void Gear::move(float dt) {
    const GearsSettings& s = settings();
    const float b = s.back_acceleration;
    const float t = m_speed / b;
    const float stop = m_speed * t - t * b * t * 0.5f;
    if (stop + m_progress >= 1.0f) {
        m_speed = m_speed - dt * b;
    } else {
        m_speed = m_speed + dt * s.acceleration;
        if (!(m_speed < s.speed_max)) m_speed = s.speed_max;
    }
    const float step = dt * m_speed;
    m_progress += step;
    // Clamping to exactly 1 is what lets the equality tests for the end of the slide work.
    if (m_progress > 1.0f) m_progress = 1.0f;
    m_position = {m_from.x + (m_to.x - m_from.x) * m_progress, m_from.y + (m_to.y - m_from.y) * m_progress};
    if (m_state == GearState::attaching) turn_neighbours_into_mesh(step);
    if (m_progress == 1.0f) {
        if (m_state == GearState::detaching) {
            const math::Point2<int> cursor = m_owner.cursor_position();
            // The old offset was taken at the start of the slide. Measuring it again keeps a held
            // gear from jumping back when the free branch of update next places it by the cursor.
            m_grab_offset = {m_position.x - float(cursor.x), m_position.y - float(cursor.y)};
            m_state = GearState::free;
        } else {
            m_state = GearState::attached;
        }
    }
}

// Turns the resting neighbours so that their gaps face this gear's teeth when it arrives, hence
// m_to and not the present position. Driven neighbours are left alone, and gears without teeth are
// skipped to avoid a division by 0.
void Gear::turn_neighbours_into_mesh(float step) {
    for (const std::weak_ptr<Gear>& weak : m_owner.meshing_gears(*this, false)) {
        const std::shared_ptr<Gear> n = weak.lock();
        if (!n || !n->is_attached() || m_owner.is_driven(*n) || n->teeth() == 0 || teeth() == 0) continue;
        float correction = required_phase(*this, *n, m_to, m_angle) - gear_phase(*n, m_to);
        // Takes the share of the correction that this step has in the path still left: a step of
        // 0.1 from progress 0.5 takes a fifth. The last step takes all that remains.
        if (m_progress < 1.0f) correction *= step / (1.0f - (m_progress - step));
        const float old = n->angle();
        n->m_angle += correction;
        // Nobody needs excluding: this gear is still attaching, so the turn cannot come back to
        // it.
        n->propagate_rotation(old, nullptr);
        if (m_progress == 1.0f) {
            // Both directions are connected, so later turns pass by the ratio at once, without a
            // second snap or sound.
            link_to(*n).connected = true;
            n->link_to(*this).connected = true;
        }
    }
}

// Gives the owner 2 for a held gear and 1 for a resting one under the cursor that is not on the
// start or finish axis. In other cases the owner's result is left as it is.
void Gear::set_result() const {
    if (m_grabbed) {
        m_owner.set_result(2);
        return;
    }
    if (m_state != GearState::free && m_state != GearState::attached) return;
    if (m_owner.gear_under_cursor() != this) return;
    const int axis = m_owner.axis_of(*this);
    const GearsSettings& s = settings();
    if (axis != int(s.start_point) && axis != int(s.finish_point)) m_owner.set_result(1);
}

// A loose gear fades as it nears a free axis, from 255 at the tip radius down to alpha_min on the
// axis. With alpha_min 155 and a tip radius of 50, a distance of 25 gives 205. The division is
// reached only when the radius is not 0.
void Gear::update_alpha() {
    const float alpha_min = settings().alpha_min;
    switch (m_state) {
        case GearState::free: {
            const int a = m_owner.nearest_free_axis(*this);
            m_alpha = 255.0f;
            if (a >= 0) {
                const float d2 = distance_squared(m_owner.axis_position(a), m_position);
                const float rt = tip_radius();
                if (squared(rt) > d2) m_alpha = alpha_min + std::sqrt(d2) * (255.0f - alpha_min) / rt;
            }
            break;
        }
        case GearState::attaching: m_alpha = alpha_min + (255.0f - alpha_min) * m_progress; break;
        case GearState::attached: m_alpha = 255.0f; break;
        case GearState::detaching: m_alpha = alpha_min + (1.0f - m_progress) * (255.0f - alpha_min); break;
    }
}

// Turns the point back by the gear's angle and looks up the picture's pixel there. At a quarter
// turn, a point 10 below the centre reads the pixel 10 to the right of the picture's centre.
// Without a picture the root circle decides.
bool Gear::hit(const PointF& p) const {
    const float dx = p.x - m_position.x;
    const float dy = p.y - m_position.y;
    if (!m_image) return squared(root_radius()) >= dx * dx + dy * dy;
    const float w = float(m_image->width);
    const float h = float(m_image->height);
    const float phi = std::atan2(dy, dx) - m_angle;
    const float rho = std::sqrt(dx * dx + dy * dy);
    const float fx = std::trunc(rho * std::cos(phi) + w / 2.0f);
    const float fy = std::trunc(rho * std::sin(phi) + h / 2.0f);
    // Written as a negated test so that a NaN coordinate also counts as a miss.
    if (!(fx >= 0.0f && fx < w && fy >= 0.0f && fy < h)) return false;
    const std::uint32_t pixel =
        m_image->pixels()[std::size_t(fy) * std::size_t(m_image->width) + std::size_t(fx)];
    return (pixel >> 24) >= hit_alpha;
}

PointF Gear::shadow_position() const {
    const math::Vector2<float> f = settings().shadow_shift_free;
    const math::Vector2<float> a = settings().shadow_shift_attached;
    math::Vector2<float> shift = f;
    switch (m_state) {
        case GearState::free: shift = f; break;
        case GearState::attached: shift = a; break;
        case GearState::attaching: shift = f + (a - f) * m_progress; break;
        case GearState::detaching: shift = a + (f - a) * m_progress; break;
    }
    return {m_position.x + shift.x, m_position.y + shift.y};
}

void Gear::draw_turned(Kiln::Graphics& g, Kiln::MemoryImage& picture, const PointF& centre, bool tinted) const {
    const float w = float(picture.width);
    const float h = float(picture.height);
    const float x = centre.x - w / 2.0f;
    const float y = centre.y - h / 2.0f;
    // Nothing of a picture that far away is on the screen.
    if (!(std::fabs(x) < 1.0e6f && std::fabs(y) < 1.0e6f)) return;
    // The tint and the colour belong to the caller and are put back after drawing.
    const bool tint_before = g.tint_images;
    const Kiln::Color colour_before = g.color;
    const int alpha = tinted ? std::clamp(whole_pixel(m_alpha), 0, 255) : 255;
    g.tint_images = alpha < 255;
    if (g.tint_images) g.color = Kiln::Color(255, 255, 255, alpha);
    // Unturned at whole pixels, the plain copy gives the same pixels.
    if (m_angle == 0.0f && x == std::floor(x) && y == std::floor(y))
        g.draw_image(&picture, int(x), int(y));
    else
        g.draw_image_rotated_at_float(&picture, x, y, -double(m_angle), w / 2.0f, h / 2.0f);
    g.tint_images = tint_before;
    g.color = colour_before;
}

void Gear::draw_shadow(Kiln::Graphics& g) {
    if (m_shadow) draw_turned(g, *m_shadow, shadow_position(), true);
}

bool Gear::opaque_disc(const Kiln::Graphics& g, OpaqueDisc& out) const {
    if (!m_image || g.draw_mode != Kiln::DRAW_MODE_NORMAL || std::clamp(whole_pixel(m_alpha), 0, 255) < 255)
        return false;
    Kiln::MemoryImage& picture = *m_image;
    // Scanning the whole picture is costly, so the radius is kept until the picture's change count
    // differs; -1 means not measured yet.
    if (m_opaque_radius < 0.0f || m_opaque_changes != picture.change_count) {
        // The distance from the picture's centre to the nearest pixel that
        // is not opaque (to the nearest point of its square), the picture's
        // edge counting as such.
        const float cx = float(picture.width) / 2.0f, cy = float(picture.height) / 2.0f;
        float nearest = std::min(std::min(cx, cy), std::min(float(picture.width) - cx, float(picture.height) - cy));
        const std::uint32_t* pixels = picture.pixels();
        for (int y = 0; pixels && y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                if ((pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)] >> 24) == 255) continue;
                // The distance along one axis from the centre to the pixel's square, 0 if the
                // centre lies within its span. With cx = 32, column 40 gives 8 and column 20 gives
                // 32 - 21 = 11.
                const float dx = std::max({float(x) - cx, cx - float(x + 1), 0.0f});
                const float dy = std::max({float(y) - cy, cy - float(y + 1), 0.0f});
                nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
            }
        m_opaque_radius = pixels ? nearest : 0.0f;
        m_opaque_changes = picture.change_count;
    }
    // A drawn pixel reads the texels of a 2 x 2 square from its sample
    // point, all of them within 2 sqrt(2) of it: the pixels whose corner
    // lies 3 pixels inside the opaque middle are drawn opaque whatever the
    // angle and the fraction of the position.
    const float radius = m_opaque_radius - 3.0f;
    if (!(radius > 0.0f)) return false;
    out = {{m_position.x + g.trans_x, m_position.y + g.trans_y}, radius};
    return std::fabs(out.centre.x) < 1.0e6f && std::fabs(out.centre.y) < 1.0e6f;
}

void Gear::draw_shadow(Kiln::Graphics& g, const std::vector<OpaqueDisc>& hidden) {
    if (!m_shadow) return;
    const PointF at = shadow_position();
    // The shadow's reach on the screen, turned any way.
    const float reach = std::hypot(float(m_shadow->width), float(m_shadow->height)) / 2.0f + 2.0f;
    const float left = at.x + g.trans_x - reach, right = at.x + g.trans_x + reach;
    const float top = at.y + g.trans_y - reach, bottom = at.y + g.trans_y + reach;
    // Nothing to hide, or bounds too large or not finite to cut into bands: the whole shadow is
    // drawn.
    if (hidden.empty() || !(std::fabs(left) < 1.0e6f && std::fabs(top) < 1.0e6f && right - left < 1.0e4f)) {
        draw_shadow(g);
        return;
    }
    // Bands of rows; in each, the columns whose pixels lie inside a disc on
    // every row of the band are left out, the rest drawn clipped. A run of
    // bands that hides nothing is drawn in one piece.
    const Kiln::Rect clip = g.clip;
    const int x0 = int(std::floor(left)), x1 = int(std::ceil(right));
    const int y0 = int(std::floor(top)), y1 = int(std::ceil(bottom));
    constexpr int band = 8;
    std::vector<std::pair<int, int>> gaps;
    int whole_from = y0;
    auto draw_piece = [&](int px0, int py0, int px1, int py1) {
        if (px1 <= px0 || py1 <= py0) return;
        // Each piece narrows the caller's clip and draws the same shadow at the same place, so the
        // pieces join without a seam.
        g.clip = clip.intersect(Kiln::Rect(px0, py0, px1 - px0, py1 - py0));
        if (!g.clip.is_empty()) draw_turned(g, *m_shadow, at, true);
    };
    for (int by = y0; by < y1; by += band) {
        const int by1 = std::min(by + band, y1);
        gaps.clear();
        for (const OpaqueDisc& d : hidden) {
            // The band's row farthest from the disc's centre decides, so the gap holds for every
            // row of the band.
            const float dy = std::max(std::fabs(float(by) - d.centre.y), std::fabs(float(by1 - 1) - d.centre.y));
            if (!(dy < d.radius)) continue;
            const float h = std::sqrt(d.radius * d.radius - dy * dy);
            // b is one past the last hidden column: centre 100 and h 10.5 give columns 90 to 110,
            // so a is 90 and b is 111.
            const int a = int(std::ceil(d.centre.x - h)), b = int(std::floor(d.centre.x + h)) + 1;
            if (b > a) gaps.emplace_back(a, b);
        }
        if (gaps.empty()) continue;
        draw_piece(x0, whole_from, x1, by);
        whole_from = by1;
        std::sort(gaps.begin(), gaps.end());
        int from = x0;
        for (const auto& [a, b] : gaps) {
            draw_piece(from, by, std::min(a, x1), by1);
            // Gaps may overlap or lie within one another, so the sweep must not step back.
            from = std::max(from, b);
        }
        draw_piece(from, by, x1, by1);
    }
    draw_piece(x0, whole_from, x1, y1);
    g.clip = clip;
}

void Gear::draw(Kiln::Graphics& g) {
    if (m_image) draw_turned(g, *m_image, m_position, true);
    if (m_owner.outlines_shown()) {
        if (!m_outline) m_outline = m_owner.outline(*this);
        if (m_outline) draw_turned(g, *m_outline, m_position, false);
    }
}

// Drawn at angle 0, since draw_turned applies the gear's angle. Each tooth is traced from root end
// p1 over its top t1 to t2 and down to p2, then along the gap to p3, where the next tooth starts.
std::shared_ptr<Kiln::MemoryImage> Gear::build_outline() const {
    const GearsSettings& s = settings();
    const int side = 2 * whole_pixel(tip_radius()) + 2;
    auto image = std::make_shared<Kiln::MemoryImage>();
    image->allocate(side, side);
    std::fill_n(image->pixels(), image->pixel_count(), 0u);
    image->bits_changed();
    Kiln::Graphics g(image.get());
    g.set_color(Kiln::Color(255, 255, 255, 255));
    const float half = float(side) / 2.0f;
    g.draw_rect(side / 2 - 1, side / 2 - 1, 3, 3);
    const float rr = root_radius();
    const float root = al0();
    const float step = pitch();
    const auto unit = [](float x, float y) {
        const float length = std::sqrt(x * x + y * y);
        return length > 0.0f ? PointF{x / length, y / length} : PointF{0.0f, 0.0f};
    };
    const auto line = [&g](const PointF& a, const PointF& b) {
        g.draw_line(whole_pixel(a.x), whole_pixel(a.y), whole_pixel(b.x), whole_pixel(b.y));
    };
    for (unsigned i = 0; i < teeth(); ++i) {
        const float a = float(i) * step;
        const PointF p1{half + rr * std::cos(a), half + rr * std::sin(a)};
        const PointF p2{half + rr * std::cos(a + root), half + rr * std::sin(a + root)};
        const PointF p3{half + rr * std::cos(a + step), half + rr * std::sin(a + step)};
        const PointF m{(p1.x + p2.x) / 2.0f, (p1.y + p2.y) / 2.0f};
        // u points outward through the middle of the root and v along it: the top lies h out along
        // u and reaches l1 / 2 to either side along v.
        const PointF u = unit(m.x - half, m.y - half);
        const PointF v = unit(p2.x - p1.x, p2.y - p1.y);
        const PointF t1{m.x + s.h * u.x - s.l1 / 2.0f * v.x, m.y + s.h * u.y - s.l1 / 2.0f * v.y};
        const PointF t2{m.x + s.h * u.x + s.l1 / 2.0f * v.x, m.y + s.h * u.y + s.l1 / 2.0f * v.y};
        line(p1, t1);
        line(t1, t2);
        line(t2, p2);
        line(p2, p3);
    }
    return image;
}

}  // namespace tovik::gears
