// The tasks list of the play mode "by_keys": every entry is a group of
// objects that share a set of keys, with the number of its objects still to
// take. A group is crossed out when its last object is taken; entry i is the
// i-th group in name order.
#pragma once

#include <map>
#include <string>

#include "logic/keys_holder.h"
#include "logic/tasks_list.h"

namespace tovik::game::logic {

struct TaskGroup {
    // Shown through the text key "menu/groups/" + name.
    std::string name;
    // The keys an object must carry to belong to the group.
    KeysHolder keys;
    // Objects of the group still to take.
    std::int32_t count = 0;

    friend bool operator==(const TaskGroup&, const TaskGroup&) = default;
};

class TasksListGroups : public TasksList {
public:
    using Groups = std::map<std::string, TaskGroup>;

    // Version byte 0, the base part, then the groups in name order: key,
    // version byte 0, name, keys, count.
    void write(io::OStream& out) const override;
    // Empties the groups and reads them; fails the stream when the entry
    // sets do not fit the groups read.
    void read(io::IStream& in) override;

    // Some group in the task with objects still to take holds the object.
    bool is_task_obj(const MaterialObj& obj) const override;
    // One task object of the level, drawn at random, or none.
    HintObjs hint_objs(const LevelObjs& objs) const override;
    // "NOT IMPLEMENTED".
    bool has_obj_name(const std::string& name, const LevelFilling& filling,
                      const ObjsDataManager& objs_data) const override;
    // The first untaken group that holds the object, -1 when none.
    int index_of(const MaterialObj& obj) const override;
    unsigned size() const override { return static_cast<unsigned>(m_groups.size()); }
    // Counts the object against the first untaken group in the task that
    // holds it; the group's index when that was its last object, else -1.
    int index_to_take(const MaterialObj& obj) override;

    // Creates the group with a copy of the keys and count 0 when it is
    // missing (the keys of a group that exists stay), then adds 1 to its
    // count.
    void add_to_group(const std::string& name, const KeysHolder& keys);
    // The i-th group in name order (i below size()).
    TaskGroup& group(unsigned i);
    const TaskGroup& group(unsigned i) const;
    const Groups& groups() const { return m_groups; }

private:
    // Whether the object's description carries every key of the group.
    static bool belongs(const MaterialObj& obj, const TaskGroup& group);

    Groups m_groups;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::TasksListGroups, tovik::class_names::tasks_list_groups)
