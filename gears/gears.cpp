/*
 * Runs the board of the gears game: it builds axes and gears from the settings, turns presses,
 * releases and time steps into calls on the gears, and draws the result. m_gears owns the gears
 * while an axis holds a weak pointer, so resetting that pointer or destroying the gear frees the
 * axis. The rules stack up from gears_mesh() through axes_mesh() and meshing_axes() to
 * connected(), which answers for completion, drive and closed loops. create() has to run first to
 * set m_settings; input, update and drawing return early without it, but the meshing and attach
 * rules read it unchecked.
 */
#include "gears/gears.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "tovik/common_config.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tovik/log.h"
#include "tovik/profiler.h"
#include "tovik/replace_file.h"

namespace tovik::gears {

namespace {

float gap_squared(const PointF& a, const PointF& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool usable(const std::shared_ptr<Kiln::MemoryImage>& image) {
    return image && image->width > 0 && image->height > 0 && image->pixels();
}

// Drawn with its top-left at (x, y): a plain copy at whole pixels.
void draw_at(Kiln::Graphics& g, Kiln::MemoryImage& image, float x, float y) {
    // Written as a negated test so that NaN is refused as well; it also keeps the int casts below
    // within range.
    if (!(std::fabs(x) < 1.0e6f && std::fabs(y) < 1.0e6f)) return;  // nothing of it on the screen
    if (x == std::floor(x) && y == std::floor(y))
        g.draw_image(&image, int(x), int(y));
    else
        g.draw_image_at_float(&image, x, y);
}

}  // namespace

Gears::Gears() = default;

// Stops the looping sound by the id that create() kept; -1 means there is none. With a custom
// player but no stopper nothing is called, because the id is that player's own and not one from
// kiln::play_sound().
Gears::~Gears() {
    if (m_rotation_sound != -1) {
        if (m_sound_stopper)
            m_sound_stopper(m_rotation_sound);
        else if (!m_sound_player)
            kiln::stop_sound(m_rotation_sound);
    }
    // Gears go before the settings they read.
    m_gears.clear();
}

int Gears::play(const std::string& sound, bool looping) const {
    if (m_sound_player) return m_sound_player(sound, looping);
    return kiln::play_sound(sound, looping);
}

math::Point2<int> Gears::cursor_position() const {
    return m_settings ? m_settings->cursor() : math::Point2<int>{0, 0};
}

// A true result must be paired with leave_propagation(); a false one leaves the depth as it was
// and needs no leave. The limit follows the number of gears: with 3 gears depths 0 to 4 are let
// in, so five calls can nest and the sixth is refused.
bool Gears::enter_propagation() {
    if (m_propagation_depth > m_gears.size() + 1) return false;
    ++m_propagation_depth;
    return true;
}

void Gears::create() {
    // The type is checked before clear(), so settings of the wrong kind raise the error with the
    // running game still in place.
    auto settings_now = std::dynamic_pointer_cast<GearsSettings>(settings());
    const SourceLocation where{"gears/Gears", __LINE__, "tovik::gears::Gears::create"};
    if (!settings_now) throw_runtime_error(where, "Gears: the settings are not gears settings");
    clear();
    m_settings = settings_now;
    const GearsSettings& s = *m_settings;
    if (s.start_point >= s.points.size() || s.finish_point >= s.points.size())
        throw_runtime_error(where, "Gears settings: the ends must name two of the " + std::to_string(s.points.size()) +
                                       " points");
    m_axes.assign(s.points.size(), Axis{});
    for (std::size_t i = 0; i < s.points.size(); ++i) m_axes[i].position = s.points[i];

    auto start = std::make_shared<Gear>(*this, s.start_gear);
    auto finish = std::make_shared<Gear>(*this, s.finish_gear);
    m_gears.push_back(start);
    m_gears.push_back(finish);
    set_axis_gear(int(s.start_point), start);
    set_axis_gear(int(s.finish_point), finish);
    start->place_on_axis(s.points[s.start_point]);
    finish->place_on_axis(s.points[s.finish_point]);
    lay_out_loose_gears();

    for (auto [image, name] : {std::pair{&m_axis_image, "/axis"}, {&m_busy_axis_image, "/axis_busy"}}) {
        const std::string path = s.gears_images_dir + name;
        *image = load_image(path, true);
        if (!usable(*image)) throw_runtime_error(where, "Could not load image: " + path);
    }
    m_rotation_sound = play(rotation_sound, true);
    m_border.reset();
    if (!s.game_field_border.empty()) {
        m_border = load_image(s.game_field_border, false);
        if (!usable(m_border)) m_border.reset();
    }
}

// Spreads the loose gears down the middle of the field, larger ones first, so that the first tip
// touches the upper edge and the last the lower. For a field from 0 to 600, end gears of tip
// radius 60 and 30 and 4 gears in all, dy is (600 - 60 - 30) / 3 = 170, which puts the centres at
// 60, 230, 400 and 570.
void Gears::lay_out_loose_gears() {
    const GearsSettings& s = *m_settings;
    std::vector<unsigned> types;
    unsigned total = 0;
    for (unsigned t = 0; t < s.gear_types.size(); ++t)
        if (s.num[t] > 0) {
            types.push_back(t);
            total += s.num[t];
        }
    if (types.empty()) return;
    // Largest tip radius first; of equal ones the higher type number.
    std::sort(types.begin(), types.end(), [&s](unsigned a, unsigned b) {
        const float ra = s.tip_radius(a), rb = s.tip_radius(b);
        return ra != rb ? ra > rb : a > b;
    });
    const float smallest = s.tip_radius(types.back());
    const float largest = s.tip_radius(types.front());
    const float x = (float(s.game_field_min.x) + float(s.game_field_max.x)) * 0.5f;
    float y = float(s.game_field_min.y) + largest;
    // A single gear would divide by zero; with 1 instead it sits at the top and dy has no effect.
    const float steps = total > 1 ? float(total - 1) : 1.0f;
    const float dy = (float(s.game_field_max.y) - float(s.game_field_min.y) - largest - smallest) / steps;
    for (unsigned t : types)
        for (unsigned k = 0; k < s.num[t]; ++k) {
            auto gear = std::make_shared<Gear>(*this, t);
            gear->set_position({x, y});
            m_gears.push_back(gear);
            y += dy;
        }
}

// The shadows and outlines are cached by type number, and the same number can mean another size
// under the next settings, so they go too.
void Gears::clear() {
    m_gears.clear();
    m_settings.reset();
    m_shadows.clear();
    m_outlines_made.clear();
}

std::shared_ptr<Kiln::MemoryImage> Gears::generated_shadow(unsigned type) {
    std::shared_ptr<Kiln::MemoryImage>& made = m_shadows[type];
    if (made) return made;
    const float rt = m_settings->tip_radius(type);
    // The side is even and leaves room for the whole radius: a tip radius of 30.5 gives 2 * 30 + 2
    // = 62 and half = 31, so dx runs from 31 down to -30.
    const int side = 2 * int(std::trunc(rt)) + 2;
    made = std::make_shared<Kiln::MemoryImage>();
    made->allocate(side, side);
    std::uint32_t* pixels = made->pixels();
    const int half = side / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float dx = float(half - x), dy = float(half - y);
            pixels[std::size_t(y) * std::size_t(side) + std::size_t(x)] = dx * dx + dy * dy <= rt * rt ? 150u << 24 : 0u;
        }
    made->bits_changed();
    return made;
}

std::shared_ptr<Kiln::MemoryImage> Gears::outline(const Gear& gear) {
    std::shared_ptr<Kiln::MemoryImage>& made = m_outlines_made[gear.type()];
    if (!made) made = gear.build_outline();
    return made;
}

Gear* Gears::gear_under_cursor() const {
    const math::Point2<int> c = cursor_position();
    return gear_at({float(c.x), float(c.y)});
}

Gear* Gears::gear_at(const PointF& p) const {
    // Loose gears are tried before the others, and within each group from the last to the first.
    // That is the reverse of the order in draw(), so the gear drawn on top is the one picked.
    for (bool loose : {true, false})
        for (auto it = m_gears.rbegin(); it != m_gears.rend(); ++it)
            if ((*it)->is_free() == loose && (*it)->hit(p)) return it->get();
    return nullptr;
}

int Gears::axis_of(const Gear& gear) const {
    if (!gear.is_on_axis()) return -1;
    for (std::size_t i = 0; i < m_axes.size(); ++i)
        if (m_axes[i].gear.lock().get() == &gear) return int(i);
    return -1;
}

int Gears::nearest_free_axis(const Gear& gear) const { return nearest_free_axis(gear.position()); }

int Gears::nearest_free_axis(const PointF& p) const {
    float best = std::numeric_limits<float>::infinity();
    int found = -1;
    for (std::size_t i = 0; i < m_axes.size(); ++i) {
        if (!m_axes[i].free()) continue;
        const float d2 = gap_squared(m_axes[i].position, p);
        if (d2 < best) {
            best = d2;
            found = int(i);
        }
    }
    return found;
}

bool Gears::gears_mesh(unsigned a, unsigned b, const PointF& pa, const PointF& pb) const {
    const GearsSettings& s = *m_settings;
    const float d2 = gap_squared(pa, pb);
    // The two bounds lie one h apart, since the tip radii add 2h to the root radii. With root
    // radii 30 and 20 and h = 6 the gears mesh from 56 to 62 apart, both ends included; comparing
    // squares saves the square root.
    const float near = s.root_radius(a) + s.root_radius(b) + s.h;
    const float far = s.tip_radius(a) + s.tip_radius(b);
    return near * near <= d2 && d2 <= far * far;
}

// Both indices must be in range; meshing_axes() checks its own before coming here. With
// both_attached set a gear still sliding onto its axis does not count, without it the gear does.
bool Gears::axes_mesh(int i, int j, bool both_attached) const {
    if (i == j) return false;
    const std::shared_ptr<Gear> a = m_axes[std::size_t(i)].gear.lock();
    const std::shared_ptr<Gear> b = m_axes[std::size_t(j)].gear.lock();
    if (!a || !b) return false;
    if (both_attached && (!a->is_attached() || !b->is_attached())) return false;
    return gears_mesh(a->type(), b->type(), m_axes[std::size_t(i)].position, m_axes[std::size_t(j)].position);
}

std::vector<int> Gears::meshing_axes(int b, bool both_attached) const {
    std::vector<int> found;
    if (b < 0 || std::size_t(b) >= m_axes.size()) return found;
    for (std::size_t i = 0; i < m_axes.size(); ++i)
        if (axes_mesh(b, int(i), both_attached)) found.push_back(int(i));
    return found;
}

std::vector<std::weak_ptr<Gear>> Gears::meshing_gears(const Gear& gear, bool both_attached) const {
    std::vector<std::weak_ptr<Gear>> found;
    for (int i : meshing_axes(axis_of(gear), both_attached)) found.push_back(m_axes[std::size_t(i)].gear);
    return found;
}

// Depth-first search over meshing axes. An axis is marked when it is pushed, so it enters the
// stack at most once and rings cannot trap the loop. If from and to are the same valid index the
// answer is true even with no gear there.
bool Gears::connected(int from, int to, bool both_attached) const {
    const auto valid = [this](int i) { return i >= 0 && std::size_t(i) < m_axes.size(); };
    if (!valid(from) || !valid(to)) return false;
    std::vector<bool> visited(m_axes.size(), false);
    std::vector<int> stack{from};
    visited[std::size_t(from)] = true;
    while (!stack.empty()) {
        const int g = stack.back();
        stack.pop_back();
        if (g == to) return true;
        for (int next : meshing_axes(g, both_attached))
            if (!visited[std::size_t(next)]) {
                visited[std::size_t(next)] = true;
                stack.push_back(next);
            }
    }
    return false;
}

bool Gears::is_driven(const Gear& gear) const {
    return gear.is_attached() && m_settings->start_speed != 0.0f &&
           connected(axis_of(gear), int(m_settings->start_point), true);
}

bool Gears::is_complete() {
    return m_settings && connected(int(m_settings->start_point), int(m_settings->finish_point), false);
}

// Gives the lowest free axis that passes three tests in turn: capture distance, clearance and no
// closed loop. It changes nothing, so draw() can ask it for marks and attach() for the real move.
int Gears::attachable_axis(const Gear& gear) const {
    const GearsSettings& s = *m_settings;
    const float capture = s.distance * s.distance;
    const PointF p = gear.position();
    const PointF shadow = gear.shadow_position();
    const unsigned type = gear.type();
    const float tip = s.tip_radius(type);
    for (std::size_t i = 0; i < m_axes.size(); ++i) {
        const Axis& axis = m_axes[i];
        if (!axis.free()) continue;
        if (!(gap_squared(p, axis.position) <= capture || gap_squared(shadow, axis.position) <= capture)) continue;
        bool clear = true;
        std::vector<int> meshing;
        for (std::size_t j = 0; j < m_axes.size() && clear; ++j) {
            if (j == i) continue;
            const float d2 = gap_squared(axis.position, m_axes[j].position);
            if (!(tip * tip <= d2)) clear = false;
            const std::shared_ptr<Gear> other = m_axes[j].gear.lock();
            if (!other) continue;
            // Closer than this the teeth would run into the other gear's body. With root radii 30
            // and 20 and h = 6, a gear 50 away rules the axis out, one 60 away meshes and one 70
            // away is not touched.
            const float near = s.root_radius(type) + s.root_radius(other->type()) + s.h;
            if (!(near * near <= d2)) clear = false;
            if (gears_mesh(type, other->type(), axis.position, m_axes[j].position)) meshing.push_back(int(j));
        }
        if (!clear) continue;
        // Two meshing neighbours that are already linked would form a ring with the new gear, so
        // the pairs are tested. Neighbours from separate chains are allowed, and the gear then
        // joins those chains.
        bool loop = false;
        for (std::size_t a = 0; a < meshing.size() && !loop; ++a)
            for (std::size_t b = a + 1; b < meshing.size() && !loop; ++b)
                loop = connected(meshing[a], meshing[b], false);
        if (!loop) return int(i);
    }
    return -1;
}

bool Gears::can_attach(const Gear& gear) const { return attachable_axis(gear) >= 0; }

// The axis is taken before the slide starts, so attach() cannot give it to another gear meanwhile.
// find_gear() turns the reference into the shared pointer that the axis needs for its weak one. If
// no axis will take the gear, no notification is sent.
void Gears::attach(Gear& gear) {
    const int i = attachable_axis(gear);
    if (i < 0) return;
    set_axis_gear(i, find_gear(gear));
    gear.start_attach(m_axes[std::size_t(i)].position);
    m_settings->send_notification();
}

// axis_of() works while the gear still reports being on an axis, so the axis is looked up and
// freed before start_detach().
void Gears::detach(Gear& gear, const PointF& cursor) {
    const int axis = axis_of(gear);
    if (axis >= 0) m_axes[std::size_t(axis)].gear.reset();
    gear.start_detach(cursor);
}

std::shared_ptr<Gear> Gears::find_gear(const Gear& gear) const {
    for (const std::shared_ptr<Gear>& g : m_gears)
        if (g.get() == &gear) return g;
    return nullptr;
}

void Gears::on_select_press(int x, int y) {
    if (!m_settings) return;
    const PointF at{float(x), float(y)};
    if (Gear* gear = gear_at(at)) gear->grab(at);
    if (m_mode == 1) remove_free_axes();
}

// Fills each gap with the last axis, so indices change and the two ends have to follow. With 5
// axes, a free axis 1 and finish_point 4, axis 4 moves to 1 and finish_point becomes 1. The end
// axes stay even when free.
void Gears::remove_free_axes() {
    GearsSettings& s = *m_settings;
    for (std::size_t i = 0; i < m_axes.size();) {
        if (m_axes[i].free() && i != s.start_point && i != s.finish_point) {
            const std::size_t last = m_axes.size() - 1;
            if (s.start_point == last) s.start_point = unsigned(i);
            if (s.finish_point == last) s.finish_point = unsigned(i);
            m_axes[i] = m_axes[last];
            m_axes.pop_back();
        } else {
            // Reached for a kept axis; after a removal i stays, because the axis moved into its
            // place has not been looked at yet.
            ++i;
        }
    }
}

void Gears::on_select_release() {
    if (!m_settings) return;
    const auto held = std::find_if(m_gears.begin(), m_gears.end(), [](const auto& g) { return g->is_grabbed(); });
    if (held == m_gears.end()) return;
    Gear& gear = **held;
    // The new axis has to be in m_axes before release(), so that the gear can find it on being let
    // go.
    if (m_mode == 1 && attachable_axis(gear) < 0) m_axes.push_back(Axis{gear.position(), {}});
    gear.release();
}

void Gears::on_update(float dt) {
    ProfileScope scope("Gears::on_update()");
    if (!m_settings) return;
    for (const std::shared_ptr<Gear>& gear : m_gears) gear->update(dt);
    const GearsSettings& s = *m_settings;
    if (s.start_point < m_axes.size() && s.start_speed != 0.0f)
        if (const std::shared_ptr<Gear> start = m_axes[s.start_point].gear.lock()) start->rotate(dt * s.start_speed);
}

void Gears::draw_mode_word(Kiln::Graphics& g) const {
    Kiln::Font* font = kiln::has_language_skin() ? kiln::skin().find_font("DebugFont") : nullptr;
    if (!font) return;
    Kiln::Font* font_before = g.get_font();
    const Kiln::Color colour_before = g.get_color();
    g.set_font(font);
    g.set_color(Kiln::Color(255, 255, 255, 255));
    g.draw_string(std::string(m_mode == 1 ? "edit" : "play"), 0, font->height());
    g.set_font(font_before);
    g.set_color(colour_before);
}

void Gears::draw_axis(Kiln::Graphics& g, const Axis& axis, bool marked) const {
    Kiln::MemoryImage* image = (!axis.free() || marked) ? m_busy_axis_image.get() : m_axis_image.get();
    if (!image) return;
    draw_at(g, *image, axis.position.x - float(image->width) / 2.0f, axis.position.y - float(image->height) / 2.0f);
}

void Gears::draw(Kiln::Graphics& g) {
    if (!m_settings) return;
    if (m_shows_mode ? m_shows_mode() : kiln::config_plain_value(kiln::debug_cheating)) draw_mode_word(g);
    std::vector<bool> marked(m_axes.size(), false);
    // Marks the axes that some gear would take if attached now; draw_axis() shows them with the
    // busy picture while they are still free.
    for (const std::shared_ptr<Gear>& gear : m_gears) {
        const int a = attachable_axis(*gear);
        if (a >= 0) marked[std::size_t(a)] = true;
    }
    for (std::size_t i = 0; i < m_axes.size(); ++i) draw_axis(g, m_axes[i], marked[i]);
    // The seated and moving gears are drawn over all their shadows: what
    // of a shadow lies under the opaque middle of one of them is not drawn.
    std::vector<OpaqueDisc> covered;
    for (const std::shared_ptr<Gear>& gear : m_gears) {
        OpaqueDisc disc;
        if (!gear->is_free() && gear->opaque_disc(g, disc)) covered.push_back(disc);
    }
    for (const std::shared_ptr<Gear>& gear : m_gears)
        if (!gear->is_free()) gear->draw_shadow(g, covered);
    for (const std::shared_ptr<Gear>& gear : m_gears)
        if (!gear->is_free()) gear->draw(g);
    if (m_border) g.draw_image(m_border.get(), 0, 0);
    for (const std::shared_ptr<Gear>& gear : m_gears)
        if (gear->is_free()) {
            gear->draw_shadow(g);
            gear->draw(g);
        }
}

std::string Gears::points_text() const {
    std::ostringstream out;
    // The classic locale keeps the decimal mark a point and adds no digit grouping, whatever
    // locale the program runs in.
    out.imbue(std::locale::classic());
    out << "<points\n";
    // Numbers the points from 0 without gaps, as GearsSettings::read() needs, which stops at the
    // first number missing.
    for (std::size_t i = 0; i < m_axes.size(); ++i)
        out << "  point" << i << " = \"" << m_axes[i].position.x << "; " << m_axes[i].position.y << "\"\n";
    out << "/>\n\n<ends>\n";
    if (m_settings) {
        const GearsSettings& s = *m_settings;
        out << "  <start point=\"" << s.start_point << "\" gear=\"" << s.start_gear << "\" speed = \""
            << s.start_speed << "\"/>\n";
        out << "  <finish point=\"" << s.finish_point << "\" gear=\"" << s.finish_gear << "\"/>\n";
    }
    out << "</ends>\n";
    return out.str();
}

bool Gears::save_points(const std::string& path) const {
    std::string error;
    if (write_file_replacing(path, points_text(), &error)) return true;
    unnamed_error_channel().begin() << "Could not write the gears points to " << path << ": " << error << std::endl;
    return false;
}

}  // namespace tovik::gears
