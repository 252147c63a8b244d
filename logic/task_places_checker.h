// Whether the marked places can always serve a play's task: greedy
// feasibility tests on a matching between objects and free places (an
// object fits a place when it carries the place's keys). They answer true or
// false and change nothing outside themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "logic/necessary_objects.h"
#include "logic/place.h"

namespace tovik::game::logic {

class ObjsDataManager;

// A matching of items to places, each item with its ascending list of
// places. A place holds -2 (not allowed now), -1 (free) or its item.
class PlacesMatching {
public:
    explicit PlacesMatching(std::size_t places_num) : m_places(places_num, -1) {}

    // Adds an item; gives its number.
    std::size_t add_item(std::vector<std::int32_t> places);
    const std::vector<std::int32_t>& places_of(std::size_t item) const { return m_items[item].places; }

    // Finds the item a place, moving earlier items along an augmenting path.
    // Iterative: the depth of the path is not bound by the stack.
    bool augment(std::size_t item);
    // Every place not allowed, then the item's places free.
    void restrict_to(std::size_t item);
    bool has_free_place() const;

    std::int32_t place_value(std::size_t place) const { return m_places[place]; }
    void set_place_value(std::size_t place, std::int32_t value) { m_places[place] = value; }
    // The place the item was last matched to, -1 for none.
    std::int32_t matched(std::size_t item) const { return m_items[item].matched; }
    void set_matched(std::size_t item, std::int32_t place) { m_items[item].matched = place; }

private:
    struct Item {
        std::vector<std::int32_t> places;
        std::int32_t matched = -1;
    };
    std::vector<Item> m_items;
    std::vector<std::int32_t> m_places;
    std::vector<std::uint32_t> m_visited;  // the search that last visited each item
    std::uint32_t m_mark = 0;
};

class TaskPlacesChecker {
public:
    // Every entry (any one of its candidates serves it) gets a free place,
    // and besides `extra` objects of the pool can be placed.
    static bool check(const ObjsDataManager& objs_data, const std::vector<ObjCandidates>& entries,
                      const ObjCandidates& pool, std::uint32_t extra, const std::vector<Place>& free_places);
};

// One key group of the keys mode: its candidates, how often the marking
// already uses each, and how many objects it still needs.
struct KeyGroupRecord {
    ObjCandidates candidates;
    std::vector<std::int32_t> use_counts;
    std::int32_t needed = 0;
};

// The objects a group places in any case (a candidate may repeat), those of
// which it places only `draw_count`.
struct KeyGroupSplit {
    std::vector<std::size_t> certain;   // indices into the group's candidates
    std::vector<std::size_t> boundary;  // indices into the group's candidates
    std::int32_t draw_count = 0;
};

// Splits by use count: the least used candidates are certain as often as
// the need allows, the rest of the need is drawn among the boundary. The
// need is capped at `places_num` first.
KeyGroupSplit split_key_group(const KeyGroupRecord& group, std::size_t places_num);

// Whether every key group can get its objects on the free places.
bool check_key_groups(const ObjsDataManager& objs_data, const std::vector<KeyGroupRecord>& groups,
                      const std::vector<Place>& free_places);

}  // namespace tovik::game::logic
