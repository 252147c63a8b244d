/*
 * Keeps the tasks as a name-ordered map of groups and matches level objects to them by their keys.
 * A group's place in that order is the entry index that is_taken and in_task expect, so the
 * lookups count i alongside the map. add_to_group fills the map, and index_to_take lowers a count
 * and reports the index when it reaches zero.
 */
#include "logic/tasks_list_groups.h"

#include <iterator>

#include "logic/obj_data.h"
#include "logic/task_objs.h"
#include "platform/crt_rand.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/log.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(TasksListGroups);

void TasksListGroups::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    TasksList::write(out);
    io::write_container(out, m_groups, [](io::OStream& o, const Groups::value_type& entry) {
        o.write_string(entry.first);
        o.write_byte(std::uint8_t{0});
        o.write_string(entry.second.name);
        entry.second.keys.write(o);
        o.write_int(entry.second.count);
    });
}

void TasksListGroups::read(io::IStream& in) {
    // Cleared before the first early return, so a failed read cannot leave groups of an earlier
    // state behind.
    m_groups.clear();
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    TasksList::read(in);
    if (!in.ok()) return;
    std::uint32_t count = 0;
    // A key, a version byte, a name, the keys and the count: 18 bytes at
    // least.
    if (!in.read_count(count, 18)) return;
    for (std::uint32_t n = 0; n < count; ++n) {
        std::string key;
        TaskGroup group;
        if (!in.read_string(key) || !in.read_byte(version) || !in.read_string(group.name)) return;
        group.keys.read(in);
        if (!in.ok() || !in.read_int32(group.count)) return;
        // Stored only once all its parts are read, so no half-read group enters the map. A
        // repeated key replaces the earlier group, and size() then ends below count.
        m_groups[key] = std::move(group);
    }
    check_restored(in);
}

bool TasksListGroups::belongs(const MaterialObj& obj, const TaskGroup& group) {
    const ObjsDataManager* objs_data = task_objs::objs_data(obj);
    const ObjData* data = task_objs::data(obj);
    // An object without a data manager or a description belongs to no group.
    return objs_data && data && data->contain_keys(*objs_data, group.keys);
}

bool TasksListGroups::is_task_obj(const MaterialObj& obj) const {
    std::uint32_t i = 0;
    for (const auto& [key, group] : m_groups) {
        if (group.count > 0 && in_task(i) && belongs(obj, group)) return true;
        ++i;
    }
    return false;
}

// Ignores in_task and the count, so it can name a group still waiting in the pool, which
// index_to_take passes over.
int TasksListGroups::index_of(const MaterialObj& obj) const {
    std::uint32_t i = 0;
    for (const auto& [key, group] : m_groups) {
        if (!is_taken(i) && belongs(obj, group)) return static_cast<int>(i);
        ++i;
    }
    return -1;
}

int TasksListGroups::index_to_take(const MaterialObj& obj) {
    // The group credited is one that is in the task: an object that also
    // belongs to an earlier group waiting in the pool still counts.
    std::uint32_t i = 0;
    for (auto& [key, group] : m_groups) {
        if (!is_taken(i) && in_task(i) && group.count > 0 && belongs(obj, group)) {
            // With count 2 the first take leaves 1 and returns -1, the second leaves 0 and returns
            // i. After that the count test skips the group, whether or not it is marked taken yet.
            --group.count;
            return group.count == 0 ? static_cast<int>(i) : -1;
        }
        ++i;
    }
    static const std::string taken = platform::utf8_to_cp1251("Взят объект name = ");
    static const std::string no_group = platform::utf8_to_cp1251(" , для которого нет группы");
    begin_expect() << taken << task_objs::name(obj) << no_group << std::endl;
    return -1;
}

TasksList::HintObjs TasksListGroups::hint_objs(const LevelObjs& objs) const {
    HintObjs candidates;
    for (const auto& obj : objs) {
        MaterialObj* material = task_objs::material(obj.get());
        if (material && is_task_obj(*material)) candidates.push_back(material);
    }
    if (candidates.empty()) return {};
    // The empty case has to return first, because a remainder by zero is undefined.
    return {candidates[static_cast<std::size_t>(platform::crt_rand()) % candidates.size()]};
}

bool TasksListGroups::has_obj_name(const std::string&, const LevelFilling&, const ObjsDataManager&) const {
    throw_exception("NOT IMPLEMENTED");
}

// A new name can shift later indexes: adding "apple" to "cup" and "pen" moves "cup" from 0 to 1.
// Indexes obtained earlier then point at other groups.
void TasksListGroups::add_to_group(const std::string& name, const KeysHolder& keys) {
    auto found = m_groups.find(name);
    if (found == m_groups.end()) found = m_groups.emplace(name, TaskGroup{name, keys, 0}).first;
    ++found->second.count;
}

TaskGroup& TasksListGroups::group(unsigned i) { return std::next(m_groups.begin(), i)->second; }

const TaskGroup& TasksListGroups::group(unsigned i) const { return std::next(m_groups.begin(), i)->second; }

}  // namespace tovik::game::logic
