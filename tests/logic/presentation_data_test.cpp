/*
 * Loads single presentation elements from XML text and checks the resulting record with many
 * attributes, with the file name alone and without a file name. The file name is what makes an
 * element readable; the other attributes tested and the light_source child are optional. The last
 * test is about copying, where the light source is shared and the keys are not.
 */
#include "logic/presentation_data.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/logic/logic_test_support.h"

namespace {

using tovik::game::logic::PresentationData;
using tovik::kiln::XmlReader;
using V = tovik::math::Vector2<float>;

// Returns the record alone and drops the result of load_xml, so a test that needs that result does
// its own loading. The path leaves out the root.
PresentationData read_presentation(const std::string& attributes, const std::string& inner = std::string()) {
    XmlReader reader;
    logic_test::load_xml_text(reader, "<root><p " + attributes + ">" + inner + "</p></root>");
    PresentationData presentation;
    presentation.load_xml(reader, "p");
    return presentation;
}

TEST(PresentationDataTest, EveryFieldIsRead) {
    const PresentationData p = read_presentation(
        "file_name=\"lamp.png\" title_key=\"t_lamp\" takeable=\"false\" take_by_box=\"true\" junction_point=\"10;-4\" "
        "num_rows=\"3\" additive=\"1\" tip_progress=\"true\" play_time=\"1.5\" lighting_center=\"7;8\" "
        "key0=\"b\" key1=\"a\" key3=\"skipped\"",
        "<light_source fire_presentation=\"fire.png\" fire_point=\"2;3\" lighting_image=\"light.png\" "
        "turn_on_obj_key=\"match\"/>");
    EXPECT_EQ(p.file_name, "lamp.png");
    EXPECT_EQ(p.title_key, "t_lamp");
    EXPECT_FALSE(p.takeable);
    EXPECT_TRUE(p.take_by_box);
    EXPECT_EQ(p.junction_point, V(10, -4));
    EXPECT_EQ(p.num_rows, 3u);
    EXPECT_TRUE(p.additive);
    // The XML holds a bool but the record keeps a float, so true becomes 1.
    EXPECT_EQ(p.tip_progress, 1.0f);
    EXPECT_EQ(p.play_time, 1.5f);
    EXPECT_EQ(p.lighting_center, V(7, 8));
    // Keys are read from key0 upward until a number is missing: there is no key2, so key3 is not
    // taken. They come out sorted, a before b, although b was numbered first.
    EXPECT_EQ(std::vector<std::string>(p.keys.begin(), p.keys.end()), (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(p.light_source);
    EXPECT_EQ(p.light_source->fire_presentation, "fire.png");
    EXPECT_EQ(p.light_source->fire_point, V(2, 3));
    EXPECT_EQ(p.light_source->lighting_image, "light.png");
    EXPECT_EQ(p.light_source->turn_on_obj_key, "match");
    EXPECT_FALSE(p.light_source->turn_off_available);
}

TEST(PresentationDataTest, DefaultsWhenOnlyTheFileNameIsGiven) {
    const PresentationData p = read_presentation("file_name=\"a.png\"");
    EXPECT_TRUE(p.takeable);
    EXPECT_FALSE(p.take_by_box);
    EXPECT_EQ(p.junction_point, V(0, 0));
    EXPECT_EQ(p.num_rows, 1u);
    EXPECT_EQ(p.tip_progress, 0.0f);
    EXPECT_TRUE(p.keys.empty());
    EXPECT_FALSE(p.light_source);
    EXPECT_EQ(p.changed_area, PresentationData::Area{});
}

TEST(PresentationDataTest, ALightSourceFromOneKey) {
    const PresentationData p = read_presentation("file_name=\"a.png\"", "<light_source turn_off_available=\"true\"/>");
    // One attribute is enough to create the light source; the fields not given stay empty or zero.
    ASSERT_TRUE(p.light_source);
    EXPECT_EQ(p.light_source->fire_presentation, "");
    EXPECT_EQ(p.light_source->lighting_image, "");
    EXPECT_EQ(p.light_source->fire_point, V(0, 0));
    EXPECT_TRUE(p.light_source->turn_off_available);
}

TEST(PresentationDataTest, WithoutAFileNameNothingIsRead) {
    XmlReader reader;
    logic_test::load_xml_text(reader, "<root><p title_key=\"t\"/></root>");
    PresentationData p;
    EXPECT_FALSE(p.load_xml(reader, "p"));
    // title_key stands in the XML and is still not taken, so the record stays as it was.
    EXPECT_EQ(p.title_key, "");
}

TEST(PresentationDataTest, TipProgressIsABool) {
    struct Case {
        const char* text;
        float value;
        bool raises;
    } cases[] = {{"1", 1.0f, false}, {"true", 1.0f, false}, {"false", 0.0f, false}, {"0", 0.0f, false},
                 {"0.5", 0.0f, true}};
    for (const Case& c : cases) {
        try {
            const PresentationData p = read_presentation(std::string("file_name=\"a\" tip_progress=\"") + c.text + "\"");
            // Reached only when nothing was thrown, so it would fail for 0.5 if that text were
            // accepted.
            EXPECT_FALSE(c.raises) << c.text;
            EXPECT_EQ(p.tip_progress, c.value) << c.text;
        } catch (const std::domain_error& e) {
            EXPECT_TRUE(c.raises) << c.text;
            EXPECT_STREQ(e.what(), "Cannot convert value to bool");
        }
    }
}

TEST(PresentationDataTest, CopiesShareTheLightSourceAndOwnTheirKeys) {
    PresentationData a = read_presentation("file_name=\"a\" key0=\"k\"", "<light_source lighting_image=\"l\"/>");
    PresentationData b;
    b = a;
    // Compares pointers: both records must refer to one light source, so a change made through
    // either would show in both. The key added to b, in contrast, leaves a with its single key.
    EXPECT_EQ(b.light_source, a.light_source);
    b.keys.add("other");
    EXPECT_EQ(a.keys.size(), 1u);
}

}  // namespace
