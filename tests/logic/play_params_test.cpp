/*
 * Writes small level files, loads play parameters from them and checks what the attributes and
 * child elements leave in the record. The play mode steers the loading: without one nothing is
 * read, and with one it selects the kind of necessary objects, unless the maker passed to the
 * loading supplies a kind instead. The fixture's params survives from one load to the next, so
 * tests assign a fresh PlayParams where old values could mislead. Further tests pin the error
 * texts and the stream form, including a kind that is written and read back.
 */
#include "logic/play_params.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "logic/necessary_objects.h"
#include "logic/necessary_objects_differences.h"
#include "logic/necessary_objects_images.h"
#include "logic/necessary_objects_keys.h"
#include "logic/necessary_objects_pairs.h"
#include "logic/necessary_objects_titles.h"
#include "logic/obj_data.h"
#include "platform/text.h"
#include "tests/logic/stream_bytes.h"
#include "logic/objs_data_manager.h"
#include "tests/logic/logic_test_support.h"
#include "tests/logic/test_creator.h"
#include "tests/tovik/log_capture.h"
#include "tovik/xml_node_reader.h"

namespace {

using tovik::game::logic::PlayMode;
using tovik::game::logic::PlayParams;

// Names match only in full: a trailing space, a capital letter and an empty text each raise, and
// the message repeats the text unchanged after the colon.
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
    // Wraps the element in a root and a level, writes it over the previous level.xml and loads it
    // with a new reader. The path leaves out the root, and an element with another tag needs its
    // own path. Gives what load_xml gives and lets its exceptions through.
    bool load(const std::string& element, const std::string& path = "level/play_params") {
        const std::string file = dir.file("level.xml");
        kiln_test::write_file(file, "<root><level>" + element + "</level></root>");
        tovik::kiln::XmlReader reader;
        reader.load(file);
        return params.load_xml(objs, file, reader, path, maker);
    }
    // Registers an object in two steps, because a title is reached in two steps: the object names
    // a presentation, and the presentation holds the title. Two objects given the same
    // presentation would both end with the later title, as the map entry is replaced.
    void add_object(const std::string& name, const std::string& presentation, const std::string& title) {
        auto data = boost::make_shared<tovik::game::logic::StaticObjData>();
        data->set(name, presentation);
        objs.data().objects[name] = data;
        auto pres = boost::make_shared<tovik::game::logic::PresentationData>();
        pres->file_name = presentation;
        pres->title_key = title;
        objs.data().presentations[presentation] = pres;
    }

    kiln_test::TempDir dir;
    tovik::game::logic::ObjsDataManager objs;
    PlayParams params;
    // Passed to the loading; none unless a test sets it.
    PlayParams::NecessaryObjectsMaker maker;
};

TEST_F(PlayParamsTest, WithoutAPlayModeNothingIsRead) {
    // The 5 in the element must not reach the record; the values checked below are the ones a new
    // record starts with.
    EXPECT_FALSE(load(R"(<play_params random_filling_percentage="5"/>)"));
    EXPECT_EQ(params.m_play_mode, tovik::game::logic::none);
    EXPECT_EQ(params.m_random_filling_percentage, 0.0f);
    EXPECT_EQ(params.m_not_everpresent_objects_percentage, 100.0f);
}

TEST_F(PlayParamsTest, ReadsModePercentagesTitleKeyAndNecessaryAction) {
    // Both percentages differ from 0 and 100, their starting values, so an attribute that was
    // skipped shows up as a failed comparison.
    ASSERT_TRUE(load(R"(<play_params play_mode="by_keys" random_filling_percentage="35.5"
        not_everpresent_objects_percentage="80" tasks_list_title_key="menu/x">
        <necessary_action title_key="open_chest" dyn_obj_id="chest"/></play_params>)"));
    EXPECT_EQ(params.m_play_mode, tovik::game::logic::by_keys);
    EXPECT_EQ(params.m_random_filling_percentage, 35.5f);
    EXPECT_EQ(params.m_not_everpresent_objects_percentage, 80.0f);
    EXPECT_EQ(params.m_tasks_list_title_key, "menu/x");
    EXPECT_EQ(params.m_necessary_action.m_title_key, "open_chest");
    EXPECT_EQ(params.m_necessary_action.m_dyn_obj_id, "chest");
    EXPECT_TRUE(boost::dynamic_pointer_cast<tovik::game::logic::NecessaryObjectsKeys>(params.m_necessary_objects));

    // Capturing starts only here, because the load above has no necessary_objects element either
    // and its message would upset the exact text compared at the end.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    namespace gl = tovik::game::logic;
    using Kind = boost::shared_ptr<gl::NecessaryObjects>;
    // Each mode makes its own kind; without a necessary_objects element the
    // kind logs the missing element.
    const struct {
        // A row holds the attributes of one load, the title key the mode falls back to, and a
        // check on the dynamic type of the object it makes.
        const char* element;
        const char* title_key;
        std::function<bool(const Kind&)> kind;
    } defaults[] = {
        {R"(play_mode="search_pairs" task_mode="num")", "menu/tasks_lists/pairs",
         [](const Kind& k) {
             // The type alone is not enough here: task_mode is stored in the kind and not in
             // PlayParams, so it is checked on the object itself.
             const auto pairs = boost::dynamic_pointer_cast<gl::NecessaryObjectsPairs>(k);
             return pairs && pairs->task_mode == gl::TaskMode::t_num;
         }},
        {R"(play_mode="search_differences")", "menu/tasks_lists/differences",
         [](const Kind& k) { return boost::dynamic_pointer_cast<gl::NecessaryObjectsDifferences>(k) != nullptr; }},
        {R"(play_mode="by_keys")", "",
         [](const Kind& k) { return boost::dynamic_pointer_cast<gl::NecessaryObjectsKeys>(k) != nullptr; }},
        {R"(play_mode="by_image" image_type="part")", "",
         [](const Kind& k) {
             const auto images = boost::dynamic_pointer_cast<gl::NecessaryObjectsImages>(k);
             return images && images->m_image_type == static_cast<std::int32_t>(gl::ImageType::part);
         }},
        {R"(play_mode="by_title")", "",
         [](const Kind& k) { return boost::dynamic_pointer_cast<gl::NecessaryObjectsTitles>(k) != nullptr; }}};
    for (const auto& d : defaults) {
        // A fresh record for each row, so that nothing left by the previous load can satisfy the
        // checks.
        params = PlayParams();
        ASSERT_TRUE(load(std::string("<play_params ") + d.element + "/>"));
        EXPECT_EQ(params.m_tasks_list_title_key, d.title_key) << d.element;
        // Once a mode is given, a missing percentage ends as 0 and not as the 100 a new record
        // holds. The failed expectation is logged and the loading goes on.
        EXPECT_EQ(params.m_not_everpresent_objects_percentage, 0.0f);
        EXPECT_TRUE(params.m_necessary_action.m_dyn_obj_id.empty());
        EXPECT_TRUE(d.kind(params.m_necessary_objects)) << d.element;
    }
    std::string expected;
    // The bound is the number of rows in defaults. Each load logs two messages, first the missing
    // percentage and then the missing necessary_objects node, so a row added above needs this
    // count raised.
    for (int i = 0; i < 5; ++i)
        expected += "EXPECT: xml_reader.exists(path + \"/@not_everpresent_objects_percentage\")\nEXPECT: node\n";
    EXPECT_EQ(errors.text(), expected);
}

// Covers bad values of the texts that loading turns into enums. A missing task_mode or image_type
// acts like an empty one, so its message ends right after the colon and space. A missing play_mode
// is different: the load then gives false without raising, while an empty play_mode raises.
TEST_F(PlayParamsTest, WrongTextsRaiseTheirErrors) {
    const struct {
        const char* element;
        const char* message;
    } cases[] = {
        {R"(play_mode="search_pairs")", "Wrong task_mode: "},
        {R"(play_mode="search_pairs" task_mode="Num")", "Wrong task_mode: Num"},
        {R"(play_mode="by_image" image_type="Icon")", "Wrong image_type: Icon"},
        {R"(play_mode="by_image")", "Wrong image_type: "},
        {R"(play_mode="by_title ")", "Wrong play_mode: by_title "},
        {R"(play_mode="")", "Wrong play_mode: "},
    };
    for (const auto& c : cases) {
        try {
            // The percentage is supplied so that its absence is not reported beside the error
            // under test.
            load(std::string("<play_params not_everpresent_objects_percentage=\"1\" ") + c.element + "/>");
            ADD_FAILURE() << c.element;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // No element loaded in these tests uses these three spellings successfully, so they are
    // converted directly.
    EXPECT_EQ(tovik::game::logic::image_type_from_str("contour"), tovik::game::logic::ImageType::contour);
    EXPECT_EQ(tovik::game::logic::image_type_from_str("icon"), tovik::game::logic::ImageType::icon);
    EXPECT_EQ(tovik::game::logic::search_pairs_task_mode_from_str("titles"), tovik::game::logic::TaskMode::t_titles);
}

TEST_F(PlayParamsTest, ByTitleMinimalMakesTheTitlesChoice) {
    // The object has to be known before the load, because loading checks that each title asked for
    // belongs to an object, as the second half of the test shows.
    add_object("cup", "cup.png", "title_cup");
    ASSERT_TRUE(load(R"(<play_params play_mode="by_title" not_everpresent_objects_percentage="10">
        <necessary_objects num="1" output_group="1"><obj title_key="title_cup"/></necessary_objects></play_params>)"));
    EXPECT_EQ(params.m_random_filling_percentage, 0.0f);
    EXPECT_EQ(params.m_not_everpresent_objects_percentage, 10.0f);
    EXPECT_EQ(params.m_tasks_list_title_key, "");
    EXPECT_EQ(params.m_necessary_action, tovik::game::logic::NecessaryAction{});
    // The bonus records exist even when their elements are missing, so the pointers can be
    // followed here; m_present tells whether a usable element was read.
    EXPECT_FALSE(params.m_bonus_group_params->m_present);
    EXPECT_FALSE(params.m_bonus_good_clicks_params->m_present);
    EXPECT_FALSE(params.m_bonus_without_tips_params->m_present);
    const auto titles =
        boost::dynamic_pointer_cast<tovik::game::logic::NecessaryObjectsTitles>(params.m_necessary_objects);
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->m_titles, std::vector<std::string>{"title_cup"});
    EXPECT_EQ(titles->m_num, 1);

    // A title no object answers rejects the play.
    tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
    // This time the title comes from an obj0 attribute instead of an obj child. Only cup is
    // registered, so the load logs the title it could not find and raises.
    try {
        load(R"(<play_params play_mode="by_title" not_everpresent_objects_percentage="10">
            <necessary_objects num="1" output_group="1" obj0="title_moon"/></play_params>)");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The error and the log line are expected in code page 1251, so the UTF-8 literals are
        // converted first. The title itself is plain ASCII and has the same bytes in both
        // encodings.
        EXPECT_EQ(std::string(e.what()), platform::utf8_to_cp1251("Объекты задания - не корректны"));
    }
    EXPECT_EQ(info.text(), platform::utf8_to_cp1251("Не найден объект c item = false и title = ") + "title_moon\n");
}

TEST_F(PlayParamsTest, BonusRecords) {
    ASSERT_TRUE(load(R"(<play_params play_mode="by_keys" not_everpresent_objects_percentage="1">
        <BonusGroupParams group_size="3" score_prize="50"/>
        <BonusGoodClicksParams><prize0 bad_clicks_max="5" score_prize="10"/><prize2 bad_clicks_max="1" score_prize="99"/></BonusGoodClicksParams>
        <BonusWithoutTipsParams score_prize="-7"/></play_params>)"));
    EXPECT_FALSE(params.m_bonus_group_params->m_present);  // no groups_num
    EXPECT_TRUE(params.m_bonus_good_clicks_params->m_present);
    // Prizes are read from prize0 upward and stop at the first gap: prize1 is missing, so prize2
    // with its 99 is not reached. The map goes from bad_clicks_max to score_prize.
    EXPECT_EQ(params.m_bonus_good_clicks_params->m_prizes, (std::map<std::uint32_t, std::int32_t>{{5, 10}}));
    EXPECT_TRUE(params.m_bonus_without_tips_params->m_present);
    // A negative prize is taken as it stands.
    EXPECT_EQ(params.m_bonus_without_tips_params->m_score_prize, -7);

    params = PlayParams();
    ASSERT_TRUE(load(R"(<play_params play_mode="by_keys" not_everpresent_objects_percentage="1">
        <BonusGroupParams group_size="3" groups_num="2" score_prize="50"/>
        <BonusGoodClicksParams><prize0 bad_clicks_max="5" score_prize="10"/><prize1 bad_clicks_max="5" score_prize="20"/>
          <prize2 bad_clicks_max="0" score_prize="30"/></BonusGoodClicksParams></play_params>)"));
    EXPECT_TRUE(params.m_bonus_group_params->m_present);
    EXPECT_EQ(params.m_bonus_group_params->m_group_size, 3u);
    EXPECT_EQ(params.m_bonus_group_params->m_groups_num, 2u);
    EXPECT_EQ(params.m_bonus_group_params->m_score_prize, 50);
    // prize0 and prize1 share the limit 5, so the later one replaces the earlier and 10 gives way
    // to 20. prize2 adds the limit 0, which is a valid key.
    EXPECT_EQ(params.m_bonus_good_clicks_params->m_prizes, (std::map<std::uint32_t, std::int32_t>{{0, 30}, {5, 20}}));
    EXPECT_FALSE(params.m_bonus_without_tips_params->m_present);

    params = PlayParams();
    ASSERT_TRUE(load(R"(<play_params play_mode="by_keys" not_everpresent_objects_percentage="1">
        <BonusGoodClicksParams><prize1 bad_clicks_max="5" score_prize="10"/></BonusGoodClicksParams></play_params>)"));
    // Without prize0 the reading ends at once, and an element that yields no prize does not count
    // as present.
    EXPECT_FALSE(params.m_bonus_good_clicks_params->m_present);
}

// The kind stays null for the hand-made bytes, so that the layout of the outer record is checked
// by itself; a real kind makes the round trip afterwards.
TEST_F(PlayParamsTest, StreamFormPutsTheFloatsBeforeTheKind) {
    params.m_play_mode = tovik::game::logic::search_pairs;
    params.m_random_filling_percentage = 30.0f;
    params.m_not_everpresent_objects_percentage = 70.0f;
    params.m_necessary_action = {"act", "box"};
    params.m_tasks_list_title_key = "menu/t";
    params.m_bonus_group_params->m_group_size = 4;  // kept though not present
    params.m_bonus_good_clicks_params->m_present = true;
    // Entered with 9 before 2, but the map sorts its keys, which is why the expected bytes have 2,
    // 3 before 9, 1.
    params.m_bonus_good_clicks_params->m_prizes = {{9, 1}, {2, 3}};
    params.m_bonus_without_tips_params->m_present = true;
    params.m_bonus_without_tips_params->m_score_prize = 5;
    using logic_test::Bytes;
    // The necessary action and each bonus record open with a zero byte of their own, and in a
    // bonus record the present flag follows it. The two group values not set above are taken from
    // the record, so the expected bytes do not depend on their defaults.
    const std::string golden = Bytes()
                                   .u8(0).i32(1).f32(30.0f).f32(70.0f)
                                   .u32(0).u32(0)  // no kind: null object, null block
                                   .u8(0).text("act").text("box")
                                   .text("menu/t")
                                   .u8(0).u8(0).u32(4).u32(params.m_bonus_group_params->m_groups_num).i32(params.m_bonus_group_params->m_score_prize)
                                   .u8(0).u8(1).u32(2).u32(2).i32(3).u32(9).i32(1)
                                   .u8(0).u8(1).i32(5)
                                   .str();
    EXPECT_EQ(logic_test::written(params), golden);
    PlayParams back;
    ASSERT_TRUE(logic_test::read_from(golden, back));
    EXPECT_EQ(back.m_play_mode, params.m_play_mode);
    EXPECT_EQ(back.m_not_everpresent_objects_percentage, 70.0f);
    EXPECT_EQ(back.m_necessary_action, params.m_necessary_action);
    // The pointers belong to two separate records, so the comparison has to be made on what they
    // point to.
    EXPECT_EQ(*back.m_bonus_group_params, *params.m_bonus_group_params);
    EXPECT_EQ(*back.m_bonus_good_clicks_params, *params.m_bonus_good_clicks_params);
    EXPECT_EQ(*back.m_bonus_without_tips_params, *params.m_bonus_without_tips_params);
    EXPECT_FALSE(back.m_necessary_objects);

    // A titles kind goes through its factory.
    auto titles = boost::make_shared<tovik::game::logic::NecessaryObjectsTitles>();
    titles->m_num = 2;
    titles->m_titles = {"a", "b"};
    params.m_necessary_objects = titles;
    std::stringbuf buffer;
    {
        tovik::io::OStream out(&buffer);
        params.write(out);
    }
    tovik::io::IStream in(&buffer);
    // back still holds the null kind from the read above, so the titles object found below must
    // have been made by this read.
    back.read(in);
    ASSERT_TRUE(in.ok());
    const auto back_titles =
        boost::dynamic_pointer_cast<tovik::game::logic::NecessaryObjectsTitles>(back.m_necessary_objects);
    ASSERT_TRUE(back_titles);
    EXPECT_EQ(back_titles->m_num, 2);
    EXPECT_EQ(back_titles->m_titles, titles->m_titles);
}

TEST_F(PlayParamsTest, TheModesKindReadsItsElement) {
    boost::shared_ptr<logic_test::TestKind> kind;
    // Keeps a second reference to the kind it hands out, so the test can tell whether that very
    // object was stored and then loaded. The local is captured by reference, so this maker must
    // not be called once the test has ended.
    maker = [&](PlayMode mode, const tovik::kiln::XmlReader&, const std::string&) {
        EXPECT_EQ(mode, tovik::game::logic::by_keys);
        kind = boost::make_shared<logic_test::TestKind>();
        return kind;
    };
    ASSERT_TRUE(load(R"(<play_params3 play_mode="by_keys" not_everpresent_objects_percentage="1">
        <necessary_objects num="5" output_group="2"/></play_params3>)",
                     "level/play_params3"));
    ASSERT_TRUE(kind);
    // Equal pointers show that the supplied kind is kept and not copied. Its numbers come from the
    // necessary_objects element under the path passed to the load.
    EXPECT_EQ(params.m_necessary_objects, kind);
    EXPECT_EQ(kind->m_num, 5);
    EXPECT_EQ(kind->m_output_group, 2);

    // A maker that gives no kind leaves the mode its own.
    maker = [](PlayMode, const tovik::kiln::XmlReader&, const std::string&) {
        return boost::shared_ptr<tovik::game::logic::NecessaryObjects>();
    };
    ASSERT_TRUE(load(R"(<play_params play_mode="by_keys" not_everpresent_objects_percentage="1">
        <necessary_objects num="4" output_group="1"/></play_params>)"));
    const auto keys = boost::dynamic_pointer_cast<tovik::game::logic::NecessaryObjectsKeys>(params.m_necessary_objects);
    ASSERT_TRUE(keys);
    // The first load gave 5, so a kind left over from it would fail here.
    EXPECT_EQ(keys->m_num, 4);
}

TEST(NecessaryObjectsTest, LoadXmlReadsNumAndOutputGroup) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("level.xml");
    kiln_test::write_file(file, R"(<root><a num="3x" output_group=" 2"/><b num="7"/></root>)");
    const tovik::kiln::xml::XmlNodeReader document(file);
    logic_test::TestKind kind;
    // These paths begin at the root, unlike the ones the fixture passes to PlayParams.
    kind.load_xml(document, "root/a");
    // Numbers are read leniently: what follows the digits is dropped, so 3x gives 3, and a leading
    // space is skipped.
    EXPECT_EQ(kind.m_num, 3);
    EXPECT_EQ(kind.m_output_group, 2);

    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    kind.load_xml(document, "root/b");
    kind.load_xml(document, "root/c");
    // root/b has num 7 but no output_group, and the two are taken together or not at all, so the 3
    // from root/a stays. root/c does not exist and changes nothing either.
    EXPECT_EQ(kind.m_num, 3);
    EXPECT_EQ(errors.text(), "EXPECT: num && output_group\nEXPECT: node\n");
}

}  // namespace
