// The tasks lists of the play modes "by_title", "by_image" and
// "search_differences".
//
// Titles: every entry is a title key; an object answers it while the
// presentation it shows has that title. Images: every entry is a picture (a
// presentation name, drawn turned and mirrored as the object stands); an
// object answers it while it shows exactly that presentation. Differences: a
// single entry that stands for every difference of the level and is crossed
// out when the last one is found.
#pragma once

#include <string>
#include <vector>

#include "logic/tasks_list.h"

namespace tovik::game::logic {

class TasksListTitles : public TasksList {
public:
    // Version byte 0, the base part, the titles.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    bool is_task_obj(const MaterialObj& obj) const override;
    // One object to point at, or none: while the bonus group runs an object
    // of its next entry, else a task object.
    HintObjs hint_objs(const LevelObjs& objs) const override;
    // Some entry is the title of the description's presentation.
    bool has_obj_name(const std::string& name, const LevelFilling& filling,
                      const ObjsDataManager& objs_data) const override;
    int index_of(const MaterialObj& obj) const override;
    unsigned size() const override { return static_cast<unsigned>(m_titles.size()); }
    // The first untaken entry of the object's title that is in the task.
    int index_to_take(const MaterialObj& obj) override;

    void add_title(const std::string& title) { m_titles.push_back(title); }
    const std::vector<std::string>& titles() const { return m_titles; }

private:
    int first_entry(const std::string& title, bool in_task_only) const;

    std::vector<std::string> m_titles;
};

struct TaskImage {
    std::string presentation_name;
    // The rotation of the picture as the object stands; 0 for none.
    float angle = 0.0f;
    bool flip_horizontal = false;
    bool flip_vertical = false;

    friend bool operator==(const TaskImage&, const TaskImage&) = default;
};

class TasksListImages : public TasksList {
public:
    // Version byte 0, the base part, the images (each: version byte 0,
    // presentation name, angle, the two flips).
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    bool is_task_obj(const MaterialObj& obj) const override;
    HintObjs hint_objs(const LevelObjs& objs) const override;
    // Some entry is the description's presentation.
    bool has_obj_name(const std::string& name, const LevelFilling& filling,
                      const ObjsDataManager& objs_data) const override;
    int index_of(const MaterialObj& obj) const override;
    unsigned size() const override { return static_cast<unsigned>(m_images.size()); }
    int index_to_take(const MaterialObj& obj) override;

    void add_image(const TaskImage& image) { m_images.push_back(image); }
    const std::vector<TaskImage>& images() const { return m_images; }

private:
    int first_entry(const std::string& presentation_name, bool in_task_only) const;

    std::vector<TaskImage> m_images;
};

class TasksListDifferences : public TasksList {
public:
    TasksListDifferences() = default;
    explicit TasksListDifferences(std::int32_t count) : m_num_left(count) {}

    // Version byte 0, the base part, the differences left.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    // While a difference is left.
    bool is_task_obj(const MaterialObj& obj) const override;
    // One object without a twin on the other picture, or none.
    HintObjs hint_objs(const LevelObjs& objs) const override;
    // "NOT IMPLEMENTED".
    bool has_obj_name(const std::string& name, const LevelFilling& filling,
                      const ObjsDataManager& objs_data) const override;
    int index_of(const MaterialObj& obj) const override;
    unsigned size() const override { return 1; }
    // One difference less; 0 (the single entry) when it was the last.
    int index_to_take(const MaterialObj& obj) override;

    std::int32_t num_left_differences() const { return m_num_left; }

private:
    std::int32_t m_num_left = 0;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::TasksListTitles, tovik::class_names::tasks_list_titles)
TOVIK_CLASS_NAME(tovik::game::logic::TasksListImages, tovik::class_names::tasks_list_images)
TOVIK_CLASS_NAME(tovik::game::logic::TasksListDifferences, tovik::class_names::tasks_list_differences)
