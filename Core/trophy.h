// The trophies the trophy room sells, as the common skin describes them.
// Below the room's node ("menu/trophy-room") the skin has the slots
// "items_sell/slot0", "items_sell/slot1", ... (each with "pos" and "size"),
// and every slot the trophies "trophy0", "trophy1", ... with the attributes
// "fname" (the picture under data/gui/trophy/ and its icon under
// data/gui/trophy/icons/), "price", "pos" ("x;y"), "depth" and "group".
// A slot's trophies are sold in their order; the first trophy node without
// "fname", "price" or "pos" ends the slot's list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tovik/geometry.h"

namespace tovik::game::core {

struct Trophy {
    std::int32_t slot_index = 0;
    std::int32_t item_index = 0;
    std::string fname;
    std::int32_t price = 0;
    math::Point2<int> pos;
    std::int32_t depth = 0;
    // Trophies of one group replace each other in the room.
    std::string group;

    friend bool operator==(const Trophy&, const Trophy&) = default;
};

// The skin node of the trophy room.
inline constexpr const char* trophy_room_skin_path = "menu/trophy-room";

// Reads the trophy node at `path` of the common skin into the trophy's five
// skin fields; the indexes are the caller's. False, changing nothing, unless
// the node has "fname", "price" and "pos". A "pos" without ";" has y 0;
// a missing "depth" or "group" is read as the skin reads absent values.
bool read_item_record(Trophy& trophy, const std::string& path);

// Every trophy of the room's slots, slot by slot and in item order, with
// its indexes set. The slots end at the first one without "pos" or "size".
std::vector<Trophy> read_trophies(const std::string& room_path = trophy_room_skin_path);

}  // namespace tovik::game::core
