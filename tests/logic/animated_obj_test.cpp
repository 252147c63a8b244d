/*
 * Drives an animated pot through its states: a click starts the current state's animation, clock
 * steps run it to its end, and the checks read the pot's picture, the game's object list and the
 * recorded animation payloads. A state may make another object as it ends, and that object can
 * hold the pot back. The later tests write objects to a stream and compare what is read back. A
 * description has to be registered before an object is placed from it, and objects that were read
 * have to be attached before use.
 */
#include "logic/animated_obj.h"

#include "tests/logic/level_objs_fixture.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"
#include "tovik/stream_buf.h"

namespace {

using namespace logic_test;
namespace ac = tovik::game::logic::action_id;
namespace ck = tovik::game::logic::cursor_kind;
using tovik::game::logic::AnimatedObj;
using tovik::game::logic::AnimatedObjData;

// Keeps the payload of each animation action, so a test can check after a click what the pot asked
// to have played.
class AnimatedObjTest : public LevelObjsTest {
protected:
    AnimatedObjTest() {
        add_static("coin", "coin.png");
        creator.client.connect(ac::animation, [this](tovik::game::logic::GameAction& a) {
            animations.push_back(a.data<tovik::game::logic::GameActionAnimation>());
        });
    }

    // States A (2 s, makes `made`, disable_parent) and B (animation `b`).
    boost::shared_ptr<AnimatedObj> add_pot(const std::string& b_animation, const std::string& made = "coin") {
        auto data = boost::make_shared<AnimatedObjData>();
        data->set_name("pot");
        AnimatedObjData::State a;
        a.presentation = "pot_a.png";
        a.animation = "pot_a_anim";
        a.animation_time = 2.0f;
        a.obj_new_name = made;
        // Added to the pot's own position: a pot at 100, 100 puts its coin at 105, 95.
        a.obj_new_position_delta = {5, -5};
        // This is what makes the pot refuse to play while the coin it made is still in the level.
        a.obj_new_limitation = AnimatedObjData::limitation_disable_parent;
        AnimatedObjData::State b;
        b.presentation = "pot_b.png";
        b.animation = b_animation;
        b.animation_time = 1.0f;
        data->state_list().states = {a, b};
        data->state_list().current_index = 0;
        // Has to come before place, which is given just the name.
        creator.objs.data().objects["pot"] = data;
        // The cast gives null if something other than an animated object was placed, so callers
        // assert the result before they use it.
        return boost::dynamic_pointer_cast<AnimatedObj>(place("pot", at(100, 100, 3)));
    }

    std::vector<boost::shared_ptr<tovik::game::logic::GameActionAnimation>> animations;
};

TEST_F(AnimatedObjTest, AnAnimationEndsInTheNextStateAndMakesItsObject) {
    const auto pot = add_pot("");
    ASSERT_TRUE(pot);
    EXPECT_EQ(pot->presentation_curr_name(), "pot_a.png");
    // Moves the clock off zero, so that the end time checked below, 10 + 2 = 12, cannot be
    // mistaken for the bare duration.
    update(10.0f);
    EXPECT_EQ(cursor_at(100, 100), ck::lock_open);
    // Clears the ids recorded up to here, so the next take_ids shows what the click alone sent.
    creator.take_ids();
    click_at(100, 100);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::animation});
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations[0]->animation, "pot_a_anim");
    EXPECT_EQ(animations[0]->position, at(100, 100, 3));
    EXPECT_EQ(animations[0]->animation_time, 2.0f);
    // While the animation plays the pot has no picture of its own; the next state's picture comes
    // when it ends.
    EXPECT_EQ(pot->presentation_curr_name(), "");
    EXPECT_EQ(pot->animation_end(), 12.0f);
    // The clock is at 11.5, still short of 12. The step of 0.5 below reaches the end exactly, as
    // these values have no rounding in a float.
    update(1.5f);
    EXPECT_TRUE(pot->animating());
    EXPECT_EQ(game->objs().size(), 1u);
    update(0.5f);
    EXPECT_FALSE(pot->animating());
    EXPECT_EQ(pot->presentation_curr_name(), "pot_b.png");
    ASSERT_EQ(game->objs().size(), 2u);
    const auto coin = boost::dynamic_pointer_cast<tovik::game::logic::StaticObj>(game->objs()[1]);
    ASSERT_TRUE(coin);
    // The delta gives 100 + 5 and 100 - 5, and the third value is one more than the pot's 3.
    EXPECT_EQ(coin->position(), at(105, 95, 4));
    EXPECT_EQ(coin->placement().m_score_group, -1);
    EXPECT_EQ(coin->shadow_name(), "shadow");
    // The entry for state A refers to the very object in the game's list. It has to be locked
    // first, so it does not keep the coin alive.
    EXPECT_EQ(pot->new_objs()[0].obj.lock(), coin);
    EXPECT_EQ(pot->new_objs()[0].count, 1);
    // B has no animation: no hint, and the click is a bad one.
    EXPECT_FALSE(pot->can_play());
    EXPECT_EQ(cursor_at(95, 100), ck::pointer);
}

// The block is checked in both forms, can_play and the result of on_click, and then lifted by
// removing the coin.
TEST_F(AnimatedObjTest, TheMadeObjectHoldsTheNextAnimationBackUntilItIsTaken) {
    const auto pot = add_pot("pot_b_anim");
    EXPECT_TRUE(pot->on_click());
    update(2.0f);
    ASSERT_EQ(game->objs().size(), 2u);
    EXPECT_FALSE(pot->can_play());
    EXPECT_FALSE(pot->on_click());
    // The coin is taken: B plays, and the cycle back to A makes no coin.
    game->erase_obj(game->objs()[1].get());
    // Erasing is deferred, so a step of zero seconds lets the coin leave the list without moving
    // the clock.
    update(0.0f);
    ASSERT_EQ(game->objs().size(), 1u);
    EXPECT_TRUE(pot->can_play());
    EXPECT_TRUE(pot->on_click());
    update(1.0f);
    EXPECT_EQ(pot->presentation_curr_name(), "pot_a.png");
    EXPECT_TRUE(pot->on_click());
    update(2.0f);
    EXPECT_EQ(game->objs().size(), 1u);
    EXPECT_EQ(pot->presentation_curr_name(), "pot_b.png");
}

// The coin joins the object list while the game is stepping through it, so the list grows in the
// middle of the walk.
TEST_F(AnimatedObjTest, ASpawnDuringTheWalkUpdatesFromTheNextStep) {
    const auto pot = add_pot("");
    // Objects after the pot still update in the step that made the coin.
    add_static("cup", "cup.png");
    // Placed after the pot, so the walk still has an object to visit once the coin has been added.
    const auto cup = place("cup", at(300, 300));
    pot->on_click();
    update(2.0f);
    ASSERT_EQ(game->objs().size(), 3u);
    // The coin is last, behind the pot and the cup, and already knows its game before its first
    // own step.
    EXPECT_EQ(game->objs()[2]->game(), game.get());
    update(0.1f);
    EXPECT_EQ(game->objs().size(), 3u);
}

TEST_F(AnimatedObjTest, MadeObjectsComeBackWithTheirMakerAndALengthMismatchFails) {
    const auto pot = add_pot("pot_b_anim");
    pot->on_click();
    update(2.0f);
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    game->write_objs(out);
    const std::string bytes = buffer.str();
    // A fresh level, so the two objects counted below can come only from the bytes.
    start();
    {
        std::stringbuf in_buffer(bytes);
        tovik::io::IStream in(&in_buffer);
        game->read_objs(in);
        // Attaching follows reading, because the objects must be in the list first.
        game->attach_loaded_objs();
    }
    ASSERT_EQ(game->objs().size(), 2u);
    const auto back = boost::dynamic_pointer_cast<AnimatedObj>(game->objs()[0]);
    ASSERT_TRUE(back);
    // The link leads to the coin in the new list, not to a separate copy, so the coin still blocks
    // the pot.
    EXPECT_EQ(back->new_objs()[0].obj.lock(), game->objs()[1]);
    EXPECT_FALSE(back->can_play());

    // One made-object entry less than the states.
    AnimatedObj lone;
    AnimatedObjData::StateList list;
    list.states.resize(2);
    list.current_index = 0;
    lone.set_data(list);
    std::stringbuf good;
    tovik::io::OStream good_out(&good);
    good_out.write_object(&lone);
    // The same object with one made-object entry (each entry: an empty
    // holder, 8 bytes, and the count).
    std::string forged = good.str();
    // A count of 2, low byte first, then two entries of 12 bytes. The explicit lengths matter, as
    // a string built from a plain literal would stop at its first zero byte.
    const std::string two_entries = std::string("\x02\0\0\0", 4) + std::string("\0\0\0\0\0\0\0\0", 8) +
                                    std::string("\0\0\0\0", 4) + std::string("\0\0\0\0\0\0\0\0", 8) +
                                    std::string("\0\0\0\0", 4);
    const auto found = forged.find(two_entries);
    ASSERT_NE(found, std::string::npos);
    // Cuts 28 bytes to 16, while the state list elsewhere in the stream still has two states.
    forged.replace(found, two_entries.size(),
                   std::string("\x01\0\0\0", 4) + std::string("\0\0\0\0\0\0\0\0", 8) + std::string("\0\0\0\0", 4));
    std::stringbuf forged_buffer(forged);
    tovik::io::IStream in(&forged_buffer);
    EXPECT_THROW(std::unique_ptr<tovik::io::Object>(in.read_object()), tovik::io::Failure);
}

// A state that makes an object nothing describes as a placed object (no
// description, or a dynamic one) is reported as the object is placed and
// makes nothing; the animation still plays on to the next state.
TEST_F(AnimatedObjTest, AStateMakingAnUndescribedObjectIsReportedAtPlacementAndMakesNothing) {
    add_dynamic("door", false);
    for (const char* made : {"nothing", "door"}) {
        start();
        // Capturing starts before add_pot, because the report is written during placement.
        tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
        const auto pot = add_pot("pot_b_anim", made);
        ASSERT_TRUE(pot);
        EXPECT_NE(captured.text().find(std::string("The animated object pot makes ") + made), std::string::npos)
            << captured.text();
        // The name is emptied in the placed pot's states, so the end of the animation has nothing
        // to make.
        EXPECT_EQ(pot->states().states[0].obj_new_name, "") << made;
        update(10.0f);
        click_at(100, 100);
        EXPECT_NO_THROW(update(2.0f)) << made;
        EXPECT_FALSE(pot->animating());
        EXPECT_EQ(pot->presentation_curr_name(), "pot_b.png");
        EXPECT_EQ(game->objs().size(), 1u) << "nothing made: " << made;
    }
}

// An animated description without states (as the level data reads it: index
// 0) and a new object without data (index -1) are written and read alike.
TEST_F(AnimatedObjTest, AnObjectWithoutStatesIsReadBackAsWritten) {
    for (const std::int32_t index : {0, -1}) {
        AnimatedObj bare;
        AnimatedObjData::StateList list;
        list.current_index = index;
        bare.set_data(list);
        std::stringbuf buffer;
        tovik::io::OStream out(&buffer);
        out.write_object(&bare);
        std::stringbuf in_buffer(buffer.str());
        tovik::io::IStream in(&in_buffer);
        std::unique_ptr<tovik::io::Object> back;
        ASSERT_NO_THROW(back.reset(in.read_object())) << index;
        const auto* animated = dynamic_cast<const AnimatedObj*>(back.get());
        ASSERT_NE(animated, nullptr);
        EXPECT_TRUE(animated->new_objs().empty());
        std::stringbuf again;
        tovik::io::OStream again_out(&again);
        again_out.write_object(animated);
        // Comparing the bytes of a second write shows that the index survived too, -1 included.
        EXPECT_EQ(again.str(), buffer.str()) << index;
    }
}

}  // namespace
