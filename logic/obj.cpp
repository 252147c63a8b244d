/*
 * Ties level objects to their game and gives the ones in the scene a stored form, a position that
 * follows an owner, and a light switch. The game pointer is set before init or on_loaded runs and
 * cleared only after on_detach, so all three hooks can use game(). On each step a scene object
 * first takes the position for its owner's state, then picks a cursor by the same light-source
 * conditions that on_click applies. A switched light is reported by posting a game action.
 */
#include "logic/obj.h"

#include <boost/make_shared.hpp>

#include "logic/cursor_kinds.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/obj_data.h"
#include "logic/shape.h"
#include "tovik/boost_io.h"

namespace tovik::game::logic {

void Obj::write(io::OStream& out) const { out.write_byte(std::uint8_t{0}); }

void Obj::read(io::IStream& in) {
    m_game = nullptr;
    std::uint8_t version = 0;
    in.read_byte(version);
}

void Obj::attach_and_init(Game& game) {
    m_game = &game;
    init();
}

void Obj::attach_loaded(Game& game) {
    m_game = &game;
    on_loaded();
}

void Obj::detach() {
    on_detach();
    m_game = nullptr;
}

void MaterialObj::write(io::OStream& out) const {
    Obj::write(out);
    // A second version byte, after the one of Obj. The order of the fields is the format, and read
    // takes them in the same order.
    out.write_byte(std::uint8_t{0});
    out.write_string(m_name);
    out.write_string(m_shadow_name);
    out.write_8(m_shadow_offset.x, m_shadow_offset.y);
    m_position.write(out);
    out.write_bool(m_light_on);
    io::write_weak(out, m_owner);
    write_positions(out, m_owner_positions);
    m_placement.write(out);
}

void MaterialObj::read(io::IStream& in) {
    Obj::read(in);
    std::uint8_t version = 0;
    // The chain stops at the first failed read, leaving the later fields as they were.
    if (!in || !in.read_byte(version) || !in.read_string(m_name) || !in.read_string(m_shadow_name) ||
        !in.read_8(m_shadow_offset.x, m_shadow_offset.y))
        return;
    m_position.read(in);
    if (!in || !in.read_bool(m_light_on)) return;
    io::read_weak(in, m_owner);
    if (!in) return;
    read_positions(in, m_owner_positions);
    if (!in) return;
    // One position per state of the owner.
    if (const boost::shared_ptr<DynamicObj> owner = m_owner.lock();
        owner && static_cast<const MaterialObj*>(owner.get()) != this && owner->states().size() != m_owner_positions.size()) {
        // An owner with three states and two stored positions fails here. A missing owner is not
        // checked, nor is an object that owns itself.
        in.setstate(io::Stream::failbit);
        return;
    }
    m_placement.read(in);
}

boost::shared_ptr<ObjData> MaterialObj::data_ptr() const {
    if (!game()) throw std::runtime_error("The object " + m_name + " belongs to no game");
    return game()->objs_data_manager().obj_data(m_name);
}

// The temporary shared pointer ends with this call, so the reference holds only as long as
// something else keeps the description alive.
const ObjData& MaterialObj::data() const { return *data_ptr(); }

std::vector<Position> MaterialObj::positions() const {
    if (!m_owner_positions.empty()) return m_owner_positions;
    return {m_position};
}

void MaterialObj::init() {
    Obj::init();
    // Needs the game to be set, which attach_and_init does before it calls init.
    m_shape = game()->shape_of(this);
}

void MaterialObj::reset_shape() {
    if (m_shape) m_shape->reset();
}

namespace {

// The light source of the presentation, or null.
const PresentationData::LightSource* light_source_of(const Game& game, const std::string& presentation) {
    const ObjsDataManager::PresentationPtr data = game.objs_data_manager().find_presentation(presentation);
    return data ? data->light_source.get() : nullptr;
}

}  // namespace

bool MaterialObj::on_click() {
    Game* g = game();
    if (!g) return false;
    const PresentationData::LightSource* light = light_source_of(*g, presentation_curr_name());
    if (!light) return false;
    const bool was = m_light_on;
    if (!m_light_on) {
        // An empty key name means the light needs no key, and use_key is then not called.
        if (light->turn_on_obj_key.empty() || g->campaign_keys().use_key(light->turn_on_obj_key)) m_light_on = true;
    } else if (light->turn_off_available) {
        m_light_on = false;
    }
    // Nothing switched, for want of a key or because the light cannot be turned off: the click
    // stays unused and no action is posted.
    if (m_light_on == was) return false;
    const boost::weak_ptr<MaterialObj> self = boost::dynamic_pointer_cast<MaterialObj>(g->shared_obj(this));
    g->post_action(boost::make_shared<GameAction>(action_id::light_source_change,
                                                  boost::make_shared<GameActionLightSourceChange>(self)));
    return true;
}

void MaterialObj::on_update(float dt) {
    Obj::on_update(dt);
    Game* g = game();
    if (!g) return;
    if (const boost::shared_ptr<DynamicObj> owner = m_owner.lock()) {
        // A stored list may be shorter than the owner's states: the object
        // then keeps its place.
        const int index = owner->state_index();
        // Done before the window check below, so the object follows its owner in an inactive
        // window too.
        if (index >= 0 && static_cast<std::size_t>(index) < m_owner_positions.size())
            m_position = m_owner_positions[static_cast<std::size_t>(index)];
    }
    if (!g->is_in_active_window(this)) return;
    const PresentationData::LightSource* light = light_source_of(*g, presentation_curr_name());
    if (!light || !is_first_under_cursor()) return;
    if (!m_light_on) {
        if (light->turn_on_obj_key.empty())
            g->set_cursor_kind(cursor_kind::turn_on);
        else if (g->campaign_keys().has_key_for(light->turn_on_obj_key))
            g->set_cursor_kind(cursor_kind::match);
    } else if (light->turn_off_available) {
        g->set_cursor_kind(cursor_kind::turn_off);
    }
}

bool MaterialObj::is_first_under_cursor(const std::vector<boost::weak_ptr<MaterialObj>>& objs,
                                        const MaterialObj* obj) {
    for (const auto& weak : objs) {
        // Expired entries are skipped, and the first live one decides alone: for a list of
        // expired, B, A the answer is true for B and false for A.
        if (const auto live = weak.lock()) return live.get() == obj;
    }
    return false;
}

bool MaterialObj::is_first_under_cursor() const {
    const Game* g = game();
    return g && is_first_under_cursor(g->objs_at(g->cursor_position()), this);
}

MaterialObj::Box MaterialObj::rect() const {
    const Game* g = game();
    if (!m_shape || !g) return {};
    const math::Rect2F* window = g->window(m_position.m_window);
    const boost::shared_ptr<Plane> plane = g->plane(m_position.m_plane);
    if (!window || !plane) return {};
    const Shape::Box box = m_shape->bounding_box();
    // With box.min.x 120, window x 100 and plane offset 5, left is 15. Right is left plus the box
    // width, so a box 30 wide ends at 45 and the size is unchanged.
    const float left = box.min.x - window->x - plane->offset().x;
    const float top = box.min.y - window->y - plane->offset().y;
    return {left, top, left + (box.max.x - box.min.x), top + (box.max.y - box.min.y)};
}

}  // namespace tovik::game::logic
