// The bundled clockwork's chain seated by hand, for tests and benchmarks
// that need the gears in place without playing the game.
#pragma once

#include "gears/gear.h"
#include "gears/gears.h"

namespace kiln_test {

// Seats a loose large, small and large gear on pins 2, 3 and 4 in turn,
// stepping the game until each has settled; false when one cannot be found
// or seated.
inline bool seat_clockwork_chain(tovik::gears::Gears& game) {
    const unsigned types[] = {2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        tovik::gears::Gear* loose = nullptr;
        for (const auto& g : game.gears())
            if (!loose && g->is_free() && g->type() == types[i]) loose = g.get();
        if (!loose) return false;
        loose->set_position(game.axis_position(2 + i));
        if (!game.can_attach(*loose)) return false;
        game.attach(*loose);
        for (int step = 0; step < 200 && !loose->is_attached(); ++step) game.calculate(1.0f / 60.0f);
        if (!loose->is_attached()) return false;
    }
    return true;
}

}  // namespace kiln_test
