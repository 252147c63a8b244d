// What the in-game interface's parts (tasks list, bonus task, fouls ghosts)
// need of the play field: its game, the object pictures, sounds and the
// effects host the ghosts time themselves with. The play field's interface
// implements it over its desktop; tests give a small one of their own.
#pragma once

#include <memory>
#include <string>

namespace Kiln {
class MemoryImage;
}

namespace tovik::game::logic {
class Game;
}

namespace tovik::game::gui {

class EffectsHost;

class HudHost {
public:
    virtual ~HudHost() = default;
    // The running game (null without one).
    virtual logic::Game* game() = 0;
    // The object picture of a presentation: its representation of the kind
    // given (1 icon, 2 part), or, for kind 0, the object's own image.
    virtual std::shared_ptr<Kiln::MemoryImage> object_picture(const std::string& presentation, int kind) = 0;
    virtual void play_sound(const std::string& path) = 0;
    // The clock and the action sink of the ghosts.
    virtual EffectsHost& effects() = 0;
};

}  // namespace tovik::game::gui
