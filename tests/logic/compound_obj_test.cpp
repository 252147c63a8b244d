/*
 * Covers an object completed by applying held items to it one after another, each changing its
 * picture. The fixture registers the description and its first presentation, then places the
 * object, and the tests click on it and compare the posted action ids, cursors and remaining
 * parts. Further tests look at the special names found in the objects data and at the bytes the
 * object is streamed as.
 */
#include "logic/compound_obj.h"

#include "tests/logic/level_objs_fixture.h"
#include "tovik/stream_buf.h"

namespace {

using namespace logic_test;
namespace ac = tovik::game::logic::action_id;
namespace ck = tovik::game::logic::cursor_kind;
using tovik::game::logic::CompoundObj;
using tovik::game::logic::CompoundObjData;

class CompoundObjTest : public LevelObjsTest {
protected:
    // The order of the parts is the order in which the items are accepted. The description and its
    // picture are registered before placing. The cast gives null if the placed object is of
    // another kind.
    boost::shared_ptr<CompoundObj> add_candlestick(std::vector<CompoundObjData::State> parts) {
        auto data = boost::make_shared<CompoundObjData>();
        data->set_name("candlestick");
        data->set("stick.png", std::move(parts));
        creator.objs.data().objects["candlestick"] = data;
        add_presentation("stick.png");
        return boost::dynamic_pointer_cast<CompoundObj>(place("candlestick", at(100, 100)));
    }
};

TEST_F(CompoundObjTest, EachHeldItemAddsThePartAndChangesThePicture) {
    add_static("candle", "candle.png", true);
    add_static("wick", "wick.png", true);
    const auto obj = add_candlestick({{"candle", "with_candle.png"}, {"wick", "with_wick.png"}});
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->presentation_curr_name(), "stick.png");
    // The next item is not held: no hint, a bad click.
    EXPECT_EQ(cursor_at(100, 100), ck::pointer);
    // Drops the ids posted so far, so the comparison after the click sees just what the click
    // caused.
    creator.take_ids();
    click_at(100, 100);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::bad_click});
    // The wick belongs to the second part, so holding it gives no hint while the candle is still
    // awaited.
    hold("wick");
    EXPECT_EQ(cursor_at(100, 100), ck::pointer);
    hold("candle");
    EXPECT_EQ(cursor_at(100, 100), ck::attach);
    creator.take_ids();
    click_at(100, 100);
    EXPECT_EQ(creator.take_ids(), std::vector<int>{ac::compound_obj_changed});
    EXPECT_FALSE(holds("candle"));
    EXPECT_EQ(obj->presentation_curr_name(), "with_candle.png");
    ASSERT_EQ(obj->parts().size(), 1u);
    // The wick has been held since before the candle, and now its part is first in line.
    click_at(100, 100);
    EXPECT_TRUE(obj->parts().empty());
    EXPECT_EQ(obj->presentation_curr_name(), "with_wick.png");
    // Nothing left: only the light-source switch remains.
    EXPECT_FALSE(obj->on_click());
}

TEST_F(CompoundObjTest, TheFirstSpecialItemShowsTheCandle) {
    // A compound description with one state whose presentation needs a key
    // to light makes its item the first special name.
    add_static("candle", "candle.png", true);
    add_static("matches", "matches.png", true);
    add_presentation("matches.png").keys.add("fire");
    add_light("with_candle.png", "fire", false);
    const auto obj = add_candlestick({{"candle", "with_candle.png"}});
    // The five names are the item, the object it goes on, the object whose picture has the
    // lighting key, the picture before the item and the picture after it.
    const auto& names = game->special_obj_names();
    EXPECT_EQ(names[0], "candle");
    EXPECT_EQ(names[1], "candlestick");
    EXPECT_EQ(names[2], "matches");
    EXPECT_EQ(names[3], "stick.png");
    EXPECT_EQ(names[4], "with_candle.png");
    hold("candle");
    EXPECT_EQ(cursor_at(100, 100), ck::candle);
}

TEST_F(CompoundObjTest, NoSpecialNamesAreSearchedOnce) {
    add_static("cup", "cup.png");
    const auto& names = game->special_obj_names();
    // This first request finds nothing, and the empty answer is kept by the game.
    EXPECT_EQ(names, tovik::game::logic::SpecialObjNames{});
    // A description added to the same data later is not searched for.
    add_static("candle", "candle.png", true);
    add_light("with_candle.png", "fire", false);
    add_candlestick({{"candle", "with_candle.png"}});
    EXPECT_EQ(game->special_obj_names()[0], "");
    // Other objects data is searched anew.
    tovik::game::logic::ObjsDataManager other(creator.objs.data_ptr());
    // The search is called directly on a new handle to the same data, so the answer kept by the
    // game plays no part.
    EXPECT_EQ(tovik::game::logic::find_special_obj_names(other)[0], "candle");
}

TEST_F(CompoundObjTest, PartsComeBeforeThePresentationInTheStream) {
    CompoundObjData data;
    data.set("p.png", {{"a", "pa"}, {"b", "pb"}});
    CompoundObj obj;
    obj.set_data(data);
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    out.write_object(&obj);
    const std::string bytes = buffer.str();
    // The count 2 comes first, then an item and a picture for each part, then the current picture,
    // all strings with a four-byte length before them. The size 35 is 4 + 11 + 11 + 9; it must be
    // passed because the literal contains zero bytes, at which a plain conversion would stop.
    const std::string tail = std::string("\x02\0\0\0\x01\0\0\0a\x02\0\0\0pa\x01\0\0\0b\x02\0\0\0pb\x05\0\0\0p.png", 35);
    ASSERT_GE(bytes.size(), tail.size());
    // Comparing just the end leaves out whatever the object writes before its parts.
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    tovik::io::IStream in(&buffer);
    std::unique_ptr<tovik::io::Object> read(in.read_object());
    const auto& back = dynamic_cast<CompoundObj&>(*read);
    EXPECT_EQ(back.presentation_curr_name(), "p.png");
    ASSERT_EQ(back.parts().size(), 2u);
    EXPECT_EQ(back.parts()[1].item_obj_name, "b");
}

}  // namespace
