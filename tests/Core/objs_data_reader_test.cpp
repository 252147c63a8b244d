/*
 * Writes small XML and binary data files into a temporary folder, lets an ObjsDataReader load them
 * and checks what its ObjsDataManager handles then report. The fixture puts down a complete valid
 * set and points the configuration at it; a test that needs other input replaces or deletes a file
 * before the reload. The failure tests pin the loading order: static objects, animated, compound,
 * then shadows. A failing file stops the reload with an exception, and what was read before it
 * stays available.
 */
#include "Core/objs_data_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/config_store.h"
#include "tovik/exception.h"
#include "tovik/xml_reader.h"

namespace {

using namespace tovik::game::logic;
using tovik::game::core::ObjsDataReader;
using Names = std::vector<std::string>;
using V = tovik::math::Vector2<float>;

// With obj4 absent, reading ends after obj3 and obj5 must stay unknown. Other values feed the
// queries further down: box has the key "round" like apple and pear but is an item, pear shares
// the title key of apple, and lamp has an empty group while pear has no group element at all.
const char* const static_xml =
    "<root>\n"
    "<obj0><name value=\"apple\"/><group value=\"Fruit\"/><randomable value=\"true\"/>"
    "<presentation file_name=\"apple.png\" title_key=\"t_apple\" junction_point=\"10;4\" lighting_center=\"3;5\" "
    "key0=\"red\" key1=\"round\"/></obj0>\n"
    "<obj1><name value=\"box\"/><item value=\"1\"/><randomable value=\"true\"/>"
    "<presentation file_name=\"box.png\" title_key=\"t_box\" take_by_box=\"true\" key0=\"round\"/></obj1>\n"
    "<obj2><name value=\"lamp\"/><group value=\"\"/>"
    "<presentation file_name=\"lamp.png\" title_key=\"t_lamp\" num_rows=\"2\" tip_progress=\"1\">"
    "<light_source fire_presentation=\"fire.png\" fire_point=\"7;-2\" lighting_image=\"light.png\" "
    "turn_on_obj_key=\"match\" turn_off_available=\"true\"/></presentation></obj2>\n"
    "<obj3><name value=\"pear\"/><randomable value=\"true\"/>"
    "<presentation file_name=\"pear.png\" title_key=\"t_apple\" key0=\"round\"/></obj3>\n"
    "<obj5><name value=\"after_gap\"/><presentation file_name=\"gap.png\"/></obj5>\n"
    "</root>\n";

// state2 is absent, so state3 and its never.png must not be read. The key "gold" is on state1
// alone, which lets a key query show that states after the first are searched as well.
const char* const animated_xml =
    "<root><obj0><name value=\"chest\"/><randomable value=\"true\"/><AnimatedObj>"
    "<state0 animation_time=\"0.5\" obj_new_name=\"coin\" obj_new_position_delta=\"3;-4\" "
    "obj_new_limitation=\"disable_parent\"><presentation file_name=\"chest_closed.png\" key0=\"wood\"/>"
    "<animation file_name=\"chest_opening.png\" num_rows=\"8\" play_time=\"0.5\"/></state0>"
    "<state1><presentation file_name=\"chest_open.png\" key0=\"wood\" key1=\"gold\"/></state1>"
    "<state3><presentation file_name=\"never.png\"/></state3>"
    "</AnimatedObj></obj0></root>";

// state2 names an item but has no presentation, so clock_full.png from state1 remains the last
// picture and is the one the object answers with.
const char* const compound_xml =
    "<root><obj0><name value=\"clock\"/><CompoundObj><presentation file_name=\"clock_empty.png\"/>"
    "<state0 item_obj_name=\"hand\"><presentation file_name=\"clock_half.png\"/></state0>"
    "<state1 item_obj_name=\"pendulum\"><presentation file_name=\"clock_full.png\" title_key=\"t_clock\"/></state1>"
    "<state2 item_obj_name=\"key\"/>"
    "</CompoundObj></obj0></root>";

const char* const shadows_xml =
    "<root><obj0 file_name=\"sh_round.png\" junction_point=\"5;6\" num_rows=\"2\"/>"
    "<obj1 file_name=\"sh_box.png\" junction_point=\"1;2\"/>"
    "<obj2 file_name=\"sh_round.png\" junction_point=\"8;9\"/></root>";

// One objects folder and one images folder, the configured ones.
class ObjsDataReaderTest : public ::testing::Test {
protected:
    // The missing-file test calls this again to put deleted files back. The folders are set and
    // bound in the configuration before a test builds its reader. The scalings file has one entry,
    // a factor of 2.0 for apple.png, so the other pictures keep their points as written.
    void SetUp() override {
        objects = dir.file("logic/objects");
        images = dir.file("gui/objects");
        auto& config = tovik::kiln::app_config();
        config.set<std::string>("data/@objects_folder", objects);
        config.set<std::string>("data/@objects_images_folder", images);
        config.bind_all();
        write("Static.xml", static_xml);
        write("Animated.xml", animated_xml);
        write("Compound.xml", compound_xml);
        kiln_test::write_file(images + "/shadows/shadows.xml", shadows_xml);
        tovik::game::core::write_scalings_file(objects + "/scalings.dat", {{"apple.png", 2.0f}});
    }

    void write(const std::string& name, const std::string& text) { kiln_test::write_file(objects + "/" + name, text); }

    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // members.
    static Names names_of(const ObjsDataManager::ObjList& list) {
        Names names;
        for (const auto& obj : list) names.push_back(obj->name());
        return names;
    }

    kiln_test::TempDir dir;
    std::string objects;
    std::string images;
};

TEST_F(ObjsDataReaderTest, ReloadReadsEveryFile) {
    ObjsDataReader reader;
    reader.reload(true);
    const ObjsDataManager objs = reader.objs_data();
    EXPECT_EQ(reader.objects_folder(), objects);

    // Statics up to the first gap, in name order.
    EXPECT_EQ(names_of(objs.objs_of_kind(ObjData::kind_static)), (Names{"apple", "box", "lamp", "pear"}));
    EXPECT_FALSE(objs.exist("after_gap"));
    EXPECT_EQ(objs.obj_data("lamp")->group(), "");
    EXPECT_EQ(objs.obj_data("pear")->group(), "Others");
    EXPECT_TRUE(objs.obj_data("box")->item());
    EXPECT_TRUE(objs.presentation("box.png")->take_by_box);

    // Scaled junction point, unscaled lighting centre.
    const auto apple = objs.presentation("apple.png");
    // The factor 2.0 turns 10;4 into 20;8, while the lighting centre of the same element stays at
    // 3;5.
    EXPECT_EQ(apple->junction_point, V(20, 8));
    EXPECT_EQ(apple->lighting_center, V(3, 5));
    EXPECT_EQ(reader.scalings().at("apple.png"), 2.0f);

    const auto lamp = objs.presentation("lamp.png");
    EXPECT_EQ(lamp->num_rows, 2u);
    // The attribute "1" goes through the bool conversion and comes out as 1.0; a fraction such as
    // 0.5 is refused, as the bad-value test shows.
    EXPECT_EQ(lamp->tip_progress, 1.0f);
    ASSERT_TRUE(lamp->light_source);
    EXPECT_EQ(lamp->light_source->fire_point, V(7, -2));
    EXPECT_EQ(lamp->light_source->turn_on_obj_key, "match");
    EXPECT_TRUE(lamp->light_source->turn_off_available);

    // The animated object: two states, its animation read as a presentation.
    const auto chest = boost::dynamic_pointer_cast<AnimatedObjData>(objs.obj_data("chest"));
    ASSERT_TRUE(chest);
    EXPECT_EQ(chest->presentation_names(), (Names{"chest_closed.png", "chest_open.png"}));
    EXPECT_EQ(objs.presentation("chest_opening.png")->num_rows, 8u);
    EXPECT_FALSE(objs.presentation_exists("never.png"));

    // The compound object: its own picture and two parts.
    EXPECT_EQ(objs.presentation_name("clock"), "clock_full.png");
    EXPECT_EQ(objs.title_key("clock"), "t_clock");
    EXPECT_TRUE(objs.presentation_exists("clock_empty.png"));
    EXPECT_TRUE(objs.presentation_exists("clock_half.png"));

    // Shadows by file name, the later element winning; not scaled.
    EXPECT_EQ(objs.shadow_names(), (Names{"sh_box.png", "sh_round.png"}));
    // sh_round.png has the point 8;9 from its second element but still the 2 rows from its first,
    // since the second gives no num_rows. A repeated presentation behaves differently and loses
    // the earlier row count, title and points.
    EXPECT_EQ(objs.shadow("sh_round.png")->junction_point, V(8, 9));
    EXPECT_EQ(objs.shadow("sh_round.png")->num_rows, 2u);
    EXPECT_EQ(objs.shadow("sh_box.png")->num_rows, 1u);

    // Key and title queries over what was read.
    KeysHolder round;
    round.add("round");
    // box has the key "round" too, but it is an item and is left out with both flags set.
    EXPECT_EQ(names_of(objs.objs_by_keys(round, true, true)), (Names{"apple", "pear"}));
    KeysHolder gold;
    gold.add("gold");
    EXPECT_EQ(names_of(objs.objs_by_keys(gold, true, true)), Names{"chest"});
    EXPECT_EQ(names_of(objs.objs_by_title_key("t_apple", true, true)), (Names{"apple", "pear"}));
    EXPECT_EQ(names_of(objs.objs_by_presentation("box.png", false, false)), Names{"box"});
    // The handle asks the reader: an outline always exists.
    EXPECT_TRUE(objs.representation_exists("apple", PresentationData::representation_contour));
}

TEST_F(ObjsDataReaderTest, APresentationNamedTwiceIsTheOneReadLast) {
    // Both objects use shared.png, and the second gives just a row count. What it omits must fall
    // back to the default instead of keeping the first value: rows go from 4 to 2, the point from
    // 1;1 to 0;0, and title, key and light source vanish.
    write("Static.xml",
          "<root><obj0><name value=\"a\"/><presentation file_name=\"shared.png\" title_key=\"first\" num_rows=\"4\" "
          "junction_point=\"1;1\" key0=\"k\"><light_source lighting_image=\"l\"/></presentation></obj0>"
          "<obj1><name value=\"b\"/><presentation file_name=\"shared.png\" num_rows=\"2\"/></obj1></root>");
    ObjsDataReader reader;
    reader.reload(false);
    const auto shared = reader.objs_data().presentation("shared.png");
    EXPECT_EQ(shared->num_rows, 2u);
    EXPECT_EQ(shared->title_key, "");
    EXPECT_EQ(shared->junction_point, V(0, 0));
    EXPECT_TRUE(shared->keys.empty());
    EXPECT_FALSE(shared->light_source);
}

TEST_F(ObjsDataReaderTest, ALevelFileOverridesAStaticDescriptionForLaterLevels) {
    ObjsDataReader reader;
    reader.reload(true);
    kiln_test::write_file(dir.file("levels/first_objs.xml"),
                          "<root><obj0><name value=\"apple\"/><presentation file_name=\"apple_red.png\" "
                          "title_key=\"t_red\"/></obj0>"
                          "<obj1><name value=\"feather\"/><presentation file_name=\"feather.png\"/></obj1></root>");
    // The reader adds "_objs.xml" to the path, so levels/first stands for levels/first_objs.xml. A
    // level without such a file is normal and must not raise, unlike a missing object or shadows
    // file in reload().
    reader.read_level_objs(dir.file("levels/first"));
    reader.read_level_objs(dir.file("levels/second"));  // no file: nothing happens
    const ObjsDataManager objs = reader.objs_data();
    EXPECT_EQ(objs.presentation_name("apple"), "apple_red.png");
    EXPECT_EQ(objs.title_key("apple"), "t_red");
    EXPECT_TRUE(objs.exist("feather"));
    // The old picture stays stored.
    EXPECT_TRUE(objs.presentation_exists("apple.png"));
}

TEST_F(ObjsDataReaderTest, AMissingFileStopsTheReload) {
    // animated_read tells whether the chest is known after the failure. It is true for
    // Compound.xml alone, because animated objects are read before compound ones; without
    // Static.xml or Animated.xml the reload ends before the chest is stored.
    struct Case {
        const char* file;
        const char* location;
        bool animated_read;
    } cases[] = {
        {"Static.xml", "Core/ObjsDataReader(113) : tovik::game::core::ObjsDataReader::read_static_objs", false},
        {"Animated.xml", "Core/ObjsDataReader(173) : tovik::game::core::ObjsDataReader::read_animated_objs", false},
        {"Compound.xml", "Core/ObjsDataReader(221) : tovik::game::core::ObjsDataReader::read_compound_objs", true},
    };
    for (const Case& c : cases) {
        // Writes the whole set again, so the file deleted for the previous case is back and one
        // file is missing at a time.
        SetUp();
        std::remove((objects + "/" + c.file).c_str());
        tovik_test::CapturedChannel exceptions(tovik::exception_channel());
        ObjsDataReader reader;
        try {
            reader.reload(true);
            ADD_FAILURE() << c.file;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open" + objects + "/" + c.file);
        }
        EXPECT_NE(exceptions.text().find(c.location), std::string::npos) << exceptions.text();
        EXPECT_EQ(reader.objs_data().exist("chest"), c.animated_read) << c.file;
        EXPECT_FALSE(reader.objs_data().exist("clock")) << c.file;
    }
    SetUp();
    std::remove((images + "/shadows/shadows.xml").c_str());
    ObjsDataReader reader;
    try {
        reader.reload(true);
        ADD_FAILURE() << "shadows";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open" + images + "/shadows/shadows.xml");
    }
    // The clock being known here shows that shadows are read after the compound objects, so a
    // missing shadows file costs no object.
    EXPECT_TRUE(reader.objs_data().exist("clock"));
}

TEST_F(ObjsDataReaderTest, BadValuesStopTheFileAndKeepWhatWasRead) {
    // The bad element is obj1 of three. A tip_progress of 0.5 fails with the bool message because
    // that attribute is converted as a bool, and -1 fails as an unsigned row count.
    struct Case {
        const char* label;
        std::string static_xml;
        const char* message;
    } cases[] = {
        {"bool", "<obj1><name value=\"b\"/><item value=\"yes\"/><presentation file_name=\"b.png\"/></obj1>",
         "Cannot convert value to bool"},
        {"tip progress", "<obj1><name value=\"b\"/><presentation file_name=\"b.png\" tip_progress=\"0.5\"/></obj1>",
         "Cannot convert value to bool"},
        {"rows", "<obj1><name value=\"b\"/><presentation file_name=\"b.png\" num_rows=\"-1\"/></obj1>",
         "Cannot convert value to UInt"},
    };
    for (const Case& c : cases) {
        write("Static.xml", "<root><obj0><name value=\"a\"/><presentation file_name=\"a.png\"/></obj0>" + c.static_xml +
                                "<obj2><name value=\"c\"/></obj2></root>");
        ObjsDataReader reader;
        try {
            reader.reload(true);
            ADD_FAILURE() << c.label;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.label;
        }
        // The object before the bad element is kept and the one after it is not reached. Nothing
        // is rolled back, so a caller that catches the exception has a partly filled reader.
        EXPECT_TRUE(reader.objs_data().exist("a")) << c.label;
        EXPECT_FALSE(reader.objs_data().exist("c")) << c.label;
    }
    // The statics are valid again so that the reload gets as far as the animated file. "None" is
    // not an accepted limitation, and it raises instead of being taken as no limitation.
    write("Static.xml", static_xml);
    write("Animated.xml",
          "<root><obj0><name value=\"x\"/><AnimatedObj><state0 obj_new_limitation=\"None\">"
          "<presentation file_name=\"x.png\"/></state0></AnimatedObj></obj0></root>");
    ObjsDataReader reader;
    try {
        reader.reload(true);
        ADD_FAILURE() << "limitation";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Wrong limitation: None");
    }
    EXPECT_TRUE(reader.objs_data().exist("apple"));
}

TEST_F(ObjsDataReaderTest, APresentationWithoutAFileNameIsStoredUnderTheEmptyName) {
    write("Static.xml", "<root><obj0><name value=\"a\"/><presentation title_key=\"t\"/></obj0></root>");
    // Captured before the reload, because the missing name raises nothing and shows up just as one
    // logged line while loading goes on.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    ObjsDataReader reader;
    reader.reload(true);
    EXPECT_EQ(errors.text(), "EXPECT: loaded\n");
    EXPECT_TRUE(reader.objs_data().presentation_exists(""));
    EXPECT_EQ(reader.objs_data().presentation_name("a"), "");
}

TEST_F(ObjsDataReaderTest, ScalingsAbsentOrBroken) {
    // The scalings file may be absent: the table is then empty and the junction point stays at
    // 10;4 instead of becoming 20;8.
    std::remove((objects + "/scalings.dat").c_str());
    {
        ObjsDataReader reader;
        reader.reload(true);
        EXPECT_TRUE(reader.scalings().empty());
        EXPECT_EQ(reader.objs_data().presentation("apple.png")->junction_point, V(10, 4));
    }
    // A header, version 0 and a count of 5 with no entries behind it.
    kiln_test::write_file(objects + "/scalings.dat", std::string("tovik::io::Stream\x02\0\0\0\0\x05\0\0\0", 26));
    ObjsDataReader reader;
    // A scalings file that ends early is an error, unlike an absent one, and must not leave
    // entries behind for the announced count of 5.
    EXPECT_THROW(reader.reload(true), tovik::io::Failure);
    EXPECT_TRUE(reader.scalings().empty());
}

TEST_F(ObjsDataReaderTest, DynamicDescriptionsFromLevelFiles) {
    const std::string level = dir.file("levels/level.xml");
    kiln_test::write_file(level,
                          "<root><dyn change_state_sound=\"creak\"><name value=\"door\"/>"
                          "<state0 file_name=\"door_shut.png\" title_key=\"t_door\"/>"
                          "<state1 file_name=\"door_open.png\"/></dyn>"
                          "<nameless/></root>");
    tovik::kiln::XmlReader xml;
    ASSERT_TRUE(xml.load(level));
    ObjsDataReader reader;
    EXPECT_EQ(reader.read_dyn_obj(xml, "nameless"), "");
    EXPECT_EQ(reader.read_dyn_obj(xml, "dyn"), "door");
    // The object must have been read by read_dyn_obj() first, as a state for an unknown name is
    // refused. The result is the picture name of the state.
    EXPECT_EQ(reader.add_dyn_obj_state("door", xml, "dyn/state0"), "door_shut.png");
    EXPECT_EQ(reader.add_dyn_obj_state("door", xml, "dyn/state1"), "door_open.png");
    // Read again (another level naming it): the states are appended again.
    EXPECT_EQ(reader.read_dyn_obj(xml, "dyn"), "door");
    EXPECT_EQ(reader.add_dyn_obj_state("door", xml, "dyn/state0"), "door_shut.png");
    const auto door = boost::dynamic_pointer_cast<DynamicObjData>(reader.objs_data().obj_data("door"));
    ASSERT_TRUE(door);
    // Reading the object again did not clear it: its two states remain, and the repeated one makes
    // three.
    EXPECT_EQ(door->state_presentations(), (Names{"door_shut.png", "door_open.png", "door_shut.png"}));
    EXPECT_EQ(door->change_state_sound(), "creak");
    EXPECT_EQ(reader.objs_data().title_key("door"), "t_door");
}

TEST_F(ObjsDataReaderTest, ANameMetWithAnotherKindIsRefused) {
    write("Animated.xml",
          "<root><obj0><name value=\"apple\"/><AnimatedObj><state0><presentation file_name=\"rotten.png\"/></state0>"
          "</AnimatedObj></obj0>"
          "<obj1><name value=\"chest\"/><AnimatedObj><state0><presentation file_name=\"chest.png\"/></state0>"
          "</AnimatedObj></obj1></root>");
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    ObjsDataReader reader;
    reader.reload(true);
    const ObjsDataManager objs = reader.objs_data();
    // When the kinds differ, the description read first wins. The refusal also covers the pictures
    // of the second one, so rotten.png is not stored.
    EXPECT_EQ(objs.obj_data("apple")->kind(), ObjData::kind_static);
    EXPECT_EQ(objs.presentation_name("apple"), "apple.png");
    EXPECT_FALSE(objs.presentation_exists("rotten.png"));
    EXPECT_TRUE(objs.exist("chest"));  // the next element is read
    EXPECT_EQ(errors.text(), "EXPECT: the description apple is static, not animated\n");

    const std::string level = dir.file("levels/level.xml");
    kiln_test::write_file(level, "<root><dyn><name value=\"clock\"/><state0 file_name=\"door.png\"/></dyn></root>");
    tovik::kiln::XmlReader xml;
    ASSERT_TRUE(xml.load(level));
    tovik_test::CapturedChannel more(tovik::unnamed_error_channel());
    // These three refusals return an empty name: apple is static, nobody is unknown and clock is
    // compound. Callers must test the result before using it as a name.
    EXPECT_EQ(reader.add_dyn_obj_state("apple", xml, "dyn/state0"), "");
    EXPECT_EQ(reader.add_dyn_obj_state("nobody", xml, "dyn/state0"), "");
    EXPECT_EQ(reader.read_dyn_obj(xml, "dyn"), "");
    EXPECT_FALSE(objs.presentation_exists("door.png"));
    EXPECT_EQ(objs.obj_data("clock")->kind(), ObjData::kind_compound);
    EXPECT_EQ(more.text(),
              "EXPECT: the description apple is static, not dynamic\nEXPECT: exist(nobody)\n"
              "EXPECT: the description clock is compound, not dynamic\n");
}

TEST_F(ObjsDataReaderTest, HandlesOutliveTheReader) {
    // Declared outside the block so that it outlives the reader. The data behind a handle must
    // therefore not belong to the reader alone.
    ObjsDataManager objs;
    {
        ObjsDataReader reader;
        reader.reload(true);
        objs = reader.objs_data();
    }
    EXPECT_TRUE(objs.exist("apple"));
    EXPECT_FALSE(objs.representation_exists("apple", PresentationData::representation_icon));
}

}  // namespace
