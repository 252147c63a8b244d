// The mirror cursor of the differences mode: while the mouse lies over one
// of the level's two pictures, a copy of the custom cursor is drawn at the
// same point of the other picture, and the editor's hooks act at both
// points. With other than exactly two picture rectangles it stays inactive.
#pragma once

#include <vector>

#include "tovik/geometry.h"

namespace Kiln {
class Graphics;
}

namespace tovik::game::gui {

class GameDesktop;

// The index of the picture under the point (-1 when none, or when there are
// not exactly two pictures).
int picture_under(const std::vector<math::Rect2F>& pictures, const math::Point2<float>& point);
// The point moved from the picture it lies in to the other one; (0, 0)
// when it lies in neither.
math::Point2<float> mirrored_point(const std::vector<math::Rect2F>& pictures, const math::Point2<float>& point);

class DifferencesCursor {
public:
    explicit DifferencesCursor(GameDesktop& desktop) : m_desktop(&desktop) {}

    // The differences mode, with the mouse over one of its two pictures.
    bool is_active() const;
    // The mouse position mirrored into the other picture.
    math::Point2<float> mirrored_point() const;
    // The copy of the current custom cursor (normal play, no ghost, the
    // desktop's screen on top).
    void draw(Kiln::Graphics& g) const;

private:
    GameDesktop* m_desktop;
};

}  // namespace tovik::game::gui
