// A marked place of a level: where a hidden object may stand. An ordinary
// place has one position; a place of a dynamic object has one position per
// state of that object, in the order of the states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "logic/keys_holder.h"
#include "logic/position.h"

namespace tovik::game::logic {

class DynamicObj;
class Game;

class Place {
public:
    static constexpr std::uint8_t stream_version = 4;

    Place() = default;
    Place(std::int32_t id, const Position& position) : m_id(id), m_positions{position} {}
    // One copy of the position per state of the game's dynamic object.
    Place(std::int32_t id, const DynamicObj& dyn_obj, const Position& position);

    friend bool operator==(const Place&, const Place&) = default;

    const std::string& obj_name() const { return m_obj_name; }

    // The place's current position: the first one for an ordinary place,
    // else the one of the current state of the game's dynamic object of
    // that id. A missing object or a list too short for its state is logged
    // and gives the first position (a default one when there is none).
    const Position& position(const Game& game) const;
    // The same position, writable; null when the place has no positions.
    Position* current_position(const Game& game);
    // The position of the state index, with the same fallback.
    const Position& position_of_state(int state_index) const;

    // Attaches the place to the dynamic object (one position per state, new
    // ones copied from the first) or, without one, detaches it (one
    // position).
    void set_dyn_obj(const DynamicObj* dyn_obj);

    void write(io::OStream& out) const;
    // Reads versions 0 to 4; a field an older version lacks keeps its value,
    // except the light flag, which version 0 clears.
    void read(io::IStream& in);

    std::int32_t m_id = -1;
    std::string m_dyn_obj_id;  // empty for an ordinary place
    std::string m_obj_name;    // the object meant for the place; empty when free
    bool m_placement_flag = false;  // light flag, copied into every placement
    std::string m_shadow_name;
    PointF m_shadow_offset;
    KeysHolder m_keys;
    std::vector<Position> m_positions;
    std::int32_t m_placement_value = 0;  // score group, copied into every placement
    // Kept and edited with the marking. The first one says whether the
    // place's object is always present.
    bool m_edit_flag_1 = true;
    bool m_edit_flag_2 = true;

    bool everpresent() const { return m_edit_flag_1; }
};

// The fewest bytes a stored place takes (version byte, two texts, the
// position count, the shadow offset and the keys' version and count).
inline constexpr std::size_t min_place_size = 1 + 4 + 4 + 4 + 4 + 8 + 1 + 4;

// A list of places as the marking stores it: the count (0xFFFFFFFE followed
// by the count is read too, and a count more than the bytes left can hold
// is refused), then each place. Writing stops at the first failure of the
// stream; reading empties the list first and keeps the places read before a
// failure. The reader gives whether the whole list came in.
void write_place_list(io::OStream& out, const std::vector<Place>& places);
void write_place_list(io::OStream& out, const std::list<Place>& places);
bool read_place_list(io::IStream& in, std::vector<Place>& places);
bool read_place_list(io::IStream& in, std::list<Place>& places);

}  // namespace tovik::game::logic
