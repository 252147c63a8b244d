/*
 * Holds one win-or-lose state that check() derives from the game's tasks, pending action and
 * fouls; the stream carries that state but not the game pointer, so set_game has to follow a read
 * before check() can act.
 */
#include "logic/mission.h"

#include <boost/make_shared.hpp>

#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/tasks_list.h"
#include "tovik/class_names.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"

namespace tovik::game::logic {

kiln::ConfigValueReadOnly<bool> debug_disable_auto_mission_complete("debug/@disable_auto_mission_complete", false);

TOVIK_REGISTER_FACTORY(Mission);

void Mission::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_int(m_state);
}

void Mission::read(io::IStream& in) {
    m_game = nullptr;
    std::uint8_t version = 0;
    std::int32_t state = in_play;
    if (!in.read_byte(version) || !in.read_int32(state)) return;
    m_state = state;
}

void Mission::check() {
    if (kiln::config_plain_value(debug_disable_auto_mission_complete)) return;
    if (!TOVIK_EXPECT(m_game)) return;
    const TasksList* tasks = m_game->tasks_list();
    if (tasks && tasks->num_left() == 0) {
        const NecessaryAction& action = tasks->necessary_action();
        if (action.m_title_key.empty() || action.m_dyn_obj_id.empty()) complete();
    }
    // Runs after complete(), so when the last task and the last foul go in the same call, the
    // completion action has already been posted, yet the state ends as failed.
    if (m_game->fouls_left() == 0) m_state = failed;
}

void Mission::complete() {
    // Once over, the mission stays as it ended: a failed mission never turns
    // complete, and action 17 goes out once.
    if (m_state != in_play) return;
    m_state = complete_state;
    if (m_game) m_game->post_action(boost::make_shared<GameAction>(action_id::mission_complete));
}

}  // namespace tovik::game::logic
