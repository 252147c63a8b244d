/*
 * Turns a cursor kind into a picture by way of its name: the name is the key of the map that
 * reload() fills, set_cursor() picks an entry from it, and draw() paints that entry at the last
 * position given. While custom cursors are off, set_cursor() hands the kind to the framework
 * instead and draw() paints nothing. Switching them on loads the pictures and starts again from
 * the pointer, so a kind set before that is lost.
 */
#include "gui/base/cursor_manager.h"

#include "framework/app/app_base.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "logic/cursor_kinds.h"
#include "platform/cursors.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"

namespace tovik::game {

namespace {

kiln::ConfigValueReadOnly<bool> g_debug_cursor_pos("debug/@cursor_pos", false);

// Bounds both the lookup in the names table and the loading loop. A kind at or above it has no
// name here and reload() skips it.
constexpr int kind_count = 13;

}  // namespace

int cursor_kind_of(int system_kind) {
    switch (system_kind) {
    case system_cursor::hand: return logic::cursor_kind::hand;
    case system_cursor::dragging: return logic::cursor_kind::dragging;
    case system_cursor::none: return -1;
    default: return logic::cursor_kind::pointer;
    }
}

const char* CursorManager::cursor_name(int kind) {
    if (kind < 0 || kind >= kind_count) return "";
    return logic::cursor_kind::names[kind];
}

// Several kinds share one framework cursor, so the way back does not restore the kind: magnify (5)
// gives the hand, and cursor_kind_of() makes the hand kind 11.
int CursorManager::system_cursor_of(int kind) {
    using namespace logic::cursor_kind;
    switch (kind) {
    case pointer:
    case ghost_outside: return system_cursor::pointer;
    case dragging: return system_cursor::dragging;
    case -1: return system_cursor::none;
    default: return system_cursor::hand;
    }
}

CursorManager::CursorManager(Kiln::AppBase* app) : m_app(app) {}

Kiln::AppBase* CursorManager::app() const { return m_app ? m_app : Kiln::gAppBase.load(); }

void CursorManager::set_enabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (enabled)
        reload();
    else
        m_current.reset();
}

void CursorManager::reload() {
    m_current.reset();
    m_cursors.clear();
    for (int kind = 0; kind < kind_count; ++kind) load_cursor(cursor_name(kind));
    // With custom cursors off this only sets the framework's pointer; m_current stays empty.
    set_cursor(logic::cursor_kind::pointer);
}

void CursorManager::load_cursor(const std::string& name) {
    auto data = std::make_shared<CursorData>();
    // The entry goes in before the picture is loaded, so a failed load still leaves one for
    // set_cursor() to find. If the name is the current one, m_current keeps the old entry until
    // the next set_cursor().
    m_cursors[name] = data;
    kiln::Skin& skin = kiln::skin();
    data->image = skin.load_image(picture_folder + name);
    if (!data->image) {
        begin_expect() << "Could not load image: " << picture_folder << name << std::endl;
        return;
    }
    const std::string node = skin_node + name;
    if (skin.value_exist(node, "offset")) {
        const math::Point2<int> offset = skin.offset(node);
        data->hot_x = offset.x;
        data->hot_y = offset.y;
    } else {
        data->hot_x = data->image->cell_width() / 2;
        data->hot_y = data->image->cell_height() / 2;
    }
}

void CursorManager::set_cursor(int kind) {
    if (!m_enabled) {
        // m_kind is left alone here, so current_kind() does not follow the kinds set while custom
        // cursors are off.
        if (Kiln::AppBase* framework = app()) framework->set_cursor_kind(system_cursor_of(kind));
        return;
    }
    const auto found = m_cursors.find(cursor_name(kind));
    if (found != m_cursors.end()) {
        m_current = found->second;
        m_kind = kind;
    } else {
        m_current.reset();
        m_kind = -1;
    }
}

CursorManager::CursorPtr CursorManager::cursor(const std::string& name) const {
    const auto found = m_cursors.find(name);
    return found == m_cursors.end() ? CursorPtr() : found->second;
}

// Looks the kind up in the map instead of returning m_current, which set_enabled(false) empties
// while the kind and the map stay.
CursorManager::CursorPtr CursorManager::current_cursor() const { return cursor(cursor_name(m_kind)); }

math::Point2<int> CursorManager::hot_spot() const {
    const CursorPtr data = current_cursor();
    return data ? math::Point2<int>(data->hot_x, data->hot_y) : math::Point2<int>(0, 0);
}

void CursorManager::show_system_cursor() {
    platform::show_cursor(true);
    m_visible = true;
}

// The flag also gates draw(), so the custom picture disappears together with the system cursor.
void CursorManager::hide_system_cursor() {
    platform::show_cursor(false);
    m_visible = false;
}

void CursorManager::draw(Kiln::Graphics& g) const {
    if (!m_enabled || !m_visible) return;
    const CursorData* data = m_current.get();
    // The framework's cursor wins only for this frame: m_current is not touched, so the chosen
    // kind shows again once the framework is back to its pointer.
    if (const Kiln::AppBase* framework = app(); framework && framework->cursor_kind() != system_cursor::pointer) {
        const auto found = m_cursors.find(cursor_name(cursor_kind_of(framework->cursor_kind())));
        if (found != m_cursors.end()) data = found->second.get();
    }
    if (data && data->image) {
        Kiln::Graphics faded(g);
        faded.set_color(Kiln::Color(255, 255, 255, m_alpha));
        faded.set_tint_images(true);
        faded.draw_image(data->image.get(), m_x - data->hot_x, m_y - data->hot_y);
    }
    if (g_debug_cursor_pos.value()) {
        Kiln::Graphics cross(g);
        cross.set_color(Kiln::Color(0, 0, 0));
        cross.draw_line(m_x - 5, m_y, m_x + 5, m_y);
        cross.draw_line(m_x, m_y - 5, m_x, m_y + 5);
    }
}

}  // namespace tovik::game
