/*
 * Counts taken objects two by two and crosses out entries as pairs are completed. The parity of
 * m_takes tells whether a take opens or closes a pair, and m_num_left holds the pairs still to
 * find. The task mode decides what an entry is: one per title, found through first_entry, or a
 * single one that lasts until m_num_left reaches zero. hint_objs searches the level for two
 * objects that match under the same mode.
 */
#include "logic/tasks_list_pairs.h"

#include "logic/obj_data.h"
#include "logic/objs_data_manager.h"
#include "logic/presentation_data.h"
#include "logic/task_objs.h"
#include "platform/crt_rand.h"
#include "tovik/exception.h"
#include "tovik/profiler.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(TasksListPairs);

// The titles are written in both modes, so the layout does not depend on the mode and read needs
// no branch.
void TasksListPairs::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    TasksList::write(out);
    out.write_int(m_task_mode);
    io::write_container(out, m_titles, [](io::OStream& o, const std::string& title) { o.write_string(title); });
    out.write_int(m_num_left);
    out.write_int(m_takes);
}

void TasksListPairs::read(io::IStream& in) {
    m_titles.clear();
    m_takes = 0;
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    TasksList::read(in);
    if (!in.ok() || !in.read_int32(m_task_mode)) return;
    if (!io::read_container(
            in, m_titles, [](io::IStream& i, std::string& title) { return i.read_string(title); }, 4))
        return;
    if (!in.read_int32(m_num_left) || !in.read_int32(m_takes)) return;
    // Comes last because size() depends on both the mode and the titles just read.
    check_restored(in);
}

unsigned TasksListPairs::size() const {
    return m_task_mode == mode_num ? 1u : static_cast<unsigned>(m_titles.size());
}

// Keeps m_num_left in step with the titles. After three calls it is 3 in either mode, while size()
// is 3 in mode_titles and 1 in mode_num.
void TasksListPairs::add_title(const std::string& title) {
    m_titles.push_back(title);
    ++m_num_left;
}

bool TasksListPairs::is_pair(const PresentationData& a, const PresentationData& b) const {
    ProfileScope scope("TasksListPairs::is_pair");
    switch (m_task_mode) {
    case mode_titles: return a.title_key == b.title_key;
    case mode_num: return a.title_key == b.title_key && a.keys == b.keys;
    // read accepts any mode number, so a value outside the two known ones can arrive here; it
    // pairs nothing.
    default: expect(false, "false"); return false;
    }
}

int TasksListPairs::first_entry(const std::string& title, bool in_task_only) const {
    if (title.empty()) return -1;
    for (std::uint32_t i = 0; i < m_titles.size(); ++i) {
        // Equal titles are separate entries. With "cup" at 0 and 1 and entry 0 taken, the search
        // goes on to 1. If entry 0 is untaken but outside the task, it is the answer only without
        // in_task_only.
        if (m_titles[i] != title || is_taken(i)) continue;
        if (!in_task_only || in_task(i)) return static_cast<int>(i);
    }
    return -1;
}

bool TasksListPairs::is_task_obj(const MaterialObj& obj) const {
    // In this mode the object itself is not examined: while pairs are left, each object counts as
    // a task object.
    if (m_task_mode == mode_num) return m_num_left != 0;
    return first_entry(task_objs::title(obj), true) >= 0;
}

int TasksListPairs::index_of(const MaterialObj& obj) const {
    if (m_task_mode == mode_num) return m_num_left != 0 ? 0 : -1;
    return first_entry(task_objs::title(obj), false);
}

// Neither object is remembered and is_pair is not asked, so the caller must pass the two objects
// of a pair one after the other. In mode_titles the title of the second one selects the entry.
int TasksListPairs::index_to_take(const MaterialObj& obj) {
    const std::int32_t before = m_takes;
    m_takes = wrapping_add(m_takes, 1);
    // The value before the increment decides: takes 0 and 2 open a pair, takes 1 and 3 close one.
    // Wrapping from the largest to the smallest value still goes from odd to even, so the rhythm
    // holds.
    if ((before & 1) == 0) return -1;
    if (m_task_mode == mode_num) {
        expect(m_num_left > 0, "m_num_left > 0");
        const std::int32_t left = m_num_left;
        m_num_left = wrapping_add(m_num_left, -1);
        // With two pairs left this returns -1 and leaves 1; the next completed pair returns 0, the
        // index of the single entry.
        return left == 1 ? 0 : -1;
    }
    // The pair completes an entry of its title that is in the task, even
    // when an earlier entry of the same title waits in the pool.
    const int i = first_entry(task_objs::title(obj), true);
    // The take stays counted but m_num_left does not change, since no entry was completed.
    if (i < 0) return -1;
    expect(m_num_left > 0, "m_num_left > 0");
    m_num_left = wrapping_add(m_num_left, -1);
    return i;
}

TasksList::HintObjs TasksListPairs::hint_objs(const LevelObjs& objs) const {
    std::vector<MaterialObj*> materials;
    for (const auto& obj : objs) {
        if (MaterialObj* material = task_objs::material(obj.get())) materials.push_back(material);
    }
    if (m_task_mode == mode_num) {
        expect(m_num_left >= 0, "(int)m_num_left >= 0");
        // Only objects whose description and presentation are known and that
        // are no dynamic objects can pair.
        std::vector<const PresentationData*> presentations(materials.size(), nullptr);
        for (std::size_t a = 0; a < materials.size(); ++a) {
            const ObjData* data = task_objs::data(*materials[a]);
            const ObjsDataManager* objs_data = task_objs::objs_data(*materials[a]);
            if (!data || data->kind() == ObjData::kind_dynamic || !objs_data) continue;
            const std::string name = task_objs::presentation_name(*materials[a]);
            if (!objs_data->presentation_exists(name)) continue;
            // The raw pointer is used until the pairing loop ends, so the manager must keep the
            // presentation alive that long.
            presentations[a] = objs_data->find_presentation(name).get();
            if (!presentations[a]) {
                expect(false, "presentation_data0 && presentation_data1");
                continue;
            }
        }
        std::vector<std::pair<MaterialObj*, MaterialObj*>> candidates;
        for (std::size_t a = 0; a < materials.size(); ++a) {
            if (!presentations[a]) continue;
            // Starting at a + 1 keeps an object from pairing with itself and lists each pair once:
            // three matching objects give (0,1), (0,2) and (1,2).
            for (std::size_t b = a + 1; b < materials.size(); ++b) {
                if (presentations[b] && is_pair(*presentations[a], *presentations[b]))
                    candidates.emplace_back(materials[a], materials[b]);
            }
        }
        if (candidates.empty()) return {};
        const auto& chosen = candidates[static_cast<std::size_t>(platform::crt_rand()) % candidates.size()];
        return {chosen.first, chosen.second};
    }

    std::vector<std::string> titles(materials.size());
    for (std::size_t a = 0; a < materials.size(); ++a) titles[a] = task_objs::title(*materials[a]);
    const auto group_of = [&](const std::string& title, bool task_objs_only) {
        HintObjs group;
        if (title.empty()) return group;
        for (std::size_t a = 0; a < materials.size(); ++a) {
            if (titles[a] == title && (!task_objs_only || is_task_obj(*materials[a]))) group.push_back(materials[a]);
        }
        return group;
    };
    std::vector<HintObjs> groups;
    if (!output_group_1_cur().empty()) {
        // The bonus group is running: its next pair.
        HintObjs group = group_of(m_titles[*output_group_1_cur().begin()], false);
        if (group.size() >= 2) groups.push_back(std::move(group));
    } else {
        // A title listed twice adds its group twice and is drawn twice as often. A title with no
        // untaken entry in the task yields an empty group, because is_task_obj rejects its
        // objects.
        for (const std::string& title : m_titles) {
            HintObjs group = group_of(title, true);
            if (group.size() >= 2) groups.push_back(std::move(group));
        }
    }
    if (groups.empty()) return {};
    const HintObjs& chosen = groups[static_cast<std::size_t>(platform::crt_rand()) % groups.size()];
    // Each stored group has at least two objects, so both accesses are valid; they are the first
    // two in level order.
    return {chosen[0], chosen[1]};
}

bool TasksListPairs::has_obj_name(const std::string&, const LevelFilling&, const ObjsDataManager&) const {
    throw_exception("NOT IMPLEMENTED");
}

}  // namespace tovik::game::logic
