#include "logic/tasks_list.h"

#include "logic/dynamic_obj.h"

namespace tovik::game::logic {

void TasksList::on_dyn_obj_opened(const DynamicObj& obj) {
    if (!obj.id().empty() && obj.id() == m_necessary_action.m_dyn_obj_id) m_necessary_action = NecessaryAction();
}

void write_index_set(io::OStream& out, const TasksList::IndexSet& set) {
    io::write_container(out, set, [](io::OStream& o, std::uint32_t index) { o.write_dword(index); });
}

}  // namespace tovik::game::logic
