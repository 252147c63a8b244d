/*
 * Finds the objects under a point by keeping their boxes in one range per window and plane. update
 * brings the rows in line with the objects' present boxes, and query picks the window, shifts the
 * point into each plane and lets an ObjsQuery judge the rows that the range visits. Rows hold weak
 * pointers, so the index does not keep objects alive. The map of entries and the ranges must
 * change together, since each entry holds the iterator of its row.
 */
#include "logic/material_objs_index.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <cstdint>

#include "logic/game.h"
#include "logic/presentation_data.h"
#include "logic/shape.h"
#include "tovik/config_value.h"

namespace tovik::game::logic {

// Side of the square searched around the point when a query is not exact; the default 5 reaches
// 2.5 to each side.
kiln::ConfigValueReadOnly<float> game_objs_box_search_size("game/@objs_box_search_size", 5.0f);

namespace {

bool finite(const MaterialObjRanger::Rect& r) {
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

}  // namespace

ObjsQuery::ObjsQuery(const ObjsDataManager* objs_data, const PointF& point, bool exact, float box_size)
    : m_objs_data(objs_data), m_point(point), m_exact(exact) {
    // The square is centred on the point: (10, 20) with size 5 spans 7.5 to 12.5 and 17.5 to 22.5.
    m_x1 = point.x - box_size / 2;
    m_y1 = point.y - box_size / 2;
    m_x2 = m_x1 + box_size;
    m_y2 = m_y1 + box_size;
}

void ObjsQuery::test(const MaterialObjRanger::Entry& entry) {
    const boost::shared_ptr<MaterialObj> obj = entry.value.lock();
    if (!obj || !obj->position().m_visible) return;
    const boost::shared_ptr<Shape>& shape = obj->shape();
    if (!shape) return;
    // An object whose shape holds the point competes only for the single best place and is never
    // listed as near. The highest level wins, and at equal levels the one tested first stays.
    if (shape->contains(m_point)) {
        const boost::shared_ptr<MaterialObj> best = m_best.lock();
        if (best && best->position().m_level >= obj->position().m_level) return;
        m_best = obj;
        return;
    }
    if (m_exact) return;
    // Testing the corners misses a shape that lies between them without touching one. For
    // presentations marked take_by_box, the overlap of the visible box with the square catches
    // that case.
    bool near = shape->contains({m_x1, m_y1}) || shape->contains({m_x2, m_y2}) || shape->contains({m_x1, m_y2}) ||
                shape->contains({m_x2, m_y1});
    if (!near && m_objs_data) {
        const ObjsDataManager::PresentationPtr presentation =
            m_objs_data->find_presentation(obj->presentation_curr_name());
        if (presentation && presentation->take_by_box) {
            const Shape::Box box = shape->visible_box();
            near = math::rectangles_overlap(math::Rectangle2<float>{box.min.x, box.min.y, box.max.x, box.max.y},
                                            math::Rectangle2<float>{m_x1, m_y1, m_x2, m_y2});
        }
    }
    if (near) m_near.push_back(obj);
}

std::vector<boost::weak_ptr<MaterialObj>> ObjsQuery::results() const {
    const boost::shared_ptr<MaterialObj> best = m_best.lock();
    if (m_exact) {
        if (best) return {best};
        return {};
    }
    struct Hit {
        std::int32_t level;
        std::size_t order;
        boost::shared_ptr<MaterialObj> obj;
    };
    std::vector<Hit> hits;
    if (best) hits.push_back({best->position().m_level, 0, best});
    std::vector<boost::shared_ptr<MaterialObj>> near;
    for (const auto& weak : m_near) {
        if (auto obj = weak.lock()) near.push_back(std::move(obj));
    }
    if (best) {
        // Near hits behind the exact hit go: the last one moves into the
        // slot of each removed.
        for (std::size_t i = 0; i < near.size();) {
            if (near[i]->position().m_level < best->position().m_level) {
                near[i] = near.back();
                near.pop_back();
            } else {
                ++i;
            }
        }
    }
    for (auto& obj : near) hits.push_back({obj->position().m_level, hits.size(), obj});
    // Highest level first, and at equal levels the later order first; the exact hit has order 0,
    // so it follows near hits of its own level. With the exact hit at 5 and near hits at 3, 5, 7,
    // the 3 is dropped and the 7 takes its slot, which gives 7, near 5, exact 5.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.level != b.level ? a.level > b.level : a.order > b.order;
    });
    std::vector<boost::weak_ptr<MaterialObj>> result;
    result.reserve(hits.size());
    for (const Hit& hit : hits) result.push_back(hit.obj);
    return result;
}

void MaterialObjsIndex::clear() {
    m_ranges.clear();
    m_entries.clear();
}

// Adds or refreshes the given objects only: one that is not in the list keeps its row until erase
// or clear.
void MaterialObjsIndex::update(const std::vector<boost::shared_ptr<Obj>>& objs) {
    for (const auto& o : objs) {
        const boost::shared_ptr<MaterialObj> obj = boost::dynamic_pointer_cast<MaterialObj>(o);
        if (!obj) continue;
        const int window = obj->position().m_window;
        const int plane = obj->position().m_plane;
        const MaterialObj::Box box = obj->rect();
        const MaterialObjRanger::Rect rect{box.left, box.top, box.right, box.bottom};
        const auto found = m_entries.find(obj.get());
        if (found != m_entries.end()) {
            const Entry& entry = found->second;
            // The map is keyed by address, and a new object can get the address of a destroyed
            // one. An expired row is therefore replaced even if window, plane and box are the
            // same.
            if (entry.window == window && entry.plane == plane && !entry.it->value.expired() &&
                entry.it->rect == rect)
                continue;
            // The row goes before the map entry, because entry is a reference into the map and
            // holds the iterator needed here.
            m_ranges[static_cast<std::size_t>(entry.window)][static_cast<std::size_t>(entry.plane)]->erase(entry.it);
            m_entries.erase(found);
        }
        // A box with a coordinate that is not finite would break the order
        // of the rows; such an object cannot be clicked.
        if (window < 0 || plane < 0 || !(rect.x2 - rect.x1 > 0) || !(rect.y2 - rect.y1 > 0) || !finite(rect))
            continue;
        const auto w = static_cast<std::size_t>(window);
        const auto p = static_cast<std::size_t>(plane);
        if (w >= m_ranges.size()) m_ranges.resize(w + 1);
        auto& ranges = m_ranges[w];
        // Every new slot gets a range of its own.
        while (ranges.size() <= p) ranges.push_back(boost::make_shared<MaterialObjRanger>(1.0f));
        const MaterialObjRanger::iterator it = ranges[p]->insert(rect, obj);
        m_entries[obj.get()] = Entry{it, window, plane};
    }
}

void MaterialObjsIndex::erase(const MaterialObj* obj) {
    const auto found = m_entries.find(obj);
    if (found == m_entries.end()) return;
    const Entry& entry = found->second;
    m_ranges[static_cast<std::size_t>(entry.window)][static_cast<std::size_t>(entry.plane)]->erase(entry.it);
    m_entries.erase(found);
}

boost::weak_ptr<MaterialObj> MaterialObjsIndex::top_obj_at(const PointF& point) const {
    const MaterialObjs found = query(point, true);
    // An exact query gives at most one object per plane and walks the planes from index 0, so the
    // front is the hit on the lowest-numbered plane, whatever the levels on later planes.
    if (found.empty()) return {};
    return found.front();
}

MaterialObjsIndex::MaterialObjs MaterialObjsIndex::query(const PointF& point, bool exact) const {
    MaterialObjs result;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return result;
    const std::vector<math::Rect2F>& windows = m_game->windows();
    // The first window that contains the point is taken, even where windows overlap.
    std::size_t w = 0;
    while (w < windows.size() && !windows[w].contains(point)) ++w;
    if (w == windows.size() || w >= m_ranges.size()) return result;
    const PointF q{point.x - windows[w].x, point.y - windows[w].y};
    const float s = kiln::config_plain_value(game_objs_box_search_size);
    const ObjsDataManager* objs_data = &m_game->objs_data_manager();
    const auto& ranges = m_ranges[w];
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const boost::shared_ptr<Plane> plane = m_game->plane(static_cast<int>(i));
        if (!plane) continue;
        // Rows are stored relative to the plane. For the point (110, 60), a window at (100, 50)
        // and a plane offset of (-20, 0), r is (30, 10).
        const PointF r{q.x - plane->offset().x, q.y - plane->offset().y};
        MaterialObjRanger::Rect box{r.x, r.y, r.x, r.y};
        if (!exact) {
            box.x1 = r.x - s / 2;
            box.y1 = r.y - s / 2;
            box.x2 = box.x1 + s;
            box.y2 = box.y1 + s;
        }
        ObjsQuery objs_query(objs_data, point, exact, s);
        ranges[i]->visit(box, [&](const MaterialObjRanger::Entry& entry) { objs_query.test(entry); });
        const MaterialObjs found = objs_query.results();
        result.insert(result.end(), found.begin(), found.end());
        // An exact hit hides the planes with higher indexes. Near hits gathered from earlier
        // planes stay in front of it in the result.
        if (objs_query.found_exact()) break;
    }
    return result;
}

void MaterialObjsIndex::read(io::IStream& in) {
    // The rows are not part of the stream: write puts out just the version byte, and after reading
    // the index is empty until update is called.
    std::uint8_t version = 0;
    in.read_byte(version);
    clear();
}

void MaterialObjsIndex::write(io::OStream& out) const { out.write_byte(std::uint8_t{0}); }

const MaterialObjRanger* MaterialObjsIndex::range(int window, int plane) const {
    if (window < 0 || plane < 0 || static_cast<std::size_t>(window) >= m_ranges.size()) return nullptr;
    const auto& ranges = m_ranges[static_cast<std::size_t>(window)];
    if (static_cast<std::size_t>(plane) >= ranges.size()) return nullptr;
    return ranges[static_cast<std::size_t>(plane)].get();
}

}  // namespace tovik::game::logic
