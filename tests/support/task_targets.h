// What a player clicks next in a level: the level's items first (the key of
// the chest), then an object answering one of the entries the tasks list
// shows. Each caller gathers the objects it considers.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "logic/obj.h"
#include "logic/objs_data_manager.h"
#include "logic/tasks_list.h"

namespace task_targets {

namespace gl = tovik::game::logic;
using Objs = std::vector<boost::shared_ptr<gl::MaterialObj>>;

// The first of `objs` that the objects data call an item.
inline boost::shared_ptr<gl::MaterialObj> first_item(const gl::ObjsDataManager& objs_data, const Objs& objs) {
    for (const auto& m : objs) {
        const auto data = objs_data.find_obj_data(m->name());
        if (data && data->item()) return m;
    }
    return {};
}

// The first of `objs` whose entry the tasks list shows.
inline boost::shared_ptr<gl::MaterialObj> first_shown_task_obj(gl::TasksList& tasks, const Objs& objs) {
    const gl::TasksList::IndexSet& shown = tasks.output_group_0_cur();
    for (const auto& m : objs) {
        if (!tasks.is_task_obj(*m)) continue;
        const int index = tasks.index_of(*m);
        if (index >= 0 && shown.count(static_cast<std::uint32_t>(index))) return m;
    }
    return {};
}

}  // namespace task_targets
