// What the level editor needs of the play field it edits: the running game
// and its session, the level's pictures, the screen stack (for the keyboard
// focus and the cursor), the mouse, the level being edited, and the field's
// renderers. The play field implements it over its desktop (the editor's
// parent control); the editor reaches nothing else of the field.
#pragma once

#include <boost/shared_ptr.hpp>

#include "tovik/geometry.h"

namespace tovik::kiln {
class ScreenSystem;
}

namespace tovik::game::core {
class Session;
}

namespace tovik::game::logic {
class Game;
class Place;
}  // namespace tovik::game::logic

namespace tovik::game {
class ImageCache;
}

namespace tovik::game::gui {

class PlaceRenderer;
class LevelInfo;

class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual logic::Game& game() = 0;
    // The session of the running campaign (null without one).
    virtual core::Session* session() = 0;
    virtual ImageCache& image_cache() = 0;
    virtual kiln::ScreenSystem& screens() = 0;
    // The mouse in the play field's coordinates.
    virtual math::Point2<int> mouse_position() = 0;
    // The level on the field.
    virtual const LevelInfo& level_info() = 0;
    // Another level on the field, opened for editing: a new game of it,
    // with the player's level save and restart copy left as they are.
    virtual void open_level_for_editing(const LevelInfo& level) = 0;
    // A renderer of the place, added to the field's renderers.
    virtual boost::shared_ptr<PlaceRenderer> add_place_renderer(logic::Place& place) = 0;
};

}  // namespace tovik::game::gui
