/*
 * Reorders the m_level depths of one plane's positions, where a larger level is further in front.
 * raise and lower first search the entries for the nearest overlapping neighbour, then shift
 * levels to make room, writing straight into the positions the entries point to. Those positions
 * must stay alive while the manager is used, and none may be null.
 */
#include "gui/editor/obj_level_manager.h"

#include <algorithm>
#include <cstdint>

namespace tovik::game::gui {

namespace {

// Start values that mean nothing was found; a level must lie strictly between the two to be
// picked.
constexpr std::int32_t kNoneInFront = 2000000000;
constexpr std::int32_t kNoneBehind = -2000000000;

// Boxes that only share an edge do not overlap: one ending at x 10 and one starting there fail 10
// < 10.
bool overlap_strictly(const math::Rectangle2<float>& a, const math::Rectangle2<float>& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}  // namespace

math::Rectangle2<float> ObjLevelManager::position_bounds(const logic::Position& position, const ObjImageInfo& image) {
    // A refitted copy: the position keeps its own size and pivot.
    logic::ObjDrawingParams params = position.m_params;
    params.set_image(image.size, image.pivot);
    const logic::PointF first = params.corner(0);
    math::Rectangle2<float> box(first.x, first.y, first.x, first.y);
    for (int i = 1; i < 4; ++i) {
        const logic::PointF c = params.corner(i);
        box.include(c.x, c.y, c.x, c.y);
    }
    // Where the pivot falls in the quad gives the shift that lands it on the position's point.
    const logic::PointF pivot = params.quad_point(image.pivot, image.size.x, image.size.y);
    const float dx = position.m_point.x - pivot.x, dy = position.m_point.y - pivot.y;
    return {box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy};
}

bool ObjLevelManager::overlaps(const std::vector<std::string>& names, const logic::Position& m,
                               const Entry& q) const {
    for (const std::string& a : names) {
        const ObjImageInfo image_a = m_images(a);
        if (!image_a.found) continue;
        const auto box_a = position_bounds(m, image_a);
        for (const std::string& b : q.images) {
            const ObjImageInfo image_b = m_images(b);
            if (image_b.found && overlap_strictly(box_a, position_bounds(*q.position, image_b))) return true;
        }
    }
    return false;
}

void ObjLevelManager::raise(const std::vector<std::string>& names, logic::Position& m) {
    std::int32_t best = kNoneInFront;
    for (const Entry& q : m_entries) {
        const std::int32_t depth = q.position->m_level;
        // A level equal to M's is not in front of it, so M never picks itself.
        if (m.m_level < depth && depth < best && overlaps(names, m, q)) best = depth;
    }
    if (best == kNoneInFront) return;
    // With M at 1, an overlapping 3 and others at 4 and 5, the others become 5 and 6 and M takes
    // the free 4.
    for (const Entry& q : m_entries)
        if (q.position != &m && q.position->m_level > best) ++q.position->m_level;
    m.m_level = best + 1;
}

void ObjLevelManager::lower(const std::vector<std::string>& names, logic::Position& m) {
    std::int32_t best = kNoneBehind;
    for (const Entry& q : m_entries) {
        const std::int32_t depth = q.position->m_level;
        if (best < depth && depth < m.m_level && overlaps(names, m, q)) best = depth;
    }
    if (best == kNoneBehind) return;
    // With M at 5, an overlapping 3 and another at 4, those two become 4 and 5 and M takes 3.
    for (const Entry& q : m_entries)
        if (q.position != &m && q.position->m_level > best - 1) ++q.position->m_level;
    m.m_level = best;
}

}  // namespace tovik::game::gui
