// The parts of the play field that later work fills in, as far as the play
// field itself needs them now (the in-game interface is gui/interface.h):
//   Lighting   the darkness of a dark level: the darkening picture's name;
//   Tutor      the level's tutor: one update per step of a running level.
#pragma once

#include <functional>
#include <string>

#include "gui/desktop_utils.h"
#include "gui/interface.h"

namespace tovik::game::gui {

class Lighting {
public:
    // The darkening picture of the level ("data/gui/images/" + name), or
    // empty for a lit level.
    void set_up(const std::string& darkening_file) { m_darkening_file = darkening_file; }
    const std::string& darkening_file() const { return m_darkening_file; }

private:
    std::string m_darkening_file;
};

class Tutor {
public:
    virtual ~Tutor() = default;
    virtual void update() {}
};

}  // namespace tovik::game::gui
