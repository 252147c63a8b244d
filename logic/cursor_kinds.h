// The cursors the play field shows, by the kind the game asks for in a step.
// The level objects ask for candle to turn_off.
#pragma once

namespace tovik::game::logic::cursor_kind {

inline constexpr int pointer = 0;
inline constexpr int candle = 1;
inline constexpr int match = 2;
inline constexpr int lock_open = 3;
inline constexpr int lock = 4;
inline constexpr int magnify = 5;
inline constexpr int attach = 6;
inline constexpr int turn_on = 7;
inline constexpr int turn_off = 8;
inline constexpr int ghost_inside = 9;
inline constexpr int ghost_outside = 10;
inline constexpr int hand = 11;
inline constexpr int dragging = 12;

// The cursor manager's names of the kinds, by kind.
inline constexpr const char* names[] = {"pointer",  "candle",       "match",         "lock_open", "lock",
                                        "magnify",  "attach",       "turn_on",       "turn_off",  "ghost_inside",
                                        "ghost_outside", "hand",    "dragging"};

}  // namespace tovik::game::logic::cursor_kind
