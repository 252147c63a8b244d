// Rectangles sorted by rows of a fixed height and then by left edge, so that
// the rectangles overlapping a small box are found by looking only at the
// rows the box can reach and, within each row, only at the entries whose left
// edge lies close enough to the box.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace tovik::hashranger {

template <class T, class V>
class HashRanger {
public:
    struct Rect {
        T x1 = 0;
        T y1 = 0;
        T x2 = 0;
        T y2 = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    struct Entry {
        std::int32_t row = 0;
        T x1 = 0;
        V value{};
        Rect rect;
    };
    struct Less {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.row != b.row ? a.row < b.row : a.x1 < b.x1;
        }
    };
    using Items = std::multiset<Entry, Less>;
    using iterator = typename Items::iterator;

    // `cell` is the row height.
    explicit HashRanger(T cell = T(1)) : m_cell(cell) {}

    // The entry goes after those of the same row and left edge. The
    // rectangle's coordinates must be finite.
    iterator insert(const Rect& rect, V value) {
        m_max_width = std::max(m_max_width, rect.x2 - rect.x1);
        m_max_height = std::max(m_max_height, rect.y2 - rect.y1);
        Entry entry{row_of(rect.y1), rect.x1, std::move(value), rect};
        return m_items.insert(std::move(entry));
    }
    void erase(iterator it) { m_items.erase(it); }

    // Calls `visitor(entry)` for every entry whose rectangle overlaps the box
    // (x2 > box x1, y2 > box y1, y1 < box y2, and left edge below box x2).
    template <class F>
    void visit(const Rect& box, F&& visitor) const {
        const T k = T(1) / m_cell;
        const std::int32_t last_row = row_of_scaled(box.y2 * k);
        const T left = box.x1 - m_max_width;
        auto it = m_items.lower_bound(probe(row_of_scaled((box.y1 - m_max_height) * k), left));
        while (it != m_items.end()) {
            if (it->row > last_row) break;
            if (it->x1 < left) {
                it = m_items.lower_bound(probe(it->row, left));
                continue;
            }
            if (it->x1 >= box.x2) {
                if (it->row == std::numeric_limits<std::int32_t>::max()) break;
                it = m_items.lower_bound(probe(it->row + 1, left));
                continue;
            }
            const Entry& entry = *it;
            ++it;
            if (entry.rect.x2 > box.x1 && entry.rect.y2 > box.y1 && entry.rect.y1 < box.y2) visitor(entry);
        }
    }

    const Items& items() const { return m_items; }
    std::size_t size() const { return m_items.size(); }
    T cell() const { return m_cell; }
    T max_width() const { return m_max_width; }
    T max_height() const { return m_max_height; }

private:
    static Entry probe(std::int32_t row, T x) {
        Entry entry;
        entry.row = row;
        entry.x1 = x;
        return entry;
    }
    std::int32_t row_of(T y) const { return row_of_scaled(y / m_cell); }
    // Truncated toward zero, held within the int32 range.
    static std::int32_t row_of_scaled(T v) {
        if (!(v > T(std::numeric_limits<std::int32_t>::min()))) return std::numeric_limits<std::int32_t>::min();
        if (!(v < T(std::numeric_limits<std::int32_t>::max()))) return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(v);
    }

    Items m_items;
    T m_cell;
    T m_max_width = 0;
    T m_max_height = 0;
};

}  // namespace tovik::hashranger
