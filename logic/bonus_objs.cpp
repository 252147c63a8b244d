/*
 * Follows a level through game actions and settles its bonuses. In init each object connects to
 * the action sender if its bonus is present in the play parameters (the group bonus also needs a
 * task list), and otherwise erases itself from the game. The tip and click bonuses keep a count
 * and fill in a prize when a query action arrives. The group bonus draws a group of tasks in
 * on_update, holds back takes made out of order until they are confirmed, and posts completion or
 * failure as tasks are erased.
 */
#include "logic/bonus_objs.h"

#include <boost/make_shared.hpp>
#include <iterator>

#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/play_params.h"
#include "logic/tasks_list.h"
#include "platform/text.h"
#include "tovik/class_names.h"
#include "tovik/exception.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(BonusWithoutTips);
TOVIK_REGISTER_FACTORY(BonusGoodClicks);
TOVIK_REGISTER_FACTORY(BonusGroup);

namespace {

// The shortage of task entries for the bonus groups is reported once a run.
bool g_shortage_warned = false;

// Missing parameters and parameters whose m_present is off both give null, so callers need one
// test.
template <class Params>
const Params* present(const boost::shared_ptr<Params>& params) {
    return params && params->m_present ? params.get() : nullptr;
}

void write_counter(const Obj& obj, io::OStream& out, std::int32_t value) {
    // The qualified name calls the base version directly; a virtual call would come back to the
    // caller's write and never end.
    obj.Obj::write(out);
    out.write_byte(std::uint8_t{0});
    out.write_int(value);
}

// The element of the ascending set at that position, none past its end.
const std::uint32_t* element_at(const TasksList::IndexSet& set, std::size_t position) {
    if (position >= set.size()) return nullptr;
    return &*std::next(set.begin(), static_cast<std::ptrdiff_t>(position));
}

}  // namespace

void BonusObj::connect_actions() {
    // A sender that is already attached means the handlers are connected; connecting them again
    // would count each action twice.
    if (m_client.sender()) return;
    Game* g = game();
    if (!TOVIK_EXPECT(g)) return;
    const auto data = boost::make_shared<GameActionData_GamePacketSender>();
    // The answer comes back in the shared data object, so this relies on the handlers having run
    // by the time post_action returns.
    g->post_action(boost::make_shared<GameAction>(action_id::which_sender, data));
    if (expect(data->game_packet_sender != nullptr, "data->game_packet_sender")) m_client.attach(data->game_packet_sender);
    connect_handlers();
}

// --- BonusWithoutTips ---

void BonusWithoutTips::write(io::OStream& out) const { write_counter(*this, out, m_tips); }

void BonusWithoutTips::read(io::IStream& in) {
    Obj::read(in);
    std::uint8_t version = 0;
    std::int32_t tips = 0;
    if (!in.read_byte(version) || !in.read_int32(tips)) return;
    m_tips = tips;
}

void BonusWithoutTips::init() {
    if (present(game()->play_params().m_bonus_without_tips_params)) connect_actions();
    else game()->erase_obj(this);
}

void BonusWithoutTips::connect_handlers() {
    m_client.connect(action_id::tip_used, [this](GameAction& action) { on_tip_used(action); });
    m_client.connect(action_id::bonus_without_tips, [this](GameAction& action) { on_query(action); });
}

void BonusWithoutTips::on_tip_used(GameAction&) { m_tips = wrapping_add(m_tips, 1); }

void BonusWithoutTips::on_query(GameAction& action) {
    const auto data = action.data<GameActionData_BonusWithoutTips>();
    if (!expect(data != nullptr, "action.data<GameActionData_BonusWithoutTips>()")) return;
    if (!game()) return;
    const BonusWithoutTipsParams* params = present(game()->play_params().m_bonus_without_tips_params);
    // A single used tip loses the prize; score_prize then keeps whatever the asker put there.
    if (params && m_tips == 0) data->score_prize = params->m_score_prize;
}

// --- BonusGoodClicks ---

void BonusGoodClicks::write(io::OStream& out) const { write_counter(*this, out, m_bad_click_count); }

void BonusGoodClicks::read(io::IStream& in) {
    Obj::read(in);
    std::uint8_t version = 0;
    std::int32_t count = 0;
    if (!in.read_byte(version) || !in.read_int32(count)) return;
    m_bad_click_count = count;
}

void BonusGoodClicks::init() {
    if (present(game()->play_params().m_bonus_good_clicks_params)) connect_actions();
    else game()->erase_obj(this);
}

void BonusGoodClicks::connect_handlers() {
    m_client.connect(action_id::bad_click, [this](GameAction& action) { on_bad_click(action); });
    m_client.connect(action_id::bonus_good_clicks, [this](GameAction& action) { on_query(action); });
}

void BonusGoodClicks::on_bad_click(GameAction&) { m_bad_click_count = wrapping_add(m_bad_click_count, 1); }

void BonusGoodClicks::on_query(GameAction& action) {
    const auto data = action.data<GameActionData_BonusGoodClicks>();
    if (!expect(data != nullptr, "action.data<GameActionData_BonusGoodClicks>()")) return;
    if (!game()) return;
    const BonusGoodClicksParams* params = present(game()->play_params().m_bonus_good_clicks_params);
    if (!params) return;
    const auto count = static_cast<std::uint32_t>(m_bad_click_count);
    // lower_bound gives the first key not below the count, so a key is the highest number of bad
    // clicks its prize allows. With keys 3 and 10, a count of 3 earns the first prize, 4 the
    // second and 11 none.
    const auto found = params->m_prizes.lower_bound(count);
    if (found != params->m_prizes.end()) data->score_prize = found->second;
}

// --- BonusGroup ---

void BonusGroup::reset_shortage_warning() { g_shortage_warned = false; }

void BonusGroup::write(io::OStream& out) const {
    Obj::write(out);
    out.write_byte(std::uint8_t{0});
    out.write_int(m_groups_drawn);
    out.write_int(m_erased);
}

void BonusGroup::read(io::IStream& in) {
    Obj::read(in);
    // Takes waiting for an answer are not saved, so a load drops them.
    m_held.clear();
    std::uint8_t version = 0;
    std::int32_t drawn = 0;
    std::int32_t erased = 0;
    if (!in.read_byte(version) || !in.read_int32(drawn) || !in.read_int32(erased)) return;
    m_groups_drawn = drawn;
    m_erased = erased;
}

void BonusGroup::init() {
    if (game()->tasks_list() && present(game()->play_params().m_bonus_group_params)) connect_actions();
    else game()->erase_obj(this);
}

void BonusGroup::connect_handlers() {
    m_client.connect(action_id::erase_from_task, [this](GameAction& action) { on_erase_from_task(action); });
    m_client.connect(action_id::before_take_obj, [this](GameAction& action) { on_before_take_obj(action); });
    m_client.connect(action_id::confirm_take_obj_answer, [this](GameAction& action) { on_confirm(action); });
}

void BonusGroup::on_update(float) {
    Game* g = game();
    if (!g) return;
    TasksList* tasks = g->tasks_list();
    const BonusGroupParams* params = present(g->play_params().m_bonus_group_params);
    if (!tasks || !params) return;
    // Without groups nothing is drawn, and nothing may be divided by 0.
    if (params->m_groups_num == 0) return;
    const auto erased = static_cast<std::uint32_t>(m_erased);
    // The tasks are split into groups_num equal stretches of k, and a group is drawn early enough
    // for it and the shown tasks to fit before its stretch ends. With 20 tasks, 2 groups of 3 and
    // 4 shown, k is 10 and the groups are due at 10 - 3 - 4 = 3 and 20 - 3 - 4 = 13 erased tasks.
    // After the last group the threshold is total + 1, which erased cannot reach.
    const std::uint32_t total = erased + tasks->num_left();
    const std::uint32_t k = total / params->m_groups_num;
    const auto shown = static_cast<std::uint32_t>(tasks->output_group());
    const auto drawn = static_cast<std::uint32_t>(m_groups_drawn);
    const std::uint32_t threshold =
        drawn < params->m_groups_num ? (drawn + 1) * k - params->m_group_size - shown : total + 1;
    if (k < params->m_group_size + shown && !g_shortage_warned) {
        g_shortage_warned = true;
        static const std::string text =
            platform::utf8_to_cp1251("Не хватает объектов в задании на все бонусные группы");
        expect(false, text.c_str());
    }
    if (erased < threshold) return;
    // The group before must be used up or cleared before another is drawn.
    if (!expect(tasks->output_group_1_cur().empty(), "tasks_list->output_group_1_cur().empty()")) return;
    const bool ok = tasks->choose_output_group_1(params->m_group_size);
    // Counted only on success, so a failed choice is tried again at the next update.
    if (TOVIK_EXPECT(ok)) m_groups_drawn = wrapping_add(m_groups_drawn, 1);
}

void BonusGroup::on_before_take_obj(GameAction& action) {
    const auto data = action.data<GameActionBeforeTakeObj>();
    if (!expect(data != nullptr, "action.data<GameActionBeforeTakeObj>()")) return;
    TasksList* tasks = game() ? game()->tasks_list() : nullptr;
    if (!expect(tasks != nullptr, "tasks_list")) return;
    const TasksList::IndexSet& group = tasks->output_group_1();
    const TasksList::IndexSet& left = tasks->output_group_1_cur();
    if (left.empty()) return;
    // The group must be taken in ascending order, and the number already taken is the position of
    // the next one. For group {2, 5, 9} with {5, 9} left, position 1 gives 5; any other index, or
    // a negative one, is held back.
    const std::uint32_t* expected = element_at(group, group.size() - left.size());
    if (expected && data->task_index >= 0 && static_cast<std::uint32_t>(data->task_index) == *expected) return;
    data->allow = false;
    // One question covers all held objects: it is posted only for the first, and later ones join
    // the map while the answer is awaited. The object is stored before posting, so an answer given
    // at once finds it.
    const bool ask = m_held.empty();
    m_held[data->obj.get()] = data->obj;
    if (ask) game()->post_action(boost::make_shared<GameAction>(action_id::confirm_take_obj));
}

void BonusGroup::on_confirm(GameAction& action) {
    const auto data = action.data<GameActionData_Bool>();
    if (!expect(data != nullptr, "action.data<GameActionData_Bool>()")) return;
    std::map<const MaterialObj*, boost::weak_ptr<MaterialObj>> held;
    // The map is emptied before the loop, so anything a take adds to m_held waits for a new
    // question and does not disturb the walk. A refusal simply forgets the held objects.
    held.swap(m_held);
    if (!data->value) return;
    for (const auto& [key, weak] : held) {
        const boost::shared_ptr<MaterialObj> obj = weak.lock();
        // Asked for on every turn, since an earlier take may have removed this object from the
        // game; the held object must also still be in it.
        Game* g = game();
        if (obj && g && g->shared_obj(obj.get())) g->take_obj(obj.get());
        else expect(false, "obj && game()->obj_shared_ptr(obj)");
    }
}

void BonusGroup::on_erase_from_task(GameAction& action) {
    // Counted before any check, because on_update measures its thresholds in erased tasks of every
    // group.
    m_erased = wrapping_add(m_erased, 1);
    TasksList* tasks = game() ? game()->tasks_list() : nullptr;
    if (!expect(tasks != nullptr, "tasks_list")) return;
    const auto data = action.data<GameActionData_EraseFromTask>();
    if (!data) return;
    const TasksList::IndexSet& group = tasks->output_group_1();
    const TasksList::IndexSet& left = tasks->output_group_1_cur();
    if (data->output_group == 1) {
        if (left.empty()) {
            on_group_complete();
            return;
        }
        // The erased task has already left the remaining set, so the one that was due sits one
        // position back. For group {2, 5, 9} with {5, 9} left, position 0 gives 2: erasing 2 was
        // right. Had 5 gone first, {2, 9} would be left and 2 still expected, so the group fails.
        const std::uint32_t* expected =
            group.size() > left.size() ? element_at(group, group.size() - left.size() - 1) : nullptr;
        if (!expected || data->index < 0 || *expected != static_cast<std::uint32_t>(data->index)) on_group_failed();
    } else if (data->output_group == 0) {
        // Erasing an ordinary task while a bonus group is open breaks the group.
        if (!left.empty()) on_group_failed();
    }
}

void BonusGroup::on_group_complete() {
    const BonusGroupParams* params = game()->play_params().m_bonus_group_params.get();
    // Without parameters completion is still posted, with a prize of 0.
    game()->post_action(boost::make_shared<GameAction>(
        action_id::bonus_task_complete,
        boost::make_shared<GameActionData_BonusTaskComplete>(params ? params->m_score_prize : 0)));
}

void BonusGroup::on_group_failed() {
    // Cleared before the action is posted, so its handlers no longer find the failed group.
    game()->tasks_list()->clear_output_group_1();
    game()->post_action(boost::make_shared<GameAction>(action_id::bonus_task_failed));
}

}  // namespace tovik::game::logic
