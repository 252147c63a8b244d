// Small value records of plane geometry: points, vectors, sizes and
// rectangles, the few sums the program makes with them, the text form of a
// pair of numbers ("12;34") and the stream form of a list of rectangles.
//
// Point2, Vector2 and Dimensions2 share a layout but are distinct types on
// purpose: nothing converts one into another behind the caller's back.
#pragma once

#include <string_view>
#include <vector>

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::math {

template <class T>
struct Vector2 {
    T x{};
    T y{};

    constexpr Vector2() = default;
    constexpr Vector2(T x_value, T y_value) : x(x_value), y(y_value) {}
    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
};

template <class T>
struct Point2 {
    T x{};
    T y{};

    constexpr Point2() = default;
    constexpr Point2(T x_value, T y_value) : x(x_value), y(y_value) {}
    friend constexpr bool operator==(const Point2&, const Point2&) = default;

    // The displacement that takes this point to `other`.
    constexpr Vector2<T> vector_to(const Point2& other) const { return {T(other.x - x), T(other.y - y)}; }
};

template <class T>
struct Dimensions2 {
    T width{};
    T height{};

    constexpr Dimensions2() = default;
    constexpr Dimensions2(T w, T h) : width(w), height(h) {}
    friend constexpr bool operator==(const Dimensions2&, const Dimensions2&) = default;
};

using Vector2I = Vector2<int>;
using Vector2F = Vector2<float>;

template <class T>
constexpr Point2<T> operator+(const Point2<T>& p, const Vector2<T>& v) {
    return {T(p.x + v.x), T(p.y + v.y)};
}
template <class T>
constexpr Vector2<T> operator+(const Vector2<T>& a, const Vector2<T>& b) {
    return {T(a.x + b.x), T(a.y + b.y)};
}
template <class T>
constexpr Vector2<T> operator-(const Vector2<T>& a, const Vector2<T>& b) {
    return {T(a.x - b.x), T(a.y - b.y)};
}
template <class T>
constexpr Point2<T> operator-(const Point2<T>& a, const Point2<T>& b) {
    return {T(a.x - b.x), T(a.y - b.y)};
}
template <class T>
constexpr Point2<T> operator+(const Point2<T>& a, const Point2<T>& b) {
    return {T(a.x + b.x), T(a.y + b.y)};
}
// Scaling (the interpolators weigh values and tangents with it).
constexpr Vector2<float> operator*(const Vector2<float>& v, float s) { return {v.x * s, v.y * s}; }
constexpr Vector2<float> operator*(float s, const Vector2<float>& v) { return {s * v.x, s * v.y}; }

// Division multiplies by the reciprocal, computed once: callers rely on the
// results of that multiplication, which may differ in the last bit from two
// divisions.
constexpr Vector2<float> operator/(const Vector2<float>& v, float s) {
    const float r = 1.0f / s;
    return {v.x * r, v.y * r};
}
constexpr Point2<float> operator/(const Point2<float>& v, float s) {
    const float r = 1.0f / s;
    return {v.x * r, v.y * r};
}

// Each component truncated toward zero: (-1.7, 2.9) gives (-1, 2).
Vector2<int> to_int(const Vector2<float>& v);
Vector2<int> to_int(const Point2<float>& v);

// An axis-aligned rectangle: top-left corner and size. Nothing keeps the
// size positive.
template <class T>
struct Rect2 {
    T x{};
    T y{};
    T width{};
    T height{};

    constexpr Rect2() = default;
    constexpr Rect2(T x_value, T y_value, T w, T h) : x(x_value), y(y_value), width(w), height(h) {}
    template <class Position, class Size>
    constexpr Rect2(const Position& position, const Size& size) : x(position.x), y(position.y), width(size.x), height(size.y) {}
    friend constexpr bool operator==(const Rect2&, const Rect2&) = default;

    // All four edges belong to the rectangle; a NaN coordinate is outside
    // (every comparison with it is false).
    template <class P>
    constexpr bool contains(const P& point) const {
        return x <= point.x && y <= point.y && point.x <= x + width && point.y <= y + height;
    }
};

using Rect2F = Rect2<float>;

// A rectangle given by two corners: (x0, y0) is inside, (x1, y1) just
// outside, so the pixel (x, y) is the int rectangle (x, y, x + 1, y + 1).
// Nothing orders the corners and an empty rectangle (x1 <= x0 or y1 <= y0)
// is not treated apart: every operation is only its comparisons.
template <class T>
struct Rectangle2 {
    T x0{};
    T y0{};
    T x1{};
    T y1{};

    constexpr Rectangle2() = default;
    constexpr Rectangle2(T left, T top, T right, T bottom) : x0(left), y0(top), x1(right), y1(bottom) {}
    friend constexpr bool operator==(const Rectangle2&, const Rectangle2&) = default;

    // The left and top edges belong to the rectangle, the right and bottom
    // ones do not: rectangles tiling the plane never share a point.
    constexpr bool contains(const Point2<T>& p) const { return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1; }

    // Moves each edge outward to cover the other rectangle; never inward.
    // An empty rectangle grows like any other (it is not replaced).
    constexpr Rectangle2& include(T other_x0, T other_y0, T other_x1, T other_y1) {
        if (other_x0 < x0) x0 = other_x0;
        if (other_x1 > x1) x1 = other_x1;
        if (other_y0 < y0) y0 = other_y0;
        if (other_y1 > y1) y1 = other_y1;
        return *this;
    }
    constexpr Rectangle2& include(const Rectangle2& other) { return include(other.x0, other.y0, other.x1, other.y1); }

    constexpr Dimensions2<T> dimensions() const { return {T(x1 - x0), T(y1 - y0)}; }
};

// Whether the two rectangles share an inner point: rectangles meeting only
// along an edge or at a corner do not overlap. Symmetric in a and b.
template <class T>
constexpr bool rectangles_overlap(const Rectangle2<T>& a, const Rectangle2<T>& b) {
    return a.x1 > b.x0 && a.x0 < b.x1 && a.y1 > b.y0 && a.y0 < b.y1;
}

// Index of the first rectangle that contains the point, -1 when none does.
int rect_index_at(const std::vector<Rect2<float>>& rects, const Point2<float>& point);

// The pair text form: the first number from the start of the text, the
// second from just after the first ";". Each is the number prefix the C
// runtime's conversion would read (blanks, a sign, digits, for floats a
// point and an exponent); a part without a number, or a missing ";", gives 0.
// Never reads past the text and never depends on the process locale.
Vector2<int> parse_int_pair(std::string_view text);
Vector2<float> to_vector2f(std::string_view text);

// The number prefixes behind the pair readers. Integers beyond the range of
// int stop at its ends.
int read_int_prefix(std::string_view text);
double read_double_prefix(std::string_view text);

// Stream form of a list of rectangles: version byte 0, the count, then per
// rectangle a version byte 0, (x, y) and (width, height) as 8-byte blocks.
void write_rect_list(io::OStream& out, const std::vector<Rect2<float>>& rects);
// Empties the list, then appends the rectangles read; a failure ends the
// reading (the stream reports it) and keeps those read before it.
void read_rect_list(io::IStream& in, std::vector<Rect2<float>>& rects);

}  // namespace tovik::math
