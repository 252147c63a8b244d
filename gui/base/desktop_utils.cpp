/*
 * Holds the small arithmetic helpers, each working on its arguments alone except for the random
 * number.
 */
#include "gui/base/desktop_utils.h"

#include "platform/crt_rand.h"

namespace tovik::game::gui {

float random_float(float min, float max) {
    return min + static_cast<float>(platform::crt_rand()) * (max - min) / 32767.0f;
}

float float_sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

int wrap_index(int i, int n) {
    if (n <= 0) return 0;
    i %= n;
    // % keeps the sign of i: for -1 and n = 5 it gives -1, which becomes 4.
    return i < 0 ? i + n : i;
}

math::Point2<float> float_to_point(const math::Point2<int>& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// A cut over everything crosses the edges: 0, 0, 10, 10 cut by itself ends with left and top 10,
// right and bottom 0, and contains no point.
void Rect::subtract_side(int a, int b, int c, int d) {
    if (a <= left && c >= right) {
        if (b <= top && top < d)
            top = d;
        if (b < bottom && bottom <= d)
            bottom = b;
    }
    if (b <= top && d >= bottom) {
        if (a <= left && left < c)
            left = c;
        if (a < right && right <= c)
            right = a;
    }
}

}  // namespace tovik::game::gui
