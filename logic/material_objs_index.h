// The spatial index of a game's clickable objects: for every window and plane
// of the level, the indexed rectangles of its visible material objects (the
// hit shape's box, in the plane's own coordinates). The game re-indexes its
// objects once per step; a query turns a level point into each plane's
// coordinates, walks the few rectangles near it and tests the hit shapes.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <map>
#include <vector>

#include "logic/obj.h"
#include "logic/objs_data_manager.h"
#include "tovik/config_value.h"
#include "tovik/hash_ranger.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

class Game;

// The side of the search box of a query that is not exact; the differences
// mode's click rule reads it too.
extern kiln::ConfigValueReadOnly<float> game_objs_box_search_size;

using MaterialObjRanger = hashranger::HashRanger<float, boost::weak_ptr<MaterialObj>>;

// One query of one plane: the objects whose hit shapes contain the point
// (the frontmost of them is the exact hit) and, unless the query is exact,
// those whose shapes cover a corner of the search box around it (or whose
// visible pixels overlap the box, for presentations taken by box).
class ObjsQuery {
public:
    // `box_size` is the side of the search box centred on `point`.
    ObjsQuery(const ObjsDataManager* objs_data, const PointF& point, bool exact, float box_size);

    void test(const MaterialObjRanger::Entry& entry);
    // The exact hit alone in an exact query; else the exact hit and the near
    // hits from the highest level down, the later found first among equal
    // levels. Near hits behind the exact hit are dropped.
    std::vector<boost::weak_ptr<MaterialObj>> results() const;
    bool found_exact() const { return !m_best.expired(); }

private:
    const ObjsDataManager* m_objs_data;
    PointF m_point;
    float m_x1, m_y1, m_x2, m_y2;
    bool m_exact;
    boost::weak_ptr<MaterialObj> m_best;
    std::vector<boost::weak_ptr<MaterialObj>> m_near;
};

class MaterialObjsIndex {
public:
    using MaterialObjs = std::vector<boost::weak_ptr<MaterialObj>>;

    // The game gives the windows, planes and objects data of the queries.
    explicit MaterialObjsIndex(const Game& game) : m_game(&game) {}
    MaterialObjsIndex(const MaterialObjsIndex&) = delete;
    MaterialObjsIndex& operator=(const MaterialObjsIndex&) = delete;

    void clear();
    // Re-indexes the objects that are new, moved, or changed window or
    // plane; objects without a window or plane, or with an empty box, are
    // left out.
    void update(const std::vector<boost::shared_ptr<Obj>>& objs);
    // Drops the object's entry (it left the level).
    void erase(const MaterialObj* obj);
    // The objects under the point, frontmost first.
    MaterialObjs objs_at(const PointF& point) const { return query(point, false); }
    // The frontmost object whose hit shape contains the point.
    boost::weak_ptr<MaterialObj> top_obj_at(const PointF& point) const;
    // The search of both: only the first window holding the point, plane by
    // plane from plane 0; an exact hit ends the search after its plane.
    MaterialObjs query(const PointF& point, bool exact) const;

    // The version byte; the index is emptied and the next update fills it.
    void read(io::IStream& in);
    void write(io::OStream& out) const;

    // The range of that window and plane, null when none.
    const MaterialObjRanger* range(int window, int plane) const;
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        MaterialObjRanger::iterator it;
        int window = 0;
        int plane = 0;
    };

    const Game* m_game;
    std::vector<std::vector<boost::shared_ptr<MaterialObjRanger>>> m_ranges;
    std::map<const MaterialObj*, Entry> m_entries;
};

}  // namespace tovik::game::logic
