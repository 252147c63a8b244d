/*
 * Follows an object with several states through clicks, movements, locks, the separate window and
 * saving. The fixture registers two kinds of object and a key, and the tests act through clicks,
 * updates and the callbacks carried by posted actions, then compare state indices and action ids.
 * Unlocking takes several steps: the click posts an action, its callback reports that the effect
 * is over, and the next update changes the state. The callbacks may outlive the object and the
 * game, so that case is tested too.
 */
#include "logic/dynamic_obj.h"

#include "tests/logic/level_objs_fixture.h"
#include "tests/tovik/log_capture.h"
#include "tovik/movement.h"
#include "tovik/stream_buf.h"

namespace {

using namespace logic_test;
namespace ac = tovik::game::logic::action_id;
namespace ck = tovik::game::logic::cursor_kind;
using tovik::game::logic::DynamicObj;
using tovik::game::logic::DynObjState;

class DynamicObjTest : public LevelObjsTest {
protected:
    // The flag decides what follows the last state: the door (false) stays there, the wheel (true)
    // goes back to the first.
    DynamicObjTest() {
        add_dynamic("door", false);
        add_dynamic("wheel", true);
        add_static("key_obj", "key.png");
        add_presentation("key.png").keys.add("brass");
    }

    // All states stand at the same point, so a click at (100, 100) hits the object whichever state
    // it is in. With the defaults no state uses the separate window; otherwise window_state is the
    // index of the one that does.
    std::vector<DynObjState> states(int n, bool window_at = false, int window_state = -1) {
        std::vector<DynObjState> result;
        for (int i = 0; i < n; ++i)
            result.push_back(dyn_state("s" + std::to_string(i), at(100, 100), window_at && i == window_state));
        return result;
    }
    // Clicks where the object is now, since a movement or a new state can shift it.
    void click(const boost::shared_ptr<DynamicObj>& obj) {
        click_at(obj->position().m_point.x, obj->position().m_point.y);
    }
};

TEST_F(DynamicObjTest, ClicksWalkTheStatesUntilTheFinalOne) {
    struct Case {
        const char* name;
        int states;
        std::vector<int> indices;  // after each click
        std::vector<bool> bad;     // whether the click was a bad click
    };
    const Case cases[] = {
        {"door", 2, {1, 1, 1}, {false, true, true}},
        {"wheel", 3, {1, 2, 0, 1}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        // Each case begins with an empty level, so the wheel does not share its place with the
        // door.
        start();
        const auto obj = add_dyn(c.name, "d", states(c.states));
        creator.take_ids();
        for (std::size_t i = 0; i < c.indices.size(); ++i) {
            click(obj);
            EXPECT_EQ(obj->state_index(), c.indices[i]) << c.name << " click " << i;
            EXPECT_EQ(creator.take_ids(), std::vector<int>{c.bad[i] ? ac::bad_click : ac::dyn_obj_next_state})
                << c.name << " click " << i;
        }
        // On reaching its final state the door is disabled, while the wheel stays enabled. Three
        // states stand for the wheel here.
        EXPECT_EQ(obj->status().enable, c.states == 3) << c.name;
    }
    // In the editing mode no state is final.
    start();
    game->set_mode(tovik::game::logic::Game::mode_edit);
    game->set_windows({tovik::math::Rect2F(0, 0, 1024, 768)});
    game->planes().push_back(boost::make_shared<tovik::game::logic::Plane>(tovik::math::Vector2F(0, 0), 1024.0f, 768.0f));
    const auto door = add_dyn("door", "d", states(2));
    // The door would stop at 1 when played; here it goes back to 0 and on again.
    for (int expected : {1, 0, 1}) {
        click(door);
        EXPECT_EQ(door->state_index(), expected);
    }
}

TEST_F(DynamicObjTest, AMovementIsPlayedBeforeTheNextState) {
    auto moving = states(2);
    // One second from (100, 100) to (200, 150), while alpha falls from 1 to 0.
    moving[0].movement.positions = {{0.0f, {100, 100}}, {1.0f, {200, 150}}};
    moving[0].movement.alphas = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    const auto obj = add_dyn("door", "d", moving);
    // Supplies the expected positions. It is advanced in the same steps of 0.3 as the object,
    // which is what allows the exact comparison of floats below.
    tovik::g::InterpolatorsManager reference;
    reference.set_movement(moving[0].movement);
    reference.restart();
    click(obj);
    EXPECT_EQ(obj->status().phase, DynamicObj::Status::moving);
    EXPECT_FALSE(obj->status().enable);
    creator.take_ids();
    click(obj);  // ignored while it moves
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::bad_click});
    for (int step = 0; step < 4; ++step) {  // 0.3, 0.6, 0.9, 1.2
        // The fourth update passes the end at 1.0, and the object is expected to stay where it was
        // at 0.9, so the reference is not advanced with it.
        if (step < 3) reference.update(0.3f);
        update(0.3f);
        EXPECT_EQ(obj->position().m_point.x, reference.current_position().x) << step;
        EXPECT_EQ(obj->position().m_point.y, reference.current_position().y) << step;
        EXPECT_EQ(obj->position().m_params.m_alpha, reference.current_alpha()) << step;
        EXPECT_EQ(obj->state_index(), 0);
    }
    EXPECT_GT(obj->position().m_point.x, 190.0f);
    // The update that ended the movement left state 0 in place; the next one moves to state 1 and
    // its own position.
    update(0.3f);
    EXPECT_EQ(obj->state_index(), 1);
    EXPECT_EQ(obj->status().phase, DynamicObj::Status::at_rest);
    EXPECT_EQ(obj->position(), moving[1].position);
}

TEST_F(DynamicObjTest, AKeyLockedObjectOpensWithTheKeyAfterTheUnlockEffect) {
    auto obj = add_dyn("wheel", "d", states(2));
    obj->set_key_name("key_obj");
    EXPECT_EQ(cursor_at(100, 100), ck::lock);
    creator.take_ids();
    click(obj);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::bad_click});
    EXPECT_TRUE(obj->status().locked);
    hold("key_obj");
    // The click spends the key and lifts the lock but does not change the state. The object stays
    // disabled until the effect reports back.
    click(obj);
    EXPECT_FALSE(holds("key_obj"));
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::dyn_obj_unlock});
    EXPECT_FALSE(obj->status().locked);
    EXPECT_FALSE(obj->status().enable);
    EXPECT_TRUE(obj->awaiting_unlock());
    update();
    EXPECT_EQ(obj->state_index(), 0);  // waits for the effect
    ASSERT_EQ(creator.unlocks.size(), 1u);
    EXPECT_EQ(creator.unlocks[0]->obj, obj.get());
    // The callback just marks the activation as pending; the state changes in the update that
    // follows.
    EXPECT_TRUE(creator.unlocks[0]->on_opened());
    EXPECT_TRUE(obj->activation_pending());
    update();
    EXPECT_EQ(obj->state_index(), 1);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::dyn_obj_next_state});
    EXPECT_EQ(cursor_at(100, 100), ck::lock_open);
}

TEST_F(DynamicObjTest, AHandlerMayFinishTheUnlockAtOnce) {
    const auto obj = add_dyn("wheel", "d", states(2));
    obj->set_key_name("key_obj");
    hold("key_obj");
    creator.client.connect(ac::dyn_obj_unlock, [](tovik::game::logic::GameAction& a) {
        auto data = a.data<tovik::game::logic::GameActionDynObjUnlock>();
        // The callback runs while the click is still being handled, and its answer becomes the
        // handled mark. The object must already be able to take the completion at this point.
        data->handled = data->on_opened();
    });
    click(obj);
    EXPECT_FALSE(obj->awaiting_unlock());
    update();
    EXPECT_EQ(obj->state_index(), 1);
}

TEST_F(DynamicObjTest, AMiniGameLockOpensWhenTheMiniGameIsWon) {
    const auto obj = add_dyn("wheel", "d", states(2));
    obj->set_mini_game("gears", "g1");
    click(obj);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::run_mini_game});
    ASSERT_EQ(creator.mini_games.size(), 1u);
    EXPECT_EQ(creator.mini_games[0]->mini_game_type, "gears");
    EXPECT_EQ(creator.mini_games[0]->mini_game_id, "g1");
    // A mini-game closed unsolved changes nothing; the object may start it
    // again.
    creator.mini_games[0]->on_complete(false);
    EXPECT_TRUE(creator.take_ids().empty());
    EXPECT_TRUE(obj->status().locked);
    EXPECT_TRUE(obj->status().enable);
    // The same callback can be called again after a loss. A win posts the unlock action just as a
    // key does, and from there the steps are the same.
    creator.mini_games[0]->on_complete(true);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::dyn_obj_unlock});
    creator.unlocks.at(0)->on_opened();
    update();
    EXPECT_EQ(obj->state_index(), 1);
}

TEST_F(DynamicObjTest, CompletionsAfterTheObjectOrTheGameIsGoneDoNothing) {
    auto obj = add_dyn("wheel", "d", states(2));
    obj->set_mini_game("gears", "g1");
    click(obj);
    ASSERT_EQ(creator.mini_games.size(), 1u);
    // Copied so that the callbacks remain when the creator's records are cleared below.
    const auto mini_game_done = creator.mini_games[0]->on_complete;
    creator.mini_games[0]->on_complete(true);
    ASSERT_EQ(creator.unlocks.size(), 1u);
    const auto opened = creator.unlocks[0]->on_opened;
    creator.unlocks.clear();
    creator.mini_games.clear();
    // The game goes; something else still holds the object.
    game.reset();
    // The object outlives its game and must not keep a pointer to it.
    EXPECT_EQ(obj->game(), nullptr);
    // With the game gone a completion is refused, and no activation is left pending.
    EXPECT_FALSE(opened());
    mini_game_done(true);
    EXPECT_FALSE(obj->activation_pending());
    // The object goes too.
    obj.reset();
    // The callbacks do not keep the object alive, so they have to notice that it is gone before
    // using it.
    EXPECT_FALSE(opened());
    mini_game_done(true);
}

TEST_F(DynamicObjTest, ASaveBetweenTheUnlockAndItsCompletionOpensAtTheFirstUpdate) {
    const auto obj = add_dyn("wheel", "d", states(2));
    obj->set_key_name("key_obj");
    hold("key_obj");
    click(obj);
    ASSERT_TRUE(obj->awaiting_unlock());
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    game->write_objs(out);
    // A new level stands for a later session; the callback of the unlock in progress is not part
    // of the stream.
    start();
    tovik::io::IStream in(&buffer);
    game->read_objs(in);
    ASSERT_TRUE(in.ok());
    game->attach_loaded_objs();
    ASSERT_EQ(game->objs().size(), 1u);
    const auto back = boost::dynamic_pointer_cast<DynamicObj>(game->objs()[0]);
    ASSERT_TRUE(back);
    // No effect will report back to the loaded object, so it does not go on waiting. It comes back
    // enabled, and the first update opens it.
    EXPECT_FALSE(back->awaiting_unlock());
    EXPECT_TRUE(back->status().enable);
    update();
    EXPECT_EQ(back->state_index(), 1);
}

TEST_F(DynamicObjTest, AStateInTheSeparateWindow) {
    // Of the states 0, 1 and 2, the middle one is shown in the separate window.
    const auto chest = add_dyn("wheel", "chest", states(3, true, 1));
    add_static("cup", "cup.png");
    const auto outside = place("cup", at(400, 400));
    // The next state opens the window: the magnifier.
    EXPECT_EQ(cursor_at(100, 100), ck::magnify);
    click(chest);
    EXPECT_EQ(game->dyn_obj_in_separate_window().lock(), chest);
    EXPECT_FALSE(game->is_in_active_window(outside.get()));
    EXPECT_TRUE(game->is_in_active_window(chest.get()));
    // No hint over the open object, and a click on it advances nothing.
    EXPECT_EQ(cursor_at(100, 100), ck::pointer);
    creator.take_ids();
    // The window belongs to the current state, so this click lands inside it and counts as a bad
    // one.
    click(chest);
    EXPECT_EQ(chest->state_index(), 1);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::bad_click});
    // A click outside the window activates the open object: it leaves the
    // state, the window closes and its shape is reset.
    click_at(400, 400);
    EXPECT_EQ(chest->state_index(), 2);
    EXPECT_TRUE(game->dyn_obj_in_separate_window().expired());
    EXPECT_EQ(creator.shapes.at(chest.get())->resets, 1);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::dyn_obj_next_state});
}

TEST_F(DynamicObjTest, AnotherObjectOpeningItsWindowClosesTheFirst) {
    const auto first = add_dyn("wheel", "a", states(3, true, 1));
    const auto second = add_dyn("wheel", "b", states(3, true, 1));
    // Goes from state 0 to state 1, which opens the window.
    first->activate();
    ASSERT_EQ(game->dyn_obj_in_separate_window().lock(), first);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    second->activate();
    // The first object is moved on from 1 to 2 before the second takes its place, and this
    // exchange logs nothing.
    EXPECT_EQ(first->state_index(), 2);
    EXPECT_EQ(game->dyn_obj_in_separate_window().lock(), second);
    EXPECT_EQ(errors.text(), "");
    // Clearing for an object not shown only logs.
    game->clear_dyn_obj_in_separate_window(first.get());
    EXPECT_EQ(errors.text(), "EXPECT: m_dyn_obj_in_separate_window.lock().get() == obj\n");
    EXPECT_EQ(game->dyn_obj_in_separate_window().lock(), second);
}

TEST_F(DynamicObjTest, EnablingPostsTheNecessaryActionOnce) {
    const auto obj = add_dyn("wheel", "d", states(2));
    creator.take_ids();
    // The object starts enabled, so this changes nothing and posts nothing.
    obj->set_enabled(true);
    EXPECT_TRUE(creator.take_ids().empty());
    obj->set_enabled(false);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // Activating a disabled object is refused with a message and leaves the state alone.
    obj->activate();
    EXPECT_EQ(errors.text(), "EXPECT: m_state.enable\n");
    EXPECT_EQ(obj->state_index(), 0);
    obj->set_enabled(true);
    obj->set_enabled(true);
    // Two calls give one action: it is posted on the change from disabled to enabled.
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::dyn_obj_necessary_action});
}

TEST_F(DynamicObjTest, AStateIndexOutsideTheStatesFailsTheStream) {
    DynamicObj obj;
    obj.set_states(states(3));
    obj.next_state();
    obj.next_state();
    ASSERT_EQ(obj.state_index(), 2);
    std::stringbuf full;
    {
        tovik::io::OStream out(&full);
        out.write_object(&obj);
    }
    // Writes a list of n states by itself, so that the same bytes can be found inside the whole
    // object and exchanged for a shorter list.
    auto states_bytes = [&](int n) {
        std::stringbuf b;
        tovik::io::OStream out(&b);
        tovik::game::logic::write_states(out, states(n));
        return b.str();
    };
    const std::string three = states_bytes(3);
    // The stored index is 2, which is outside a list of one state and outside an empty one.
    for (int n : {1, 0}) {
        std::string bytes = full.str();
        const auto at_states = bytes.find(three);
        ASSERT_NE(at_states, std::string::npos);
        bytes.replace(at_states, three.size(), states_bytes(n));
        std::stringbuf buffer(bytes);
        tovik::io::IStream in(&buffer);
        EXPECT_THROW(std::unique_ptr<tovik::io::Object>(in.read_object()), tovik::io::Failure) << n;
    }
    // The unchanged bytes are read without failure, which ties the exceptions above to the
    // shortened lists.
    std::stringbuf buffer(full.str());
    tovik::io::IStream in(&buffer);
    std::unique_ptr<tovik::io::Object> read(in.read_object());
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(dynamic_cast<DynamicObj&>(*read).state_index(), 2);
}

}  // namespace

namespace {

using namespace logic_test;

TEST_F(LevelObjsTest, ADynamicObjectWithoutStatesIsNotBuiltAndAStatelessOneDoesNothing) {
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // A description with no states gives null and adds nothing to the game.
    EXPECT_FALSE(add_dyn("door", "d", {}));
    EXPECT_EQ(errors.text(), "EXPECT: !desc.states.empty()\n");
    EXPECT_TRUE(game->objs().empty());
    // One read or built some other way stays where it is.
    auto stateless = boost::make_shared<tovik::game::logic::DynamicObj>();
    game->add_obj(stateless);
    // Puts the cursor on the object, so the update below runs with it pointed at.
    creator.cursor = stateless->position().m_point;
    // With no states there is nothing to move to, and the index must stay 0 through this call and
    // the update.
    stateless->next_state();
    update();
    EXPECT_EQ(stateless->state_index(), 0);
}

}  // namespace
