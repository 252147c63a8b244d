/*
 * Drives a Game through test creators that supply its callbacks and record what it posts, and
 * checks level start, clicks, saving, mode changes and reset. The level tests write an xml file,
 * hand placements and a tasks list to the kind registered for the play mode, and then run init,
 * which pulls everything through the creator. After that, click_at and update play the level, and
 * take_ids returns the action ids posted since its last call and empties the record. A click or
 * erase_obj only marks an object as leaving; it stays in objs() until the step or a flush removes
 * it.
 */
#include "logic/game.h"

#include <gtest/gtest.h>

#include <boost/function/function_base.hpp>
#include <limits>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/crt_rand.h"

#include "tests/logic/test_creator.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"

namespace {

using logic_test::TestCreator;
using tovik::game::logic::Game;

TEST(GameTest, InitTakesTheCreatorAndOpensTheLevel) {
    kiln_test::TempDir dir;
    TestCreator creator;
    creator.level = dir.file("level_2");
    // The path in creator.level has no extension; the game adds ".xml" itself, so the file must be
    // written with it.
    kiln_test::write_file(creator.level + ".xml", R"(<root><level prize="3">
        <play_params play_mode="by_image" not_everpresent_objects_percentage="1"/>
        <results-default result_default="1" result_default_delta="1"/>
        <window0 position="0;0" dimensions="10;10"/><plane0 dimensions="10;10"/>
        <dyn_obj0 id="box"><name value="box_obj"/>
          <state0 plane_index="0" position="1;1" level="0"><presentation file_name="missing"/></state0></dyn_obj0>
        </level></root>)");
    // The level asks for play_mode by_image, so a kind for that mode has to be registered before
    // init runs.
    logic_test::ScopedKind kind(creator, tovik::game::logic::by_image, boost::make_shared<logic_test::TestKind>());
    Game game;
    game.init(creator);
    EXPECT_TRUE(game.started());
    EXPECT_EQ(game.level_file(), creator.level);
    // Compares pointers, not contents: the game works on the creator's own objects data rather
    // than on a copy.
    EXPECT_EQ(game.objs_data_manager().data_ptr(), creator.objs.data_ptr());
    EXPECT_EQ(game.campaign_data(), nullptr);
    EXPECT_EQ(game.play_params().m_play_mode, tovik::game::logic::by_image);
    EXPECT_EQ(game.level_marking().prize(), 3);
    // The level loading asked the creator for the object and its state.
    EXPECT_EQ(creator.dyn_obj_calls.size(), 1u);
    EXPECT_EQ(creator.state_calls.size(), 1u);
    EXPECT_EQ(creator.image_params_calls, 1);
    ASSERT_EQ(game.level_marking().dyn_objs().size(), 1u);
    EXPECT_EQ(game.level_marking().dyn_objs()[0].name, "box_obj");

    Game missing;
    // No file is written for level_3, so the second game fails on opening. The creator is the same
    // as before, which leaves the path as the only difference.
    creator.level = dir.file("level_3");
    // The message is compared as well as the type, so the error is caught by hand. FAIL leaves the
    // test at once if init returns normally.
    try {
        missing.init(creator);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open: " + creator.level + ".xml");
    }
}

// A creator whose image parameters callback is empty.
class NoImagesCreator : public TestCreator {
public:
    // Empty braces make a function object without a target; calling one of those throws
    // boost::bad_function_call.
    ImageParamsFunc image_params_func() override { return {}; }
};

TEST(GameTest, AnEmptyImageParametersCallbackIsLoggedAndRaises) {
    NoImagesCreator creator;
    Game game;
    // Taking the creator fills the callbacks without loading a level, so this test needs no file.
    game.take_creator(creator);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // The game logs the failed expectation and still makes the call, so both the log line and the
    // exception are expected.
    EXPECT_THROW(game.image_params("x"), boost::bad_function_call);
    EXPECT_EQ(errors.text(), "EXPECT: m_image_params_func\n");
}

}  // namespace

#include "logic/mission.h"
#include "platform/text.h"
#include "tests/logic/level_objs_fixture.h"
#include "tovik/boost_io.h"
#include "tovik/stream_buf.h"

namespace {

using namespace logic_test;
namespace ac = tovik::game::logic::action_id;
using tovik::game::logic::DynamicObj;
using tovik::game::logic::Mission;
using tovik::game::logic::ObjPlacement;

// Fixture for whole levels: it registers a plain static, a static item and a dynamic description,
// and can start a level that uses them. Tests which don't call init_level play on the game that
// the base fixture has already started.
class GameObjsTest : public LevelObjsTest {
protected:
    GameObjsTest() {
        add_static("cup", "cup.png");
        // The last argument makes key_obj an item: a click takes it without any task asking for
        // it, and the take adds a key to the campaign data.
        add_static("key_obj", "key.png", true);
        add_dynamic("box_obj", false);
        creator.obj_added = &added;
    }

    // A level with one window, one plane and the dynamic object "box" of
    // two states, started through the creator.
    void init_level(std::vector<ObjPlacement> placements, tovik::game::logic::NecessaryAction necessary = {},
                    const std::string& plane = "800;600", const std::string& box_name = R"(<name value="box_obj"/>)") {
        // Everything init reads must be in place before it is called: the file first, then the
        // kind's placements and tasks list. The box name is pasted in as raw xml, so an empty
        // string leaves the name element out altogether. An empty necessary action is written as
        // two empty attributes, which the loading accepts as no action.
        creator.level = dir.file("level");
        kiln_test::write_file(creator.level + ".xml", R"(<root><level>
            <play_params play_mode="by_image" not_everpresent_objects_percentage="1">
              <necessary_action title_key=")" + necessary.m_title_key + R"(" dyn_obj_id=")" + necessary.m_dyn_obj_id +
                                                  R"("/></play_params>
            <window0 position="0;0" dimensions="800;600"/><plane0 dimensions=")" + plane + R"("/>
            <dyn_obj0 id="box">)" + box_name + R"(
              <state0 plane_index="0" position="100;100" level="0"><presentation file_name="b0"/></state0>
              <state1 plane_index="0" position="100;100" level="0"><presentation file_name="b1"/></state1></dyn_obj0>
            </level></root>)");
        kind->placements = std::move(placements);
        kind->tasks_list = tasks;
        // A new Game replaces the old one before init can throw, so a test that catches the error
        // can still ask game->started() and game->objs() about the failed start.
        game = std::make_unique<tovik::game::logic::Game>();
        game->init(creator);
        // The play offers no bonus: the bonus objects leave again.
        game->flush_erased();
    }

    kiln_test::TempDir dir;
    boost::shared_ptr<TestKind> kind = boost::make_shared<TestKind>();
    // Members are built in the order they are declared, so kind has to stand above this guard,
    // which takes it as an argument. The creator belongs to the base class and outlives both.
    ScopedKind scoped{creator, tovik::game::logic::by_image, kind};
    boost::shared_ptr<TestTasksList> tasks = boost::make_shared<TestTasksList>();
    // Weak pointers record that an object was announced without keeping it alive, so the record
    // doesn't disturb tests on removal.
    std::vector<boost::weak_ptr<tovik::game::logic::Obj>> added;
};

TEST_F(GameObjsTest, InitCreatesTheDynamicObjectsThenThePlacementsAndPostsObjectsCreated) {
    creator.mission = boost::make_shared<Mission>();
    // The owner is box, and the two extra points are the cup's positions for the box's states 0
    // and 1. The owner can be found because dynamic objects are made before placements.
    init_level({ObjPlacement("cup", "sh", {1, 2}, at(300, 300), "box", {at(310, 310), at(320, 320)}, true, 4)});
    ASSERT_EQ(game->objs().size(), 2u);
    const auto box = boost::dynamic_pointer_cast<DynamicObj>(game->objs()[0]);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->id(), "box");
    EXPECT_EQ(box->states().size(), 2u);
    const auto cup = boost::dynamic_pointer_cast<tovik::game::logic::StaticObj>(game->objs()[1]);
    ASSERT_TRUE(cup);
    EXPECT_EQ(cup->owner().lock(), box);
    EXPECT_TRUE(cup->light_on());
    EXPECT_EQ(cup->shadow_name(), "sh");
    // The record isn't shortened when objects leave: 2 + 3 = 5 were announced, while objs() is
    // back to 2 after the flush in init_level.
    EXPECT_EQ(added.size(), 5u) << "the two objects and the three bonus objects";
    EXPECT_EQ(game->mission(), creator.mission);
    EXPECT_EQ(creator.mission->game(), game.get());
    EXPECT_EQ(game->tasks_list(), tasks.get());
    EXPECT_EQ(game->windows(), std::vector<tovik::math::Rect2F>{tovik::math::Rect2F(0, 0, 800, 600)});
    // The tasks list asked for the sender, then the objects were made.
    EXPECT_EQ(creator.take_ids(), (std::vector<int>{ac::which_sender, ac::objs_created}));
    EXPECT_EQ(game->dyn_obj_state_index("box"), 0);
    // An unknown id gives -1 and no error, which keeps it apart from 0, the valid index of a first
    // state.
    EXPECT_EQ(game->dyn_obj_state_index("none"), -1);
}

TEST_F(GameObjsTest, TwoPlacementsAtOnePositionStopTheStartBeforeAnyIsMade) {
    const ObjPlacement cup("cup", "", {}, at(300, 300), "", {}, false, 0);
    try {
        // The equal positions are the first and the last entry, with another between them, so
        // comparing neighbours alone wouldn't find the clash.
        init_level({cup, ObjPlacement("cup", "", {}, at(1, 1), "", {}, false, 0), cup});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The game's message is in cp1251 while this source is UTF-8, so the expected text is
        // converted before the comparison.
        EXPECT_EQ(std::string(e.what()), platform::utf8_to_cp1251("В одной позиции несколько объектов"));
    }
    EXPECT_FALSE(game->started());
    EXPECT_EQ(game->objs().size(), 1u);  // only the dynamic object
}

// A dynamic object the objects data do not describe as one (no name, or
// the name of another kind) is reported as the level loads and left out;
// the level plays on. A necessary action on it (or on no object at all)
// refuses the level as it loads, naming the object.
TEST_F(GameObjsTest, ADynamicObjectWithoutADynamicDescriptionIsLeftOutAtLoad) {
    struct Case {
        const char* box_name;
        bool necessary;
        const char* necessary_id;
    };
    // The first three rows load without the box and play on; the last two must be refused. Row
    // four has a good box but an action on an id the level lacks, row five an action on the very
    // box that was left out.
    const Case cases[] = {
        {"", false, ""},                             // no name
        {R"(<name value="cup"/>)", false, ""},       // a static description's name
        {R"(<name value="nothing"/>)", false, ""},   // nothing of that name
        {R"(<name value="box_obj"/>)", true, "lid"},  // a necessary action on no object
        {R"(<name value="cup"/>)", true, "box"},     // on the object left out
    };
    for (const Case& c : cases) {
        // Each round gets a mission of its own, so no state carries over from the case before.
        creator.mission = boost::make_shared<Mission>();
        tasks->entries = 1;
        tasks->wanted = {"cup"};
        const tovik::game::logic::NecessaryAction necessary =
            c.necessary ? tovik::game::logic::NecessaryAction{"t_open", c.necessary_id}
                        : tovik::game::logic::NecessaryAction{};
        // Opened before init_level because the report comes during loading, and anew in each round
        // so that text from an earlier case can't satisfy the search below.
        tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
        if (c.necessary) {
            try {
                init_level({ObjPlacement("cup", "", {}, at(300, 300), "", {}, false, 0)}, necessary, "800;600",
                           c.box_name);
                // Unlike FAIL, this records the failure and goes on, so the remaining rows still
                // run.
                ADD_FAILURE() << "no error: " << c.box_name;
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "The necessary action t_open names no dynamic object: " + std::string(c.necessary_id));
            }
            EXPECT_FALSE(game->started());
            continue;
        }
        init_level({ObjPlacement("cup", "", {}, at(300, 300), "", {}, false, 0)}, necessary, "800;600", c.box_name);
        EXPECT_TRUE(game->started()) << c.box_name;
        EXPECT_TRUE(game->dyn_obj_by_id("box").expired()) << c.box_name;
        ASSERT_EQ(game->objs().size(), 1u) << "only the cup: " << c.box_name;
        // Looks for the sentence inside the captured text, so other lines logged during the load
        // don't matter.
        EXPECT_NE(captured.text().find("The dynamic object box of the level has no dynamic object description"),
                  std::string::npos)
            << captured.text();
        // The level plays on: a click takes the cup, the step runs.
        click_at(300, 300);
        update();
        EXPECT_TRUE(game->objs().empty()) << c.box_name;
    }
}

TEST_F(GameObjsTest, APlacementNeedsAStaticAnimatedOrCompoundDescription) {
    // The first name has no description at all; the second has one, but of the dynamic kind, which
    // a placement can't use. Both must raise before anything joins the list.
    for (const char* name : {"none", "box_obj"}) {
        EXPECT_THROW(place(name, at(1, 1)), std::runtime_error) << name;
    }
    EXPECT_TRUE(game->objs().empty());
}

TEST_F(GameObjsTest, TheNecessaryActionHoldsTheMissionBackUntilItsObjectOpens) {
    creator.mission = boost::make_shared<Mission>();
    tasks->entries = 1;
    tasks->wanted = {"cup"};
    init_level({ObjPlacement("cup", "", {}, at(300, 300), "", {}, false, 0)}, {"t_open", "box"});
    const auto box = game->dyn_obj_by_id("box").lock();
    ASSERT_TRUE(box);
    // The box starts disabled because the necessary action names it; it can be opened only once
    // the tasks are done.
    EXPECT_FALSE(box->status().enable);
    // Throws away the ids posted during init, so the next call returns those of the click alone.
    creator.take_ids();
    // The last find: the object is taken and leaves at the end of the step.
    click_at(300, 300);
    EXPECT_EQ(creator.take_ids(), (std::vector<int>{ac::before_take_obj, ac::take_obj}));
    // Marks the list's only entry as found, so the coming step sees no task left and can turn to
    // the necessary action.
    tasks->take(0);
    // The cup still counts here: 2 before the step, 1 after it.
    EXPECT_EQ(game->objs().size(), 2u);
    update();
    EXPECT_EQ(game->objs().size(), 1u);
    EXPECT_TRUE(box->status().enable);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::dyn_obj_necessary_action});
    // All tasks are done, yet the mission stays in play, since the box is enabled but not opened.
    EXPECT_EQ(creator.mission->state(), Mission::in_play);
    update();
    EXPECT_TRUE(creator.take_ids().empty());  // enabled once
    // Both states of the box stand at 100;100, so this click hits it and moves it on. That fulfils
    // the necessary action and empties its id, and the next step can complete the mission.
    click_at(100, 100);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::dyn_obj_next_state});
    EXPECT_TRUE(tasks->necessary_action().m_dyn_obj_id.empty());
    update();
    EXPECT_EQ(creator.mission->state(), Mission::complete_state);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::mission_complete});
    // No fouls left: failure.
    creator.campaign.fouls = 0;
    // The step checks the fouls even after complete_state was reached, so a mission already
    // complete still turns to failed.
    update();
    EXPECT_EQ(creator.mission->state(), Mission::failed);
}

TEST_F(GameObjsTest, ClicksTakeItemsAndTaskObjectsAndCountBadClicks) {
    // The pointer is kept so that the item survives its removal from the game and can be asked for
    // its game() at the end.
    const auto item = place("key_obj", at(100, 100));
    const auto cup = place("cup", at(300, 300));
    struct Case {
        float x;
        bool refuse;
        std::vector<int> ids;
    };
    // The item is refused first, then taken.
    const Case cases[] = {
        {100, true, {ac::before_take_obj}},
        {100, false, {ac::before_take_obj, ac::take_obj}},
        {300, false, {ac::bad_click}},  // the cup is no task object
        {500, false, {ac::bad_click}},  // nothing there
    };
    // Captured by reference below, so each row can switch the answer without connecting a new
    // handler.
    bool refuse = false;
    // This handler joins the recorder on the same id instead of replacing it, as before_take_obj
    // still shows up in the expected ids. Actions are answered while they are being posted, so the
    // game sees allow == false as soon as the post returns.
    creator.client.connect(ac::before_take_obj, [&](tovik::game::logic::GameAction& a) {
        if (refuse) a.data<tovik::game::logic::GameActionBeforeTakeObj>()->allow = false;
    });
    creator.take_ids();
    for (const Case& c : cases) {
        refuse = c.refuse;
        // One number serves as both coordinates, since the two objects lie on the diagonal at
        // 100;100 and 300;300.
        click_at(c.x, c.x);
        EXPECT_EQ(creator.take_ids(), c.ids) << c.x << " " << c.refuse;
    }
    // The key comes with the take: the refused click gave none.
    ASSERT_EQ(creator.campaign.keys.size(), 1u);
    EXPECT_EQ(creator.campaign.keys[0].count, 1);
    update();
    ASSERT_EQ(game->objs().size(), 1u);
    EXPECT_EQ(game->objs()[0], cup);
    // Leaving the list also clears the object's link to the game, so an object held elsewhere
    // doesn't point to a game it has left.
    EXPECT_EQ(item->game(), nullptr);
}

TEST_F(GameObjsTest, PlanesAreCentredOnTheScreen) {
    tovik::kiln::app_config().bind_all();
    // The offset is half of screen minus plane, here for a screen of 1024 by 768: (1024 - 800) / 2
    // = 112 and (768 - 600) / 2 = 84. A plane wider than the screen gets a negative offset: (1024
    // - 1280) / 2 = -128.
    for (const auto& [size, offset] : {std::pair{std::string("800;600"), tovik::math::Vector2F(112, 84)},
                                       std::pair{std::string("1280;768"), tovik::math::Vector2F(-128, 0)}}) {
        init_level({}, {}, size);
        ASSERT_EQ(game->planes().size(), 1u);
        EXPECT_EQ(game->plane(0)->offset(), offset) << size;
    }
}

// A level whose necessary action names no dynamic object could never be won
// (and would log at every step): it is refused as it loads, by name.
TEST_F(GameObjsTest, ANecessaryActionNamingNoObjectOfTheLevelIsRefusedAtLoad) {
    creator.mission = boost::make_shared<Mission>();
    try {
        init_level({}, {"t_open", "nothing"});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The necessary action t_open names no dynamic object: nothing");
    }
    EXPECT_FALSE(game->started());
}

TEST_F(GameObjsTest, UpdatesRunOnlyWhileStartedAndNotPaused) {
    // Four updates are sent but only the first and the last count: 1.0 + 0.5 = 1.5. The second
    // falls into the pause, the third into the stopped state, and neither is made up for later.
    update(1.0f);
    game->pause();
    update(1.0f);
    game->resume();
    game->set_started(false);
    update(1.0f);
    game->set_started(true);
    update(0.5f);
    EXPECT_EQ(game->time(), 1.5f);
}

TEST_F(GameObjsTest, ARestoreKeepsOwnersAndEveryPointerToOneObject) {
    const auto box = add_dyn("box_obj", "box", {dyn_state("b0", at(1, 1)), dyn_state("b1", at(2, 2))});
    place("cup", at(300, 300), "box", {at(3, 3), at(4, 4)});
    // Moves the box to state 1 before saving, so a restore that merely rebuilt the first state
    // would be noticed.
    box->activate();
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    game->write_objs(out);
    // Building the objects filled the record; it is emptied so that only announcements made by the
    // restore are counted.
    added.clear();
    start();
    tovik::io::IStream in(&buffer);
    // Restoring takes two steps. Reading only rebuilds the list and the pointers between the
    // objects; attach_loaded_objs then ties them to the game, gives them shapes and announces them
    // to the creator. Until the second call, added stays empty.
    game->read_objs(in);
    ASSERT_TRUE(in.ok());
    EXPECT_TRUE(added.empty());
    game->attach_loaded_objs();
    EXPECT_EQ(added.size(), 2u);
    ASSERT_EQ(game->objs().size(), 2u);
    const auto back_box = boost::dynamic_pointer_cast<DynamicObj>(game->objs()[0]);
    const auto back_cup = boost::dynamic_pointer_cast<tovik::game::logic::MaterialObj>(game->objs()[1]);
    ASSERT_TRUE(back_box && back_cup);
    // Compares identity: the owner link must lead to the same box that stands in the list, not to
    // a second copy read from the stream.
    EXPECT_EQ(back_cup->owner().lock(), back_box);
    EXPECT_EQ(back_box->state_index(), 1);
    EXPECT_EQ(back_cup->game(), game.get());
    EXPECT_TRUE(back_cup->shape());
    update();
    // The box came back in state 1, so the step puts the cup at its second position, 4;4.
    EXPECT_EQ(back_cup->position(), at(4, 4));
}

TEST_F(GameObjsTest, ARestoredListRefusesOtherClassesAndEmptyPointers) {
    tovik::game::logic::Game other;
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    out.write_byte(std::uint8_t{0});
    out.write_count(1);
    // The stream itself is well formed; only the class is wrong, since a Mission is no object of a
    // level.
    tovik::io::write_shared(out, boost::make_shared<Mission>());
    tovik::io::IStream in(&buffer);
    EXPECT_THROW(other.read_objs(in), tovik::io::Failure);
    // A failed read leaves the list empty, so no half-restored entries remain.
    EXPECT_TRUE(other.objs().empty());

    // A second buffer is used because the failed read may have left bytes unread in the first.
    std::stringbuf empty_buffer;
    tovik::io::OStream empty_out(&empty_buffer);
    empty_out.write_byte(std::uint8_t{0});
    empty_out.write_count(1);
    // A null shared pointer can be written like any other, so the list has to refuse it on
    // reading.
    tovik::io::write_shared(empty_out, boost::shared_ptr<tovik::game::logic::Obj>());
    tovik::io::IStream empty_in(&empty_buffer);
    EXPECT_THROW(other.read_objs(empty_in), tovik::io::Failure);
    EXPECT_TRUE(other.objs().empty());
}

}  // namespace

namespace {

using namespace logic_test;

TEST_F(LevelObjsTest, AResetEmptiesTheCallbacksAndStopsTheGameButKeepsTheObjects) {
    add_static("cup", "cup.png");
    const auto cup = place("cup", at(5, 5));
    game->set_mission(boost::make_shared<tovik::game::logic::Mission>());
    // Gives the game a time other than zero, so the zero after the reset is a real change.
    update(1.0f);
    game->reset();
    EXPECT_FALSE(game->started());
    EXPECT_EQ(game->time(), 0.0f);
    EXPECT_FALSE(game->mission());
    EXPECT_EQ(game->objs().size(), 1u);
    creator.take_ids();
    // Neither a change to the object nor an action posted directly reaches the recorder, because
    // the reset emptied the callback that carries them, although the cup is still on the list.
    cup->set_light_on(false);
    game->post_action(boost::make_shared<tovik::game::logic::GameAction>(3));
    EXPECT_TRUE(creator.take_ids().empty());
}

}  // namespace

namespace {

using namespace logic_test;

TEST_F(LevelObjsTest, TheObjectsOfAStepShareOneQueryUnderTheCursor) {
    add_dynamic("chest", true);
    std::vector<boost::shared_ptr<tovik::game::logic::DynamicObj>> chests;
    // The chests share one point under the cursor, so each of the three has reason to ask what
    // lies there.
    for (const char* id : {"a", "b", "c"}) chests.push_back(add_dyn("chest", id, {dyn_state("c0", at(100, 100))}));
    EXPECT_EQ(game->dyn_obj_at(1).lock(), chests[1]);
    // An index past the last dynamic object gives an expired pointer, not an error.
    EXPECT_TRUE(game->dyn_obj_at(3).expired());
    index();
    creator.cursor = {100, 100};
    // Zeroed last, so queries made during the setup aren't counted.
    creator.cursor_calls = 0;
    update();
    // The first query of a step is kept for the rest of it: three chests, one call.
    EXPECT_EQ(creator.cursor_calls, 1);
    EXPECT_EQ(game->cursor_kind(), tovik::game::logic::cursor_kind::lock_open);
    // Outside the step every query asks anew.
    game->objs_under_cursor();
    EXPECT_EQ(creator.cursor_calls, 2);
}

}  // namespace

namespace {

using namespace logic_test;

TEST_F(GameObjsTest, TheEditingModeKeepsOnlyTheDynamicObjects) {
    init_level({ObjPlacement("cup", "", {}, at(300, 300), "", {}, false, 0)});
    ASSERT_EQ(game->objs().size(), 2u);
    // Holds the cup beyond its removal, so its cleared game link can be checked.
    const auto cup = game->objs()[1];
    // The switch works at once: the cup is gone without an update in between.
    game->set_mode(tovik::game::logic::Game::mode_edit);
    ASSERT_EQ(game->objs().size(), 1u);
    EXPECT_TRUE(boost::dynamic_pointer_cast<DynamicObj>(game->objs()[0]));
    EXPECT_EQ(cup->game(), nullptr);
    EXPECT_EQ(game->tasks_list(), tasks.get());
    game->set_mode(tovik::game::logic::Game::mode_play);
    EXPECT_EQ(game->objs().size(), 2u);
}

}  // namespace

namespace {

using namespace logic_test;
namespace ac = tovik::game::logic::action_id;

TEST_F(LevelObjsTest, MissesPostBadClicksAndTheThirdQuickOneIsAFoul) {
    struct Case {
        const char* name;
        bool counts;
        bool reset_on_foul;
        std::vector<std::vector<int>> clicks;  // the ids of each click
        float meter;                           // after the clicks
    };
    // A counted miss adds 2 to the meter, and a foul follows when it reaches 6, on the third
    // click. With the reset, the fourth click starts again from 0 and ends at 2. Without it the
    // meter climbs to 8, so the fourth click is a foul too. A miss that doesn't count is still
    // posted but leaves the meter at 0.
    const Case cases[] = {
        {"counted", true, true, {{ac::bad_click}, {ac::bad_click}, {ac::bad_click, ac::foul}, {ac::bad_click}}, 2},
        {"ghosts keep the meter", true, false,
         {{ac::bad_click}, {ac::bad_click}, {ac::bad_click, ac::foul}, {ac::bad_click, ac::foul}}, 8},
        {"the tutor's lesson", false, true, {{ac::bad_click}, {ac::bad_click}, {ac::bad_click}}, 0},
    };
    for (const Case& c : cases) {
        start();
        // Made inside the loop because its handler refers to the current row, which ends with the
        // round.
        tovik::game::logic::GamePacketClient answer(&creator.sender);
        answer.connect(ac::bad_click, [&](tovik::game::logic::GameAction& a) {
            // The action is posted before the meter is touched, so what a listener writes here
            // decides how this very click is treated.
            const auto data = a.data<tovik::game::logic::GameActionData_BadClick>();
            data->counts = c.counts;
            data->reset_on_foul = c.reset_on_foul;
        });
        creator.take_ids();
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            click_at(500, 500);
            EXPECT_EQ(creator.take_ids(), c.clicks[i]) << c.name << " click " << i;
        }
        EXPECT_EQ(game->bad_clicks().value(), c.meter) << c.name;
    }
    // Game time lowers the meter; a reset empties it.
    start();
    click_at(500, 500);
    click_at(500, 500);
    update(1.5f);
    // Two misses give 4, and the meter falls by 1 for each second of game time: 4 - 1.5 = 2.5.
    EXPECT_EQ(game->bad_clicks().value(), 2.5f);
    game->reset();
    EXPECT_EQ(game->bad_clicks().value(), 0.0f);
}

TEST_F(LevelObjsTest, AnItemWithoutCampaignDataGivesNoKey) {
    add_static("key_obj", "key.png", true);
    // Must be set before start(), when the game takes the campaign data from its creator.
    creator.with_campaign = false;
    start();
    place("key_obj", at(100, 100));
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    creator.take_ids();
    click_at(100, 100);
    // The take goes through with the same actions as usual; only the key is missing, and one line
    // is logged for it.
    EXPECT_EQ(creator.take_ids(), (std::vector<int>{ac::before_take_obj, ac::take_obj}));
    EXPECT_EQ(errors.text(), "EXPECT: m_campaign_data\n");
}

TEST_F(LevelObjsTest, AResetForgetsTheObjectsWaitingToLeave) {
    add_static("cup", "cup.png");
    const auto cup = place("cup", at(5, 5));
    game->erase_obj(cup.get());
    game->reset();
    // The reset stopped the game, and a stopped game ignores updates. Without this line the cup
    // would stay for the wrong reason and the test would prove nothing.
    game->set_started(true);
    update();
    EXPECT_EQ(game->objs().size(), 1u);
    EXPECT_EQ(cup->game(), game.get());
}

TEST_F(LevelObjsTest, AResetStartsTheCountsAgain) {
    // Sets values unlike the initial ones, so the expected numbers can only come from the reset.
    game->set_points(40);
    game->set_lifes(1);
    game->set_tip_charge(0.25f);
    game->reset();
    EXPECT_EQ(game->points(), 0);
    EXPECT_EQ(game->lifes(), 3);
    EXPECT_EQ(game->tip_charge(), 1.0f);
    EXPECT_EQ(game->tips_used(), 0);
    EXPECT_EQ(game->reserved_value(), std::numeric_limits<float>::infinity());
    EXPECT_FALSE(game->life_lost());
}

TEST_F(LevelObjsTest, TheGameIsSeededFromThePerformanceCounter) {
    platform::ManualClock clock(123456789);
    // The manual clock must be in place before the first Game is built, because the constructor
    // reads the counter and seeds the shared random generator.
    platform::ScopedClock scoped(clock);
    tovik::game::logic::Game first;
    const int a = platform::crt_rand();
    tovik::game::logic::Game second;
    // The clock stood still, so the second game set the same seed and the sequence began again.
    // Without a new seed this would be the second number of the old sequence.
    EXPECT_EQ(platform::crt_rand(), a);
    clock.advance_ns(1);
    tovik::game::logic::Game third;
    EXPECT_NE(platform::crt_rand(), a);
}

}  // namespace
