#include "logic/tasks_list.h"

namespace tovik::game::logic {

void write_index_set(io::OStream& out, const TasksList::IndexSet& set) {
    io::write_container(out, set, [](io::OStream& o, std::uint32_t index) { o.write_dword(index); });
}

}  // namespace tovik::game::logic
