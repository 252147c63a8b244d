/*
 * Moves entry numbers between the pool, the two output groups and the taken set. The pool is not
 * stored: it is whatever the other sets leave of 0 to size()-1, worked out anew for each draw.
 * Output group 0 fills lazily, when it is looked at after a refill request, while takes arrive
 * through the client once connect_actions has run. The counting relies on the shown, bonus and
 * taken sets being disjoint, which check_restored enforces for a list read from a stream.
 */
#include "logic/tasks_list.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/task_objs.h"
#include "platform/crt_rand.h"
#include "tovik/exception.h"

namespace tovik::game::logic {

namespace {

// Draws `need` of the candidates into `into`; a drawn candidate is replaced
// by the last one.
void draw(std::vector<std::uint32_t>& candidates, std::size_t need, TasksList::IndexSet& into) {
    // The caller must keep `need` within the number of candidates, or the remainder is taken by
    // zero. From 4, 7, 9 a k of 0 draws 4 and leaves 9, 7, so no entry is drawn twice.
    for (std::size_t n = 0; n < need; ++n) {
        const std::size_t k = static_cast<std::size_t>(platform::crt_rand()) % candidates.size();
        into.insert(candidates[k]);
        candidates[k] = candidates.back();
        candidates.pop_back();
    }
}

}  // namespace

void write_index_set(io::OStream& out, const TasksList::IndexSet& set) {
    io::write_container(out, set, [](io::OStream& o, std::uint32_t index) { o.write_dword(index); });
}

bool read_index_set(io::IStream& in, TasksList::IndexSet& set) {
    return io::read_container(
        in, set, [](io::IStream& i, std::uint32_t& index) { return i.read_dword(index); }, 4);
}

// m_client is left out because its handler captures the address of the list it was connected on.
TasksList::TasksList(const TasksList& other)
    : io::Object(other),
      m_output_group(other.m_output_group),
      m_output_group_0_cur(other.m_output_group_0_cur),
      m_taken(other.m_taken),
      m_refill(other.m_refill),
      m_necessary_action(other.m_necessary_action),
      m_caption_key(other.m_caption_key),
      m_output_group_1_cur(other.m_output_group_1_cur),
      m_output_group_1(other.m_output_group_1) {}

TasksList& TasksList::operator=(const TasksList& other) {
    if (this == &other) return *this;
    m_output_group = other.m_output_group;
    m_output_group_0_cur = other.m_output_group_0_cur;
    m_taken = other.m_taken;
    m_refill = other.m_refill;
    m_necessary_action = other.m_necessary_action;
    m_caption_key = other.m_caption_key;
    m_output_group_1_cur = other.m_output_group_1_cur;
    m_output_group_1 = other.m_output_group_1;
    return *this;
}

TasksList::~TasksList() = default;

// The order of fields here is the stream format and differs from the order of the members; read
// must follow it step by step.
void TasksList::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_int(m_output_group);
    write_index_set(out, m_output_group_0_cur);
    write_index_set(out, m_output_group_1_cur);
    write_index_set(out, m_output_group_1);
    write_index_set(out, m_taken);
    out.write_bool(m_refill);
    m_necessary_action.write(out);
    out.write_string(m_caption_key);
}

void TasksList::read(io::IStream& in) {
    std::uint8_t version = 0;
    // Each failure returns at once, so the fields after it keep the values they had before.
    if (!in.read_byte(version) || !in.read_int32(m_output_group)) return;
    if (!read_index_set(in, m_output_group_0_cur) || !read_index_set(in, m_output_group_1_cur) ||
        !read_index_set(in, m_output_group_1) || !read_index_set(in, m_taken))
        return;
    if (!in.read_bool(m_refill)) return;
    m_necessary_action.read(in);
    if (!in.ok()) return;
    in.read_string(m_caption_key);
}

void TasksList::check_restored(io::IStream& in) const {
    if (!in.ok()) return;
    // size() comes from the derived kind, so its entries must have been read by now.
    const unsigned n = size();
    // The set is sorted, so checking its largest index covers the rest. With no entries only an
    // empty set passes.
    const auto in_range = [n](const IndexSet& set) { return set.empty() || *set.rbegin() < n; };
    const auto disjoint = [](const IndexSet& a, const IndexSet& b) {
        return std::none_of(a.begin(), a.end(), [&b](std::uint32_t i) { return b.count(i) != 0; });
    };
    // m_taken is not compared with m_output_group_1, since a taken bonus entry leaves only what is
    // left of the group and stays in the group as chosen.
    const char* fault = nullptr;
    if (!in_range(m_output_group_0_cur) || !in_range(m_output_group_1_cur) || !in_range(m_output_group_1) ||
        !in_range(m_taken))
        fault = "tasks list entry out of range";
    else if (!disjoint(m_output_group_0_cur, m_output_group_1_cur) || !disjoint(m_taken, m_output_group_0_cur) ||
             !disjoint(m_taken, m_output_group_1_cur))
        fault = "tasks list entry in two sets";
    else if (!std::includes(m_output_group_1.begin(), m_output_group_1.end(), m_output_group_1_cur.begin(),
                            m_output_group_1_cur.end()))
        fault = "tasks list bonus entry outside its group";
    if (!fault) return;
    const TextualErrorInfo info(fault);
    in.setstate(io::Stream::failbit, &info);
}

const TasksList::IndexSet& TasksList::output_group_0_cur() {
    if (!m_refill) return m_output_group_0_cur;
    // Cleared first, so one request leads to one top-up even when nothing can be drawn.
    m_refill = false;
    // This count includes the entries already shown. With 10 entries, 3 taken and 2 left in the
    // bonus group it is 5; an output group of 6 is then limited to 5, and with 4 shown one more is
    // drawn.
    const unsigned free_entries =
        size() - static_cast<unsigned>(m_taken.size()) - static_cast<unsigned>(m_output_group_1_cur.size());
    // A negative m_output_group turns into a huge unsigned number, which leaves free_entries as
    // the limit.
    const unsigned limit = std::min(static_cast<unsigned>(m_output_group), free_entries);
    if (m_output_group_0_cur.size() >= limit) return m_output_group_0_cur;
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t i = 0; i < size(); ++i) {
        if (!m_taken.count(i) && !m_output_group_0_cur.count(i) && !m_output_group_1_cur.count(i))
            candidates.push_back(i);
    }
    const std::size_t need = std::min<std::size_t>(limit - m_output_group_0_cur.size(), candidates.size());
    draw(candidates, need, m_output_group_0_cur);
    return m_output_group_0_cur;
}

// No refill is requested here, so group 0 stays shorter until someone asks for one, and the entry
// may then be drawn again.
void TasksList::put_back(std::uint32_t i) {
    m_output_group_0_cur.erase(i);
    m_output_group_1_cur.erase(i);
}

bool TasksList::choose_output_group_1(unsigned n) {
    // Clearing first returns the old bonus entries to the pool. The call after it is made for its
    // effect: a pending refill of group 0 draws before the bonus group does.
    clear_output_group_1();
    output_group_0_cur();
    if (n > size() - static_cast<unsigned>(m_taken.size()) - static_cast<unsigned>(m_output_group_0_cur.size()))
        return false;
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t i = 0; i < size(); ++i) {
        if (!m_taken.count(i) && !m_output_group_0_cur.count(i)) candidates.push_back(i);
    }
    if (n > candidates.size()) return false;
    draw(candidates, n, m_output_group_1);
    // Both sets start equal; takes then shrink only this one.
    m_output_group_1_cur = m_output_group_1;
    return true;
}

void TasksList::clear_output_group_1() {
    m_output_group_1_cur.clear();
    m_output_group_1.clear();
}

void TasksList::on_dyn_obj_opened(const DynamicObj& obj) { on_dyn_obj_opened(task_objs::dyn_obj_id(obj)); }

void TasksList::on_dyn_obj_opened(const std::string& dyn_obj_id) {
    if (dyn_obj_id != m_necessary_action.m_dyn_obj_id) return;
    m_necessary_action.m_title_key.clear();
    // Without the id, opening the same object again no longer matches.
    m_necessary_action.m_dyn_obj_id.clear();
}

void TasksList::connect_actions(Game& game) {
    // A list connected again (after a restore) hears each take once.
    m_client.disconnect_all();
    const auto data = boost::make_shared<GameActionData_GamePacketSender>();
    game.post_action(boost::make_shared<GameAction>(action_id::which_sender, data));
    // The sender is read back from the shared data right after the post, so it has to be filled in
    // while the action is being posted.
    if (TOVIK_EXPECT(data->game_packet_sender)) m_client.attach(data->game_packet_sender);
    m_client.connect(action_id::take_obj, [this](GameAction& action) { on_take_obj(action); });
}

void TasksList::on_take_obj(GameAction& action) {
    const auto data = action.data<GameActionTakeObj>();
    if (!expect(data != nullptr, "action.data<GameActionTakeObj>()")) return;
    const MaterialObj* obj = data->obj;
    if (!obj || !is_task_obj(*obj)) return;
    // Asked once per take, after is_task_obj: the call is not const, so a kind may change its own
    // state in it.
    const int index = index_to_take(*obj);
    if (index < 0) return;
    const auto i = static_cast<std::uint32_t>(index);
    // An entry completed while outside both groups is still recorded as taken, but nothing is
    // posted for it.
    m_taken.insert(i);
    int group = -1;
    // Erasing keeps the taken set apart from the groups. No refill is requested, so the gap in
    // group 0 stays until someone asks for one.
    if (m_output_group_0_cur.erase(i) != 0) group = 0;
    if (m_output_group_1_cur.erase(i) != 0) group = 1;
    if (group < 0) return;
    Game* game = task_objs::game(*obj);
    if (!expect(game != nullptr, "obj->game()")) return;
    // Posted last, so a handler that looks at the list finds the entry already crossed out.
    game->post_action(boost::make_shared<GameAction>(action_id::erase_from_task,
                                                     boost::make_shared<GameActionData_EraseFromTask>(group, index)));
}

}  // namespace tovik::game::logic
