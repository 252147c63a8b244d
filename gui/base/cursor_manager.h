// The game's own mouse cursors: thirteen pictures, each with a hot spot,
// chosen by cursor kind and drawn over every frame at the mouse position
// with an adjustable alpha. With custom cursors off the framework's cursors
// show instead. The game's screen system owns the one manager and feeds it
// the mouse position; the application draws it into each frame.
//
// Kinds (logic/cursor_kinds.h): -1 none, 0 pointer, 1 candle, 2 match,
// 3 lock_open, 4 lock, 5 magnify, 6 attach, 7 turn_on, 8 turn_off,
// 9 ghost_inside, 10 ghost_outside, 11 hand, 12 dragging.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tovik/geometry.h"

namespace Kiln {
class AppBase;
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::game {

// The framework's cursor kinds the manager uses.
namespace system_cursor {
inline constexpr int pointer = 0;
inline constexpr int hand = 1;
inline constexpr int dragging = 2;
inline constexpr int none = 11;
}  // namespace system_cursor

// The kind a framework cursor stands for: hand 11, dragging 12, none -1,
// any other the pointer 0.
int cursor_kind_of(int system_kind);

class CursorManager {
public:
    struct CursorData {
        std::shared_ptr<Kiln::MemoryImage> image;  // empty when the picture is missing
        int hot_x = 0;
        int hot_y = 0;
    };
    using CursorPtr = std::shared_ptr<CursorData>;

    // Folder of the pictures and skin node of their hot spots; the kind's
    // name follows each.
    static constexpr const char* picture_folder = "data/gui/cursors/";
    static constexpr const char* skin_node = "menu/cursors/";

    // The framework application whose cursor kind is set and read; null
    // means the running one.
    explicit CursorManager(Kiln::AppBase* app = nullptr);

    void set_position(int x, int y) {
        m_x = x;
        m_y = y;
    }
    void set_alpha(int alpha) { m_alpha = alpha; }
    int alpha() const { return m_alpha; }

    // Turning custom cursors on reloads the pictures; turning them off
    // forgets the current picture (the kind stays).
    void set_enabled(bool enabled);
    bool is_enabled() const { return m_enabled; }

    // Loads the thirteen pictures anew and selects the pointer.
    void reload();
    // The picture of one name and its hot spot: the skin's "offset" of the
    // name's node, else the centre of the picture's cell. A picture that
    // does not load is a soft check; its entry stays, with nothing to draw.
    void load_cursor(const std::string& name);

    // Custom cursors on: the kind's picture (kind -1 when it was never
    // loaded). Off: the framework's cursor for the kind.
    void set_cursor(int kind);
    int current_kind() const { return m_kind; }
    CursorPtr current_cursor() const;
    math::Point2<int> hot_spot() const;
    // The entry of a name, empty when none was loaded.
    CursorPtr cursor(const std::string& name) const;

    // The system cursor's show count, raised or lowered, and the flag.
    void show_system_cursor();
    void hide_system_cursor();
    bool is_system_cursor_shown() const { return m_visible; }

    // Draws the cursor at the position with the alpha (custom cursors on
    // and shown only). A framework cursor other than the pointer (a hand
    // over a button) shows its own picture.
    void draw(Kiln::Graphics& g) const;

    // The kind's name ("" for -1) and the framework cursor for the kind.
    static const char* cursor_name(int kind);
    static int system_cursor_of(int kind);

private:
    Kiln::AppBase* app() const;

    Kiln::AppBase* m_app;
    bool m_enabled = false;
    bool m_visible = true;
    int m_x = 0;
    int m_y = 0;
    int m_kind = -1;
    CursorPtr m_current;  // an entry of the map, kept alive when the map changes
    std::map<std::string, CursorPtr> m_cursors;
    int m_alpha = 255;
};

}  // namespace tovik::game
