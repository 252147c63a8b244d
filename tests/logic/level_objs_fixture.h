// A running game over hand-made objects data, for the tests of the level
// objects: every object gets a box-shaped hit shape around its point, the
// cursor is a field of the creator, and every action travels through a real
// packet sender where a recorder hears it.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <map>
#include <string>
#include <vector>

#include "logic/animated_obj.h"
#include "logic/compound_obj.h"
#include "logic/cursor_kinds.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/shape.h"
#include "logic/static_obj.h"
#include "tests/logic/game_test_support.h"
#include "tests/logic/logic_test_support.h"
#include "tovik/config_store.h"
#include "tovik/xml_reader.h"

namespace logic_test {

namespace gl = tovik::game::logic;

// Feeds the game its shapes and cursor and records the unlock and mini-game actions it sends. The
// functions it hands out and the handlers it connects hold its address, so it must stay where it
// is and outlive the game that uses them.
class ObjsCreator : public ActionCreator {
public:
    // The type given to data must be the one that belongs to the action id. The stored pointers
    // share the data, so a test can examine it after the action has been handled.
    ObjsCreator() {
        client.connect(tovik::game::logic::action_id::dyn_obj_unlock,
                       [this](gl::GameAction& a) { unlocks.push_back(a.data<gl::GameActionDynObjUnlock>()); });
        client.connect(tovik::game::logic::action_id::run_mini_game,
                       [this](gl::GameAction& a) { mini_games.push_back(a.data<gl::GameActionRunMiniGame>()); });
    }
    // A later shape for the same object replaces its entry in the map. The map shares ownership of
    // the shape but not of the object, which is only a key.
    ShapeFunc shape_func() override {
        return [this](const gl::MaterialObj* obj) {
            auto shape = boost::make_shared<BoxShape>(obj, 10.0f);
            shapes[obj] = shape;
            return boost::shared_ptr<gl::Shape>(shape);
        };
    }
    // The field is read at each call, so a test moves the cursor of a running game just by
    // assigning to it.
    CursorFunc cursor_func() override {
        return [this] {
            ++cursor_calls;
            return cursor;
        };
    }
    // The swap leaves the record empty, so each call returns only the ids collected since the one
    // before.
    std::vector<int> take_ids() {
        std::vector<int> result;
        result.swap(ids);
        return result;
    }

    // Lies far outside the 1024 x 768 window, so the cursor is over nothing until a test moves it.
    gl::PointF cursor{-1000, -1000};
    int cursor_calls = 0;
    std::map<const gl::MaterialObj*, boost::shared_ptr<BoxShape>> shapes;
    std::vector<boost::shared_ptr<gl::GameActionDynObjUnlock>> unlocks;
    std::vector<boost::shared_ptr<gl::GameActionRunMiniGame>> mini_games;
};

// A visible position on window 0, plane 0.
inline gl::Position at(float x, float y, std::int32_t level = 0) { return gl::Position(0, 0, {x, y}, level, true); }

inline gl::DynObjState dyn_state(const std::string& presentation, const gl::Position& position,
                                 bool separate_window = false) {
    gl::DynObjState state;
    state.file_name = presentation;
    state.position = position;
    state.separate_window = separate_window;
    return state;
}

class LevelObjsTest : public ::testing::Test {
protected:
    // The configuration's defaults (the bad-click meter's among them).
    LevelObjsTest() {
        tovik::kiln::app_config().bind_all();
        start();
    }

    // A new game over the creator: one 1024 x 768 window and plane.
    void start() {
        // Can be called again in the middle of a test. The creator is not reset, so descriptions,
        // keys and recorded actions carry over into the new game.
        game = std::make_unique<gl::Game>();
        game->take_creator(creator);
        game->set_windows({tovik::math::Rect2F(0, 0, 1024, 768)});
        // This becomes plane 0, the one that positions made by at refer to.
        game->planes().push_back(boost::make_shared<gl::Plane>(tovik::math::Vector2F(0, 0), 1024.0f, 768.0f));
        game->set_started(true);
    }

    // Descriptions.
    void add_static(const std::string& name, const std::string& presentation, bool item = false) {
        auto data = boost::make_shared<gl::StaticObjData>();
        data->set(name, presentation);
        data->set_item(item);
        creator.objs.data().objects[name] = data;
        add_presentation(presentation);
    }
    // Creates the entry on first use and returns the existing one afterwards, so several calls can
    // add to the same presentation.
    gl::PresentationData& add_presentation(const std::string& file_name) {
        auto& slot = creator.objs.data().presentations[file_name];
        if (!slot) {
            slot = boost::make_shared<gl::PresentationData>();
            slot->file_name = file_name;
        }
        return *slot;
    }
    // A light source on the presentation.
    void add_light(const std::string& presentation, const std::string& key, bool turn_off) {
        auto light = boost::make_shared<gl::PresentationData::LightSource>();
        light->turn_on_obj_key = key;
        light->turn_off_available = turn_off;
        add_presentation(presentation).light_source = light;
    }
    // The description goes through the real XML loading, not through setters. The name is pasted
    // in without escaping, so it must not contain quotes, ampersands or angle brackets.
    void add_dynamic(const std::string& name, bool cyclic) {
        tovik::kiln::XmlReader reader;
        load_xml_text(reader, "<root><d states_cyclic=\"" + std::string(cyclic ? "1" : "0") +
                                  "\" change_state_sound=\"open\"><name value=\"" + name + "\"/></d></root>");
        auto data = boost::make_shared<gl::DynamicObjData>();
        data->load_xml(reader, "d");
        creator.objs.data().objects[name] = data;
    }

    // Objects.
    boost::shared_ptr<gl::DynamicObj> add_dyn(const std::string& name, const std::string& id,
                                              std::vector<gl::DynObjState> states) {
        gl::DynObjDesc desc;
        desc.name = name;
        desc.id = id;
        desc.states = std::move(states);
        return gl::create_dyn_obj(*game, desc);
    }
    // The shadow, its {1, 2} and the closing arguments are the same for all placements, so objects
    // made here differ only in name, position and owner.
    boost::shared_ptr<gl::MaterialObj> place(const std::string& name, const gl::Position& position,
                                             const std::string& owner = "",
                                             std::vector<gl::Position> owner_positions = {}) {
        return gl::create_placement_obj(
            *game, gl::ObjPlacement(name, "shadow", {1, 2}, position, owner, std::move(owner_positions), false, 7));
    }

    void update(float dt = 0.1f) { game->update(dt); }
    // The index follows the objects placed or moved since the last step,
    // as it does at the end of every step.
    void index() { game->objs_index().update(game->objs()); }
    // No step is run, so the index must be brought up to date first for the click to find objects
    // placed just before.
    void click_at(float x, float y) {
        index();
        creator.cursor = {x, y};
        game->on_click();
    }
    // A step of zero seconds makes the game work out the cursor kind again without letting time
    // pass for the objects.
    int cursor_at(float x, float y) {
        index();
        creator.cursor = {x, y};
        update(0.0f);
        return game->cursor_kind();
    }
    void hold(const std::string& key) { creator.campaign.add_key(0, key); }
    bool holds(const std::string& key) const { return key_count(key) > 0; }
    // How many of the key the player holds.
    int key_count(const std::string& key) const {
        for (const auto& r : creator.campaign.keys) {
            if (r.key == key) return r.count;
        }
        return 0;
    }

    // Declared before the game so that it is destroyed after it.
    ObjsCreator creator;
    std::unique_ptr<gl::Game> game;
};

}  // namespace logic_test
