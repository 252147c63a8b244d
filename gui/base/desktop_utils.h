// Small utilities of the play-field code, also used by the editor, the
// galleries and the mini-games: a random float, a sign, an index wrapped
// into a range, and an edge-based rectangle.
#pragma once

#include "tovik/geometry.h"

namespace tovik::game::gui {

// min + rand() * (max - min) / 32767, with the C runtime's rand.
float random_float(float min, float max);
// -1, 0 or 1.
float float_sign(float x);
// i moved by whole turns of n into 0 <= i < n; 0 when n is not positive
// (there is no such index).
int wrap_index(int i, int n);
math::Point2<float> float_to_point(const math::Point2<int>& p);

// A rectangle by its edges: it covers left <= x < right, top <= y < bottom.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const Rect&, const Rect&) = default;

    bool contains(const math::Point2<int>& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
    math::Point2<int> center() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Cuts the part (a, b)-(c, d) off one side. A cut across the whole width
    // that covers the top edge moves the top down to d, one that covers the
    // bottom edge moves the bottom up to b; then a cut across the whole
    // (new) height that covers the left edge moves the left to c, one that
    // covers the right edge the right to a.
    void subtract_side(int a, int b, int c, int d);
};

}  // namespace tovik::game::gui
