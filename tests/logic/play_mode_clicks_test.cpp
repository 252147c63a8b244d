/*
 * Drives the click handling of two play modes, searching for pairs and searching for differences,
 * against a real Game. The click helpers first update the game, then hand a point straight to the
 * mode's click object and return whether it used the click. Tests that go through the game's own
 * click also see whether a bad click is raised. A handler on the take action fills one shared list
 * of names, so the order of taking can be compared. Both modes also pass taken items on to the
 * keys.
 */
#include "logic/play_mode_clicks.h"

#include <gtest/gtest.h>

#include "logic/tasks_list_pairs.h"
#include "tests/logic/level_objs_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"
#include "tovik/boost_io.h"
#include "tovik/log.h"

namespace {

using namespace logic_test;
namespace ac = tovik::game::logic::action_id;

// Records the names of the objects taken, in order.
class ClicksTest : public LevelObjsTest {
protected:
    // The handler runs inside the take action and notes the name at once, so no object has to stay
    // alive for the later comparison.
    ClicksTest() {
        creator.client.connect(ac::take_obj, [this](gl::GameAction& a) {
            taken.push_back(a.data<gl::GameActionTakeObj>()->obj->name());
        });
    }
    // Starts from fresh PlayParams, so the other parameters return to their defaults.
    void set_mode(gl::PlayMode mode) {
        gl::PlayParams params;
        params.m_play_mode = mode;
        game->set_play_params(params);
    }
    // Counts how often an action id occurs in the creator's record of ids.
    int count(int id) const { return static_cast<int>(std::count(creator.ids.begin(), creator.ids.end(), id)); }

    std::vector<std::string> taken;
};

// Sets up one pair to find, cup1 and cup2, beside a vase with another title and a key that is an
// item. They stand 200 apart on each axis, so a click reaches one at most.
class PairsTest : public ClicksTest {
protected:
    PairsTest() {
        set_mode(gl::search_pairs);
        list = boost::make_shared<gl::TasksListPairs>(gl::TasksListPairs::mode_num);
        list->add_title("t_cup");
        list->add_title("t_cup");
        game->set_tasks_list(list);
        for (const char* name : {"cup1", "cup2"}) add_static(name, "cup.png");
        // Both cups show cup.png, so they share its title key; that shared title makes them a
        // pair.
        add_presentation("cup.png").title_key = "t_cup";
        add_static("vase", "vase.png");
        add_presentation("vase.png").title_key = "t_vase";
        add_static("key", "key.png", true);
        cup1 = place("cup1", at(100, 100));
        cup2 = place("cup2", at(300, 300));
        vase = place("vase", at(500, 500));
        key = place("key", at(700, 700));
    }
    // The index follows the objects at the step before the click.
    bool click(float x, float y) {
        update(0);
        return game->pairs_clicks().click({x, y});
    }

    boost::shared_ptr<gl::TasksListPairs> list;
    boost::shared_ptr<gl::MaterialObj> cup1, cup2, vase, key;
};

// Walks the selection through its cases: cup1 is selected, clicking it again changes nothing, the
// vase replaces it, cup1 replaces the vase, and cup2 then completes the pair. cup1 is taken first
// because it was the one selected.
TEST_F(PairsTest, ASelectedObjectAndItsPairAreTakenSelectedFirst) {
    EXPECT_TRUE(click(100, 100));
    EXPECT_EQ(game->pairs_clicks().selected().lock(), cup1);
    EXPECT_TRUE(taken.empty());

    // The selected object again: only its own click answers.
    EXPECT_FALSE(click(100, 100));
    EXPECT_EQ(game->pairs_clicks().selected().lock(), cup1);

    // An object of another title becomes the selection.
    EXPECT_TRUE(click(500, 500));
    EXPECT_EQ(game->pairs_clicks().selected().lock(), vase);
    EXPECT_TRUE(click(100, 100));

    // Through the game's click: no bad click.
    update(0);
    // Bypasses the click helper, which is why the test updates the game itself just before.
    click_at(300, 300);
    EXPECT_EQ(taken, (std::vector<std::string>{"cup1", "cup2"}));
    // Each object of the pair gets its own request before it is taken.
    EXPECT_EQ(count(ac::before_take_obj), 2);
    EXPECT_EQ(count(ac::bad_click), 0);
}

TEST_F(PairsTest, AnItemIsTakenAtOnceAndGoesToTheKeys) {
    click(100, 100);
    EXPECT_TRUE(click(700, 700));
    EXPECT_EQ(taken, std::vector<std::string>{"key"});
    EXPECT_EQ(key_count("key"), 1) << "one take, one key";
    // Taking an item leaves the selection alone, so a pair already begun can still be finished.
    EXPECT_EQ(game->pairs_clicks().selected().lock(), cup1);
}

TEST_F(PairsTest, AnItemWhoseTakeIsRefusedGivesNoKey) {
    // Clearing allow in this action refuses the take.
    creator.client.connect(ac::before_take_obj,
                           [](gl::GameAction& a) { a.data<gl::GameActionBeforeTakeObj>()->allow = false; });
    // The click still counts as used although the take was refused; only the take and the key are
    // left out.
    EXPECT_TRUE(click(700, 700));
    EXPECT_TRUE(taken.empty());
    EXPECT_FALSE(holds("key"));
}

TEST_F(PairsTest, ClicksOnNothingAndWithoutAPairsListAreNotUsed) {
    EXPECT_FALSE(click(900, 100));
    // The direct call above raises no bad click. The game does so when the mode leaves a click
    // unused, hence exactly one after both.
    click_at(900, 100);
    EXPECT_EQ(count(ac::bad_click), 1);

    // The new list is not a TasksListPairs, so the mode finds no list to work with: it logs the
    // soft check and leaves the click unused.
    game->set_tasks_list(boost::make_shared<TestTasksList>());
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    EXPECT_FALSE(click(100, 100));
    EXPECT_EQ(captured.text(), "EXPECT: tasks_list\n");
}

TEST_F(PairsTest, TheSelectionTravelsInTheStreamAndExpiresWithItsObject) {
    click(100, 100);
    std::stringbuf buffer;
    {
        tovik::io::OStream out(&buffer);
        // Writes the object before the selection, so the selection becomes a second reference to
        // an object already in the stream. Reading has to follow the same order.
        tovik::io::write_shared(out, cup1);
        game->pairs_clicks().write(out);
    }
    gl::PairsClicks restored(*game);
    {
        tovik::io::IStream in(&buffer);
        boost::shared_ptr<gl::MaterialObj> same;
        tovik::io::read_shared(in, same);
        restored.read(in);
        EXPECT_TRUE(in.ok());
        ASSERT_TRUE(same);
        EXPECT_EQ(restored.selected().lock(), same) << "one object for both references";
    }
    // The restored object is not in the game, and its strong owners ended with the block above, so
    // the weak selection is now empty.
    EXPECT_TRUE(restored.selected().expired()) << "kept weakly";

    game->erase_obj(cup1.get());
    game->flush_erased();
    // The game's reference is gone after the flush, but the fixture holds one too; the selection
    // expires only when that is dropped.
    cup1.reset();
    EXPECT_TRUE(game->pairs_clicks().selected().expired());
    std::stringbuf empty;
    {
        tovik::io::OStream out(&empty);
        // The stored form of no selection: a zero byte and an empty shared pointer. An expired
        // selection must be written the same way.
        out.write_byte(std::uint8_t{0});
        tovik::io::write_shared(out, boost::shared_ptr<gl::MaterialObj>());
    }
    EXPECT_EQ(written(game->pairs_clicks()), empty.str());
}

// Two pictures side by side: window 0 at x 0, window 1 at x 500, each 400 x
// 300. An object's hit box stands at its point in its own window.
class DifferencesTest : public ClicksTest {
protected:
    class WindowCreator : public ObjsCreator {
    public:
        ShapeFunc shape_func() override {
            // Reads half at the moment a shape is made, so a test that wants another size sets it
            // before placing its objects.
            return [this](const gl::MaterialObj* obj) {
                return boost::shared_ptr<gl::Shape>(boost::make_shared<WindowBox>(obj, half));
            };
        }
        float half = 10.0f;
    };
    class WindowBox : public BoxShape {
    public:
        using BoxShape::BoxShape;
        Box bounding_box() const override {
            const gl::PointF c = obj->position().m_point;
            // Turns a point in a window into a screen point: (100, 100) in window 1 with half 10
            // gives a box from x 590 to 610 and y 90 to 110.
            const float x = c.x + 500.0f * static_cast<float>(obj->position().m_window);
            return {{x - half, c.y - half}, {x + half, c.y + half}};
        }
    };

    DifferencesTest() : size("game/@objs_box_search_size", "5", "5") {
        // Replaces the game of the base fixture, because this one must work with windows_creator.
        // For the same reason the take handler is connected again, and add_static and count are
        // defined anew to use that creator.
        game = std::make_unique<gl::Game>();
        game->take_creator(windows_creator);
        windows_creator.client.connect(ac::take_obj, [this](gl::GameAction& a) {
            taken.push_back(a.data<gl::GameActionTakeObj>()->obj->name());
        });
        game->set_windows({tovik::math::Rect2F(0, 0, 400, 300), tovik::math::Rect2F(500, 0, 400, 300)});
        game->planes().push_back(boost::make_shared<gl::Plane>(tovik::math::Vector2F(0, 0), 1024.0f, 768.0f));
        set_mode(gl::search_differences);
        game->set_started(true);
        game->set_tasks_list(boost::make_shared<TestTasksList>());
        for (const char* name : {"ball", "lamp", "a", "b", "c", "key"})
            add_static(name, std::string(name) + ".png", std::string(name) == "key");
    }
    gl::Position in(int window, float x, float y) { return gl::Position(window, 0, {x, y}, 0, true); }
    boost::shared_ptr<gl::MaterialObj> put(const std::string& name, const gl::Position& position) {
        return gl::create_placement_obj(*game, gl::ObjPlacement(name, "", {}, position, "", {}, false, 0));
    }
    bool click(float x, float y) {
        game->update(0);
        return game->differences_clicks().click({x, y});
    }
    void add_static(const std::string& name, const std::string& presentation, bool item) {
        auto data = boost::make_shared<gl::StaticObjData>();
        data->set(name, presentation);
        data->set_item(item);
        windows_creator.objs.data().objects[name] = data;
        auto p = boost::make_shared<gl::PresentationData>();
        p->file_name = presentation;
        windows_creator.objs.data().presentations[presentation] = p;
    }
    int count(int id) const {
        return static_cast<int>(std::count(windows_creator.ids.begin(), windows_creator.ids.end(), id));
    }

    WindowCreator windows_creator;
    ScopedConfig size;
};

// Each object stands in one picture alone, which makes it a difference. The second click is at
// screen x 800, which is x 300 in window 1, where "c" was put.
TEST_F(DifferencesTest, AnObjectWithoutCounterpartIsTakenFromEitherPicture) {
    put("ball", in(0, 100, 100));
    put("c", in(1, 300, 200));
    // Asks whether window 0 holds a "ball" matching a position in window 1. Window, plane, point
    // and name all take part, so the same point on plane 1 finds nothing.
    EXPECT_TRUE(game->has_counterpart(0, in(1, 100, 100), "ball"));
    EXPECT_FALSE(game->has_counterpart(1, in(0, 100, 100), "ball"));
    EXPECT_FALSE(game->has_counterpart(0, gl::Position(1, 1, {100, 100}, 0, true), "ball")) << "another plane";
    EXPECT_TRUE(click(100, 100));
    EXPECT_TRUE(click(800, 200)) << "the object in the second picture";
    EXPECT_EQ(taken, (std::vector<std::string>{"ball", "c"}));
}

TEST_F(DifferencesTest, TheNinePointsAreTriedXOuterYInner) {
    // Shrinks the hit boxes so that each covers just one of the points tried around a click, which
    // lie 2.5 apart.
    windows_creator.half = 0.5f;
    // Third point (-2.5, +2.5) before the fourth (0, -2.5).
    put("a", in(0, 97.5f, 102.5f));
    put("b", in(0, 100.0f, 97.5f));
    EXPECT_TRUE(click(100, 100));
    EXPECT_EQ(taken, std::vector<std::string>{"a"});
    // Removes "a" for good, so the second click gets past its point and reaches "b".
    game->flush_erased();
    game->update(0);
    EXPECT_TRUE(click(100, 100)) << "a click that misses still finds a difference near it";
    EXPECT_EQ(taken, (std::vector<std::string>{"a", "b"}));
}

TEST_F(DifferencesTest, AClickOutsideBothPicturesIsNoBadClick) {
    // x 450 lies in the gap between the pictures, which end at 400 and start again at 500. The
    // click is reported as used, and so the game does not count it as bad.
    EXPECT_TRUE(click(450, 100));
    windows_creator.cursor = {450, 100};
    game->update(0);
    game->on_click();
    EXPECT_EQ(count(ac::bad_click), 0);
    // Inside a picture with nothing there: a bad click.
    windows_creator.cursor = {100, 100};
    game->on_click();
    EXPECT_EQ(count(ac::bad_click), 1);
}

TEST_F(DifferencesTest, OneObjectInBothPicturesIsNoDifference) {
    put("lamp", in(0, 200, 200));
    put("lamp", in(1, 200, 200));
    // Each lamp has its counterpart at the same point of the other picture, so neither counts as a
    // difference.
    EXPECT_FALSE(click(200, 200)) << "both are asked for their own click, neither is taken";
    EXPECT_TRUE(taken.empty());

    // Two different objects under the two points that both have
    // counterparts: an inconsistent level, nothing is taken.
    put("ball", gl::Position(0, 0, {50, 50}, 1, true));
    put("ball", gl::Position(1, 0, {50, 50}, 0, true));
    put("c", gl::Position(1, 0, {50, 50}, 1, true));
    put("c", gl::Position(0, 0, {50, 50}, 0, true));
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    EXPECT_FALSE(click(50, 50));
    EXPECT_TRUE(taken.empty());
    // The expected line is 25 characters long with its newline; whatever is logged after it does
    // not matter here.
    EXPECT_EQ(captured.text().substr(0, 25), "EXPECT: difference_found\n");
}

TEST_F(DifferencesTest, AnItemInEitherPictureGoesToTheKeys) {
    put("key", in(1, 100, 100));
    // The key lies in the second picture and the click falls in the first: the mirrored point
    // finds it.
    EXPECT_TRUE(click(100, 100));
    EXPECT_EQ(taken, std::vector<std::string>{"key"});
    ASSERT_EQ(windows_creator.campaign.keys.size(), 1u);
    EXPECT_EQ(windows_creator.campaign.keys[0].count, 1) << "one take, one key";
}

TEST_F(DifferencesTest, OnlyTheFirstTwoWindowsTakePart) {
    put("ball", in(0, 100, 100));
    game->set_windows({tovik::math::Rect2F(0, 0, 400, 300)});
    // The click counts as used, but without a second picture there is nothing to compare with, so
    // the ball stays.
    EXPECT_TRUE(click(100, 100)) << "one window: no mirrored picture, the point is skipped";
    EXPECT_TRUE(taken.empty());

    game->set_windows({tovik::math::Rect2F(0, 0, 400, 300), tovik::math::Rect2F(500, 0, 400, 300),
                       tovik::math::Rect2F(1000, 0, 400, 300)});
    // Handled like a click in the gap between the pictures: used, with nothing taken.
    EXPECT_TRUE(click(1100, 100)) << "a third window is no picture";
    EXPECT_TRUE(taken.empty());
    // The ball was left in place by the earlier clicks and can be taken now that two pictures
    // exist; the third window does not get in the way.
    EXPECT_TRUE(click(100, 100));
    EXPECT_EQ(taken, std::vector<std::string>{"ball"});
}

}  // namespace
