// Whether the level is won or lost, decided once per game step: won when
// every task is done and no necessary action is pending, lost when the
// player has no fouls left (a loss found in the same step wins over the
// completion).
#pragma once

#include <cstdint>

#include "tovik/config_value.h"
#include "tovik/factory.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

class Game;

// While on, no mission completes or fails by itself (check does nothing);
// the mini-game host reads it too.
extern kiln::ConfigValueReadOnly<bool> debug_disable_auto_mission_complete;

class Mission : public io::Object {
public:
    enum State : std::int32_t { in_play = 1, complete_state = 2, failed = 3 };

    Mission() = default;
    Mission(const Mission&) = default;
    Mission& operator=(const Mission&) = default;

    void write(io::OStream& out) const override;
    // Reading clears the game.
    void read(io::IStream& in) override;

    virtual void check();
    // Marks the mission complete and posts "the mission is complete"; a
    // complete mission stays silent.
    void complete();
    // Marks the mission failed.
    void fail() { m_state = failed; }

    void set_game(Game* game) { m_game = game; }
    Game* game() const { return m_game; }
    std::int32_t state() const { return m_state; }

private:
    Game* m_game = nullptr;
    std::int32_t m_state = in_play;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::Mission, tovik::class_names::mission)
