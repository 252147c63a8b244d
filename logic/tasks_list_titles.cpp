/*
 * Matches level objects to task entries in three ways: by title key, by presentation name, and by
 * the lack of a twin in the other window. The first two lists share the templates first_entry_of
 * and hint_one, which differ only in the key taken from an entry and from an object. Their
 * index_to_take finds an entry without changing the list, whereas the differences list counts
 * m_num_left down and reports its single entry at zero. Each read restores the base part first,
 * then its own data, and runs check_restored last.
 */
#include "logic/tasks_list_titles.h"

#include "logic/objs_data_manager.h"
#include "logic/position.h"
#include "logic/task_objs.h"
#include "platform/crt_rand.h"
#include "tovik/exception.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(TasksListTitles);
TOVIK_REGISTER_FACTORY(TasksListImages);
TOVIK_REGISTER_FACTORY(TasksListDifferences);

namespace {

// These overloads let the templates below read the key of a title entry and of an image entry in
// the same way.
const std::string& key_of(const std::string& title) { return title; }
const std::string& key_of(const TaskImage& image) { return image.presentation_name; }

// The first untaken entry whose key is `key` (with `in_task_only` one that
// is in the task); -1 when none. The empty key answers no entry.
template <class Entries>
int first_entry_of(const TasksList& list, const Entries& entries, const std::string& key, bool in_task_only) {
    // An object without a title or presentation gives an empty key, which must not match an entry
    // that is empty too.
    if (key.empty()) return -1;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (key_of(entries[i]) != key || list.is_taken(i)) continue;
        if (!in_task_only || list.in_task(i)) return static_cast<int>(i);
    }
    return -1;
}

// The candidates must not be empty, since the size is the divisor; both callers return before
// that. With 3 candidates a random value of 7 picks index 1.
MaterialObj* draw_one(const TasksList::HintObjs& candidates) {
    return candidates[static_cast<std::size_t>(platform::crt_rand()) % candidates.size()];
}

// While the bonus group runs: the objects that answer its next entry; else
// the task objects. One of them drawn at random, or none.
template <class Entries, class KeyOfObj>
TasksList::HintObjs hint_one(const TasksList& list, const Entries& entries, const TasksList::LevelObjs& objs,
                             KeyOfObj key_of_obj) {
    TasksList::HintObjs candidates;
    const bool bonus = !list.output_group_1_cur().empty();
    // Dereferences begin() only when the bonus group is not empty. The pointer refers into
    // entries, which must stay unchanged during the loop.
    const std::string* target = bonus ? &key_of(entries[*list.output_group_1_cur().begin()]) : nullptr;
    for (const auto& obj : objs) {
        MaterialObj* material = task_objs::material(obj.get());
        if (!material) continue;
        // The bonus branch compares keys directly and does not ask whether the entry is in the
        // task. An empty target matches nothing, so no hint is given for it.
        if (bonus ? (!target->empty() && key_of_obj(*material) == *target) : list.is_task_obj(*material))
            candidates.push_back(material);
    }
    if (candidates.empty()) return {};
    return {draw_one(candidates)};
}

void read_version_and_base(io::IStream& in, TasksList& list) {
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    // The qualified name bypasses the virtual call. A plain read would enter the derived read
    // again, which calls this helper, and never end. Failures are not returned, so callers test
    // in.ok() afterwards.
    list.TasksList::read(in);
}

}  // namespace

// Titles.

void TasksListTitles::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    TasksList::write(out);
    io::write_container(out, m_titles, [](io::OStream& o, const std::string& title) { o.write_string(title); });
}

void TasksListTitles::read(io::IStream& in) {
    // Emptied before anything can fail, so an aborted read leaves no titles from before.
    m_titles.clear();
    read_version_and_base(in, *this);
    if (!in.ok()) return;
    if (!io::read_container(
            in, m_titles, [](io::IStream& i, std::string& title) { return i.read_string(title); }, 4))
        return;
    // Has to follow the titles, because size() counts them.
    check_restored(in);
}

int TasksListTitles::first_entry(const std::string& title, bool in_task_only) const {
    return first_entry_of(*this, m_titles, title, in_task_only);
}

bool TasksListTitles::is_task_obj(const MaterialObj& obj) const { return first_entry(task_objs::title(obj), true) >= 0; }

// Also finds entries outside the task, unlike is_task_obj. If "cup" is entry 0 outside the task
// and entry 2 in it, both untaken, this gives 0 and index_to_take gives 2.
int TasksListTitles::index_of(const MaterialObj& obj) const { return first_entry(task_objs::title(obj), false); }

int TasksListTitles::index_to_take(const MaterialObj& obj) {
    // An entry of the same title waiting in the pool does not keep the take
    // from crossing out the one in the task.
    return first_entry(task_objs::title(obj), true);
}

TasksList::HintObjs TasksListTitles::hint_objs(const LevelObjs& objs) const {
    return hint_one(*this, m_titles, objs, [](const MaterialObj& obj) { return task_objs::title(obj); });
}

bool TasksListTitles::has_obj_name(const std::string& name, const LevelFilling&,
                                   const ObjsDataManager& objs_data) const {
    const std::string title = objs_data.title_key(name);
    if (title.empty()) return false;
    // Looks through all entries, the taken ones included, so the answer does not change as the
    // player crosses titles out.
    for (const std::string& entry : m_titles)
        if (entry == title) return true;
    return false;
}

// Images.

void TasksListImages::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    TasksList::write(out);
    io::write_container(out, m_images, [](io::OStream& o, const TaskImage& image) {
        o.write_byte(std::uint8_t{0});
        o.write_string(image.presentation_name);
        o.write_dword(image.angle);
        o.write_bool(image.flip_horizontal);
        o.write_bool(image.flip_vertical);
    });
}

void TasksListImages::read(io::IStream& in) {
    m_images.clear();
    read_version_and_base(in, *this);
    if (!in.ok()) return;
    // The chain stops at the first failed field, and the order must stay the one used in write.
    const auto read_image = [](io::IStream& i, TaskImage& image) {
        std::uint8_t version = 0;
        return i.read_byte(version) && i.read_string(image.presentation_name) && i.read_dword(image.angle) &&
               i.read_bool(image.flip_horizontal) && i.read_bool(image.flip_vertical);
    };
    // A version byte, a name, the angle and the two flips: 11 bytes at least.
    if (!io::read_container(in, m_images, read_image, 11)) return;
    check_restored(in);
}

// Only the presentation name is compared. Two entries with the same picture but different angles
// or flips are interchangeable here, and the earlier suitable one is used.
int TasksListImages::first_entry(const std::string& presentation_name, bool in_task_only) const {
    return first_entry_of(*this, m_images, presentation_name, in_task_only);
}

bool TasksListImages::is_task_obj(const MaterialObj& obj) const {
    return first_entry(task_objs::presentation_name(obj), true) >= 0;
}

int TasksListImages::index_of(const MaterialObj& obj) const {
    return first_entry(task_objs::presentation_name(obj), false);
}

int TasksListImages::index_to_take(const MaterialObj& obj) {
    return first_entry(task_objs::presentation_name(obj), true);
}

TasksList::HintObjs TasksListImages::hint_objs(const LevelObjs& objs) const {
    return hint_one(*this, m_images, objs, [](const MaterialObj& obj) { return task_objs::presentation_name(obj); });
}

bool TasksListImages::has_obj_name(const std::string& name, const LevelFilling&,
                                   const ObjsDataManager& objs_data) const {
    const std::string presentation = objs_data.presentation_name(name);
    if (presentation.empty()) return false;
    // As with titles, entries already taken still count.
    for (const TaskImage& image : m_images)
        if (image.presentation_name == presentation) return true;
    return false;
}

// Differences.

void TasksListDifferences::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    TasksList::write(out);
    out.write_int(m_num_left);
}

void TasksListDifferences::read(io::IStream& in) {
    read_version_and_base(in, *this);
    if (!in.ok() || !in.read_int32(m_num_left)) return;
    check_restored(in);
}

// The object is not examined, so while differences are left the answer is yes for each one.
// Telling whether it really differs is left to the caller.
bool TasksListDifferences::is_task_obj(const MaterialObj&) const { return m_num_left != 0; }

int TasksListDifferences::index_of(const MaterialObj&) const { return m_num_left != 0 ? 0 : -1; }

int TasksListDifferences::index_to_take(const MaterialObj&) {
    expect(m_num_left > 0, "m_num_left > 0");
    // From 2 the count drops to 1 and the result is -1; from 1 it drops to 0 and the result is 0,
    // the index of the single entry.
    m_num_left = wrapping_add(m_num_left, -1);
    return m_num_left == 0 ? 0 : -1;
}

TasksList::HintObjs TasksListDifferences::hint_objs(const LevelObjs& objs) const {
    std::vector<MaterialObj*> materials;
    for (const auto& obj : objs) {
        if (MaterialObj* material = task_objs::material(obj.get())) materials.push_back(material);
    }
    // A difference is an object without a twin: the same object at the same
    // place of the other picture.
    const auto is_twin = [](const MaterialObj& x, const MaterialObj& y) {
        const Position& px = task_objs::position(x);
        const Position& py = task_objs::position(y);
        // Turns window 0 into 1 and 1 into 0. Unsigned arithmetic avoids signed overflow for other
        // stored values.
        const auto other_window = static_cast<std::int32_t>(1u - static_cast<std::uint32_t>(px.m_window));
        // The coordinates must be exactly equal, with no tolerance, so a slightly moved object
        // counts as a difference. An object is never its own twin, as no integer equals 1 minus
        // itself, and the loop below needs no check for that.
        return py.m_window == other_window && py.m_plane == px.m_plane && py.m_point.x == px.m_point.x &&
               py.m_point.y == px.m_point.y && task_objs::name(y) == task_objs::name(x);
    };
    HintObjs candidates;
    for (MaterialObj* x : materials) {
        // Dynamic objects are not offered as hints, but they stay in materials and can still serve
        // as the twin of another object.
        if (task_objs::dynamic(*x)) continue;
        bool twin = false;
        for (const MaterialObj* y : materials) {
            if (is_twin(*x, *y)) {
                twin = true;
                break;
            }
        }
        // When a cup in one window faces a pen at the same place in the other, neither has a twin
        // and both become candidates.
        if (!twin) candidates.push_back(x);
    }
    if (candidates.empty()) return {};
    return {draw_one(candidates)};
}

bool TasksListDifferences::has_obj_name(const std::string&, const LevelFilling&, const ObjsDataManager&) const {
    throw_exception("NOT IMPLEMENTED");
}

}  // namespace tovik::game::logic
