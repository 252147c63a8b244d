/*
 * Tests tasks made of single titles, from loading and saving the settings to generating a level
 * and checking it. Listed titles are served first, missing ones are drawn at random up to num, and
 * only then does decoration fill further places. The tests fill kind and places, call generate()
 * and look at both the tasks list and the placements. check_marking generates for itself and
 * reports whether the level can give the full task, which is why it is called on the same kind and
 * places.
 */
#include "logic/necessary_objects_titles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "logic/tasks_list_titles.h"
#include "tests/logic/choice_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/xml_node_reader.h"

namespace {

namespace gl = tovik::game::logic;

class TitlesTest : public logic_test::ChoiceTest {
protected:
    // Five titles with two objects each, and ten free places.
    void five_titles() {
        for (const char* t : {"a", "b", "c", "d", "e"}) {
            add(std::string(t) + "1", t);
            add(std::string(t) + "2", t);
        }
        for (int i = 0; i < 10; ++i) places.push_back(place(i));
    }
    // The filling must hold a titles list, since the cast result is used without a check.
    // Returning a copy keeps the titles valid after the filling is gone.
    std::vector<std::string> task_titles(const gl::LevelFilling& filling) const {
        return boost::dynamic_pointer_cast<gl::TasksListTitles>(filling.tasks_list)->titles();
    }
    // Random filling is at 100 % by default, so tests that count only task objects pass 0.
    gl::LevelFilling generate(float random = 100.0f, float not_everpresent = 100.0f) {
        return kind.generate_objs(game, places, random, not_everpresent);
    }

    gl::NecessaryObjectsTitles kind;
    std::vector<Place> places;
};

TEST_F(TitlesTest, LoadXmlReadsNumberedAttributesThenChildren) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("level.xml");
    // The numbered attributes end at the first gap: a and b are read, obj2 is absent, so d in obj3
    // is skipped. Of the children only the obj with a title_key counts, which adds c.
    kiln_test::write_file(file, R"(<root><n num="2" output_group="1" obj0="a" obj1="b" obj3="d">
        <obj title_key="c" score_group="4"/><obj/><other title_key="x"/></n></root>)");
    const tovik::kiln::xml::XmlNodeReader document(file);
    kind.load_xml(document, "root/n");
    EXPECT_EQ(kind.m_titles, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(kind.m_num, 2);
    EXPECT_EQ(kind.m_output_group, 1);

    // Written back: num, output_group and one child per title.
    tovik::kiln::xml::XmlNodeReader written;
    kind.save_xml(written, "root/level/n");
    gl::NecessaryObjectsTitles back;
    back.load_xml(written, "root/level/n");
    EXPECT_EQ(back.m_titles, kind.m_titles);
    EXPECT_EQ(back.m_num, 2);

    // The stream form: base part, version, titles.
    const std::string bytes = logic_test::written(kind);
    EXPECT_EQ(bytes, logic_test::Bytes().u8(0).i32(2).i32(1).u8(0).u32(3).text("a").text("b").text("c").str());
    gl::NecessaryObjectsTitles read;
    // The old title must disappear, because reading replaces the list.
    read.m_titles = {"old"};
    ASSERT_TRUE(logic_test::read_from(bytes, read));
    EXPECT_EQ(read.m_titles, kind.m_titles);
}

TEST_F(TitlesTest, ScoreGroupsGoToThePlacesAndBackUnchanged) {
    add("cup", "title_cup");
    add("pen", "title_pen");
    // The places stand in the opposite order to the XML nodes, so the scores can only arrive
    // correctly when matched through the object's title.
    std::vector<Place> marked{place(0, {}, "pen"), place(1, {}, "cup")};
    kiln_test::TempDir dir;
    const std::string file = dir.file("level.xml");
    kiln_test::write_file(file, R"(<root><n><obj title_key="title_cup" score_group="3"/>
        <obj title_key="title_pen" score_group=" -2x"/><obj title_key="title_moon"/></n></root>)");
    tovik::kiln::xml::XmlNodeReader document(file);
    kind.apply_to_places(objs(), document, "root/n", marked);
    // The text " -2x" is read as -2: the leading space and the trailing letter do not stop the
    // number from being parsed.
    EXPECT_EQ(marked[0].m_placement_value, -2);
    EXPECT_EQ(marked[1].m_placement_value, 3);

    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    kind.store_to_xml(objs(), document, "root/n", marked);
    const auto node = tovik::kiln::xml::find_node(document.nodes(), "root/n");
    EXPECT_EQ(node->children[0]->attributes["score_group"], L"3");
    // The value on the place still equals the parsed one, so the attribute keeps its original text
    // instead of becoming a plain -2.
    EXPECT_EQ(node->children[1]->attributes["score_group"], L" -2x");
    // No place holds an object of title_moon, so its node gets no score and the title is logged.
    EXPECT_EQ(node->children[2]->attributes.count("score_group"), 0u);
    EXPECT_EQ(errors.text(), "EXPECT: Could not find place with title = title_moon\n");
}

TEST_F(TitlesTest, MoreTitlesThanNumGiveADrawnTaskAndAFailedCheck) {
    five_titles();
    kind.m_titles = {"a", "b", "c", "d", "e"};
    // Three of the five listed titles are drawn without repeats. is_correct only looks at the
    // objects behind the titles and accepts this, while check_marking fails as long as num is
    // smaller than the list.
    kind.m_num = 3;
    EXPECT_TRUE(kind.is_correct(objs()));
    const gl::LevelFilling filling = generate(0.0f);
    const std::vector<std::string> titles = task_titles(filling);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), 3u);
    EXPECT_EQ(filling.objs.size(), 3u);  // no decoration at 0 %
    EXPECT_FALSE(kind.check_marking(game, places));
    kind.m_num = 5;
    EXPECT_TRUE(kind.check_marking(game, places));
}

TEST_F(TitlesTest, FewListedTitlesAreCompletedWithRandomOnes) {
    five_titles();
    kind.m_titles = {"a", "b"};
    // Two titles are listed and four are wanted, so two more come from c, d and e.
    kind.m_num = 4;
    kind.m_output_group = 3;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate(0.0f);
        const std::vector<std::string> titles = task_titles(filling);
        ASSERT_EQ(titles.size(), 4u);
        EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), 4u);
        // The listed titles fill the first two slots in either order, hence the comparison as a
        // set.
        EXPECT_EQ(std::set<std::string>(titles.begin(), titles.begin() + 2), (std::set<std::string>{"a", "b"}));
        EXPECT_EQ(filling.tasks_list->output_group(), 3);
        EXPECT_EQ(filling.objs.size(), 4u);
    }
    EXPECT_TRUE(kind.check_marking(game, places));
}

TEST_F(TitlesTest, APreMarkedTitleUsesItsPlace) {
    five_titles();
    // The preset c2 serves the listed title, so the task must use place 7 and not put another c
    // object elsewhere.
    places[7].m_obj_name = "c2";
    places[2].m_obj_name = "e1";  // not listed: stays as decoration
    kind.m_titles = {"c"};
    kind.m_num = 1;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate(100.0f);
        EXPECT_EQ(task_titles(filling), std::vector<std::string>{"c"});
        ASSERT_FALSE(filling.objs.empty());
        // The task object comes first in the placements, before the decoration.
        EXPECT_EQ(filling.objs[0].m_obj_name, "c2");
        EXPECT_EQ(filling.objs[0].m_position, places[7].m_positions[0]);
        int c_objects = 0;
        bool e1 = false;
        for (const gl::ObjPlacement& p : filling.objs) {
            c_objects += p.m_obj_name[0] == 'c' ? 1 : 0;
            e1 = e1 || p.m_obj_name == "e1";
        }
        EXPECT_EQ(c_objects, 1);
        EXPECT_TRUE(e1);
        // Full random filling: the seven objects left of other titles take
        // seven of the eight places left.
        EXPECT_EQ(filling.objs.size(), 9u);
    }
}

TEST_F(TitlesTest, TitleWithoutAPlaceIsDroppedAndTheCheckFails) {
    add("lamp", "lamp", {"ceiling"});
    add("cup", "cup", {"floor"});
    places = {place(0, {"floor"}), place(1, {"floor"})};
    // No place offers ceiling, so lamp is dropped. There is no third title to replace it, and the
    // task ends with one title instead of two.
    kind.m_titles = {"lamp", "cup"};
    kind.m_num = 2;
    const gl::LevelFilling filling = generate(0.0f);
    EXPECT_EQ(task_titles(filling), std::vector<std::string>{"cup"});
    EXPECT_FALSE(kind.check_marking(game, places));
    // No object has this title, so the check of the settings fails without generating anything.
    kind.m_titles = {"moon"};
    tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
    EXPECT_FALSE(kind.is_correct(objs()));
}

TEST_F(TitlesTest, TakeableDecorationGoesButNotTheTaskObjects) {
    five_titles();
    add("vase", "vase", {}, false);  // never takeable: always stays
    places.push_back(place(10));
    kind.m_titles = {"a", "b"};
    kind.m_num = 2;
    // Full random filling followed by 0 % kept: decoration is placed first and then removed again,
    // except for what is protected.
    const gl::LevelFilling filling = generate(100.0f, 0.0f);
    // The two task objects and the vase stay (when it was drawn).
    std::set<std::string> left;
    // The first letter is enough to identify the title, since either a1 or a2 may have been drawn
    // for a.
    for (const gl::ObjPlacement& p : filling.objs) left.insert(p.m_obj_name.substr(0, 1));
    EXPECT_TRUE(left.count("a") && left.count("b"));
    EXPECT_LE(filling.objs.size(), 3u);
    // Names up to b belong to the two task titles. Any c, d or e object left over would fail here.
    for (const gl::ObjPlacement& p : filling.objs) EXPECT_TRUE(p.m_obj_name[0] <= 'b' || p.m_obj_name == "vase");
}

}  // namespace
