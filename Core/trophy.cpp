/*
 * Walks numbered skin nodes until one is missing and returns what they hold as one flat list. The
 * record reader's false return is what ends the inner loop over a slot's items.
 */
#include "Core/trophy.h"

#include "tovik/kiln/skin.h"

namespace tovik::game::core {

bool read_item_record(Trophy& trophy, const std::string& path) {
    kiln::Skin& skin = kiln::common_skin();
    // All three tests precede the first assignment, so a refused node cannot leave the trophy half
    // filled.
    if (!skin.value_exist(path, "fname") || !skin.value_exist(path, "price") || !skin.value_exist(path, "pos"))
        return false;
    trophy.fname = skin.string(path, "fname");
    trophy.price = skin.integer(path, "price");
    const math::Vector2<int> pos = math::parse_int_pair(skin.string(path, "pos"));
    trophy.pos = {pos.x, pos.y};
    trophy.depth = skin.integer(path, "depth");
    trophy.group = skin.string(path, "group");
    return true;
}

std::vector<Trophy> read_trophies(const std::string& room_path) {
    kiln::Skin& skin = kiln::common_skin();
    std::vector<Trophy> trophies;
    for (std::int32_t slot = 0;; ++slot) {
        const std::string slot_path = room_path + "/items_sell/slot" + std::to_string(slot);
        // A slot without trophies adds nothing and the walk goes on, but a gap in the slot numbers
        // hides every later slot.
        if (!skin.value_exist(slot_path, "pos") || !skin.value_exist(slot_path, "size")) break;
        for (std::int32_t item = 0;; ++item) {
            Trophy trophy;
            trophy.slot_index = slot;
            trophy.item_index = item;
            if (!read_item_record(trophy, slot_path + "/trophy" + std::to_string(item))) break;
            trophies.push_back(std::move(trophy));
        }
    }
    return trophies;
}

}  // namespace tovik::game::core
