// The payloads of the game actions the play field and the trophy room
// build: a fairy that has just shown up (action 25), and a trophy whose
// appearance is announced (38) or shown (39).
#pragma once

#include <boost/weak_ptr.hpp>

#include "Core/trophy.h"
#include "logic/game_action.h"

namespace tovik::game::gui {

class FairyRenderer;

// The game actions of the trophy appearances.
inline constexpr int trophy_announced_action = 38;
inline constexpr int trophy_shown_action = 39;

class GameActionData_Fairy : public logic::GameActionData {
public:
    explicit GameActionData_Fairy(boost::weak_ptr<FairyRenderer> fairy) : fairy(std::move(fairy)) {}
    // Only weak: a subscriber that looks after the fairy was caught finds
    // it expired.
    boost::weak_ptr<FairyRenderer> fairy;
};

class GameActionData_Trophy : public logic::GameActionData {
public:
    explicit GameActionData_Trophy(const core::Trophy& trophy) : trophy(trophy), highest(trophy.item_index) {}
    core::Trophy trophy;
    // The highest item index of the trophy's group that answered.
    int highest;
};

}  // namespace tovik::game::gui
