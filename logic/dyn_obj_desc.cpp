/*
 * Stores dynamic object descriptions in a byte stream and restores them, field by field in one
 * fixed order. A description holds a counted list of states, so its write and read hand that part
 * to write_states and read_states, which call the state's own pair for the elements. Errors travel
 * in the stream's state: a reader returns at the first failure and keeps what it has read so far.
 */
#include "logic/dyn_obj_desc.h"

#include "tovik/stream.h"

namespace tovik::game::logic {

namespace {

// The fewest bytes a stored state or description can take, so that a count
// is checked against what the data still holds.
constexpr std::size_t min_state_size = 1 + 4 + 1;
// Version, name, id, count of states, locked flag and three more strings: 26 bytes when the
// strings and the list are empty.
constexpr std::size_t min_desc_size = 1 + 4 + 4 + 4 + 1 + 4 + 4 + 4;

}  // namespace

void DynObjState::write(io::OStream& out) const {
    out.write_byte(stream_version);
    out.write_string(file_name);
    position.write(out);
    out.write_bool(separate_window);
    g::write_movement(out, movement);
}

void DynObjState::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version) || !in.read_string(file_name)) return;
    position.read(in);
    // Position::read returns nothing, so its failure shows in the stream alone.
    if (!in || !in.read_bool(separate_window)) return;
    g::read_movement(in, movement);
}

void DynObjDesc::write(io::OStream& out) const {
    out.write_byte(stream_version);
    out.write_string(name);
    out.write_string(id);
    write_states(out, states);
    out.write_bool(locked);
    out.write_string(key_name);
    out.write_string(mini_game_type);
    out.write_string(mini_game_id);
}

void DynObjDesc::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version) || !in.read_string(name) || !in.read_string(id)) return;
    read_states(in, states);
    if (!in || !in.read_bool(locked) || !in.read_string(key_name) || !in.read_string(mini_game_type)) return;
    in.read_string(mini_game_id);
}

void write_states(io::OStream& out, const std::vector<DynObjState>& states) {
    io::write_container(out, states, [](io::OStream& o, const DynObjState& s) { s.write(o); });
}

void read_states(io::IStream& in, std::vector<DynObjState>& states) {
    io::read_container(
        in, states,
        [](io::IStream& i, DynObjState& s) {
            s.read(i);
            // A false result ends the list at the first state that did not read whole.
            return i.ok();
        },
        min_state_size);
}

void write_dyn_obj_descs(io::OStream& out, const std::vector<DynObjDesc>& descs) {
    io::write_container(out, descs, [](io::OStream& o, const DynObjDesc& d) { d.write(o); });
}

void read_dyn_obj_descs(io::IStream& in, std::vector<DynObjDesc>& descs) {
    io::read_container(
        in, descs,
        [](io::IStream& i, DynObjDesc& d) {
            d.read(i);
            return i.ok();
        },
        min_desc_size);
}

}  // namespace tovik::game::logic
