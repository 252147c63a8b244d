// The level file's description of a dynamic object (a chest, a door, a
// cupboard: an object with states that a key or a mini-game may unlock), as
// the level marking keeps it and stores it in the marking file. The game
// builds one dynamic object from each description when a level starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/position.h"
#include "tovik/movement.h"

namespace tovik::game::logic {

// One state of a dynamic object.
struct DynObjState {
    static constexpr std::uint8_t stream_version = 0;

    std::string file_name;  // the presentation shown in the state
    Position position;
    bool separate_window = false;  // the state is shown in the separate window
    g::Movement movement;          // the track played when the object leaves the state

    friend bool operator==(const DynObjState&, const DynObjState&) = default;

    void write(io::OStream& out) const;
    // Reads into this record; the version byte is not looked at.
    void read(io::IStream& in);
};

struct DynObjDesc {
    static constexpr std::uint8_t stream_version = 0;

    std::string name;  // the object description it uses
    std::string id;    // the object's id in the level
    std::vector<DynObjState> states;
    bool locked = false;
    std::string key_name;  // the key that opens it; empty when none
    std::string mini_game_type;
    std::string mini_game_id;  // the mini-game that opens it; empty when none

    friend bool operator==(const DynObjDesc&, const DynObjDesc&) = default;

    void write(io::OStream& out) const;
    void read(io::IStream& in);
};

// A count, then each state; writing stops after the first state that leaves
// the stream failed.
void write_states(io::OStream& out, const std::vector<DynObjState>& states);
// Empties the list, then reads the count (with the count escape) and the
// states; a failure keeps the states read before it.
void read_states(io::IStream& in, std::vector<DynObjState>& states);

void write_dyn_obj_descs(io::OStream& out, const std::vector<DynObjDesc>& descs);
void read_dyn_obj_descs(io::IStream& in, std::vector<DynObjDesc>& descs);

}  // namespace tovik::game::logic
