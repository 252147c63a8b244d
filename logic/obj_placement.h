// One object chosen for one place of the marking: what the game needs to put
// the object into the level, kept by the object and saved with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/position.h"

namespace tovik::game::logic {

class Place;

struct ObjPlacement {
    static constexpr std::uint8_t stream_version = 0;

    ObjPlacement() = default;
    ObjPlacement(std::string obj_name, std::string place_text, const PointF& place_pair, const Position& position,
                 std::string dyn_obj_id, std::vector<Position> positions, bool place_flag, std::int32_t score_group)
        : m_obj_name(std::move(obj_name)),
          m_place_text(std::move(place_text)),
          m_place_pair(place_pair),
          m_position(position),
          m_dyn_obj_id(std::move(dyn_obj_id)),
          m_positions(std::move(positions)),
          m_place_flag(place_flag),
          m_score_group(score_group) {}
    // The object on the place, every position shown in window `window`. The
    // place must have a position.
    ObjPlacement(std::string obj_name, const Place& place, std::int32_t window);

    friend bool operator==(const ObjPlacement&, const ObjPlacement&) = default;

    // Version byte 0, then the fields in order.
    void write(io::OStream& out) const;
    // Reads into this record; the version byte is not looked at.
    void read(io::IStream& in);

    std::string m_obj_name;
    std::string m_place_text;  // the place's shadow name
    PointF m_place_pair;       // the place's shadow offset
    Position m_position;       // the place's first position
    std::string m_dyn_obj_id;  // the place's dynamic object; empty for an ordinary place
    std::vector<Position> m_positions;
    bool m_place_flag = false;       // becomes the object's light flag
    std::int32_t m_score_group = 0;  // the place's score group; -1 for objects made by animated objects
};

// Stream form of a list of positions: a count, then each position.
void write_positions(io::OStream& out, const std::vector<Position>& positions);
// Empties the list first; a failure keeps the positions read before it.
void read_positions(io::IStream& in, std::vector<Position>& positions);

}  // namespace tovik::game::logic
