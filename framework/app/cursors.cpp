// The cursor: one kind for the whole program, shown as a system cursor, one
// of the framework's two hands, nothing, or an image the display draws.
#include "framework/app/app_base.h"
#include "platform/cursors.h"

namespace Kiln {

namespace {

// The system shape of each cursor kind (kinds 11 and 12 show none).
platform::CursorShape shape_of_kind(int kind) {
    using platform::CursorShape;
    static const CursorShape shapes[13] = {
        CursorShape::arrow,     CursorShape::hand,    CursorShape::drag_hand, CursorShape::ibeam,
        CursorShape::no,        CursorShape::size_all, CursorShape::size_nesw, CursorShape::size_ns,
        CursorShape::size_nwse, CursorShape::size_we, CursorShape::wait,      CursorShape::none,
        CursorShape::none};
    return kind >= 0 && kind < 13 ? shapes[kind] : CursorShape::arrow;
}

}  // namespace

void AppBase::set_cursor_kind(int kind) {
    m_cursor_kind = kind;
    update_cursor();
}

void AppBase::set_custom_cursors_enabled(bool enabled) {
    m_custom_cursors = enabled;
    update_cursor();
}

void AppBase::update_cursor() {
    if (!m_display) return;
    auto set_image = [this](MemoryImage* image) {
        if (m_display->set_cursor_image(image)) m_cursor_changed = true;
    };
    if (m_hidden || !m_mouse_in) {
        show_cursor_shape(platform::CursorShape::arrow);
        set_image(nullptr);
        return;
    }
    const int kind = m_cursor_kind;
    MemoryImage* image = kind >= 0 && kind < 13 ? m_cursor_images[kind] : nullptr;
    if (image && (m_demo_playing || m_custom_cursors || kind == 12)) {
        set_image(image);
        if (!m_demo_playing) {
            show_cursor_shape(platform::CursorShape::none);
        } else {
            // The played-back mouse is not the user's: over the window the
            // real cursor says so.
            int x = 0, y = 0;
            const bool over = mouse_over_window(x, y) && x >= 0 && y >= 0 && x < m_width && y < m_height;
            show_cursor_shape(over ? platform::CursorShape::no : platform::CursorShape::arrow);
        }
        return;
    }
    show_cursor_shape(shape_of_kind(kind));
    set_image(nullptr);
}

void AppBase::show_cursor_shape(platform::CursorShape shape) { platform::set_cursor_shape(shape); }

}  // namespace Kiln
