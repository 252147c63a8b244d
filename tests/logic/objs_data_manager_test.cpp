/*
 * Queries a hand-filled object catalogue by key set, title key, presentation, kind and exact name.
 * The fixture writes straight into the manager's maps through data(), so each test starts from the
 * same seven objects, five presentations and two shadows. Results are flattened to lists of names,
 * which checks the filter and the order in one comparison. Soft checks report to the unnamed error
 * channel, so a test that cares about them captures that channel before its queries; the throwing
 * lookups are checked by their message.
 */
#include "logic/objs_data_manager.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"

namespace {

using namespace tovik::game::logic;
using Names = std::vector<std::string>;

// Keeps order and repeats, so one comparison with a Names literal covers both. Each entry is
// dereferenced and so must not be null.
Names names_of(const ObjsDataManager::ObjList& list) {
    Names names;
    for (const auto& obj : list) names.push_back(obj->name());
    return names;
}

// Objects by hand: statics with keys and flags, a dynamic one, a compound one
// whose own picture carries a key, one static without a stored picture.
class ObjsDataManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        add_presentation("a.png", "t_fruit", {"red", "round"});
        add_presentation("b.png", "t_box", {"round"});
        add_presentation("c.png", "t_fruit", {"round"});
        add_presentation("cmp_empty.png", "", {"metal"});
        add_presentation("cmp_full.png", "t_clock", {});
        // The hex escape stops at 'p', which is no hex digit, leaving the single byte 0xC0.
        // std::string compares bytes as unsigned, so 192 lands after 'a' to 'z'. It is inserted
        // first and expected last, which tells name order from insertion order.
        add_static("\xC0pple", "a.png", true, false);  // sorts after every ASCII name
        // The one object that is both randomable and an item: it passes the second argument of the
        // queries and is dropped by the third.
        add_static("box", "b.png", true, true);
        add_static("cherry", "c.png", false, false);
        add_static("apple", "a.png", true, false);
        auto door = boost::make_shared<DynamicObjData>();
        door->set_name("door");
        door->set_randomable(true);
        // A single state, so a.png is also the last state, the one the title and presentation
        // queries look at.
        door->add_state("a.png");
        data().objects["door"] = door;
        auto clock = boost::make_shared<CompoundObjData>();
        clock->set_name("clock");
        clock->set_randomable(true);
        clock->set("cmp_empty.png", {});
        data().objects["clock"] = clock;
        auto lost = boost::make_shared<StaticObjData>();
        // Points at a picture that is not in the presentations map and leaves both flags at their
        // defaults. Queries with the filters off reach it and log; those with both filters on drop
        // it first.
        lost->set("lost", "missing.png");
        data().objects["lost"] = lost;
        data().shadows["s_b"] = boost::make_shared<ShadowData>();
        data().shadows["s_a"] = boost::make_shared<ShadowData>();
    }

    ObjsDataManager::Data& data() { return objs.data(); }

    void add_presentation(const std::string& name, const std::string& title_key, std::vector<std::string> keys) {
        auto p = boost::make_shared<PresentationData>();
        p->file_name = name;
        p->title_key = title_key;
        for (const auto& key : keys) p->keys.add(key);
        // The map key and file_name are the same string; a second call with the same name replaces
        // the entry.
        data().presentations[name] = p;
    }

    void add_static(const std::string& name, const std::string& presentation, bool randomable, bool item) {
        auto obj = boost::make_shared<StaticObjData>();
        obj->set(name, presentation);
        obj->set_randomable(randomable);
        obj->set_item(item);
        data().objects[name] = obj;
    }

    static KeysHolder keys(std::initializer_list<const char*> list) {
        KeysHolder holder;
        for (const char* key : list) holder.add(key);
        return holder;
    }

    ObjsDataManager objs;
};

TEST_F(ObjsDataManagerTest, KeyQueriesFilterAndKeepNameOrder) {
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // The second argument keeps randomable objects only, the third leaves items out. Of the four
    // statics that carry "round", cherry fails the first test and box the second, so two names
    // remain.
    EXPECT_EQ(names_of(objs.objs_by_keys(keys({"round"}), true, true)), (Names{"apple", "\xC0pple"}));
    EXPECT_EQ(names_of(objs.objs_by_keys(keys({"round"}), true, false)), (Names{"apple", "box", "\xC0pple"}));
    EXPECT_EQ(names_of(objs.objs_by_keys(keys({"round"}), false, false)),
              (Names{"apple", "box", "cherry", "\xC0pple"}));
    // An object must carry all the keys asked for: box and cherry have "round" but not "red" and
    // drop out.
    EXPECT_EQ(names_of(objs.objs_by_keys(keys({"red", "round"}), false, false)), (Names{"apple", "\xC0pple"}));
    // The compound object's own picture counts; the dynamic one never matches.
    EXPECT_EQ(names_of(objs.objs_by_keys(keys({"metal"}), true, true)), Names{"clock"});
    // An empty key set excludes nothing by itself, so the flags decide. The door is randomable as
    // well, yet stays out, because even an empty set does not let a dynamic object match.
    EXPECT_EQ(names_of(objs.objs_by_keys(KeysHolder(), true, true)), (Names{"apple", "clock", "\xC0pple"}));
    // The static whose picture is missing carries no keys, after a soft check.
    EXPECT_NE(errors.text().find("EXPECT: presentation_exists(missing.png)"), std::string::npos) << errors.text();
}

TEST_F(ObjsDataManagerTest, TitleAndPresentationQueries) {
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // The dynamic object's last state shows a.png: the title query finds it.
    EXPECT_EQ(names_of(objs.objs_by_title_key("t_fruit", false, false)),
              (Names{"apple", "cherry", "door", "\xC0pple"}));
    // With both filters on, cherry and "lost" go out before their pictures matter, so this query
    // logs once, for "clock". The unfiltered query above logged twice, which makes the three lines
    // expected at the end.
    EXPECT_EQ(names_of(objs.objs_by_title_key("t_fruit", true, true)), (Names{"apple", "door", "\xC0pple"}));
    EXPECT_EQ(names_of(objs.objs_by_presentation("a.png", false, false)), (Names{"apple", "door", "\xC0pple"}));
    // The box is the one object showing b.png, and it is an item, so leaving items out empties the
    // result.
    EXPECT_EQ(names_of(objs.objs_by_presentation("b.png", false, true)), Names{});
    EXPECT_EQ(names_of(objs.objs_of_kind(ObjData::kind_dynamic)), Names{"door"});
    EXPECT_EQ(objs.shadow_names(), (Names{"s_a", "s_b"}));
    // "clock" (no state: the empty presentation) and "lost" are skipped,
    // "lost" only where the filters let it through.
    EXPECT_EQ(errors.text(),
              "EXPECT: presentation_exists(presentation_name)\nEXPECT: presentation_exists(presentation_name)\n"
              "EXPECT: presentation_exists(presentation_name)\n");
}

TEST_F(ObjsDataManagerTest, LookupsByName) {
    EXPECT_TRUE(objs.exist("apple"));
    // Names match whole: a prefix of an existing name is not found.
    EXPECT_FALSE(objs.exist("appl"));
    EXPECT_TRUE(objs.presentation_exists("a.png"));
    EXPECT_TRUE(objs.shadow_exists("s_a"));
    EXPECT_EQ(objs.obj_data("box")->name(), "box");
    EXPECT_EQ(objs.presentation("b.png")->title_key, "t_box");
    EXPECT_EQ(objs.title_key("cherry"), "t_fruit");
    EXPECT_EQ(objs.presentation_name("door"), "a.png");
    // Another handle sees the same data.
    const ObjsDataManager copy = objs;
    // Copying the manager copies a handle, not the maps, so a change made through one handle shows
    // in the other.
    EXPECT_EQ(copy.data_ptr(), objs.data_ptr());
    EXPECT_FALSE(copy.representation_exists("apple", PresentationData::representation_icon));
}

TEST_F(ObjsDataManagerTest, MissingNamesAreReportedNeverReached) {
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        // The string queries do not throw on an unknown name: they log a soft check and return an
        // empty string.
        EXPECT_EQ(objs.title_key("nobody"), "");
        EXPECT_EQ(objs.presentation_name("nobody"), "");
        // Here the object exists but its picture does not, so the check that fails is the one on
        // the presentation.
        EXPECT_EQ(objs.title_key("lost"), "");
        EXPECT_EQ(errors.text(),
                  "EXPECT: exist(nobody)\nEXPECT: exist(nobody)\nEXPECT: presentation_exists(presentation_name)\n");
    }
    // The lookups that hand out an object have no empty answer to give, so they throw, with the
    // missing name in the message.
    struct Case {
        const char* label;
        std::function<void()> lookup;
        const char* message;
    } cases[] = {
        {"object", [&] { objs.obj_data("nobody"); }, "No object description named nobody"},
        {"presentation", [&] { objs.presentation("missing.png"); }, "No presentation named missing.png"},
        {"shadow", [&] { objs.shadow("s_c"); }, "No shadow named s_c"},
    };
    for (const Case& c : cases) {
        try {
            c.lookup();
            // Reached only if the lookup returned without throwing. An exception of a type not
            // derived from std::runtime_error passes the catch and fails the test too.
            ADD_FAILURE() << c.label;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The find_ variants are for callers that expect a miss: they give an empty pointer where the
    // lookups above throw.
    EXPECT_FALSE(objs.find_obj_data("nobody"));
    EXPECT_FALSE(objs.find_presentation("missing.png"));
    EXPECT_FALSE(objs.find_shadow("s_c"));
}

}  // namespace
