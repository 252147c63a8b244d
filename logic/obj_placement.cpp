/*
 * Copies what a chosen object needs out of a Place into a record of its own, and moves that record
 * to and from a stream. The window is changed in the record's copies of the positions, not in the
 * place. write and read walk the same fields in the same order, so a field added to one must be
 * added to the other at the same point.
 */
#include "logic/obj_placement.h"

#include "logic/place.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

namespace {

// The fewest bytes a stored position takes (see place.cpp).
constexpr std::size_t min_position_size = 1 + 4 + 4 + 8 + 4 + 1 + 2 * (1 + 7 * 4 + 1 + 12 + 32);

}  // namespace

ObjPlacement::ObjPlacement(std::string obj_name, const Place& place, std::int32_t window)
    : m_obj_name(std::move(obj_name)),
      m_place_text(place.m_shadow_name),
      m_place_pair(place.m_shadow_offset),
      m_dyn_obj_id(place.m_dyn_obj_id),
      m_positions(place.m_positions),
      m_place_flag(place.m_placement_flag),
      m_score_group(place.m_placement_value) {
    // The window is set before the front position is copied below, so m_position carries it too.
    for (Position& position : m_positions) position.m_window = window;
    if (!m_positions.empty()) m_position = m_positions.front();
}

void write_positions(io::OStream& out, const std::vector<Position>& positions) {
    io::write_container(out, positions, [](io::OStream& o, const Position& p) { p.write(o); });
}

void read_positions(io::IStream& in, std::vector<Position>& positions) {
    io::read_container(
        in, positions,
        [](io::IStream& i, Position& p) {
            p.read(i);
            return i.ok();
        },
        min_position_size);
}

void ObjPlacement::write(io::OStream& out) const {
    out.write_byte(stream_version);
    out.write_string(m_obj_name);
    out.write_string(m_place_text);
    out.write_8(m_place_pair.x, m_place_pair.y);
    m_position.write(out);
    out.write_string(m_dyn_obj_id);
    write_positions(out, m_positions);
    out.write_bool(m_place_flag);
    out.write_int(m_score_group);
}

void ObjPlacement::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version) || !in.read_string(m_obj_name) || !in.read_string(m_place_text) ||
        !in.read_8(m_place_pair.x, m_place_pair.y))
        return;
    m_position.read(in);
    // Position::read gives no result to test, so the stream's state is tested instead; after a
    // failure the remaining fields keep their old values.
    if (!in || !in.read_string(m_dyn_obj_id)) return;
    read_positions(in, m_positions);
    if (!in || !in.read_bool(m_place_flag)) return;
    in.read_int32(m_score_group);
}

}  // namespace tovik::game::logic
