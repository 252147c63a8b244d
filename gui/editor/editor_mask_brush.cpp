// The level editor's mask brush: its picture at the mouse and its strokes
// into the selected object's mask.
#include <algorithm>
#include <cmath>

#include "Core/mask_data.h"
#include "Core/objs_data_reader.h"
#include "Core/session.h"
#include "framework/graphics/graphics.h"
#include "gui/hud/brush_effect.h"
#include "gui/editor/editor_interface.h"
#include "logic/game.h"
#include "logic/place.h"

namespace tovik::game::gui {

namespace {

// The soft round brush of the size: a full core and the rim half the size,
// as the brush reads when only its size is given.
BrushStampPtr brush_stamp(float size) {
    BrushParams brush;
    brush.size = size;
    brush.alpha_max = 255.0f;
    brush.smooth_len = size / 2;
    return make_brush_stamp(brush);
}

}  // namespace

void EditorInterface::draw_brush(Kiln::Graphics& g, const math::Point2<int>& at) {
    const Kiln::Color previous = g.get_color();
    const BrushStampPtr stamp = brush_stamp(m_callbacks.brush_size);
    for (const BrushStampEntry& entry : *stamp) {
        g.set_color(Kiln::Color(255, 255, 255, entry.alpha));
        g.draw_rect(at.x + entry.offset.x, at.y + entry.offset.y, 1, 1);
    }
    g.set_color(previous);
}

void EditorInterface::paint_stroke() {
    logic::Place* place = selected();
    core::Session* session = m_host->session();
    if (!place || !session) return;
    core::ObjsDataReader& reader = session->objects_data();
    const auto mask = reader.mask(place->obj_name());
    if (!mask) return;
    const bool raise = m_left_down;
    const BrushStampPtr stamp = brush_stamp(m_callbacks.brush_size);
    const math::Point2<int> to = m_host->mouse_position();
    const float dx = float(to.x - m_last_mouse.x), dy = float(to.y - m_last_mouse.y);
    const float length = std::sqrt(dx * dx + dy * dy);
    const float ux = length > 0 ? dx / length : 0.0f, uy = length > 0 ? dy / length : 0.0f;
    for (float t = 0; t < length + 1; t += 1) {
        const float along = std::min(t, length);
        const int qx = int(float(m_last_mouse.x) + ux * along), qy = int(float(m_last_mouse.y) + uy * along);
        for (const BrushStampEntry& entry : *stamp) {
            const PointF p = screen_to_plane(m_host->game(), 0, m_plane,
                                             PointF(float(qx + entry.offset.x), float(qy + entry.offset.y)));
            const int value = raise ? entry.alpha : 255 - entry.alpha;
            mask->paint(reader, {int(p.x), int(p.y)}, std::uint8_t(value),
                        raise ? core::MaskData::paint_raise : core::MaskData::paint_lower);
        }
    }
}

}  // namespace tovik::game::gui
