/*
 * Keeps a marked place's positions in step with its dynamic object and stores the place in a
 * versioned stream. The list m_positions is indexed by state: position asks the game for the state
 * and position_of_state picks the entry, falling back to the first when the index does not fit.
 * set_dyn_obj resizes the list when a place is attached or detached. write puts out the newest
 * layout, while read stops early for older versions, so a new field belongs at the end with a
 * higher version.
 */
#include "logic/place.h"

#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "tovik/exception.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

namespace {

// The fewest bytes a stored position takes: its fields before the drawing
// parameters, and two records of drawing parameters of the oldest form.
constexpr std::size_t min_position_size = 1 + 4 + 4 + 8 + 4 + 1 + 2 * (1 + 7 * 4 + 1 + 12 + 32);

// Static, so a reference to it stays valid after the call; the places without positions share this
// one.
const Position& default_position() {
    static const Position position;
    return position;
}

}  // namespace

Place::Place(std::int32_t id, const DynamicObj& dyn_obj, const Position& position)
    : m_id(id), m_dyn_obj_id(dyn_obj.id()), m_positions(dyn_obj.states().size(), position) {}

const Position& Place::position(const Game& game) const {
    if (m_dyn_obj_id.empty()) return position_of_state(0);
    const int state = game.dyn_obj_state_index(m_dyn_obj_id);
    if (state < 0) {
        begin_expect() << "game.dyn_obj_by_id(m_dyn_obj_id) (" << m_dyn_obj_id << ")" << std::endl;
        return position_of_state(0);
    }
    return position_of_state(state);
}

// Finds the writable entry by address, not by value, because two states may hold equal positions.
// The shared default position is not in the list, so a place without positions gives null.
Position* Place::current_position(const Game& game) {
    const Position& position = this->position(game);
    for (Position& own : m_positions)
        if (&own == &position) return &own;
    return nullptr;
}

const Position& Place::position_of_state(int state_index) const {
    // The sign is tested before the cast, since -1 would turn into a huge unsigned index. With 2
    // positions, index 1 gives the second and index 2 falls back to the first.
    if (state_index >= 0 && static_cast<std::size_t>(state_index) < m_positions.size())
        return m_positions[static_cast<std::size_t>(state_index)];
    begin_expect() << "state index " << state_index << " < m_positions.size() (" << m_positions.size() << ")"
                   << std::endl;
    return m_positions.empty() ? default_position() : m_positions.front();
}

void Place::set_dyn_obj(const DynamicObj* dyn_obj) {
    TOVIK_EXPECT(!m_positions.empty());
    if (dyn_obj) {
        if (m_dyn_obj_id != dyn_obj->id()) m_dyn_obj_id = dyn_obj->id();
        // Attaching a place without a position has nothing to copy: every
        // state gets a default one.
        const Position first = m_positions.empty() ? Position() : m_positions.front();
        // Going from 1 position to an object of 3 states adds two copies of the first; going from
        // 3 to 2 drops the last and keeps the rest.
        m_positions.resize(dyn_obj->states().size(), first);
    } else {
        m_dyn_obj_id.clear();
        m_positions.resize(1);
    }
}

void Place::write(io::OStream& out) const {
    out.write_byte(stream_version);
    out.write_string(m_dyn_obj_id);
    io::write_container(out, m_positions, [](io::OStream& o, const Position& p) { p.write(o); });
    out.write_string(m_obj_name);
    out.write_string(m_shadow_name);
    out.write_8(m_shadow_offset.x, m_shadow_offset.y);
    m_keys.write(out);
    out.write_bool(m_placement_flag);
    out.write_int(m_placement_value);
    out.write_bool(m_edit_flag_1);
    out.write_bool(m_edit_flag_2);
    out.write_int(m_id);
}

void Place::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version) || !in.read_string(m_dyn_obj_id)) return;
    const bool positions_read = io::read_container(
        in, m_positions,
        [](io::IStream& i, Position& p) {
            p.read(i);
            return i.ok();
        },
        min_position_size);
    if (!positions_read || !in.read_string(m_obj_name) || !in.read_string(m_shadow_name) ||
        !in.read_8(m_shadow_offset.x, m_shadow_offset.y))
        return;
    m_keys.read(in);
    if (!in) return;
    if (version < 1) {
        m_placement_flag = false;
        return;
    }
    // The chain stops where the version lacks the next field: version 2 reads m_placement_value
    // and ends before the edit flags, version 3 reads both flags but not m_id.
    if (!in.read_bool(m_placement_flag) || version < 2 || !in.read_int32(m_placement_value) || version < 3 ||
        !in.read_bool(m_edit_flag_1) || !in.read_bool(m_edit_flag_2) || version < 4)
        return;
    in.read_int32(m_id);
}

namespace {

template <class Container>
void write_places(io::OStream& out, const Container& places) {
    io::write_container(out, places, [](io::OStream& o, const Place& place) { place.write(o); });
}

template <class Container>
bool read_places(io::IStream& in, Container& places) {
    return io::read_container(
        in, places,
        [](io::IStream& i, Place& place) {
            place.read(i);
            return i.ok();
        },
        min_place_size);
}

}  // namespace

void write_place_list(io::OStream& out, const std::vector<Place>& places) { write_places(out, places); }
void write_place_list(io::OStream& out, const std::list<Place>& places) { write_places(out, places); }
bool read_place_list(io::IStream& in, std::vector<Place>& places) { return read_places(in, places); }
bool read_place_list(io::IStream& in, std::list<Place>& places) { return read_places(in, places); }

}  // namespace tovik::game::logic
