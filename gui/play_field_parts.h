// The parts of the play field that later work fills in, as far as the play
// field itself needs them now (the in-game interface is gui/interface.h):
//   Lighting   the darkness of a dark level: the darkening picture's name
//              and the light sources (nothing lights yet);
//   Tutor      the level's tutor: one update per step of a running level,
//              and whether a bad click counts (always, without lessons).
#pragma once

#include <boost/weak_ptr.hpp>
#include <functional>
#include <memory>
#include <string>

#include "gui/desktop_utils.h"
#include "gui/interface.h"

namespace tovik::game::logic {
class MaterialObj;
}

namespace tovik::game::gui {

class Lighting {
public:
    // The darkening picture of the level ("data/gui/images/" + name), or
    // empty for a lit level.
    void set_up(const std::string& darkening_file) { m_darkening_file = darkening_file; }
    const std::string& darkening_file() const { return m_darkening_file; }
    void add_light_source(const boost::weak_ptr<logic::MaterialObj>&) {}
    void on_init_game_objs() {}

private:
    std::string m_darkening_file;
};

class Tutor {
public:
    virtual ~Tutor() = default;
    virtual void update() {}
    // False while a lesson on bad clicks waits to be taught.
    virtual bool counts_bad_click() const { return true; }
};

}  // namespace tovik::game::gui
