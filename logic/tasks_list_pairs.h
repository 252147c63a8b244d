// The tasks list of the play mode "search_pairs": the player takes two
// objects that form a pair. Every taken task object reaches the list on its
// own; only every second take counts.
//
// Task mode 0 ("titles"): one entry per pair, a title key; two objects pair
// when their presentations have that title. Task mode 1 ("num"): a single
// entry that counts the pairs still to find; two objects pair when their
// presentations have the same title and the same keys.
#pragma once

#include <string>
#include <vector>

#include "logic/tasks_list.h"

namespace tovik::game::logic {

class PresentationData;

class TasksListPairs : public TasksList {
public:
    static constexpr std::int32_t mode_titles = 0;
    static constexpr std::int32_t mode_num = 1;

    TasksListPairs() = default;
    explicit TasksListPairs(std::int32_t task_mode) : m_task_mode(task_mode) {}

    // Version byte 0, the base part, the task mode, the titles, the pairs
    // left and the takes.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    bool is_task_obj(const MaterialObj& obj) const override;
    // The two objects of one pair still on the level, or none.
    HintObjs hint_objs(const LevelObjs& objs) const override;
    // "NOT IMPLEMENTED".
    bool has_obj_name(const std::string& name, const LevelFilling& filling,
                      const ObjsDataManager& objs_data) const override;
    int index_of(const MaterialObj& obj) const override;
    // Mode 1: 1; otherwise the number of titles.
    unsigned size() const override;
    // Counts the take; the second object of a pair completes the pair's
    // entry (mode 0) or, for the last pair, the single entry (mode 1).
    int index_to_take(const MaterialObj& obj) override;

    // One more pair of that title.
    void add_title(const std::string& title);
    std::int32_t pairs_left() const { return m_num_left; }
    // Whether the two presentations form a pair in this task mode.
    bool is_pair(const PresentationData& a, const PresentationData& b) const;

    std::int32_t task_mode() const { return m_task_mode; }
    const std::vector<std::string>& titles() const { return m_titles; }
    std::int32_t takes() const { return m_takes; }

private:
    // Mode 0: the first untaken entry of that title (with `in_task_only`
    // one that is in the task); -1 when none or for the empty title.
    int first_entry(const std::string& title, bool in_task_only) const;

    std::int32_t m_task_mode = mode_titles;
    std::vector<std::string> m_titles;
    std::int32_t m_num_left = 0;
    std::int32_t m_takes = 0;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::TasksListPairs, tovik::class_names::tasks_list_pairs)
