/*
 * Tests whether placing objects one after another can run out of room. Each item gets the list of
 * free places it fits; then, item by item, the matching is restricted to that item's places and
 * the items that go before it take as many of them as they can. If none is left, the answer is
 * false. So each item is tested against its worst case, not against one lucky assignment. Key
 * groups are first split into certain objects and a drawn rest, and both go through the same kind
 * of test.
 */
#include "logic/task_places_checker.h"

#include <algorithm>

#include "logic/objs_data_manager.h"

namespace tovik::game::logic {

// The place numbers index m_places unchecked, so they must lie below the number given to the
// constructor.
std::size_t PlacesMatching::add_item(std::vector<std::int32_t> places) {
    m_items.push_back({std::move(places), -1});
    return m_items.size() - 1;
}

// A depth-first search over holders. If item A holds place 0 and fits 0 and 1, while B fits only
// 0, augment(B) tries 0, goes on to A, finds 1 free, and ends with A on 1 and B on 0.
bool PlacesMatching::augment(std::size_t item) {
    // A new mark per search: nothing to clear.
    m_visited.resize(m_items.size(), 0);
    // After the counter wraps to 0, old marks could equal new ones, so all are cleared and
    // counting restarts at 1.
    if (++m_mark == 0) {
        std::fill(m_visited.begin(), m_visited.end(), 0);
        m_mark = 1;
    }
    struct Frame {
        std::size_t item;
        std::size_t next = 0;   // the next entry of the item's list to try
        std::int32_t trying = -1;  // the place whose holder is searched from
    };
    std::vector<Frame> stack{{item}};
    m_visited[item] = m_mark;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::vector<std::int32_t>& list = m_items[frame.item].places;
        // This item has no place left to try, so the item below it goes on with its next entry. A
        // failed search changes no place value.
        if (frame.next >= list.size()) {
            stack.pop_back();
            continue;
        }
        const std::int32_t place = list[frame.next++];
        const std::int32_t value = m_places[static_cast<std::size_t>(place)];
        if (value == -2) continue;
        if (value == -1) {
            // Every item on the path moves to the place it was trying.
            frame.trying = place;
            // Each item takes the place held by the one above it and the top item takes the free
            // place, so a success fills exactly one more place. The counts in check rely on that.
            for (const Frame& f : stack) {
                m_places[static_cast<std::size_t>(f.trying)] = static_cast<std::int32_t>(f.item);
                m_items[f.item].matched = f.trying;
            }
            return true;
        }
        const auto holder = static_cast<std::size_t>(value);
        // Entering an item once per search keeps a cycle of holders from looping.
        if (holder < m_items.size() && m_visited[holder] != m_mark) {
            m_visited[holder] = m_mark;
            // Must be set before push_back, which may move the frames and leave the reference
            // dangling.
            frame.trying = place;
            stack.push_back({holder});
        }
    }
    return false;
}

// Only the place values are reset; each item's matched field keeps the result of earlier searches.
void PlacesMatching::restrict_to(std::size_t item) {
    std::fill(m_places.begin(), m_places.end(), -2);
    for (const std::int32_t place : m_items[item].places) m_places[static_cast<std::size_t>(place)] = -1;
}

bool PlacesMatching::has_free_place() const { return std::find(m_places.begin(), m_places.end(), -1) != m_places.end(); }

namespace {

// A place is listed once however many candidates fit it, and the outer loop over places keeps the
// list ascending.
std::vector<std::int32_t> places_of_any(const ObjsDataManager& objs_data, const ObjCandidates& candidates,
                                        const std::vector<Place>& places) {
    std::vector<std::int32_t> result;
    for (std::size_t p = 0; p < places.size(); ++p)
        for (const ObjDataPtr& obj : candidates)
            if (obj_fits_place(objs_data, *obj, places[p])) {
                result.push_back(static_cast<std::int32_t>(p));
                break;
            }
    return result;
}

std::vector<std::int32_t> places_of(const ObjsDataManager& objs_data, const ObjData& obj,
                                    const std::vector<Place>& places) {
    std::vector<std::int32_t> result;
    for (std::size_t p = 0; p < places.size(); ++p)
        if (obj_fits_place(objs_data, obj, places[p])) result.push_back(static_cast<std::int32_t>(p));
    return result;
}

}  // namespace

bool TaskPlacesChecker::check(const ObjsDataManager& objs_data, const std::vector<ObjCandidates>& entries,
                              const ObjCandidates& pool, std::uint32_t extra, const std::vector<Place>& free_places) {
    PlacesMatching matching(free_places.size());
    for (const ObjCandidates& entry : entries) matching.add_item(places_of_any(objs_data, entry, free_places));
    for (const ObjDataPtr& obj : pool) matching.add_item(places_of(objs_data, *obj, free_places));
    const std::size_t tasks = entries.size();

    for (std::size_t i = 0; i < tasks; ++i) {
        const std::size_t size = matching.places_of(i).size();
        // The i entries before this one fill at most i places, so a longer list cannot run out.
        // Otherwise they are set on its places: if entry 0 fits 3 and 5 and entry 1 only 3, entry
        // 0 can take 3, so the answer is false even though 5 would do for it. An entry without
        // places fails too.
        if (size > i) continue;
        matching.restrict_to(i);
        std::size_t n = 0;
        for (std::size_t j = 0; j < i; ++j) n += matching.augment(j) ? 1 : 0;
        if (n >= size) return false;
    }

    if (pool.size() < extra) return false;
    for (std::size_t k = tasks; k < tasks + pool.size(); ++k) {
        const std::size_t size = matching.places_of(k).size();
        // All entries and the other extra - 1 objects together leave at least one of this many
        // places.
        if (size >= tasks + extra) continue;
        matching.restrict_to(k);
        std::size_t n = 0;
        for (std::size_t j = 0; j < tasks; ++j) n += matching.augment(j) ? 1 : 0;
        // Here the entries leave room for all the extra objects. Below this line fewer than
        // `extra` places remain, so the other pool objects that fill them stay within extra - 1
        // without a separate cap. With `extra` 0 the test always continues, as n cannot exceed
        // size.
        if (size >= n + extra) continue;
        for (std::size_t j = tasks; j < tasks + pool.size(); ++j)
            if (j != k) n += matching.augment(j) ? 1 : 0;
        if (n >= size) return false;
    }
    return true;
}

// With three equally used candidates and a need of 7, two whole passes make each candidate certain
// twice, which takes 6; a third pass would reach 9, so all three become the boundary with a
// draw_count of 1.
KeyGroupSplit split_key_group(const KeyGroupRecord& group, std::size_t places_num) {
    KeyGroupSplit split;
    const std::size_t size = group.candidates.size();
    if (size == 0 || group.needed <= 0) return split;
    // More than the free places can never be placed: the need stops there, so
    // the split stays as small as the level.
    const std::int64_t needed = std::min<std::int64_t>(group.needed, static_cast<std::int64_t>(places_num));
    if (needed == 0) return split;

    std::vector<std::size_t> order(size);
    for (std::size_t i = 0; i < size; ++i) order[i] = i;
    // A candidate without a stored count is taken as unused.
    const auto count_of = [&](std::size_t i) { return i < group.use_counts.size() ? group.use_counts[i] : 0; };
    // The stable sort keeps equally used candidates in their own order, so the same input gives
    // the same split.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return count_of(a) < count_of(b); });

    std::int64_t taken = 0;
    std::size_t start = 0;
    while (start < size) {
        std::size_t end = start + 1;
        while (end < size && count_of(order[end]) == count_of(order[start])) ++end;
        const std::int64_t next_index = end < size ? static_cast<std::int64_t>(order[end]) : -1;
        const auto passes = static_cast<std::uint32_t>(next_index - static_cast<std::int64_t>(order[start]));
        const auto t = static_cast<std::int64_t>(end);  // candidates of every run up to this one
        const bool last = end == size;
        // The last run has no limit on passes; it ends because `taken` grows by at least one each
        // time until the need is reached.
        for (std::uint64_t pass = 0; last || pass < passes; ++pass) {
            // A whole pass no longer fits. When the need is already met exactly, the boundary is
            // still filled but draw_count is 0.
            if (taken + t > needed) {
                split.boundary.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(end));
                split.draw_count = static_cast<std::int32_t>(needed - taken);
                return split;
            }
            split.certain.insert(split.certain.end(), order.begin(), order.begin() + static_cast<std::ptrdiff_t>(end));
            taken += t;
        }
        start = end;
    }
    return split;
}

namespace {

struct GroupItems {
    std::vector<std::size_t> certain;   // item numbers
    std::vector<std::size_t> boundary;  // item numbers
    std::int32_t draw_count = 0;
};

// Places whole groups on the restricted matching. It holds references only, so the matching, the
// groups and the group map must outlive it.
class KeysMatching {
public:
    KeysMatching(PlacesMatching& matching, const std::vector<GroupItems>& groups,
                 const std::vector<std::size_t>& group_of)
        : m(matching), groups(groups), group_of(group_of) {}

    void augment_certain(std::size_t g) {
        for (const std::size_t item : groups[g].certain) m.augment(item);
    }

    // Places up to n boundary entries in list order. An entry that finds no augmenting path may
    // still get in by an exchange.
    void place_boundary(std::size_t g, std::int32_t n) {
        std::int32_t placed = 0;
        for (const std::size_t entry : groups[g].boundary) {
            if (placed >= n) break;
            if (m.augment(entry)) {
                ++placed;
                continue;
            }
            if (exchange(entry)) ++placed;
        }
    }

private:
    // Displaces the holder of one of the entry's places when an unmatched boundary entry of the
    // holder's group has a free place to go to instead.
    bool exchange(std::size_t entry) {
        for (const std::int32_t s : m.places_of(entry)) {
            const std::int32_t holder = m.place_value(static_cast<std::size_t>(s));
            // Free and disallowed places are both negative and have no holder to displace.
            if (holder < 0) continue;
            const auto h = static_cast<std::size_t>(holder);
            for (const std::size_t e : groups[group_of[h]].boundary) {
                if (m.matched(e) >= 0) continue;
                bool has_free = false;
                for (const std::int32_t p : m.places_of(e)) has_free |= m.place_value(static_cast<std::size_t>(p)) == -1;
                if (!has_free) continue;
                for (const std::int32_t p : m.places_of(e))
                    if (m.place_value(static_cast<std::size_t>(p)) == -1) {
                        m.set_place_value(static_cast<std::size_t>(p), static_cast<std::int32_t>(e));
                        m.set_matched(e, p);
                    }
                // Must come before the entry takes s: the holder's matched place may be s itself,
                // and the later write has to win.
                if (m.matched(h) >= 0) m.set_place_value(static_cast<std::size_t>(m.matched(h)), -1);
                m.set_matched(h, -1);
                m.set_place_value(static_cast<std::size_t>(s), static_cast<std::int32_t>(entry));
                m.set_matched(entry, s);
                return true;
            }
        }
        return false;
    }

    PlacesMatching& m;
    const std::vector<GroupItems>& groups;
    const std::vector<std::size_t>& group_of;
};

}  // namespace

bool check_key_groups(const ObjsDataManager& objs_data, const std::vector<KeyGroupRecord>& records,
                      const std::vector<Place>& free_places) {
    PlacesMatching matching(free_places.size());
    std::vector<GroupItems> groups;
    std::vector<std::size_t> group_of;
    for (std::size_t g = 0; g < records.size(); ++g) {
        const KeyGroupSplit split = split_key_group(records[g], free_places.size());
        GroupItems items;
        items.draw_count = split.draw_count;
        // A candidate that is certain twice becomes two items and so needs two places. group_of
        // grows in step with add_item, which lets it be indexed by item number.
        for (const std::size_t c : split.certain) {
            items.certain.push_back(matching.add_item(places_of(objs_data, *records[g].candidates[c], free_places)));
            group_of.push_back(g);
        }
        for (const std::size_t c : split.boundary) {
            items.boundary.push_back(matching.add_item(places_of(objs_data, *records[g].candidates[c], free_places)));
            group_of.push_back(g);
        }
        groups.push_back(std::move(items));
    }

    KeysMatching keys(matching, groups, group_of);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const GroupItems& group = groups[g];
        for (std::size_t c = 0; c < group.certain.size(); ++c) {
            // What goes before a certain item is the earlier ones of its own group, then the
            // certain items of earlier groups, then their draws.
            matching.restrict_to(group.certain[c]);
            for (std::size_t before = 0; before < c; ++before) matching.augment(group.certain[before]);
            for (std::size_t h = 0; h < g; ++h) keys.augment_certain(h);
            for (std::size_t h = 0; h < g; ++h) keys.place_boundary(h, groups[h].draw_count);
            if (!matching.has_free_place()) return false;
        }
        if (group.draw_count <= 0 || group.boundary.empty()) continue;
        for (const std::size_t b : group.boundary) {
            matching.restrict_to(b);
            for (std::size_t h = 0; h <= g; ++h) keys.augment_certain(h);
            for (std::size_t h = 0; h < g; ++h) keys.place_boundary(h, groups[h].draw_count);
            // One less than the draw, because the entry under test is itself one of the drawn
            // objects.
            keys.place_boundary(g, group.draw_count - 1);
            if (!matching.has_free_place()) return false;
        }
    }
    return true;
}

}  // namespace tovik::game::logic
