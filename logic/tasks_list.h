// What the player of a hidden-object level must find. Every play mode has
// its own kind of list; the base keeps the entries as numbers 0 .. size()-1:
// which are shown, which are set apart for the bonus group, which are taken,
// and the level's necessary action.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "logic/play_params.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

class DynamicObj;
class MaterialObj;

class TasksList : public io::Object {
public:
    using IndexSet = std::set<std::uint32_t>;

    // The number of entries.
    virtual unsigned size() const = 0;

    void set_output_group(int n) { m_output_group = n; }
    int output_group() const { return m_output_group; }

    void set_necessary_action(const NecessaryAction& action) { m_necessary_action = action; }
    const NecessaryAction& necessary_action() const { return m_necessary_action; }
    // A dynamic object reached its next state: when it is the necessary
    // action's object, the necessary action is done and cleared.
    virtual void on_dyn_obj_opened(const DynamicObj& obj);
    // Whether the object answers an entry that is in the task now.
    virtual bool is_task_obj(const MaterialObj&) const { return false; }
    // The first untaken entry the object answers, -1 when none.
    virtual int index_of(const MaterialObj&) const { return -1; }

    // Entries not taken yet.
    unsigned num_left() const { return size() - static_cast<unsigned>(m_taken.size()); }
    bool is_taken(std::uint32_t i) const { return m_taken.count(i) != 0; }
    bool in_task(std::uint32_t i) const { return m_output_group_0_cur.count(i) != 0 || m_output_group_1_cur.count(i) != 0; }
    void request_refill() { m_refill = true; }

    IndexSet& output_group_1_cur() { return m_output_group_1_cur; }
    IndexSet& output_group_1() { return m_output_group_1; }

protected:
    std::int32_t m_output_group = 0;
    IndexSet m_output_group_0_cur;
    IndexSet m_taken;
    bool m_refill = true;
    NecessaryAction m_necessary_action;
    std::string m_caption_key;
    IndexSet m_output_group_1_cur;
    IndexSet m_output_group_1;
};

// A u32 count, then each index as a u32 in ascending order, stopping as soon
// as the stream is no longer ok.
void write_index_set(io::OStream& out, const TasksList::IndexSet& set);

}  // namespace tovik::game::logic
