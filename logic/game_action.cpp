/*
 * Anchors the payload base's virtual destructor in one translation unit.
 */
#include "logic/game_action.h"

namespace tovik::game::logic {

GameActionData::~GameActionData() = default;

}  // namespace tovik::game::logic
