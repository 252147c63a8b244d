// The parts of the play field that later work fills in, as far as the play
// field itself needs them now (the in-game interface is gui/play_field/interface.h,
// the lighting of dark levels gui/play_field/lighting.h):
//   Tutor      the level's tutor: one update per step of a running level,
//              and whether a bad click counts (always, without lessons).
#pragma once

#include <boost/weak_ptr.hpp>
#include <functional>
#include <memory>
#include <string>

#include "gui/base/desktop_utils.h"
#include "gui/play_field/interface.h"

namespace tovik::game::logic {
class MaterialObj;
}

namespace tovik::game::gui {

class Tutor {
public:
    virtual ~Tutor() = default;
    virtual void update() {}
    // False while a lesson on bad clicks waits to be taught.
    virtual bool counts_bad_click() const { return true; }
};

}  // namespace tovik::game::gui
