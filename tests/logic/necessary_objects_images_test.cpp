/*
 * Tests the task kind that asks for objects by their picture. A look is a presentation name that
 * several objects may share, so a task entry names a look and the generator picks an object and a
 * place for it. The flow runs from names loaded by load_xml() or set directly, through
 * generate_objs(), to a tasks list of images and the placed objects. Listed names are used first,
 * and other looks make up the number when there are too few. check_marking() judges whether the
 * names and places suffice, while generation delivers what it can even when they don't.
 */
#include "logic/necessary_objects_images.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <functional>
#include <memory>
#include <set>

#include "logic/tasks_list_titles.h"
#include "platform/text.h"
#include "tests/logic/choice_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"
#include "tovik/factory.h"

namespace {

namespace gl = tovik::game::logic;

class ImagesChoiceTest : public logic_test::ChoiceTest {
protected:
    // A second description showing the presentation of `shown`.
    void same_look(const std::string& name, const std::string& shown) {
        // Registers a second object under its own name but with the picture of the first. Looks
        // and objects then differ in number, which shows whether the code counts by look or by
        // object.
        auto data = boost::make_shared<gl::StaticObjData>();
        data->set(name, shown + ".png");
        data->set_randomable(true);
        creator.objs.data().objects[name] = data;
    }
    // Five looks with two objects each, and ten free places.
    void five_looks() {
        for (const char* look : {"a", "b", "c", "d", "e"}) {
            add(look, std::string("t_") + look);
            same_look(std::string(look) + "2", look);
        }
        for (int i = 0; i < 10; ++i) places.push_back(place(i));
    }
    static std::vector<std::string> looks(const gl::LevelFilling& filling) {
        std::vector<std::string> result;
        for (const gl::TaskImage& image : list_of<gl::TasksListImages>(filling).images())
            result.push_back(image.presentation_name);
        return result;
    }
    gl::LevelFilling generate(float random = 0.0f, float not_everpresent = 100.0f) {
        return kind.generate_objs(game, places, random, not_everpresent);
    }

    gl::NecessaryObjectsImages kind{gl::ImageType::icon};
    std::vector<Place> places;
};

TEST_F(ImagesChoiceTest, LoadXmlAndTheStreamFormItSharesWithPairs) {
    // The numbered attributes are read up to the first gap: obj2 is missing, so obj3 is ignored.
    // The child obj elements come after them; one without a presentation name and elements of
    // another name are skipped.
    kind.load_xml(document(R"(<root><n num="3" output_group="1" obj0="a.png" obj1="b.png" obj3="d.png">
        <obj presentation_name="c.png" score_group="2"/><obj title_key="x"/><other presentation_name="y"/>
        </n></root>)"),
                  "root/n");
    EXPECT_EQ(kind.m_presentation_names, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // The picture kind comes from the constructor, as the XML doesn't give it.
    EXPECT_EQ(kind.m_image_type, 1);
    // The first row holds the number and the output group, the second the picture kind, the third
    // the count of names followed by the names.
    const std::string bytes = logic_test::Bytes()
                                  .u8(0).i32(3).i32(1)
                                  .u8(0).i32(1)
                                  .u32(3).text("a.png").text("b.png").text("c.png")
                                  .str();
    EXPECT_EQ(logic_test::written(kind), bytes);

    // The factory's instance has no picture kind until the stream gives it.
    tovik::AbstractFactory* factory = tovik::find_factory(tovik::class_names::necessary_objects_images);
    ASSERT_TRUE(factory);
    std::unique_ptr<tovik::io::Object> made(static_cast<tovik::io::Object*>(factory->create_obj()));
    // The cast to a reference throws if the factory made another class, so a wrong registration
    // ends the test here.
    auto& back = dynamic_cast<gl::NecessaryObjectsImages&>(*made);
    EXPECT_EQ(back.m_image_type, 3);
    // A leftover name shows that reading replaces the list and doesn't append to it.
    back.m_presentation_names = {"old"};
    ASSERT_TRUE(logic_test::read_from(bytes, back));
    EXPECT_EQ(back.m_image_type, 1);
    EXPECT_EQ(back.m_num, 3);
    EXPECT_EQ(back.m_presentation_names, kind.m_presentation_names);

    // Both elements are spelled out as std::function because two lambdas have different types and
    // couldn't share one braced list.
    for (const auto& call : {std::function<void()>([&] {
                                 auto doc = document("<root/>");
                                 kind.save_xml(doc, "root/n");
                             }),
                             std::function<void()>([&] {
                                 auto doc = document("<root/>");
                                 kind.store_to_xml(objs(), doc, "root/n", places);
                             })}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const tovik::Exception& e) {
            EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
        }
    }
}

TEST_F(ImagesChoiceTest, ALookWithoutAnObjectThatIsNoItemIsIncorrect) {
    add("key", "t_key").set_item(true);
    add("cup", "t_cup");
    kind.m_presentation_names = {"cup.png"};
    EXPECT_TRUE(kind.is_correct(objs()));
    // The key exists but is an item, and no object looks like the moon. The log holds one line,
    // for key.png, so the check stops at the first name that fails.
    kind.m_presentation_names = {"cup.png", "key.png", "moon.png"};
    tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
    EXPECT_FALSE(kind.is_correct(objs()));
    EXPECT_EQ(info.text(),
              platform::utf8_to_cp1251("Не найден объект c item = false и presentation_name = ") + "key.png\n");
}

TEST_F(ImagesChoiceTest, TheLaterScoreGroupOfOneLookWins) {
    add("cup", "t_cup");
    add("pen", "t_pen");
    // The free place stands first, so searches for a look meet it before they reach a marked one.
    std::vector<Place> marked{place(0), place(1, {}, "pen"), place(2, {}, "cup")};
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    kind.apply_to_places(objs(), document(R"(<root><n>
        <obj presentation_name="cup.png" score_group="3"/><obj presentation_name="pen.png"/>
        <obj presentation_name="cup.png" score_group="7"/><obj presentation_name="moon.png" score_group="1"/>
        </n></root>)"),
                         "root/n", marked);
    // An entry no place matches is logged and skipped; the scores of the others are still set.
    EXPECT_EQ(marked[2].m_placement_value, 7);
    EXPECT_EQ(marked[1].m_placement_value, 0);
    // The free place is passed over with a soft check on every search.
    EXPECT_EQ(errors.text(),
              "EXPECT: objs_data_manager.exist()\nEXPECT: objs_data_manager.exist()\n"
              "EXPECT: objs_data_manager.exist()\n"
              "EXPECT: Could not find place with presentation_name = moon.png\n");
}

TEST_F(ImagesChoiceTest, MoreNamesThanNumDrawNumOfThemAndFailTheCheck) {
    five_looks();
    kind.m_presentation_names = {"a.png", "b.png", "c.png", "d.png", "e.png"};
    kind.m_num = 3;
    kind.m_output_group = 2;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate();
        const std::vector<std::string> drawn = looks(filling);
        ASSERT_EQ(drawn.size(), 3u);
        // The set is as large as the list, so no look was drawn twice although each has two
        // objects.
        EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()).size(), 3u);
        // With a random filling of 0 no decoration is added, which leaves the three task objects.
        EXPECT_EQ(filling.objs.size(), 3u);
        EXPECT_EQ(filling.tasks_list->output_group(), 2);
    }
    // Five names for a number of 3 can be generated but don't pass as a correct marking; the two
    // have to agree, as they do at 5.
    EXPECT_FALSE(kind.check_marking(game, places));
    kind.m_num = 5;
    EXPECT_TRUE(kind.check_marking(game, places));
}

TEST_F(ImagesChoiceTest, FewNamesAreCompletedWithOtherLooksDrawnAsTheyStand) {
    five_looks();
    for (std::size_t i = 0; i < places.size(); ++i) {
        gl::ObjDrawingParams& params = places[i].m_positions[0].m_params;
        // Gives each place its own angle and a mirroring derived from its index, so a picture can
        // be traced to its place: index 3 gives angle 3 with both mirrorings, index 4 gives angle
        // 4 with none.
        params.m_angle = static_cast<float>(i);
        params.m_mirror_x = i % 2 == 1;
        params.m_mirror_y = i % 3 == 0;
    }
    kind.m_presentation_names = {"b.png"};
    kind.m_num = 4;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        platform::crt_srand(seed);
        const gl::LevelFilling filling = generate();
        const auto& images = list_of<gl::TasksListImages>(filling).images();
        ASSERT_EQ(images.size(), 4u);
        // The listed name leads the task, and the three looks drawn to complete it follow.
        EXPECT_EQ(images[0].presentation_name, "b.png");
        std::set<std::string> distinct;
        ASSERT_EQ(filling.objs.size(), 4u);
        // Relies on images and placed objects having the same order, entry i of one belonging to
        // entry i of the other.
        for (std::size_t i = 0; i < images.size(); ++i) {
            distinct.insert(images[i].presentation_name);
            // Each picture is turned and mirrored as its object stands.
            const gl::ObjPlacement& placed = filling.objs[i];
            // Places are ten units apart in x, so the division gives back the index: an x of 30
            // means place 3.
            const auto id = static_cast<std::size_t>(placed.m_position.m_point.x / 10.0f);
            EXPECT_EQ(images[i].angle, static_cast<float>(id));
            EXPECT_EQ(images[i].flip_horizontal, id % 2 == 1);
            EXPECT_EQ(images[i].flip_vertical, id % 3 == 0);
            // Compares looks and not object names, since b.png may be shown by either b or b2.
            EXPECT_EQ(objs().presentation_name(placed.m_obj_name), images[i].presentation_name);
        }
        EXPECT_EQ(distinct.size(), 4u);
    }
    EXPECT_TRUE(kind.check_marking(game, places));
}

TEST_F(ImagesChoiceTest, ANameListedTwiceComesTwiceOnlyThroughAPlaceOfItsOwn) {
    add("a", "t_a", {"round"});
    add("z", "t_z", {"square"});
    // Both entries can be met because the one object with this look may be placed repeatedly, once
    // for each round place.
    places = {place(0, {"round"}), place(1, {"round"}), place(2, {"square"})};
    kind.m_presentation_names = {"a.png", "a.png"};
    kind.m_num = 2;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        platform::crt_srand(seed);
        // The second drawing of a.png finds a free place again: the task
        // shows the look twice, both objects stand on round places.
        const gl::LevelFilling filling = generate();
        EXPECT_EQ(looks(filling), (std::vector<std::string>{"a.png", "a.png"}));
        ASSERT_EQ(filling.objs.size(), 2u);
        // An x below 20 means place 0 or 1, the round ones.
        for (const gl::ObjPlacement& p : filling.objs) EXPECT_LT(p.m_position.m_point.x, 20.0f);
    }
    EXPECT_TRUE(kind.check_marking(game, places));
    places.pop_back();
    places.pop_back();  // one round place left for two entries
    EXPECT_FALSE(kind.check_marking(game, places));
    // The second entry finds no place and is left out. The square z can't fill the gap either, so
    // the task is shorter than its number.
    EXPECT_EQ(looks(generate()), std::vector<std::string>{"a.png"});
}

TEST_F(ImagesChoiceTest, APreMarkedLookUsesItsPlaceAndTakeableDecorationGoes) {
    five_looks();
    add("vase", "t_vase", {}, false);
    places.push_back(place(10));
    // Marks the place with the second object of the look, so a generator that matched by object
    // name would miss it.
    places[4].m_obj_name = "c2";
    kind.m_presentation_names = {"c.png"};
    kind.m_num = 1;
    // Full random filling first puts decoration on the free places, then a share of 0 removes what
    // can be taken.
    const gl::LevelFilling filling = generate(100.0f, 0.0f);
    EXPECT_EQ(looks(filling), std::vector<std::string>{"c.png"});
    ASSERT_FALSE(filling.objs.empty());
    // Task objects come first in the filling, and the marked object is used in place of a newly
    // drawn one.
    EXPECT_EQ(filling.objs[0].m_obj_name, "c2");
    // Only the task object and the vase (never takeable) stay.
    for (const gl::ObjPlacement& p : filling.objs) EXPECT_TRUE(p.m_obj_name == "c2" || p.m_obj_name == "vase");
}

}  // namespace
