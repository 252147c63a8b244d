#include "logic/play_params.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "logic/necessary_objects.h"
#include "logic/objs_data_manager.h"
#include "tests/logic/logic_test_support.h"
#include "tests/logic/test_creator.h"
#include "tests/tovik/log_capture.h"
#include "tovik/xml_node_reader.h"

namespace {

using tovik::game::logic::PlayMode;
using tovik::game::logic::PlayParams;

TEST(PlayModeTest, NamesAreComparedByteForByte) {
    using tovik::game::logic::play_mode_from_str;
    EXPECT_EQ(play_mode_from_str("by_title"), tovik::game::logic::by_title);
    EXPECT_EQ(play_mode_from_str("search_pairs"), tovik::game::logic::search_pairs);
    EXPECT_EQ(play_mode_from_str("search_differences"), tovik::game::logic::search_differences);
    EXPECT_EQ(play_mode_from_str("by_image"), tovik::game::logic::by_image);
    EXPECT_EQ(play_mode_from_str("by_keys"), tovik::game::logic::by_keys);
    for (const char* wrong : {"by_title ", "By_title", ""}) {
        try {
            play_mode_from_str(wrong);
            ADD_FAILURE() << wrong;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Wrong play_mode: ") + wrong);
        }
    }
}

class PlayParamsTest : public ::testing::Test {
protected:
    bool load(const std::string& element, const std::string& path = "level/play_params") {
        const std::string file = dir.file("level.xml");
        kiln_test::write_file(file, "<root><level>" + element + "</level></root>");
        tovik::kiln::XmlReader reader;
        reader.load(file);
        return params.load_xml(objs, file, reader, path);
    }
    void TearDown() override { PlayParams::set_necessary_objects_maker(tovik::game::logic::by_keys, {}); }

    kiln_test::TempDir dir;
    tovik::game::logic::ObjsDataManager objs;
    PlayParams params;
};

TEST_F(PlayParamsTest, WithoutAPlayModeNothingIsRead) {
    EXPECT_FALSE(load(R"(<play_params random_filling_percentage="5"/>)"));
    EXPECT_EQ(params.m_play_mode, tovik::game::logic::none);
    EXPECT_EQ(params.m_random_filling_percentage, 0.0f);
    EXPECT_EQ(params.m_not_everpresent_objects_percentage, 100.0f);
}

TEST_F(PlayParamsTest, ReadsModePercentagesTitleKeyAndNecessaryAction) {
    ASSERT_TRUE(load(R"(<play_params play_mode="by_keys" random_filling_percentage="35.5"
        not_everpresent_objects_percentage="80" tasks_list_title_key="menu/x">
        <necessary_action title_key="open_chest" dyn_obj_id="chest"/></play_params>)"));
    EXPECT_EQ(params.m_play_mode, tovik::game::logic::by_keys);
    EXPECT_EQ(params.m_random_filling_percentage, 35.5f);
    EXPECT_EQ(params.m_not_everpresent_objects_percentage, 80.0f);
    EXPECT_EQ(params.m_tasks_list_title_key, "menu/x");
    EXPECT_EQ(params.m_necessary_action.m_title_key, "open_chest");
    EXPECT_EQ(params.m_necessary_action.m_dyn_obj_id, "chest");
    EXPECT_FALSE(params.m_necessary_objects);  // no kind is made for the mode yet

    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    const struct {
        const char* mode;
        const char* title_key;
    } defaults[] = {{"search_pairs", "menu/tasks_lists/pairs"},
                    {"search_differences", "menu/tasks_lists/differences"},
                    {"by_keys", ""}};
    for (const auto& d : defaults) {
        params = PlayParams();
        ASSERT_TRUE(load(std::string(R"(<play_params play_mode=")") + d.mode + R"("/>)"));
        EXPECT_EQ(params.m_tasks_list_title_key, d.title_key) << d.mode;
        EXPECT_EQ(params.m_not_everpresent_objects_percentage, 0.0f);
        EXPECT_TRUE(params.m_necessary_action.m_dyn_obj_id.empty());
    }
    EXPECT_EQ(errors.text(),
              "EXPECT: xml_reader.exists(path + \"/@not_everpresent_objects_percentage\")\n"
                  "EXPECT: xml_reader.exists(path + \"/@not_everpresent_objects_percentage\")\n"
                  "EXPECT: xml_reader.exists(path + \"/@not_everpresent_objects_percentage\")\n");
}

TEST_F(PlayParamsTest, TheModesKindReadsItsElement) {
    boost::shared_ptr<logic_test::TestKind> kind;
    PlayParams::set_necessary_objects_maker(tovik::game::logic::by_keys,
                                            [&](const tovik::kiln::XmlReader&, const std::string&) {
                                                kind = boost::make_shared<logic_test::TestKind>();
                                                return kind;
                                            });
    ASSERT_TRUE(load(R"(<play_params3 play_mode="by_keys" not_everpresent_objects_percentage="1">
        <necessary_objects num="5" output_group="2"/></play_params3>)",
                     "level/play_params3"));
    ASSERT_TRUE(kind);
    EXPECT_EQ(params.m_necessary_objects, kind);
    EXPECT_EQ(kind->m_num, 5);
    EXPECT_EQ(kind->m_output_group, 2);
}

TEST(NecessaryObjectsTest, LoadXmlReadsNumAndOutputGroup) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("level.xml");
    kiln_test::write_file(file, R"(<root><a num="3x" output_group=" 2"/><b num="7"/></root>)");
    const tovik::kiln::xml::XmlNodeReader document(file);
    logic_test::TestKind kind;
    kind.load_xml(document, "root/a");
    EXPECT_EQ(kind.m_num, 3);
    EXPECT_EQ(kind.m_output_group, 2);

    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    kind.load_xml(document, "root/b");
    kind.load_xml(document, "root/c");
    EXPECT_EQ(kind.m_num, 3);
    EXPECT_EQ(errors.text(), "EXPECT: num && output_group\nEXPECT: node\n");
}

}  // namespace
