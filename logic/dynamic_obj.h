// An object of the scene that passes through a fixed sequence of states (a
// chest, a door, a cupboard). Each state has its presentation, its position,
// optionally a movement that carries the object to the next state, and may be
// shown in the separate window (a close-up above the darkened scene). A click
// moves it on; a locked object opens only with a key the player holds or
// after the mini-game it starts. Objects placed on it follow its states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/dyn_obj_desc.h"
#include "logic/obj.h"
#include "tovik/movement.h"

namespace tovik::game::logic {

class DynamicObj : public MaterialObj {
public:
    // Where the object is in its sequence.
    struct Status {
        static constexpr std::int32_t at_rest = 0;
        static constexpr std::int32_t moving = 2;

        std::int32_t phase = at_rest;  // moving: away from state `index` to the next
        std::int32_t index = 0;
        bool enable = true;  // reacts to clicks and may be activated
        bool locked = false;
    };

    DynamicObj() = default;
    DynamicObj(const DynamicObj&) = default;
    DynamicObj& operator=(const DynamicObj&) = default;

    void write(io::OStream& out) const override;
    // Reads the object. A state index outside the states read, a phase other
    // than at rest or moving, or a dynamic object without states fails the
    // stream. An object saved while its unlock effect played opens at the
    // first update.
    void read(io::IStream& in) override;

    bool on_click() override;
    void on_update(float dt) override;
    // The shape, then the current state's position.
    void init() override;
    std::string presentation_curr_name() const override;
    // The position of every state, in state order.
    std::vector<Position> positions() const override;

    // Asks the object to leave its current state: its movement starts, or it
    // goes to the next state at once. Nothing for a final state; a disabled
    // object only logs "m_state.enable".
    void activate();
    // Completes a change of state (cyclically); the game's separate window,
    // action 12 and the tasks list hear of it.
    void next_state();
    // Posts action 14 when the object turns enabled.
    void set_enabled(bool enabled);
    // Outside the editing mode: the last state of a non-cyclic sequence.
    bool is_final_state() const;

    // The completion of action 7: a won mini-game unlocks the object.
    void on_mini_game_done(bool won);
    // The completion of action 11: the object opens at the next update.
    void on_unlocked();

    void set_id(std::string id) { m_id = std::move(id); }
    // The states must not be empty; the index goes back to 0.
    void set_states(std::vector<DynObjState> states);
    // Locks the object with the key.
    void set_key_name(std::string key);
    // Locks the object with the mini-game.
    void set_mini_game(std::string type, std::string id);

    const std::string& id() const { return m_id; }
    const std::vector<DynObjState>& states() const { return m_states; }
    const DynObjState& state() const;
    int state_index() const { return m_state.index; }
    const Status& status() const { return m_state; }
    const std::string& key_name() const { return m_key_name; }
    const std::string& mini_game_type() const { return m_mini_game_type; }
    const std::string& mini_game_id() const { return m_mini_game_id; }
    bool activation_pending() const { return m_activation_pending; }
    bool awaiting_unlock() const { return m_awaiting_unlock; }

private:
    // Unlocks (the key was spent or the mini-game won): action 11, and the
    // object waits for its completion unless a handler finished it at once.
    void unlock();
    // This object's shared pointer in its game, for completions bound weakly.
    boost::weak_ptr<DynamicObj> weak_self() const;

    std::string m_id;
    std::vector<DynObjState> m_states;
    Status m_state;
    std::string m_key_name;
    std::string m_mini_game_type;
    std::string m_mini_game_id;
    g::InterpolatorsManager m_movement_player;
    bool m_activation_pending = false;
    bool m_awaiting_unlock = false;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::DynamicObj, tovik::class_names::dynamic_obj)
