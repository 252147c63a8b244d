// The click handlers of the two play modes where a click is more than a
// look at what lies under the cursor:
// - PairsClicks ("search_pairs"): a first click selects an object, a click
//   on an object that pairs with the selected one takes both;
// - DifferencesClicks ("search_differences"): the level shows two pictures
//   (windows 0 and 1); a click around a point of one picture looks at the
//   same point of the other and takes the object that has no counterpart
//   there.
// Both answer whether the click was used; an unused click is a bad click.
#pragma once

#include <boost/weak_ptr.hpp>

#include "logic/obj_drawing_params.h"

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::logic {

class Game;
class MaterialObj;

class PairsClicks {
public:
    explicit PairsClicks(Game& game) : m_game(&game) {}
    PairsClicks(const PairsClicks&) = delete;
    PairsClicks& operator=(const PairsClicks&) = delete;

    // A click at p (level coordinates): an item is taken at once; an object
    // that pairs with the selected one takes both (the selected one first);
    // else the first object under p becomes the selection when it is
    // takeable, and its own click reaction is asked.
    bool click(const PointF& p);

    // Version byte 0, then the selection as a shared object reference
    // (empty when none). Reading keeps the selection weakly.
    void write(io::OStream& out) const;
    void read(io::IStream& in);

    const boost::weak_ptr<MaterialObj>& selected() const { return m_selected; }
    void clear() { m_selected.reset(); }

private:
    Game* m_game;
    boost::weak_ptr<MaterialObj> m_selected;
};

class DifferencesClicks {
public:
    explicit DifferencesClicks(Game& game) : m_game(&game) {}
    DifferencesClicks(const DifferencesClicks&) = delete;
    DifferencesClicks& operator=(const DifferencesClicks&) = delete;

    // Tries nine points around p ("game/@objs_box_search_size" apart, x in
    // the outer loop) until one takes something or is used by an object's
    // own click. Only windows 0 and 1 take part; a point in neither is
    // skipped, and a click outside both is no bad click.
    bool click(const PointF& p);

private:
    Game* m_game;
};

}  // namespace tovik::game::logic
