/*
 * Plays objects in a level through their clicks, cursors, owners and saved form. Helpers of the
 * fixture register descriptions and place objects by name; the tests then move the cursor, click
 * and update, and read the creator's recorded ids to see which actions followed. An object can be
 * tied to a dynamic object by id, and its positions are then paired with the owner's states by
 * index. Reading a saved level checks that pairing again.
 */
#include "logic/obj.h"

#include "tests/logic/level_objs_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"
#include "tovik/boost_io.h"
#include "tovik/stream_buf.h"

namespace {

using namespace logic_test;
namespace ac = tovik::game::logic::action_id;
namespace ck = tovik::game::logic::cursor_kind;

// Of the pictures set up here, match_box.png is given the key "fire". The cup stays without it,
// which lets a test show that held objects lacking the key are passed over.
class MaterialObjTest : public LevelObjsTest {
protected:
    MaterialObjTest() {
        add_static("lamp", "lamp.png");
        add_static("cup", "cup.png");
        add_static("match_box", "match_box.png");
        add_presentation("match_box.png").keys.add("fire");
    }
};

TEST_F(MaterialObjTest, ALightSourceWithoutAKeyTurnsOnOnceWhenItCannotBeTurnedOff) {
    add_light("lamp.png", "", false);
    const auto lamp = place("lamp", at(100, 100));
    EXPECT_EQ(cursor_at(100, 100), ck::turn_on);
    // take_ids empties the record as it returns it, so this call discards earlier ids and the next
    // one shows the click alone.
    creator.take_ids();
    EXPECT_TRUE(lamp->on_click());
    EXPECT_TRUE(lamp->light_on());
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::light_source_change});
    EXPECT_EQ(cursor_at(100, 100), ck::pointer);  // lit, no turning off
    EXPECT_FALSE(lamp->on_click());
    EXPECT_TRUE(creator.take_ids().empty());
}

TEST_F(MaterialObjTest, ALightSourceWithAKeySpendsTheFirstMatchingKey) {
    add_light("lamp.png", "fire", true);
    add_static("torch", "torch.png");
    add_presentation("torch.png").keys.add("fire");
    const auto lamp = place("lamp", at(100, 100));
    // Without the key: no cursor, and the click does nothing.
    EXPECT_EQ(cursor_at(100, 100), ck::pointer);
    EXPECT_FALSE(lamp->on_click());
    hold("cup");
    hold("match_box");
    // The torch carries "fire" too but was picked up after the match box, so the match box is
    // spent and the torch stays.
    hold("torch");
    EXPECT_EQ(cursor_at(100, 100), ck::match);
    creator.take_ids();
    game->on_click();
    EXPECT_TRUE(lamp->light_on());
    EXPECT_FALSE(holds("match_box"));
    EXPECT_TRUE(holds("torch"));
    EXPECT_TRUE(holds("cup"));
    // The click was used: no bad click.
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::light_source_change});
    EXPECT_EQ(cursor_at(100, 100), ck::turn_off);
    EXPECT_TRUE(lamp->on_click());
    EXPECT_FALSE(lamp->light_on());
}

TEST_F(MaterialObjTest, OnlyTheFirstLiveObjectUnderTheCursorAsksForACursor) {
    add_light("lamp.png", "", false);
    const auto below = place("lamp", at(100, 100, 0));
    EXPECT_EQ(cursor_at(100, 100), ck::turn_on);
    // The cup at 105 still covers (100, 100) and lies in front. It asks for no cursor of its own,
    // yet it blocks the lamp's.
    auto above = place("cup", at(105, 100, 1));
    EXPECT_EQ(cursor_at(100, 100), ck::pointer);
    // The object above leaves the level.
    game->erase_obj(above.get());
    // The test's own reference has to go as well, since holding it would keep the cup alive after
    // its removal.
    above.reset();
    update();
    EXPECT_EQ(cursor_at(100, 100), ck::turn_on);
    // Nothing under the cursor.
    EXPECT_EQ(cursor_at(500, 500), ck::pointer);
}

TEST_F(MaterialObjTest, ObjectsOnADynamicObjectFollowItsStates) {
    add_dynamic("chest", true);
    const auto chest = add_dyn("chest", "c1", {dyn_state("c0.png", at(10, 10)), dyn_state("c1.png", at(20, 20))});
    // The list holds one position per chest state: (11, 11) for state 0 and (21, 21) for state 1.
    // The position (1, 1) is replaced at the next update.
    const auto cup = place("cup", at(1, 1), "c1", {at(11, 11), at(21, 21)});
    EXPECT_EQ(cup->owner().lock(), chest);
    EXPECT_EQ(cup->positions(), (std::vector<tovik::game::logic::Position>{at(11, 11), at(21, 21)}));
    update();
    EXPECT_EQ(cup->position(), at(11, 11));
    chest->activate();
    update();
    EXPECT_EQ(cup->position(), at(21, 21));
    // A list shorter than the owner's states keeps the object where it is.
    const auto short_list = place("lamp", at(3, 3), "c1", {at(4, 4)});
    // The chest is in state 1 by now, and the list has an entry for index 0 alone.
    update();
    EXPECT_EQ(short_list->position(), at(3, 3));
    // An unknown owner id gives no owner.
    EXPECT_TRUE(place("lamp", at(5, 5), "none", {at(6, 6)})->owner().expired());
}

TEST_F(MaterialObjTest, TheBoxTakesOutTheWindowOriginAndThePlaneOffset) {
    game->set_windows({tovik::math::Rect2F(0, 0, 1024, 768), tovik::math::Rect2F(30, 40, 100, 100)});
    game->planes().push_back(boost::make_shared<tovik::game::logic::Plane>(tovik::math::Vector2F(-100, 0), 1224, 768));
    tovik::game::logic::Position position = at(200, 100);
    position.m_window = 1;
    position.m_plane = 1;
    const auto cup = place("cup", position);
    // The centre is 200 - 30 - (-100) = 270 across and 100 - 40 - 0 = 60 down, and the shape
    // reaches 10 units each way.
    EXPECT_EQ(cup->rect(), (tovik::game::logic::MaterialObj::Box{260, 50, 280, 70}));
    // A position naming no window or no plane has the empty box.
    for (auto [window, plane] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}}) {
        position.m_window = window;
        position.m_plane = plane;
        EXPECT_EQ(place("cup", position)->rect(), tovik::game::logic::MaterialObj::Box{}) << window << " " << plane;
    }
    // Without a shape too.
    tovik::game::logic::StaticObj detached;
    EXPECT_EQ(detached.rect(), tovik::game::logic::MaterialObj::Box{});
}

TEST_F(MaterialObjTest, AnOwnerGoneBeforeTheSaveIsStoredEmpty) {
    add_dynamic("chest", true);
    auto chest = boost::make_shared<tovik::game::logic::DynamicObj>();
    chest->set_states({dyn_state("c0.png", at(1, 1))});
    tovik::game::logic::StaticObj cup;
    cup.set_name("cup");
    cup.set_owner(chest, {at(1, 1)});
    // This was the sole owning pointer. The cup refers to the chest weakly, so at the save its
    // owner has expired, while its one owner position is still written.
    chest.reset();
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    out.write_object(&cup);
    tovik::io::IStream in(&buffer);
    std::unique_ptr<tovik::io::Object> read(in.read_object());
    ASSERT_TRUE(in.ok());
    const auto* back = dynamic_cast<tovik::game::logic::StaticObj*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name(), "cup");
    EXPECT_TRUE(back->owner().expired());
    EXPECT_EQ(back->owner_positions().size(), 1u);
    EXPECT_EQ(back->game(), nullptr);
}

}  // namespace

namespace {

using namespace logic_test;

TEST_F(LevelObjsTest, AnOwnerWithAnotherNumberOfStatesFailsTheStream) {
    add_static("cup", "cup.png");
    add_dynamic("chest", true);
    add_dyn("chest", "c", {dyn_state("c0", at(1, 1)), dyn_state("c1", at(2, 2))});
    const auto cup = place("cup", at(5, 5), "c", {at(3, 3), at(4, 4)});
    std::stringbuf good;
    tovik::io::OStream out(&good);
    game->write_objs(out);
    // The same list with one owner position (each position is written
    // alone in the same form).
    auto positions_bytes = [](std::vector<tovik::game::logic::Position> positions) {
        std::stringbuf b;
        tovik::io::OStream o(&b);
        tovik::game::logic::write_positions(o, positions);
        return b.str();
    };
    std::string bytes = good.str();
    const std::string two = positions_bytes({at(3, 3), at(4, 4)});
    // The owner positions (3, 3) and (4, 4) differ from the other positions in this level, so the
    // search finds the cup's list. The replacement leaves one position against a chest with two
    // states.
    const auto found = bytes.find(two);
    ASSERT_NE(found, std::string::npos);
    bytes.replace(found, two.size(), positions_bytes({at(3, 3)}));
    start();
    {
        std::stringbuf buffer(good.str());
        tovik::io::IStream in(&buffer);
        // The unchanged bytes must load, which ties the later failure to the altered list.
        EXPECT_NO_THROW(game->read_objs(in));
    }
    std::stringbuf buffer(bytes);
    tovik::io::IStream in(&buffer);
    EXPECT_THROW(game->read_objs(in), tovik::io::Failure);
}

}  // namespace
