// Integer and floating-point rectangles and the integer point.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Kiln {

struct Point {
    int x = 0;
    int y = 0;

    bool operator==(const Point& other) const = default;
};

// Covers the pixels x .. x + width - 1 and y .. y + height - 1.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    Rect() = default;
    Rect(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}

    // The common part. Rectangles that only touch give a zero-wide (or
    // zero-high) result that keeps its position; disjoint ones give all zero.
    // (Inline: every blit and glyph takes a few.)
    Rect intersect(const Rect& other) const {
        // Edges are formed in 64 bits so that far-off rectangles cannot overflow.
        const std::int64_t left = std::max(x, other.x);
        const std::int64_t right = std::min(std::int64_t(x) + width, std::int64_t(other.x) + other.width);
        const std::int64_t top = std::max(y, other.y);
        const std::int64_t bottom = std::min(std::int64_t(y) + height, std::int64_t(other.y) + other.height);
        if (right - left < 0 || bottom - top < 0) return Rect();
        return Rect(int(left), int(top), int(right - left), int(bottom - top));
    }
    bool is_empty() const { return width <= 0 || height <= 0; }

    bool operator==(const Rect& other) const = default;
};

struct DoubleRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    DoubleRect() = default;
    DoubleRect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}

    // As Rect::intersect; a negative width or height gives all zero.
    DoubleRect intersect(const DoubleRect& other) const;

    bool operator==(const DoubleRect& other) const = default;
};

}  // namespace Kiln
