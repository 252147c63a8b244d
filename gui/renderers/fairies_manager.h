// When fairies show up: while the player's tip is not fully charged, one
// fairy every 10 to 15 seconds of game time. A full charge drops the
// waiting fairy; the next wait starts when the charge is no longer full.
// Each fairy is announced with game action 25. The common skin's
// "menu/game/fairies-manager" value "enable" switches them off.
#pragma once

#include "gui/renderers/effects_host.h"

namespace tovik::game::gui {

class FairiesManager {
public:
    explicit FairiesManager(EffectsHost& owner);

    // Once per step of the play field.
    void update();

    bool enabled() const { return m_enabled; }
    // +infinity while no fairy is waiting.
    float next_time() const { return m_next_time; }

private:
    EffectsHost* m_owner;
    bool m_enabled = true;
    float m_next_time;
};

}  // namespace tovik::game::gui
