/*
 * Stores a static object as its material part plus one byte, and names its presentation through
 * the objects data of its game.
 */
#include "logic/static_obj.h"

#include "logic/game.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(StaticObj);

void StaticObj::write(io::OStream& out) const {
    MaterialObj::write(out);
    out.write_byte(std::uint8_t{0});
}

void StaticObj::read(io::IStream& in) {
    MaterialObj::read(in);
    std::uint8_t version = 0;
    // The byte only moves the stream on; its value is not used.
    if (in) in.read_byte(version);
}

std::string StaticObj::presentation_curr_name() const {
    if (!game()) return {};
    const ObjsDataManager::ObjDataPtr desc = game()->objs_data_manager().find_obj_data(name());
    return desc ? desc->presentation_name() : std::string();
}

}  // namespace tovik::game::logic
