/*
 * Drives an object through its list of states. A click or a finished unlock leads to activate,
 * which starts the movement of the current state or calls next_state directly; on_update plays the
 * movement and calls next_state at its end, and next_state tells the game. For a locked object
 * on_click first posts a mini-game or spends a key, then unlock waits for the completion, and
 * on_unlocked leaves the activation to the next on_update. The enable flag is shared by these
 * steps and keeps clicks out while a movement or an unlock runs.
 */
#include "logic/dynamic_obj.h"

#include <boost/make_shared.hpp>

#include "logic/cursor_kinds.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/obj_data.h"
#include "logic/tasks_list.h"
#include "tovik/exception.h"
#include "tovik/profiler.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(DynamicObj);

namespace {

// Lets state() return a reference when there is no current state. Its movement is empty, so
// activate on an object without states goes to next_state, which returns on the empty list.
const DynObjState& no_state() {
    static const DynObjState state;
    return state;
}

}  // namespace

void DynamicObj::write(io::OStream& out) const {
    MaterialObj::write(out);
    out.write_byte(std::uint8_t{0});
    out.write_string(m_id);
    write_states(out, m_states);
    out.write_byte(std::uint8_t{0});
    out.write_int(m_state.phase);
    out.write_int(m_state.index);
    out.write_bool(m_state.enable);
    out.write_bool(m_state.locked);
    out.write_string(m_key_name);
    out.write_string(m_mini_game_type);
    out.write_string(m_mini_game_id);
    m_movement_player.write(out);
    out.write_bool(m_activation_pending);
    out.write_bool(m_awaiting_unlock);
}

void DynamicObj::read(io::IStream& in) {
    MaterialObj::read(in);
    std::uint8_t version = 0;
    if (!in || !in.read_byte(version) || !in.read_string(m_id)) return;
    read_states(in, m_states);
    if (!in || !in.read_byte(version) || !in.read_int32(m_state.phase) || !in.read_int32(m_state.index) ||
        !in.read_bool(m_state.enable) || !in.read_bool(m_state.locked) || !in.read_string(m_key_name) ||
        !in.read_string(m_mini_game_type) || !in.read_string(m_mini_game_id))
        return;
    m_movement_player.read(in);
    if (!in || !in.read_bool(m_activation_pending) || !in.read_bool(m_awaiting_unlock)) return;
    // Every operation reads the current state: an index outside the states
    // is a damaged stream.
    if (m_state.index < 0 || static_cast<std::size_t>(m_state.index) >= m_states.size() ||
        (m_state.phase != Status::at_rest && m_state.phase != Status::moving)) {
        in.setstate(io::Stream::failbit);
        return;
    }
    // The completion function handed to the unlock action is not stored, so after a load no
    // completion would come to enable the object.
    if (m_awaiting_unlock) {
        // The unlock effect did not end before the save: it is taken as done.
        m_state.enable = true;
        m_activation_pending = true;
        m_awaiting_unlock = false;
    }
}

void DynamicObj::set_states(std::vector<DynObjState> states) {
    m_states = std::move(states);
    m_state.index = 0;
    m_state.phase = Status::at_rest;
}

void DynamicObj::set_key_name(std::string key) {
    m_key_name = std::move(key);
    m_state.locked = true;
}

void DynamicObj::set_mini_game(std::string type, std::string id) {
    m_mini_game_type = std::move(type);
    m_mini_game_id = std::move(id);
    m_state.locked = true;
}

const DynObjState& DynamicObj::state() const {
    if (m_state.index < 0 || static_cast<std::size_t>(m_state.index) >= m_states.size()) return no_state();
    return m_states[static_cast<std::size_t>(m_state.index)];
}

std::string DynamicObj::presentation_curr_name() const { return state().file_name; }

std::vector<Position> DynamicObj::positions() const {
    std::vector<Position> result;
    result.reserve(m_states.size());
    for (const DynObjState& s : m_states) result.push_back(s.position);
    return result;
}

void DynamicObj::init() {
    MaterialObj::init();
    m_position = state().position;
}

// Empty while the object is outside a game or not in its list, since the pointer is looked up
// there.
boost::weak_ptr<DynamicObj> DynamicObj::weak_self() const {
    if (!game()) return {};
    return boost::dynamic_pointer_cast<DynamicObj>(game()->shared_obj(this));
}

bool DynamicObj::is_final_state() const {
    const Game* g = game();
    if (g && g->mode() == Game::mode_edit) return false;
    // With three states index 2 is the last one: 2 + 1 equals 3. An empty list gives 1 against 0
    // and is not final, which is why next_state tests for it separately.
    if (static_cast<std::size_t>(m_state.index) + 1 != m_states.size()) return false;
    const ObjsDataManager::ObjDataPtr desc = g ? g->objs_data_manager().find_obj_data(name()) : nullptr;
    const auto* data = dynamic_cast<const DynamicObjData*>(desc.get());
    if (!expect(data != nullptr, "dynamic_cast<const DynamicObjData*>(&data)")) return false;
    return !data->states_cyclic();
}

void DynamicObj::activate() {
    if (is_final_state()) return;
    if (!TOVIK_EXPECT(m_state.enable)) return;
    if (state().movement.empty()) {
        next_state();
        return;
    }
    m_state.phase = Status::moving;
    m_movement_player.set_movement(state().movement);
    m_movement_player.restart();
    // Stays off until next_state, so a second click cannot restart the movement.
    m_state.enable = false;
}

void DynamicObj::next_state() {
    if (is_final_state() || m_states.empty()) return;
    Game* g = game();
    // The window is given up while the index still names the state being left; once the index
    // moves, state() tells of the new one.
    if (state().separate_window) {
        if (g) g->clear_dyn_obj_in_separate_window(this);
        reset_shape();
    }
    m_state.phase = Status::at_rest;
    // With three states, index 1 goes to 2, and index 2, when it is not final, goes back to 0.
    m_state.index = static_cast<std::int32_t>((static_cast<std::size_t>(m_state.index) + 1) % m_states.size());
    m_state.enable = !is_final_state();
    m_position = state().position;
    if (!g) return;
    const boost::weak_ptr<DynamicObj> self = weak_self();
    // Handlers may drop the object from the level: it lives to the end.
    const boost::shared_ptr<DynamicObj> keep = self.lock();
    if (state().separate_window) g->set_dyn_obj_in_separate_window(keep);
    g->post_action(boost::make_shared<GameAction>(action_id::dyn_obj_next_state,
                                                  boost::make_shared<GameActionData_DynObj>(self)));
    // A handler may have reset the game's tasks list.
    if (game() && game()->tasks_list()) game()->tasks_list()->on_dyn_obj_opened(*this);
}

void DynamicObj::set_enabled(bool enabled) {
    const bool turned_on = enabled && !m_state.enable;
    m_state.enable = enabled;
    if (turned_on && game()) {
        game()->post_action(boost::make_shared<GameAction>(action_id::dyn_obj_necessary_action,
                                                           boost::make_shared<GameActionData_DynObj>(weak_self())));
    }
}

void DynamicObj::on_update(float dt) {
    MaterialObj::on_update(dt);
    Game* g = game();
    {
        ProfileScope scope("DynamicObj::on_update: position() != state().position");
        // A step starts from the position of the current state; while the object moves, the
        // player's values are laid over it below, so a part without a track keeps the state's
        // value.
        if (!(m_position == state().position)) m_position = state().position;
    }
    if (m_activation_pending) {
        m_activation_pending = false;
        // Comes before the phase test, so a movement started here gets its first step in this same
        // update.
        activate();
    }
    if (m_state.phase == Status::moving) {
        // Tested before the player advances: the step that reaches the end still shows its
        // position, and the state changes in the next update.
        if (m_movement_player.finished()) {
            next_state();
        } else {
            m_movement_player.update(dt);
            if (!m_movement_player.positions_empty()) {
                const math::Vector2<float>& p = m_movement_player.current_position();
                m_position.m_point = {p.x, p.y};
            }
            if (!m_movement_player.angles_empty()) m_position.m_params.set_angle(m_movement_player.current_angle());
            if (!m_movement_player.alphas_empty()) m_position.m_params.m_alpha = m_movement_player.current_alpha();
        }
    }
    // next_state posts actions, and a handler may have taken the object out of this game.
    if (!g || game() != g || m_states.empty()) return;
    if (!m_state.enable || state().separate_window || !g->is_in_active_window(this) || !is_first_under_cursor())
        return;
    if (m_state.locked) {
        g->set_cursor_kind(cursor_kind::lock);
        return;
    }
    // The cursor tells what a click would lead to: with two states and index 0 it looks at state
    // 1.
    const std::size_t next = (static_cast<std::size_t>(m_state.index) + 1) % m_states.size();
    g->set_cursor_kind(m_states[next].separate_window ? cursor_kind::magnify : cursor_kind::lock_open);
}

bool DynamicObj::on_click() {
    const bool r = MaterialObj::on_click();
    Game* g = game();
    if (!m_state.enable || !g) return r;
    if (!m_state.locked) {
        // A click on an open close-up does not close it here; Game::click_objs activates the
        // object when a click meets something outside the window.
        if (state().separate_window) return r;
        activate();
        return true;
    }
    // A mini-game goes before a key when the object has both.
    if (!m_mini_game_type.empty() && !m_mini_game_id.empty()) {
        // Bound weakly: a completion after the object or its game is gone
        // does nothing.
        const boost::weak_ptr<DynamicObj> self = weak_self();
        auto done = [self](bool won) {
            if (const auto obj = self.lock(); obj && obj->game()) obj->on_mini_game_done(won);
        };
        g->post_action(boost::make_shared<GameAction>(
            action_id::run_mini_game, boost::make_shared<GameActionRunMiniGame>(m_mini_game_type, m_mini_game_id, done)));
        return true;
    }
    // remove_key tests for the key and spends it in one call; without the key the object stays
    // locked and the base class's answer stands.
    if (!g->campaign_keys().remove_key(m_key_name)) return r;
    unlock();
    return true;
}

void DynamicObj::on_mini_game_done(bool won) {
    if (won) unlock();
}

void DynamicObj::unlock() {
    m_state.locked = false;
    m_state.enable = false;
    Game* g = game();
    if (!g) return;
    const boost::weak_ptr<DynamicObj> self = weak_self();
    auto opened = [self] {
        const auto obj = self.lock();
        if (!obj || !obj->game()) return false;
        obj->on_unlocked();
        return true;
    };
    // Held to the end of the function: a handler may drop the object, and a member is still
    // written after the post.
    const boost::shared_ptr<DynamicObj> keep = self.lock();
    auto data = boost::make_shared<GameActionDynObjUnlock>(this, opened);
    // Set before the post: a handler may finish the unlock at once.
    m_awaiting_unlock = true;
    g->post_action(boost::make_shared<GameAction>(action_id::dyn_obj_unlock, data));
    if (data->handled) m_awaiting_unlock = false;
}

void DynamicObj::on_unlocked() {
    // activate refuses a disabled object, so this must be true again before the next update calls
    // it.
    m_state.enable = true;
    m_activation_pending = true;
    m_awaiting_unlock = false;
}

}  // namespace tovik::game::logic
