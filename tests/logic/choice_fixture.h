// Objects data and marked places made by hand, with a game over them, for
// the tests of the choice of a level's objects.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "logic/game.h"
#include "logic/necessary_objects.h"
#include "logic/obj_data.h"
#include "logic/objs_data_manager.h"
#include "logic/place.h"
#include "logic/presentation_data.h"
#include "platform/crt_rand.h"
#include "tests/logic/test_creator.h"
#include "tests/support/test_support.h"
#include "tovik/xml_node_reader.h"

namespace logic_test {

class ChoiceTest : public ::testing::Test {
protected:
    using Place = tovik::game::logic::Place;

    ChoiceTest() {
        game.take_creator(creator);
        platform::crt_srand(1);
    }

    const tovik::game::logic::ObjsDataManager& objs() const { return creator.objs; }

    // A randomable static object whose presentation (name + ".png") has the
    // title and the keys.
    tovik::game::logic::ObjData& add(const std::string& name, const std::string& title,
                                     std::initializer_list<const char*> keys = {}, bool takeable = true) {
        auto data = boost::make_shared<tovik::game::logic::StaticObjData>();
        data->set(name, name + ".png");
        data->set_randomable(true);
        creator.objs.data().objects[name] = data;
        auto presentation = boost::make_shared<tovik::game::logic::PresentationData>();
        presentation->file_name = name + ".png";
        presentation->title_key = title;
        presentation->takeable = takeable;
        for (const char* key : keys) presentation->keys.add(key);
        creator.objs.data().presentations[presentation->file_name] = presentation;
        return *data;
    }

    // A place with one position of its own, carrying the keys.
    static Place place(std::int32_t id, std::initializer_list<const char*> keys = {}, const std::string& obj = "") {
        Place result(id, tovik::game::logic::Position(0, 0, {static_cast<float>(id) * 10.0f, 0.0f}, id, true));
        for (const char* key : keys) result.m_keys.add(key);
        result.m_obj_name = obj;
        return result;
    }

    // The tree of an XML text, read from a file of the test.
    tovik::kiln::xml::XmlNodeReader document(const std::string& text) {
        const std::string file = m_dir.file("level.xml");
        kiln_test::write_file(file, text);
        return tovik::kiln::xml::XmlNodeReader(file);
    }

    // The tasks list of a filling as its kind.
    template <class List>
    static const List& list_of(const tovik::game::logic::LevelFilling& filling) {
        const auto* list = dynamic_cast<const List*>(filling.tasks_list.get());
        if (!list) throw std::logic_error("another kind of tasks list");
        return *list;
    }

    TestCreator creator;
    tovik::game::logic::Game game;

private:
    kiln_test::TempDir m_dir;
};

}  // namespace logic_test
