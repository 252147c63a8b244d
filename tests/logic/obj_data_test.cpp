/*
 * Checks how object descriptions are loaded from XML, saved, and asked for presentations and keys.
 * The XML tests parse a small document, pass the reader and an element name to load_xml, and
 * inspect the result through accessors. The four kinds share common fields such as the name, while
 * the animated, compound and dynamic kinds add states that decide which presentation is answered.
 * Animated state lists also have a binary form, which is written to bytes and read into another
 * list. Log channels are captured where the logged text is part of the expected result.
 */
#include "logic/obj_data.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "logic/objs_data_manager.h"
#include "tests/logic/logic_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"
#include "tovik/stream.h"

namespace {

using namespace tovik::game::logic;
using tovik::kiln::XmlReader;
using Names = std::vector<std::string>;
using V = tovik::math::Vector2<float>;

// Flags read "1" and "true" as true and "false" as false. An absent flag is false, but "yes"
// throws instead of falling back to that default.
TEST(ObjDataTest, CommonFieldsAndTheirConversions) {
    XmlReader reader;
    logic_test::load_xml_text(reader,
                              "<root>"
                              "<obj0><name value=\"a\"/><item value=\"1\"/><randomable value=\"true\"/>"
                              "<presentation file_name=\"a.png\"/></obj0>"
                              "<obj1><name value=\"b\"/><group value=\"\"/><item value=\"false\"/></obj1>"
                              "<obj2><name value=\"c\"/><group value=\"Tools\"/><item value=\"yes\"/></obj2>"
                              "</root>");
    StaticObjData a;
    a.load_xml(reader, "obj0");
    EXPECT_EQ(a.kind(), ObjData::kind_static);
    EXPECT_EQ(a.name(), "a");
    EXPECT_EQ(a.group(), "Others");
    EXPECT_TRUE(a.item());
    EXPECT_TRUE(a.randomable());
    EXPECT_EQ(a.presentation_name(), "a.png");
    EXPECT_EQ(a.presentation_names(), Names{"a.png"});

    StaticObjData b;
    b.load_xml(reader, "obj1");
    // A group element that is present but empty stays empty; "Others" is used when the element is
    // absent, as in obj0.
    EXPECT_EQ(b.group(), "");
    EXPECT_FALSE(b.item());
    EXPECT_FALSE(b.randomable());
    EXPECT_EQ(b.presentation_name(), "");

    StaticObjData c;
    try {
        c.load_xml(reader, "obj2");
        ADD_FAILURE() << "yes is no bool";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "Cannot convert value to bool");
    }
}

TEST(ObjDataTest, OnlyStaticDescriptionsAreWritten) {
    StaticObjData a;
    a.set("lamp \xC0", "lamp.png");
    a.set_group("Light");
    a.set_randomable(true);
    tovik::kiln::xml::NodeList nodes;
    a.save_xml(nodes, "root/obj0");
    std::wstring value;
    EXPECT_TRUE(tovik::kiln::xml::get_attribute(nodes, "root/obj0/name", "value", value));
    // Byte 0xC0 of the name becomes U+0410, the Cyrillic capital A, as in Windows-1251. A Latin-1
    // conversion would give U+00C0.
    EXPECT_EQ(value, L"lamp \u0410");
    EXPECT_TRUE(tovik::kiln::xml::get_attribute(nodes, "root/obj0/group", "value", value));
    EXPECT_EQ(value, L"Light");
    EXPECT_TRUE(tovik::kiln::xml::get_attribute(nodes, "root/obj0/item", "value", value));
    EXPECT_EQ(value, L"false");
    EXPECT_TRUE(tovik::kiln::xml::get_attribute(nodes, "root/obj0/randomable", "value", value));
    EXPECT_EQ(value, L"true");
    EXPECT_TRUE(tovik::kiln::xml::get_attribute(nodes, "root/obj0/presentation", "file_name", value));
    EXPECT_EQ(value, L"lamp.png");

    DynamicObjData dynamic;
    AnimatedObjData animated;
    CompoundObjData compound;
    // The other three kinds throw from save_xml after the name has been written, so a caller that
    // catches the exception is left with a partial description in its node list.
    for (ObjData* obj : std::initializer_list<ObjData*>{&dynamic, &animated, &compound}) {
        obj->set_name("x");
        tovik::kiln::xml::NodeList written;
        try {
            obj->save_xml(written, "obj");
            ADD_FAILURE() << kind_name(obj->kind());
        } catch (const tovik::Exception& e) {
            EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
        }
        EXPECT_TRUE(tovik::kiln::xml::get_attribute(written, "obj/name", "value", value)) << kind_name(obj->kind());
    }
}

// The state numbers run 0, 1, 3. Both tests that load this text expect two states, so filling the
// hole at 2 would change their counts.
const char* const animated_xml =
    "<root><obj0><name value=\"chest\"/><AnimatedObj>"
    "<state0 animation_time=\"0.5\" obj_new_name=\"coin\" obj_new_position_delta=\"3;-4\" "
    "obj_new_limitation=\"disable_parent\"><presentation file_name=\"closed\"/><animation file_name=\"opening\"/>"
    "</state0>"
    "<state1 obj_new_limitation=\"none\"><presentation file_name=\"open\"/></state1>"
    "<state3><presentation file_name=\"lost\"/></state3>"
    "</AnimatedObj></obj0></root>";

// Loading looks for state0, state1 and so on until a number is missing, so state3 is not reached.
// It also moves the current index from -1 to 0.
TEST(ObjDataTest, AnimatedStatesStopAtTheFirstGap) {
    XmlReader reader;
    logic_test::load_xml_text(reader, animated_xml);
    AnimatedObjData chest;
    EXPECT_EQ(chest.state_list().current_index, -1);
    chest.load_xml(reader, "obj0");
    const auto& list = chest.state_list();
    ASSERT_EQ(list.states.size(), 2u);
    EXPECT_EQ(list.current_index, 0);
    EXPECT_EQ(list.states[0].animation, "opening");
    EXPECT_EQ(list.states[0].animation_time, 0.5f);
    EXPECT_EQ(list.states[0].obj_new_name, "coin");
    EXPECT_EQ(list.states[0].obj_new_position_delta, V(3, -4));
    EXPECT_EQ(list.states[0].obj_new_limitation, AnimatedObjData::limitation_disable_parent);
    EXPECT_EQ(list.states[1].animation, "");
    EXPECT_EQ(list.states[1].obj_new_limitation, AnimatedObjData::limitation_none);
    EXPECT_EQ(chest.presentation_names(), (Names{"closed", "open"}));
    EXPECT_EQ(chest.presentation_name(), "closed");

    // The index goes from 0 to 1 and then wraps from the last state back to 0; presentation_name
    // follows it.
    chest.state_list().advance();
    EXPECT_EQ(chest.presentation_name(), "open");
    chest.state_list().advance();
    EXPECT_EQ(chest.state_list().current_index, 0);
}

// The whole text has to match: different case, a trailing space and empty text are each rejected,
// and the message repeats the rejected text.
TEST(ObjDataTest, LimitationTextsAreExact) {
    EXPECT_EQ(limitation_from_str("none"), AnimatedObjData::limitation_none);
    EXPECT_EQ(limitation_from_str("disable_parent"), AnimatedObjData::limitation_disable_parent);
    // The capture must exist before the first throw, because the source position goes to this log
    // channel and is not part of what().
    tovik_test::CapturedChannel exceptions(tovik::exception_channel());
    for (const char* text : {"None", "disable_parent ", ""}) {
        try {
            limitation_from_str(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Wrong limitation: ") + text);
        }
    }
    EXPECT_NE(exceptions.text().find("logic/AnimatedObjData(30)"), std::string::npos) << exceptions.text();
}

// A state needs both an item name and a presentation. state2 has no presentation, so loading ends
// there and the complete state3 behind it is not read.
TEST(ObjDataTest, CompoundStatesNeedBothTexts) {
    XmlReader reader;
    logic_test::load_xml_text(reader,
                              "<root><obj0><name value=\"clock\"/><CompoundObj><presentation file_name=\"empty\"/>"
                              "<state0 item_obj_name=\"hand\"><presentation file_name=\"half\"/></state0>"
                              "<state1 item_obj_name=\"pendulum\"><presentation file_name=\"full\"/></state1>"
                              "<state2 item_obj_name=\"key\"/>"
                              "<state3 item_obj_name=\"key\"><presentation file_name=\"never\"/></state3>"
                              "</CompoundObj></obj0></root>");
    CompoundObjData clock;
    clock.load_xml(reader, "obj0");
    EXPECT_EQ(clock.kind(), ObjData::kind_compound);
    EXPECT_EQ(clock.presentation(), "empty");
    ASSERT_EQ(clock.states().size(), 2u);
    EXPECT_EQ(clock.states()[1].item_obj_name, "pendulum");
    // The last loaded state decides the presentation, so the answer is "full" and not the
    // compound's own "empty".
    EXPECT_EQ(clock.presentation_name(), "full");
    EXPECT_EQ(clock.presentation_names(), (Names{"empty", "half", "full"}));
}

// Without states each kind answers an empty text. A dynamic description with states answers the
// last one added, here "s1".
TEST(ObjDataTest, DescriptionsWithoutStatesAnswerTheEmptyPresentation) {
    DynamicObjData dynamic;
    AnimatedObjData animated;
    CompoundObjData compound;
    EXPECT_EQ(dynamic.presentation_name(), "");
    EXPECT_EQ(animated.presentation_name(), "");
    EXPECT_EQ(compound.presentation_name(), "");
    dynamic.add_state("s0");
    dynamic.add_state("s1");
    EXPECT_EQ(dynamic.presentation_name(), "s1");
    EXPECT_EQ(dynamic.presentation_names(), (Names{"s0", "s1"}));
}

// The sound and the cyclic flag are attributes of the object's own element, while the name is a
// child element. load_xml keeps states added beforehand, and an absent states_cyclic means true.
TEST(ObjDataTest, DynamicDescriptionsReadTheirOwnValues) {
    XmlReader reader;
    logic_test::load_xml_text(reader,
                              "<root><d0 change_state_sound=\"creak\" states_cyclic=\"false\"><name value=\"door\"/></d0>"
                              "<d1><name value=\"gate\"/></d1></root>");
    DynamicObjData door;
    door.add_state("kept");
    door.load_xml(reader, "d0");
    EXPECT_EQ(door.change_state_sound(), "creak");
    EXPECT_FALSE(door.states_cyclic());
    EXPECT_EQ(door.state_presentations(), Names{"kept"});
    DynamicObjData gate;
    gate.load_xml(reader, "d1");
    EXPECT_TRUE(gate.states_cyclic());
}

// The answer is false even when no keys are wanted. Each call still logs the name, the group and
// two flags as 1 or 0, then dumps the wanted keys to a separate channel, one per line.
TEST(ObjDataTest, DynamicDescriptionsNeverContainKeys) {
    DynamicObjData door;
    door.set_name("door");
    door.set_group("G");
    door.set_item(true);
    tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
    tovik_test::CapturedChannel keys(KeysHolder::log_channel());
    ObjsDataManager objs_data;
    EXPECT_FALSE(door.contain_keys(objs_data, KeysHolder()));
    KeysHolder wanted;
    wanted.add("k");
    EXPECT_FALSE(door.contain_keys(objs_data, wanted));
    EXPECT_EQ(info.text(), "DynamicObjData::contain_keys\ndoor\nG\n1\n0\nDynamicObjData::contain_keys\ndoor\nG\n1\n0\n");
    EXPECT_EQ(keys.text(), "Dumping keys...\nDumping keys...\nk\n");
}

std::string write_list(const AnimatedObjData::StateList& list) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    write_state_list(out, list);
    return buffer.str();
}

TEST(ObjDataTest, StateListRoundTrip) {
    XmlReader reader;
    logic_test::load_xml_text(reader, animated_xml);
    AnimatedObjData chest;
    chest.load_xml(reader, "obj0");
    AnimatedObjData::StateList list = chest.state_list();
    // Moves the index to 1, so the check after reading can tell a stored index from the 0 that
    // loading sets.
    list.advance();
    const std::string bytes = write_list(list);

    std::stringbuf buffer(bytes);
    tovik::io::IStream in(&buffer);
    AnimatedObjData::StateList back;
    // The five leftover states show that reading replaces the list: two must remain, not seven.
    back.states.resize(5);
    read_state_list(in, back);
    ASSERT_EQ(back.states.size(), 2u);
    EXPECT_EQ(back.current_index, 1);
    EXPECT_EQ(back.states[0].presentation, "closed");
    EXPECT_EQ(back.states[0].animation, "opening");
    EXPECT_EQ(back.states[0].animation_time, 0.5f);
    EXPECT_EQ(back.states[0].obj_new_name, "coin");
    EXPECT_EQ(back.states[0].obj_new_position_delta, V(3, -4));
    EXPECT_EQ(back.states[0].obj_new_limitation, AnimatedObjData::limitation_disable_parent);
    EXPECT_EQ(back.states[1].presentation, "open");

    // Cut inside the second state: the first stays, the stream reports it.
    std::stringbuf cut_buffer(bytes.substr(0, bytes.size() - 12));
    tovik::io::IStream cut(&cut_buffer);
    AnimatedObjData::StateList partial;
    // States read in full before the cut stay in the list although the call throws; the incomplete
    // one is not added.
    EXPECT_THROW(read_state_list(cut, partial), tovik::io::Failure);
    ASSERT_EQ(partial.states.size(), 1u);
    EXPECT_EQ(partial.states[0].presentation, "closed");
}

TEST(ObjDataTest, AnEmptyStateListKeepsItsWrittenIndex) {
    AnimatedObjData::StateList list;
    // Index 7 names no state of an empty list, yet it is stored and read back unchanged.
    list.current_index = 7;
    const std::string bytes = write_list(list);
    // The last four bytes hold the index 7, low byte first. The explicit length 9 is needed
    // because a string made from the bare literal would end at its first zero byte.
    EXPECT_EQ(bytes, std::string("\0\0\0\0\0\x07\0\0\0", 9));
    std::stringbuf buffer(bytes);
    tovik::io::IStream in(&buffer);
    AnimatedObjData::StateList back;
    read_state_list(in, back);
    EXPECT_TRUE(back.states.empty());
    EXPECT_EQ(back.current_index, 7);
}

}  // namespace
