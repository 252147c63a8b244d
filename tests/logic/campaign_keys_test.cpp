/*
 * Drives the held keys of a campaign through lookup, spending, adding and removing, and compares
 * both the remaining records and the logged messages. The fixture builds a game over hand-made
 * objects data, where an object's picture names the presentation that lists what it opens. The
 * tests replace the records in the creator's campaign data, call the game's key methods and read
 * the same list afterwards. A last test runs the operations with no campaign data at all.
 */
#include "logic/campaign_keys.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "logic/game.h"
#include "logic/obj_data.h"
#include "logic/presentation_data.h"
#include "tests/logic/game_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game::logic;
using Records = std::vector<KeyRecord>;

// Held keys "lamp_key" (opens "lamp"), "gone" (no description) and
// "rusty_key" (opens "lamp" and "chest").
struct CampaignKeysTest : ::testing::Test {
    CampaignKeysTest() {
        add("lamp_key", "k1.png", {"lamp"});
        add("rusty_key", "k2.png", {"lamp", "chest"});
        creator.objs = objs;
        game.take_creator(creator);
        // The records are set after the game took the creator, and the tests later read the calls'
        // effects from this same list, so the game works on the creator's data and not on a
        // snapshot.
        creator.campaign.keys = {{"lamp_key", 1}, {"gone", 1}, {"rusty_key", 2}};
    }
    void add(const std::string& name, const std::string& picture, std::vector<std::string> keys) {
        auto p = boost::make_shared<PresentationData>();
        p->file_name = picture;
        for (const auto& key : keys) p->keys.add(key);
        objs.data().presentations[picture] = p;
        auto obj = boost::make_shared<StaticObjData>();
        obj->set(name, picture);
        objs.data().objects[name] = obj;
    }

    ObjsDataManager objs;
    logic_test::ActionCreator creator;
    Game game;
};

TEST_F(CampaignKeysTest, UseKeySpendsTheFirstMatchingRecordSkippingAMissingDescription) {
    CampaignKeys& keys = game.campaign_keys();
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    EXPECT_TRUE(keys.has_key_for("chest"));
    EXPECT_EQ(captured.text(), "EXPECT: exist(gone)\n");
    EXPECT_TRUE(keys.use_key("chest"));
    // "chest" is not opened by lamp_key, and "gone" cannot be judged and is passed over, so
    // rusty_key pays and its count drops from 2 to 1.
    EXPECT_EQ(creator.campaign.keys, (Records{{"lamp_key", 1}, {"gone", 1}, {"rusty_key", 1}}));
    EXPECT_TRUE(keys.use_key("lamp"));
    // Both lamp_key and rusty_key open "lamp"; the earlier record pays. Its count goes from 1 to
    // 0, and a spent record is erased, not kept at zero.
    EXPECT_EQ(creator.campaign.keys, (Records{{"gone", 1}, {"rusty_key", 1}}));
    EXPECT_FALSE(keys.use_key("door"));
    EXPECT_FALSE(keys.has_key_for("door"));
    EXPECT_TRUE(keys.use_key("lamp"));
    EXPECT_FALSE(keys.has_key_for("lamp"));
    EXPECT_EQ(creator.campaign.keys, (Records{{"gone", 1}}));
    // Asked every step (the cursor hints), the missing description was
    // told once only.
    for (int step = 0; step < 30; ++step) keys.has_key_for(step % 2 ? "door" : "chest");
    EXPECT_EQ(captured.text(), "EXPECT: exist(gone)\n");
}

TEST_F(CampaignKeysTest, AKeyWhosePictureIsMissingIsToldOnceAcrossStepsAndHandles) {
    auto lost = boost::make_shared<StaticObjData>();
    lost->set("lost_key", "nowhere.png");
    objs.data().objects["lost_key"] = lost;
    creator.campaign.keys = {{"lost_key", 1}, {"gone", 1}, {"lamp_key", 1}};
    CampaignKeys& keys = game.campaign_keys();
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    // The cursor hints ask every step, for several keys.
    for (int step = 0; step < 30; ++step) {
        // Both broken records stand before lamp_key, so a lookup has to get past them to answer
        // true on the odd steps.
        EXPECT_EQ(keys.has_key_for(step % 2 ? "lamp" : "chest"), step % 2 == 1);
    }
    const std::string told = "EXPECT: presentation_exists(nowhere.png)\nEXPECT: exist(gone)\n";
    EXPECT_EQ(captured.text(), told);
    // Another handle on the same data remembers what was told; another
    // check is told once in its turn.
    const ObjsDataManager copy(objs.data_ptr());
    // Already told through the game's handle, so this call adds no line.
    copy.expect_once("presentation_exists(nowhere.png)");
    copy.expect_once("exist(other)");
    copy.expect_once("exist(other)");
    EXPECT_EQ(captured.text(), told + "EXPECT: exist(other)\n");
}

TEST_F(CampaignKeysTest, AddRemoveAndContainsGoToKindZeroRecords) {
    CampaignKeys& keys = game.campaign_keys();
    keys.add_key("torch");
    keys.add_key("torch");
    EXPECT_TRUE(keys.contains("torch"));
    EXPECT_FALSE(keys.contains("torc"));
    // Two adds need two removals: the first leaves one torch held, the second the last, and a
    // third finds nothing.
    EXPECT_TRUE(keys.remove_key("torch"));
    EXPECT_TRUE(keys.contains("torch"));
    EXPECT_TRUE(keys.remove_key("torch"));
    EXPECT_FALSE(keys.contains("torch"));
    EXPECT_FALSE(keys.remove_key("torch"));
}

TEST(CampaignKeysNoDataTest, EveryOperationLogsAndAnswersFalse) {
    logic_test::ActionCreator creator;
    creator.with_campaign = false;
    Game game;
    game.take_creator(creator);
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    game.campaign_keys().add_key("a");
    EXPECT_FALSE(game.campaign_keys().contains("a"));
    EXPECT_FALSE(game.campaign_keys().remove_key("a"));
    EXPECT_FALSE(game.campaign_keys().use_key("a"));
    EXPECT_FALSE(game.campaign_keys().has_key_for("a"));
    std::string expected;
    // This message comes once for each of the five calls, unlike the one for a missing
    // description.
    for (int i = 0; i < 5; ++i) expected += "EXPECT: m_campaign_data\n";
    EXPECT_EQ(captured.text(), expected);
}

}  // namespace
