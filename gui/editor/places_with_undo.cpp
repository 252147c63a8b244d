#include "gui/editor/places_with_undo.h"

#include "tovik/stream.h"

namespace tovik::game {

void PlacesWithUndo::save(io::OStream& out) const {
    out.write_byte(std::uint8_t(0));
    logic::write_place_list(out, m_place_list);
}

void PlacesWithUndo::load(io::IStream& in) {
    // A failure ends the list where it happened; it raises nothing.
    in.exceptions(0);
    std::uint8_t version = 0;
    in.read_byte(version);
    m_place_list.clear();
    if (in.ok()) logic::read_place_list(in, m_place_list);
}

}  // namespace tovik::game
