// Level 1 of the game as the tasks-list tests play it: the level file with
// its chest, the game's own static objects, and a tasks list and placements
// made by hand. Taking an object goes through the game and a real packet
// sender, which answers "which sender" and records what the list erases.
#pragma once

#include <boost/make_shared.hpp>
#include <string>
#include <utility>
#include <vector>

#include "logic/game.h"
#include "logic/dynamic_obj.h"
#include "logic/game_action.h"
#include "logic/obj.h"
#include "logic/tasks_list.h"
#include "tests/logic/bundled_objects.h"
#include "tests/logic/game_test_support.h"
#include "tests/support/test_support.h"

namespace logic_test {

inline std::string source_data_dir() { return kiln_test::test_data_dir() + "../../data/"; }

// Gives the filling it was handed.
class HandKind : public TestKind {
public:
    tovik::game::logic::LevelFilling generate_objs(tovik::game::logic::Game&, std::vector<tovik::game::logic::Place>,
                                                   float, float) override {
        return filling;
    }
    tovik::game::logic::LevelFilling filling;
};

class TasksLevel {
public:
    using Obj = tovik::game::logic::MaterialObj;

    // Places one object of each name (in order, each on its own spot) and
    // starts level 1 in the play mode "by_title" with `list`.
    TasksLevel(boost::shared_ptr<tovik::game::logic::TasksList> list, const std::vector<std::string>& names)
        : m_kind(boost::make_shared<HandKind>()), m_scoped(creator, tovik::game::logic::by_title, m_kind) {
        using namespace tovik::game::logic;
        creator.objs = bundled_static_objects(source_data_dir());
        add_level1_chest(creator.objs, "title_chest");
        creator.level = source_data_dir() + "logic/levels/level1";
        creator.sender.connect(action_id::which_sender, [this](GameAction& action) {
            action.data<GameActionData_GamePacketSender>()->game_packet_sender = &creator.sender;
        });
        creator.sender.connect(action_id::erase_from_task, [this](GameAction& action) {
            const auto data = action.data<GameActionData_EraseFromTask>();
            erased.emplace_back(data->output_group, data->index);
        });
        m_kind->filling.tasks_list = list;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const Position position(0, 0, {100.0f + 10.0f * static_cast<float>(i), 50.0f}, static_cast<int>(i), true);
            m_kind->filling.objs.emplace_back(names[i], "", PointF{}, position, "", std::vector<Position>{position},
                                              false, 0);
        }
        game.init(creator);
        list->connect_actions(game);
    }

    // The level's chest.
    tovik::game::logic::DynamicObj& chest() const {
        return *game.dyn_obj_by_id("chest").lock();
    }
    // The first object of that name still on the level.
    Obj& obj(const std::string& name) const {
        for (const auto& o : game.objs()) {
            auto* material = dynamic_cast<Obj*>(o.get());
            if (material && material->name() == name) return *material;
        }
        throw std::runtime_error("no object " + name);
    }
    // Takes the object as a click does (actions 8 and 9); it leaves the level.
    void take(Obj& o) {
        game.try_take_obj(&o);
        game.flush_erased();
    }
    void take(const std::string& name) { take(obj(name)); }

    ActionCreator creator;
    tovik::game::logic::Game game;
    // The output group and index of every "erase from task" action.
    std::vector<std::pair<int, int>> erased;

private:
    boost::shared_ptr<HandKind> m_kind;
    ScopedKind m_scoped;
    // Level 1 has plays of other modes too.
    ScopedConfig m_prefer{"debug/@play_mode_prefer", "by_title", ""};
};

}  // namespace logic_test
