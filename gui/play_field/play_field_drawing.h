// How the play field is drawn: the renderers updated with the game time
// since the previous drawing, culled, ordered by level and depth, with the
// darkness of a dark level and the interface slotted between them, the
// darkening behind an object opened in its own window, the snapshot of the
// finished level and the developer overlays.
//
// The order of a frame: object and place renderers (levels >= 0, farther
// levels first), the darkness of a dark level (or: the darkness, then the
// darkening under the object in its own window, then that object), the
// interface, then the star effects (level -1), then coins, fairies and
// ghosts (level -20000).
//
// The play field gives the drawing what it does not own itself through
// PlayFieldDrawHooks; a piece that is not there (the editor without
// debug/@cheating) is simply an empty hook.
#pragma once

#include <memory>
#include <string>

#include "gui/renderers/renderer.h"

namespace Kiln {
class Color;
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::game::logic {
class Game;
}

namespace tovik::game::gui {

class PlayFieldDrawHooks {
public:
    virtual ~PlayFieldDrawHooks() = default;

    // The running game; null draws nothing but the lighting and interface.
    virtual logic::Game* game() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // The seconds of one frame of the screen system.
    virtual float frame_seconds() const { return 0.0f; }
    // The darkness of a dark level (nothing on a lit level).
    virtual void draw_lighting(Kiln::Graphics&) {}
    virtual void draw_interface(Kiln::Graphics&, float /*dt*/, float /*frame_dt*/) {}
    // Whether the editor exists; its level threshold; its own drawing.
    virtual bool has_editor() const { return false; }
    virtual unsigned editor_level_threshold() const { return 0; }
    virtual void draw_editor(Kiln::Graphics&) {}
    // The differences mode's twin cursor (while the system cursor shows).
    virtual void draw_differences_cursor(Kiln::Graphics&) {}
    // The level's path for the level-name overlay.
    virtual std::string level_path() const { return {}; }
};

class PlayFieldDrawing {
public:
    // `last_draw_time`: the game time of the last drawing, kept by the play
    // field (it also sets it when a level is prepared); the next drawing
    // updates the renderers by the time since.
    PlayFieldDrawing(RendererList& renderers, PlayFieldDrawHooks& hooks, float& last_draw_time)
        : m_renderers(&renderers), m_hooks(&hooks), m_last_draw_time(&last_draw_time) {}

    // The whole drawing of the play field; runs only while the play field
    // is enabled (the caller checks).
    void draw(Kiln::Graphics& g);
    // The renderer pass; with `clear`, the field is first filled with that
    // colour unless the first renderer drawn covers it opaquely.
    void draw_renderers(Kiln::Graphics& g, bool with_interface, const Kiln::Color* clear = nullptr);
    // A new picture of the play field's size with the renderers drawn into
    // it, without the interface (the zoom of a finished level).
    std::shared_ptr<Kiln::MemoryImage> snapshot();

private:
    void draw_stats(Kiln::Graphics& g);
    void draw_shapes(Kiln::Graphics& g);

    RendererList* m_renderers;
    PlayFieldDrawHooks* m_hooks;
    float* m_last_draw_time;
};

class GameDesktop;
// The hooks of the desktop itself.
std::unique_ptr<PlayFieldDrawHooks> make_desktop_draw_hooks(GameDesktop& desktop);

}  // namespace tovik::game::gui
