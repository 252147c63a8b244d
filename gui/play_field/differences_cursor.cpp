/*
 * Maps the mouse from one of a level's two pictures to the same spot in the other and draws a copy
 * of the cursor there. The free functions do the geometry on the game's window rectangles; the
 * class feeds them the desktop's current mouse position on each call and stores no position.
 */
#include "gui/play_field/differences_cursor.h"

#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/cursor_manager.h"
#include "gui/play_field/game_desktop.h"
#include "gui/screens/screen_system.h"
#include "logic/game.h"
#include "logic/play_params.h"

namespace tovik::game::gui {

int picture_under(const std::vector<math::Rect2F>& pictures, const math::Point2<float>& point) {
    if (pictures.size() != 2) return -1;
    return math::rect_index_at(pictures, point);
}

math::Point2<float> mirrored_point(const std::vector<math::Rect2F>& pictures, const math::Point2<float>& point) {
    const int a = picture_under(pictures, point);
    // The point (0, 0) can also be a real result, so callers check picture_under or is_active
    // first.
    if (a < 0) return {0.0f, 0.0f};
    const math::Rect2F& from = pictures[std::size_t(a)];
    // With two pictures, 1 - a is the other index. A point at x = 50 in a picture starting at 0
    // lands at 450 when the other starts at 400.
    const math::Rect2F& to = pictures[std::size_t(1 - a)];
    return {point.x - from.x + to.x, point.y - from.y + to.y};
}

namespace {

bool differences_mode(const logic::Game& game) {
    return game.play_params().kind().two_pictures;
}

}  // namespace

bool DifferencesCursor::is_active() const {
    const logic::Game& game = m_desktop->game();
    return differences_mode(game) && picture_under(game.windows(), m_desktop->mouse_position_f()) >= 0;
}

math::Point2<float> DifferencesCursor::mirrored_point() const {
    return gui::mirrored_point(m_desktop->game().windows(), m_desktop->mouse_position_f());
}

void DifferencesCursor::draw(Kiln::Graphics& g) const {
    const logic::Game& game = m_desktop->game();
    if (!differences_mode(game) || game.mode() != logic::Game::mode_play || !m_desktop->no_ghosts() ||
        !m_desktop->on_top_screen())
        return;
    if (picture_under(game.windows(), m_desktop->mouse_position_f()) < 0) return;
    const CursorManager& cursors = m_desktop->screen_system().cursor_manager();
    const CursorManager::CursorPtr cursor = cursors.current_cursor();
    if (!cursor || !cursor->image) return;
    const math::Point2<float> at = mirrored_point();
    const math::Point2<int> hot = cursors.hot_spot();
    // The hot spot is subtracted so that the cursor's active point, not its corner, lies on the
    // mirrored point.
    g.draw_image(cursor->image.get(), int(std::trunc(at.x)) - hot.x, int(std::trunc(at.y)) - hot.y);
}

}  // namespace tovik::game::gui
