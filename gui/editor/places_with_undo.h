// The level editor's document: the places of one level, with undo. The list
// is a linked list because the editor keeps an iterator to its selection,
// which other places' insertion and erasure must not move.
//
// A snapshot is the version byte 0 and the place list (write_place_list),
// on a headerless object stream in memory.
#pragma once

#include <list>
#include <string>

#include "logic/place.h"
#include "tovik/doc_with_undo.h"

namespace tovik::game {

class PlacesWithUndo : public DocWithUndo {
public:
    using PlaceList = std::list<logic::Place>;

    void save(io::OStream& out) const override;
    // A stream failure keeps the places read before it.
    void load(io::IStream& in) override;

    // The places become a copy of `places`; the snapshots stay.
    template <class Container>
    void assign(const Container& places) {
        m_place_list.assign(places.begin(), places.end());
    }
    // The places of the level `level` (its path): the snapshots of another
    // level are forgotten, those of the same level stay.
    template <class Container>
    void assign_level(const Container& places, const std::string& level) {
        if (level != m_level) clear_states();
        m_level = level;
        assign(places);
    }

    PlaceList& places() { return m_place_list; }
    const PlaceList& places() const { return m_place_list; }
    const std::string& level() const { return m_level; }

private:
    PlaceList m_place_list;
    std::string m_level;
};

}  // namespace tovik::game
