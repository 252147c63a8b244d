// A game creator for the level-model tests and fuzz targets: it reads the
// dynamic objects' names straight from the level file, answers image
// parameters from a table, and counts the calls the level loading makes.
// Also a necessary-objects kind and a tasks list that do nothing but record.
#pragma once

#include <boost/make_shared.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "logic/game.h"
#include "logic/game_creator.h"
#include "logic/necessary_objects.h"
#include "logic/obj.h"
#include "logic/tasks_list.h"
#include "tovik/config_store.h"
#include "tovik/xml_reader.h"

namespace logic_test {

class TestCreator : public tovik::game::logic::GameCreator {
public:
    using ImageParams = tovik::game::logic::ImageParams;

    boost::shared_ptr<tovik::game::logic::Mission> create_mission() override { return mission; }
    ObjAddedFunc obj_added_func() override {
        return [this](boost::weak_ptr<tovik::game::logic::Obj> obj) {
            if (obj_added) obj_added->push_back(obj);
        };
    }
    ObjRemovedFunc obj_removed_func() override { return {}; }
    ObjDetachedFunc obj_detached_func() override { return {}; }
    ActionFunc action_func() override { return {}; }
    CursorFunc cursor_func() override { return {}; }
    // No object has a shape.
    ShapeFunc shape_func() override {
        return [](const tovik::game::logic::MaterialObj*) { return boost::shared_ptr<tovik::game::logic::Shape>(); };
    }
    ImageParamsFunc image_params_func() override {
        return [this](const std::string& name) {
            ++image_params_calls;
            const auto found = images.find(name);
            return found == images.end() ? ImageParams() : found->second;
        };
    }
    DynObjStateFunc dyn_obj_state_func() override {
        return [this](const std::string& obj_name, const std::string&, const std::string& path) {
            state_calls.push_back(obj_name + " " + path);
            return std::string();
        };
    }
    DynObjFunc dyn_obj_func() override {
        return [this](const std::string& file, const std::string& path) {
            dyn_obj_calls.push_back(path);
            if (!parse_names) return std::string("chest_obj");
            tovik::kiln::XmlReader reader;
            if (!reader.load(file)) return std::string();
            return reader.get_string(path + "/name/@value");
        };
    }
    StaticObjFunc static_obj_func() override { return {}; }
    tovik::game::logic::ObjsDataManager objs_data_manager() override { return objs; }
    tovik::game::logic::CampaignProgressData* campaign_data() override { return nullptr; }
    std::string level_file() override { return level; }
    // Looks the mode up in `kinds` when the level is read, so a kind set
    // after the game took the creator still counts.
    tovik::game::logic::PlayParams::NecessaryObjectsMaker necessary_objects_maker() override {
        return [this](tovik::game::logic::PlayMode mode, const tovik::kiln::XmlReader& reader,
                      const std::string& path) {
            const auto found = kinds.find(mode);
            return found == kinds.end() || !found->second ? boost::shared_ptr<tovik::game::logic::NecessaryObjects>()
                                                          : found->second(reader, path);
        };
    }

    using KindMaker = std::function<boost::shared_ptr<tovik::game::logic::NecessaryObjects>(
        const tovik::kiln::XmlReader& reader, const std::string& path)>;
    // The necessary-objects kind of a play mode in place of the mode's own.
    std::map<tovik::game::logic::PlayMode, KindMaker> kinds;
    tovik::game::logic::ObjsDataManager objs;
    // What create_mission gives.
    boost::shared_ptr<tovik::game::logic::Mission> mission;
    // Hears every object added, when set.
    std::vector<boost::weak_ptr<tovik::game::logic::Obj>>* obj_added = nullptr;
    std::string level;
    std::map<std::string, ImageParams> images;
    // Off: every object is named "chest_obj" without reading the file.
    bool parse_names = true;
    int image_params_calls = 0;
    std::vector<std::string> dyn_obj_calls;
    std::vector<std::string> state_calls;
};

// `entries` entries; wants the objects named in `wanted` while an entry is
// left.
class TestTasksList : public tovik::game::logic::TasksList {
public:
    using MaterialObj = tovik::game::logic::MaterialObj;

    void write(tovik::io::OStream&) const override {}
    void read(tovik::io::IStream&) override {}
    unsigned size() const override { return entries; }
    bool is_task_obj(const MaterialObj& obj) const override;
    HintObjs hint_objs(const LevelObjs&) const override { return {}; }
    bool has_obj_name(const std::string&, const tovik::game::logic::LevelFilling&,
                      const tovik::game::logic::ObjsDataManager&) const override {
        return false;
    }
    int index_of(const MaterialObj& obj) const override { return is_task_obj(obj) ? 0 : -1; }
    int index_to_take(const MaterialObj&) override { return -1; }
    void take(std::uint32_t i) { m_taken.insert(i); }

    unsigned entries = 0;
    std::vector<std::string> wanted;
};

// Answers the marking check with `check_answer`, records where it applies
// itself to the places, and fills nothing.
class TestKind : public tovik::game::logic::NecessaryObjects {
public:
    bool check_marking(tovik::game::logic::Game&, const std::vector<tovik::game::logic::Place>& places) override {
        checked_places = places.size();
        return check_answer;
    }
    tovik::game::logic::LevelFilling generate_objs(tovik::game::logic::Game&,
                                                   std::vector<tovik::game::logic::Place> places, float random,
                                                   float not_everpresent) override {
        generated_places = places.size();
        percentages = {random, not_everpresent};
        tovik::game::logic::LevelFilling filling;
        filling.tasks_list = tasks_list ? tasks_list : boost::make_shared<TestTasksList>();
        filling.objs = placements;
        return filling;
    }
    bool is_correct(const tovik::game::logic::ObjsDataManager&) override { return correct; }
    void apply_to_places(const tovik::game::logic::ObjsDataManager&, const tovik::kiln::xml::XmlNodeReader&,
                         const std::string& path, std::vector<tovik::game::logic::Place>& places) override {
        applied_paths.push_back(path);
        for (auto& place : places) place.m_placement_value += m_num;
    }

    // What the generation gives: these placements and this tasks list (a
    // new empty one when none).
    std::vector<tovik::game::logic::ObjPlacement> placements;
    boost::shared_ptr<TestTasksList> tasks_list;
    bool check_answer = true;
    bool correct = true;
    std::size_t checked_places = 0;
    std::size_t generated_places = 0;
    std::pair<float, float> percentages;
    std::vector<std::string> applied_paths;
};

// Makes `kind` the creator's necessary-objects kind of a play mode for the
// object's lifetime; the creator outlives it.
class ScopedKind {
public:
    ScopedKind(TestCreator& creator, tovik::game::logic::PlayMode mode, boost::shared_ptr<TestKind> kind)
        : m_creator(creator), m_mode(mode) {
        creator.kinds[mode] = [kind](const tovik::kiln::XmlReader&, const std::string&) { return kind; };
    }
    ~ScopedKind() { m_creator.kinds.erase(m_mode); }
    ScopedKind(const ScopedKind&) = delete;
    ScopedKind& operator=(const ScopedKind&) = delete;

private:
    TestCreator& m_creator;
    tovik::game::logic::PlayMode m_mode;
};

// Sets configuration values of the application store for the object's
// lifetime.
class ScopedConfig {
public:
    ScopedConfig(const std::string& key, const std::string& value, const std::string& restore)
        : m_key(key), m_restore(restore) {
        tovik::kiln::app_config().set_string(key, value);
        tovik::kiln::app_config().bind_all();
    }
    ~ScopedConfig() {
        tovik::kiln::app_config().set_string(m_key, m_restore);
        tovik::kiln::app_config().bind_all();
    }
    ScopedConfig(const ScopedConfig&) = delete;
    ScopedConfig& operator=(const ScopedConfig&) = delete;

private:
    std::string m_key;
    std::string m_restore;
};

inline bool TestTasksList::is_task_obj(const tovik::game::logic::MaterialObj& obj) const {
    if (num_left() == 0) return false;
    for (const auto& name : wanted) {
        if (name == obj.name()) return true;
    }
    return false;
}

}  // namespace logic_test
