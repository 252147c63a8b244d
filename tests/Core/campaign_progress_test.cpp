/*
 * Checks the player's progress through a campaign: which levels are open, what finishing actions
 * and leaving levels changes, the scores, fouls, keys and times, and the byte form used for
 * saving. A progress is attached to a campaign and a sender, then bound, which starts it afresh;
 * one read back from bytes is attached but not bound, so that its state is kept. The fixture
 * records the two campaign actions sent and the level current at that moment. Several tests feed
 * ids and bytes that do not fit the campaign and check that records do not grow because of them.
 */
#include "Core/campaign_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "platform/crt_rand.h"
#include "tests/Core/campaign_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/config_store.h"
#include "tovik/log.h"
#include "tovik/stream.h"

namespace {

using namespace tovik::game::core;
using campaign_test::game_level;
using campaign_test::read_xml;
using logic_test::Bytes;
using tovik::game::logic::GameAction;
using tovik::game::logic::GamePacketSender;
using tovik::game::logic::KeyRecord;
using campaign_test::Ids;
using campaign_test::lid;
using campaign_test::texts;

// The switch lives in the process-wide configuration and takes effect through bind_all. It
// outlasts a test, so SetUp turns it off before each one.
void set_infinity(bool on) {
    auto& config = tovik::kiln::app_config();
    config.set<bool>("debug/@score_initial_infinity", on);
    config.bind_all();
}

// A common skin with "menu/game"@score_initial 100, a sender that records
// the campaign's two actions, and the fixture's graph campaign.
class ProgressTest : public ::testing::Test {
protected:
    // The skin file has to exist before create_common_skin reads it. Its score_initial of 100 is
    // the start value of score 1 after a bind, on which the sums in the tests rest.
    void SetUp() override {
        set_infinity(false);
        kiln_test::write_file(dir.file("common_skin.xml"),
                              skin_test::xml_file("<menu><game score_initial=\"100\"/></menu>"));
        tovik::kiln::set_common_skin_file(dir.file("common_skin.xml"));
        tovik::kiln::create_common_skin(resources);
        // Action 26 comes when the last open level of the campaign is completed, 37 when a level
        // is left. The handler also notes the current level, because the order of sending and
        // clearing it matters to listeners.
        for (int id : {26, 37})
            sender.connect(id, [this](GameAction& action) {
                sent.push_back(action.id());
                levels_at_send.push_back(current ? current->level_id_curr().str() : "");
            });
    }

    // Gives a progress that is ready for use: attach hands it the campaign and the sender, then
    // bind sets the start values. The caller owns the result and current merely points at it, so
    // the result has to stay alive as long as actions may be sent.
    template <class Progress>
    std::unique_ptr<Progress> bound(const CampaignBase& campaign) {
        auto progress = std::make_unique<Progress>();
        progress->attach(&campaign, &sender);
        progress->bind(&campaign);
        current = progress.get();
        return progress;
    }

    // Plays every action of the level.
    static void complete(CampaignProgressBase& progress, const LevelId& id) {
        // The level is made current first, since action_done logs a line for any other level. The
        // indexes run upwards from 0 because each call is expected to name the next action. The
        // level is not left here, so action 37 is not sent.
        progress.set_level_curr(id);
        const auto n = static_cast<int>(progress.campaign().level(id).actions.size());
        for (int i = 0; i < n; ++i) progress.action_done(id, i);
    }

    kiln_test::TempDir dir;
    skin_test::ScopedPropertyManagers managers;
    // Declared before resources, which is built with its address; members are also destroyed in
    // reverse order, so the host outlives the loader.
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources{&host};
    GamePacketSender sender;
    std::vector<int> sent;
    // Grows together with sent, but is not emptied when a test clears sent, so tests look at its
    // last entry.
    std::vector<std::string> levels_at_send;
    const CampaignProgressBase* current = nullptr;
};

TEST_F(ProgressTest, BindStartsTheCampaign) {
    CampaignGraph campaign(read_xml(campaign_test::graph_xml));
    auto progress = bound<CampaignGraphProgress>(campaign);
    progress->add_key(0, "torch");
    progress->set_level_curr(lid("0;0"));
    progress->add_time(2.5f);
    progress->inc_score(5, score_coins);
    // The second bind has to wipe all that was set above: the key, the current level, the times
    // and the score. Fouls return to the 3 of graph_xml and score 1 to the skin's 100.
    progress->bind(&campaign);
    EXPECT_EQ(progress->fouls_left(0), 3);
    EXPECT_EQ(progress->score(1), 100);
    EXPECT_EQ(progress->score(2), 0);
    EXPECT_TRUE(progress->key_records(0).empty());
    EXPECT_TRUE(progress->level_id_curr().empty());
    EXPECT_EQ(progress->time_total(), 0.0f);
    EXPECT_TRUE(progress->level_records().empty());
    EXPECT_TRUE(progress->done_actions().empty());

    // The time goes to the total and the current level.
    progress->set_level_curr(lid("0;1"));
    progress->add_time(1.5f);
    progress->leave_level(lid("0;1"));
    // No level is current any more, so this second counts for the total alone: 1.5 + 1.0 = 2.5,
    // while level 0;1 keeps 1.5.
    progress->add_time(1.0f);
    EXPECT_EQ(progress->time_total(), 2.5f);
    EXPECT_EQ(progress->level_record(lid("0;1")).time, 1.5f);
    EXPECT_EQ(progress->counter_a(1), 0);
    progress->add_counter_a(0, 4);
    // The first argument does not choose separate counters: 4 added under 0 less 1 taken under 1
    // reads 3 under 0. The fouls behave the same way, 3 less 1 taken under 0 reading 2 under 1.
    progress->reduce_counter_a(1, 1);
    progress->reduce_fouls_left(0, 1);
    EXPECT_EQ(progress->counter_a(0), 3);
    EXPECT_EQ(progress->fouls_left(1), 2);
}

// A change can reach three sums: the current level's score, score 1 (the money) and score 2 (the
// campaign's). Events 0 to 4 belong to inc_score and 5 to 7 to dec_score; an event of the other
// direction is logged and changes nothing, while -1 and 8 change nothing silently.
TEST_F(ProgressTest, ScoreEvents) {
    CampaignGraph campaign(read_xml(campaign_test::graph_xml));
    struct Case {
        bool inc;
        int event;
        bool with_level;
        int level, money, campaign_score;  // changes
        const char* line;
    };
    // Event 7 takes from the money alone and so needs no level: 600 becomes 550 while the other
    // two sums stay at 500. The other valid events tried without a level still change money and
    // campaign, and log that the level part had nowhere to go.
    const std::vector<Case> cases = {
        {true, 0, true, 50, 50, 50, ""},
        {true, 3, true, 50, 50, 50, ""},
        {true, 4, true, 50, 50, 50, ""},
        {true, 4, false, 0, 50, 50, "EXPECT: !m_level_id_curr.empty()\n"},
        {true, 5, true, 0, 0, 0, "EXPECT: inc_score for dec_score event\n"},
        {true, 7, true, 0, 0, 0, "EXPECT: inc_score for dec_score event\n"},
        {true, -1, true, 0, 0, 0, ""},
        {true, 8, false, 0, 0, 0, ""},
        {false, 5, true, -50, -50, -50, ""},
        {false, 6, true, -50, -50, -50, ""},
        {false, 6, false, 0, -50, -50, "EXPECT: !m_level_id_curr.empty()\n"},
        {false, 7, true, 0, -50, 0, ""},
        {false, 7, false, 0, -50, 0, ""},
        {false, 2, true, 0, 0, 0, "EXPECT: dec_score for inc_score event\n"},
        {false, 8, true, 0, 0, 0, ""},
        {false, -1, false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inc) + " event " + std::to_string(c.event) + " level " +
                     std::to_string(c.with_level));
        auto progress = bound<CampaignGraphProgress>(campaign);
        progress->set_level_curr(lid("0;1"));
        // The prize puts 500 on all three sums, so a deduction of 50 shows as 450 and not as a
        // value that could have been held at 0. With the initial 100 the money stands at 600.
        progress->inc_score(500, score_level_prize);
        // Left after the prize, so that the level's record already holds the 500 that must stay
        // unchanged.
        if (!c.with_level) progress->leave_level(lid("0;1"));
        // Opened after the preparation, so the text holds nothing but what the tested call logs.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        if (c.inc)
            progress->inc_score(50, c.event);
        else
            progress->dec_score(50, c.event);
        EXPECT_EQ(errors.text(), c.line);
        // Read through the record by id, since score 0 refers to the current level and some cases
        // have none.
        EXPECT_EQ(progress->level_record(lid("0;1")).score, 500 + c.level);
        EXPECT_EQ(progress->score(1), 600 + c.money);
        EXPECT_EQ(progress->score(2), 500 + c.campaign_score);
        // Indexes outside 0 to 2 read as 0 and log nothing; index 0 without a current level reads
        // as 0 too but logs, as checked after the loop.
        EXPECT_EQ(progress->score(3), 0);
        EXPECT_EQ(progress->score(-1), 0);
    }
    auto progress = bound<CampaignGraphProgress>(campaign);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_EQ(progress->score(0), 0);
    EXPECT_EQ(errors.text(), "EXPECT: !m_level_id_curr.empty()\n");
}

// With the developer switch on the scores start at 1e9; sums are held at the
// ends of int instead of wrapping.
TEST_F(ProgressTest, ScoresSaturateInsteadOfWrapping) {
    set_infinity(true);
    CampaignGraph campaign(read_xml(campaign_test::graph_xml));
    auto progress = bound<CampaignGraphProgress>(campaign);
    EXPECT_EQ(progress->score(1), 1000000000);
    progress->set_level_curr(lid("0;0"));
    EXPECT_EQ(progress->score(0), 1000000000);
    // One prize already takes 1000000000 past the largest int, 2147483647. A sum starting at 0
    // would need both, so after the second call all three have to be at the limit.
    progress->inc_score(2000000000, score_level_prize);
    progress->inc_score(2000000000, score_level_prize);
    constexpr int max = std::numeric_limits<int>::max();
    constexpr int min = std::numeric_limits<int>::min();
    EXPECT_EQ(progress->score(0), max);
    EXPECT_EQ(progress->score(1), max);
    EXPECT_EQ(progress->score(2), max);
    // The maximum less itself is 0, and the second call gives -2147483647, still one above the
    // smallest int. The third call is the one that has to be held.
    progress->dec_score(max, score_tip_bought);
    progress->dec_score(max, score_tip_bought);
    progress->dec_score(max, score_tip_bought);
    EXPECT_EQ(progress->score(2), min);
    // 3 less the maximum is -2147483644, which still fits; the second call would pass the lower
    // end and is held there.
    progress->reduce_fouls_left(0, max);
    progress->reduce_fouls_left(0, max);
    EXPECT_EQ(progress->fouls_left(0), min);
    set_infinity(false);
}

// There is one set of keys whichever first argument is used: torch added twice under 0 and removed
// once under 1 leaves a count of 1. Records keep the order in which the names were first added.
TEST_F(ProgressTest, Keys) {
    CampaignGraph campaign(read_xml(campaign_test::graph_xml));
    auto progress = bound<CampaignGraphProgress>(campaign);
    progress->add_key(0, "torch");
    progress->add_key(1, "key");
    progress->add_key(0, "torch");
    EXPECT_TRUE(progress->remove_key(1, "torch"));
    EXPECT_EQ(progress->key_records(0), (std::vector<KeyRecord>{{"torch", 1}, {"key", 1}}));
    // Removing a key that is not held returns false and leaves the records alone.
    EXPECT_FALSE(progress->remove_key(0, "rope"));
    // The count drops from 1 to 0 and the record goes with it, so no entry with count 0 stays
    // behind.
    EXPECT_TRUE(progress->remove_key(0, "torch"));
    EXPECT_EQ(progress->key_records(1), (std::vector<KeyRecord>{{"key", 1}}));
}

TEST_F(ProgressTest, ActionsOfALevel) {
    CampaignGraph campaign(read_xml(
        "<campaign num_fouls_for_level=\"1\"><chapter0 background=\"x\"><level0 level_button_id=\"b\">"
        "<action0 type=\"dialog\" id=\"d\"/><action1 type=\"game\" fname=\"g\"/><action2 type=\"dialog\" id=\"e\"/>"
        "</level0>" +
        game_level(1) + "</chapter0></campaign>"));
    auto progress = bound<CampaignGraphProgress>(campaign);
    const LevelId id = lid("0;0");
    progress->set_level_curr(id);
    progress->action_done(id, 0);
    progress->action_done(id, 1);
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        // Action 1 is reported again while the index is already 2. Both the progress and the level
        // record log the mismatch, and the index does not move.
        progress->action_done(id, 1);
        EXPECT_EQ(errors.text(),
                  "EXPECT: level_action_index(level_id_base) == action_index\n"
                  "EXPECT: action_index == action_index_\n");
    }
    EXPECT_EQ(progress->level_action_index(id), 2);
    EXPECT_FALSE(progress->level_record(id).completed);
    progress->action_done(id, 2);
    // The index has reached the number of actions, 3, which is what completes the level.
    EXPECT_EQ(progress->level_record(id).action_index_, 3);
    EXPECT_TRUE(progress->level_record(id).completed);
    // The repeated action is listed twice: this list keeps what was reported, while the level
    // index counts just the expected steps.
    EXPECT_EQ(progress->done_actions(), (std::vector<CampaignProgressBase::DoneAction>{{id, 0}, {id, 1}, {id, 1}, {id, 2}}));
    // Level 1 is still open: nothing sent.
    EXPECT_TRUE(sent.empty());
    // A level that is not the current one: logged, counted anyway.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    progress->action_done(lid("0;1"), 0);
    EXPECT_EQ(errors.text(), "EXPECT: level_id_curr() == level_id_base\n");
    // Level 1 had one action, so the report completed it and with it the campaign, although it was
    // never the current level.
    EXPECT_EQ(sent, (std::vector<int>{26}));
}

// 0;0 -> 0;1 -> 0;2 -> 1;0 -> nothing, and 26 after the last level.
TEST_F(ProgressTest, GraphCampaignOpensLevelsInOrder) {
    CampaignGraph campaign(read_xml(campaign_test::graph_xml));
    // The campaign creates the progress kind that suits it; the cast checks this and gives access
    // to the graph's own methods, while owned keeps the object alive.
    auto owned = campaign.create_progress();
    auto* progress = dynamic_cast<CampaignGraphProgress*>(owned.get());
    ASSERT_NE(progress, nullptr);
    progress->attach(&campaign, &sender);
    progress->bind(&campaign);
    current = progress;
    for (const char* next : {"0;0", "0;1", "0;2", "1;0"}) {
        SCOPED_TRACE(next);
        // Exactly one level is open at each step: 0;2 waits for both 0 and 1, and 1;0 is not
        // offered while chapter 0 still has an open level.
        EXPECT_EQ(texts(progress->open_levels()), (Ids{next}));
        EXPECT_NE(progress->current_chapter(), nullptr);
        EXPECT_TRUE(sent.empty());
        complete(*progress, lid(next));
        progress->leave_level(lid(next));
        // 37 is heard while the level is still current.
        EXPECT_EQ(levels_at_send.back(), next);
        EXPECT_TRUE(progress->level_id_curr().empty());
        // The actions of the last level are kept for the check after the loop: 26 from completing
        // it comes before 37 from leaving it.
        if (std::string(next) != "1;0") sent.clear();
    }
    EXPECT_TRUE(progress->open_levels().empty());
    EXPECT_EQ(progress->current_chapter(), nullptr);
    EXPECT_EQ(sent, (std::vector<int>{26, 37}));
    EXPECT_EQ(&campaign.chapters()[0], static_cast<const ChapterDescriptor*>(&campaign.chapters()[0]));
}

TEST_F(ProgressTest, GraphActivationOfAMissingLevelNeverOpens) {
    CampaignGraph campaign(read_xml("<campaign num_fouls_for_level=\"1\"><chapter0 background=\"a\">" +
                                    game_level(0, " level_for_activation_0=\"7\"") +
                                    "</chapter0><chapter1 background=\"b\">" + game_level(0) + game_level(1) +
                                    "</chapter1></campaign>"));
    auto progress = bound<CampaignGraphProgress>(campaign);
    // Chapter 0 is stuck, since its one level waits for a level 7 that does not exist, so the open
    // levels come from chapter 1. Both of those are open at once because they have no activation
    // list.
    EXPECT_EQ(texts(progress->open_levels()), (Ids{"1;0", "1;1"}));
    // The current chapter is still chapter 0, because it holds a level that is not completed. It
    // need not be the chapter that the open levels belong to.
    EXPECT_EQ(progress->current_chapter(), &campaign.chapters()[0]);
    EXPECT_FALSE(progress->is_level_open(lid("0;0"), {0, 7}));
    EXPECT_TRUE(progress->is_level_open(lid("0;0"), {}));
}

// The progress looks for its own campaign kind at run time. With another kind it logs and offers
// no levels, instead of reading the campaign as a graph.
TEST_F(ProgressTest, WrongCampaignKind) {
    CampaignRandomLevel random(read_xml(campaign_test::graph_xml));
    auto progress = bound<CampaignGraphProgress>(random);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_TRUE(progress->open_levels().empty());
    EXPECT_EQ(errors.text(), "EXPECT: dynamic_cast<const CampaignGraph*>(&campaign())\n");
}

// Three levels in chapter 0, so that a draw has a choice, and one in chapter 1, where the result
// is certain.
const char* const random_xml =
    "<campaign type=\"random_level\" num_fouls_for_level=\"2\"><chapter0 background=\"a\">"
    "<level0 level_button_id=\"a\"><action0 type=\"game\" fname=\"a\"/></level0>"
    "<level1 level_button_id=\"b\"><action0 type=\"game\" fname=\"b\"/></level1>"
    "<level2 level_button_id=\"c\"><action0 type=\"game\" fname=\"c\"/></level2>"
    "</chapter0><chapter1 background=\"b\"><level0 level_button_id=\"d\"><action0 type=\"game\" fname=\"d\"/>"
    "</level0></chapter1></campaign>";

TEST_F(ProgressTest, RandomLevelIsKeptUntilCompleted) {
    CampaignRandomLevel campaign(read_xml(random_xml));
    auto owned = campaign.create_progress();
    auto* progress = dynamic_cast<CampaignRandomLevelProgress*>(owned.get());
    ASSERT_NE(progress, nullptr);
    progress->attach(&campaign, &sender);
    progress->bind(&campaign);
    // Seeded after bind and right before the first open_levels, so that this draw takes the first
    // number of the sequence.
    platform::crt_srand(1);
    const Ids first = texts(progress->open_levels());
    ASSERT_EQ(first.size(), 1u);
    // Seed 1 draws 41 first: element 41 mod 3 of 0;0, 0;1, 0;2.
    EXPECT_EQ(first[0], "0;2");
    // Asking again must not draw again: the level stays the same until it is completed.
    EXPECT_EQ(texts(progress->open_levels()), first);
    EXPECT_EQ(progress->current_chapter_index(), 0);

    // Written and read back, the drawn level stays.
    const std::string bytes = logic_test::written(*progress);
    CampaignRandomLevelProgress copy;
    ASSERT_TRUE(logic_test::read_from(bytes, copy));
    // Attach alone gives the copy its campaign. A bind would start it afresh and lose the drawn
    // level just read.
    copy.attach(&campaign, &sender);
    EXPECT_EQ(copy.level_id_next(), lid("0;2"));
    EXPECT_EQ(texts(copy.open_levels()), first);
    EXPECT_EQ(logic_test::written(copy), bytes);

    complete(*progress, lid("0;2"));
    // Completing the drawn level clears the stored id, so the next open_levels has to draw from
    // what is left.
    EXPECT_TRUE(progress->level_id_next().empty());
    const Ids second = texts(progress->open_levels());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], "0;2");
    // The draw stays inside chapter 0 while that chapter has levels to complete; which of the two
    // comes is left open.
    EXPECT_EQ(second[0].substr(0, 2), "0;");
    // Both remaining levels are completed, so the test goes on the same way whichever was drawn.
    complete(*progress, lid("0;0"));
    complete(*progress, lid("0;1"));
    EXPECT_EQ(texts(progress->open_levels()), (Ids{"1;0"}));
    EXPECT_EQ(progress->current_chapter(), &campaign.chapters()[1]);
    EXPECT_TRUE(sent.empty());
    complete(*progress, lid("1;0"));
    EXPECT_TRUE(progress->open_levels().empty());
    EXPECT_EQ(progress->current_chapter_index(), -1);
    EXPECT_EQ(progress->current_chapter(), nullptr);
    // Just 26, because no level was left with leave_level and so 37 was not sent.
    EXPECT_EQ(sent, (std::vector<int>{26}));
}

// A saved drawn level that the campaign does not have, or that is already
// completed, is drawn again.
TEST_F(ProgressTest, SavedDrawnLevelOutsideTheCampaignIsDrawnAgain) {
    CampaignRandomLevel campaign(read_xml(random_xml));
    // The first two name a missing chapter and a missing level, the third is negative, and the
    // last is the level completed just below.
    for (const char* saved : {"5;0", "0;9", "-1;0", "0;1"}) {
        SCOPED_TRACE(saved);
        auto progress = bound<CampaignRandomLevelProgress>(campaign);
        complete(*progress, lid("0;1"));
        CampaignRandomLevelProgress copy;
        std::string bytes = logic_test::written(*progress);
        // The drawn level comes last in the bytes. It is empty after the completion, and an empty
        // text takes four bytes, its length; these are cut off and the saved id is put in their
        // place.
        bytes.resize(bytes.size() - 4);
        bytes += Bytes().text(saved).str();
        ASSERT_TRUE(logic_test::read_from(bytes, copy));
        copy.attach(&campaign, &sender);
        const Ids open = texts(copy.open_levels());
        ASSERT_EQ(open.size(), 1u);
        EXPECT_TRUE(open[0] == "0;0" || open[0] == "0;2") << open[0];
        // One chapter of records, as before: looking at a saved 5;0 must not add records up to
        // chapter 5.
        EXPECT_EQ(copy.level_records().size(), 1u);
    }
}

TEST_F(ProgressTest, LevelRecordsGrowToTheIdButNotToHostileIds) {
    CampaignGraph campaign(read_xml(campaign_test::graph_xml));
    auto progress = bound<CampaignGraphProgress>(campaign);
    // Asking for a record creates what is needed up to that id: 2;5 gives three chapters, of which
    // the first stays empty and the third has 6 levels.
    progress->level_record(lid("2;5")).score = 7;
    ASSERT_EQ(progress->level_records().size(), 3u);
    EXPECT_TRUE(progress->level_records()[0].empty());
    EXPECT_EQ(progress->level_records()[2].size(), 6u);
    EXPECT_EQ(progress->level_record(lid("2;5")).score, 7);
    // Level 10000 is the highest index tried that is accepted, giving 10001 records; 0;10001 below
    // is refused.
    progress->level_record(lid("2;10000"));
    EXPECT_EQ(progress->level_records()[2].size(), 10001u);

    for (const char* id : {"-1;0", "0;-3", "99999999;0", "0;10001", "2147483647;2147483647"}) {
        SCOPED_TRACE(id);
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        // An id that is refused gives a spare record outside the lists. It can be written to
        // without harm, but the next call returns it blank, so nothing may be kept there.
        LevelRecord& scratch = progress->level_record(lid(id));
        EXPECT_FALSE(scratch.completed);
        scratch.completed = true;
        EXPECT_FALSE(progress->level_record(lid(id)).completed);
        EXPECT_NE(errors.text().find("EXPECT: "), std::string::npos);
        EXPECT_EQ(progress->level_records().size(), 3u);
    }
    // A level id from a save that the campaign does not have.
    progress->set_level_curr(lid("99999999;0"));
    progress->add_time(1.0f);
    progress->inc_score(3, score_coins);
    // The money grows from 100 to 103 although the level has no record of its own.
    EXPECT_EQ(progress->score(1), 103);
    EXPECT_EQ(progress->level_records().size(), 3u);
}

TEST_F(ProgressTest, StreamForms) {
    CampaignGraph campaign(read_xml(campaign_test::graph_xml));
    auto progress = bound<CampaignGraphProgress>(campaign);
    progress->set_level_curr(lid("0;0"));
    progress->add_key(0, "torch");
    progress->add_time(0.5f);
    progress->action_done(lid("0;0"), 0);
    // The common part in writing order: the two version bytes, the current level's id, the total
    // time, the number of keys, one key with its version byte, name and count, then four integers,
    // among them the 3 fouls and the 100 of score 1. A change in this order would make existing
    // saves unreadable.
    const Bytes base = Bytes()
                           .u8(0)  // the kind's version
                           .u8(1)
                           .text("0;0")
                           .f32(0.5f)
                           .u32(1)
                           .u8(0)
                           .text("torch")
                           .i32(1)
                           .i32(0)
                           .i32(3)
                           .i32(100)
                           .i32(0);
    // Finding the chapter the player is in looked level 1 up too.
    const std::string records =
        Bytes().u32(1).u32(2).u8(0).u8(1).i32(0).f32(0.5f).i32(1).u8(0).u8(0).i32(0).f32(0).i32(0).str();
    // The done list has a count and then pairs of level id and action index.
    const std::string done = Bytes().u32(1).text("0;0").i32(0).str();
    EXPECT_EQ(logic_test::written(*progress), base.str() + done + records);

    // Read back, with the 0xFFFFFFFE marker before counts.
    CampaignGraphProgress copy;
    // The marker is optional when reading and is not written back, so the copy's bytes equal the
    // unmarked form. substr(4) drops the chapter count from records, since it is written again
    // here with a marker before it and another before the level count.
    const std::string marked = Bytes()
                                   .raw(base.str())
                                   .u32(0xFFFFFFFE)
                                   .raw(done)
                                   .u32(0xFFFFFFFE)
                                   .u32(1)
                                   .u32(0xFFFFFFFE)
                                   .raw(records.substr(4))
                                   .str();
    ASSERT_TRUE(logic_test::read_from(marked, copy));
    EXPECT_EQ(logic_test::written(copy), logic_test::written(*progress));
    EXPECT_EQ(copy.level_id_curr(), lid("0;0"));  // interned again
    EXPECT_EQ(copy.key_records(0), (std::vector<KeyRecord>{{"torch", 1}}));

    // Version 0: no done list.
    std::string v0 = base.str() + records;
    // Byte 0 is the kind's version and byte 1 that of the common part. With the second at 0 the
    // reader goes from the common fields directly to the level records.
    v0[1] = 0;
    CampaignGraphProgress old;
    ASSERT_TRUE(logic_test::read_from(v0, old));
    EXPECT_TRUE(old.done_actions().empty());
    EXPECT_EQ(old.level_records().size(), 1u);
    EXPECT_EQ(old.fouls_left(0), 3);

    // Keys held 0 or fewer times are dropped, each with a log line.
    {
        const auto key = [](const char* name, std::int32_t count) { return Bytes().u8(0).text(name).i32(count).str(); };
        // The same fields as base, but with three keys whose counts are 0, -2 and 3. All three are
        // read in full before two are dropped, so the fields after them stay in step.
        const std::string keys = Bytes()
                                     .u8(0)
                                     .u8(1)
                                     .text("0;0")
                                     .f32(0.5f)
                                     .u32(3)
                                     .raw(key("torch", 0))
                                     .raw(key("rope", -2))
                                     .raw(key("key", 3))
                                     .i32(0)
                                     .i32(3)
                                     .i32(100)
                                     .i32(0)
                                     .str();
        CampaignGraphProgress kept;
        tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
        // A bad key count does not fail the reading; the rest of the save is kept.
        ASSERT_TRUE(logic_test::read_from(keys + done + records, kept));
        EXPECT_EQ(kept.key_records(0), (std::vector<KeyRecord>{{"key", 3}}));
        EXPECT_NE(captured.text().find("count 0 is dropped: torch"), std::string::npos) << captured.text();
        EXPECT_NE(captured.text().find("count -2 is dropped: rope"), std::string::npos) << captured.text();
    }

    // Cut anywhere, or with a hostile count: the stream's failure, no growth.
    const std::string whole = logic_test::written(*progress);
    // Tries each proper prefix of the bytes, from none at all to all but the last one, so a cut
    // inside any field is covered.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        CampaignGraphProgress cut;
        EXPECT_THROW(logic_test::read_from(whole.substr(0, n), cut), tovik::io::Failure) << n;
    }
    // The false counts stand for the done list, the chapters, and the levels of a single chapter.
    // Each one announces far more entries than there are bytes left.
    for (const std::string& hostile :
         {base.str() + Bytes().u32(0x7FFFFFFF).str(), base.str() + done + Bytes().u32(0xFFFFFFF0).str(),
          base.str() + done + Bytes().u32(1).u32(0x10000000).str()}) {
        CampaignGraphProgress bad;
        EXPECT_THROW(logic_test::read_from(hostile, bad), tovik::io::Failure);
        // One chapter is allowed, as the third text truly announces one before its false level
        // count.
        EXPECT_LE(bad.level_records().size(), 1u);
    }
}

// The object streams recreate each kind by its class name.
TEST_F(ProgressTest, FactoriesRecreateTheKinds) {
    CampaignRandomLevel campaign(read_xml(random_xml));
    auto progress = bound<CampaignRandomLevelProgress>(campaign);
    complete(*progress, lid("0;0"));
    // Draws a level, so that the comparison of level_id_next below is not between two empty ids.
    progress->open_levels();
    std::stringbuf buffer;
    {
        // The block ends the writer before the reader starts on the same buffer.
        tovik::io::OStream out(&buffer);
        out.write_object(progress.get());
    }
    tovik::io::IStream in(&buffer);
    // The stream returns a new object by plain pointer, and the unique_ptr takes it over. Its type
    // is found from the stream, so the request names only the base class.
    std::unique_ptr<CampaignProgressBase> read(in.read_object_as<CampaignProgressBase>());
    auto* random = dynamic_cast<CampaignRandomLevelProgress*>(read.get());
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random->level_id_next(), progress->level_id_next());
    EXPECT_EQ(logic_test::written(*random), logic_test::written(*progress));

    // The copy the factories make.
    CampaignRandomLevelProgress copy(*progress);
    EXPECT_EQ(logic_test::written(copy), logic_test::written(*progress));
}

}  // namespace

namespace {

// The bundled campaign with the bundled common skin: a new player starts at
// 0;0 with 100 coins and three fouls; each level's actions open the next
// level until the campaign is complete.
TEST_F(ProgressTest, BundledCampaign) {
    const std::string data = kiln_test::test_data_dir() + "../../data";
    tovik::kiln::set_common_skin_file(data + "/common_skin.xml");
    // Replaces the small skin that SetUp made, and has to run before the bind below, which takes
    // the initial score from the common skin.
    tovik::kiln::create_common_skin(resources);
    // Read by its own reader: campaign_xml keeps the first file it read for
    // the whole process.
    tovik::kiln::XmlReader reader;
    ASSERT_TRUE(reader.load(data + "/logic/levels/campaign.xml"));
    ASSERT_EQ(campaign_type_from_str(reader.get_string("campaign/@type")), campaign_graph);

    CampaignGraph campaign(reader);
    EXPECT_EQ(campaign.num_fouls_for_level(), 3u);
    EXPECT_EQ(campaign.score_groups(), (std::vector<ScoreGroup>{{10, 20}, {5, 5}}));
    EXPECT_EQ(texts(campaign.level_list()), (Ids{"0;0", "0;1", "1;0"}));
    // The first level opens with a story dialog and a scenario action, the
    // second with a dialog, the pipes of its valve and a clockwork of gears,
    // the third with the
    // amber shifter and a jigsaw puzzle; each ends with its game, the last
    // followed by its comics pages.
    const char* const files[] = {"level1.xml", "level2.xml", "level3.xml"};
    // In the third level the game is action 2 of 4, with the comics after it; in the other two it
    // is the last action.
    const int game_at[] = {2, 3, 2};
    const std::size_t action_count[] = {3, 4, 4};
    for (std::size_t i = 0; i < 3; ++i) {
        const LevelDescriptor& level = campaign.level(campaign.level_list()[i]);
        ASSERT_EQ(level.game_action_index(), game_at[i]);
        ASSERT_EQ(level.actions.size(), action_count[i]);
        EXPECT_EQ(level.actions[std::size_t(game_at[i])].data_as<LevelActionData_Game>()->fname, files[i]);
    }
    EXPECT_EQ(campaign.level(campaign.level_list()[1]).actions[0].data_as<LevelActionData_Dialog>()->background_level,
              "/dialogs/meadow.xml");
    // Each data pointer is checked for null before its fields are read, because data_as gives null
    // when the action is of another kind.
    const auto* valve = campaign.level(campaign.level_list()[1]).actions[1].data_as<LevelActionData_MiniGame>();
    ASSERT_NE(valve, nullptr);
    EXPECT_EQ(valve->mini_game_type, "pipe");
    const auto* shifter = campaign.level(campaign.level_list()[2]).actions[0].data_as<LevelActionData_MiniGame>();
    ASSERT_NE(shifter, nullptr);
    EXPECT_EQ(shifter->mini_game_type, "shifter");
    EXPECT_EQ(valve->id, "pipes_valve");
    const auto* clockwork = campaign.level(campaign.level_list()[1]).actions[2].data_as<LevelActionData_MiniGame>();
    ASSERT_NE(clockwork, nullptr);
    EXPECT_EQ(clockwork->mini_game_type, "gears");
    EXPECT_EQ(clockwork->id, "gears_clockwork");
    const auto* comics = campaign.level(campaign.level_list()[2]).actions[3].data_as<LevelActionData_Comics>();
    ASSERT_NE(comics, nullptr);
    EXPECT_EQ(comics->images_folder, "data/Gui/Comics/chapter1");
    EXPECT_EQ(comics->fragments_skin_path, "menu/comics/chapter1");
    const auto* jigsaw = campaign.level(campaign.level_list()[2]).actions[1].data_as<LevelActionData_MiniGame>();
    ASSERT_NE(jigsaw, nullptr);
    EXPECT_EQ(jigsaw->mini_game_type, "puzzle");
    EXPECT_EQ(jigsaw->id, "puzzle_landscape");

    std::unique_ptr<CampaignProgressBase> progress = campaign.create_progress();
    progress->attach(&campaign, &sender);
    progress->bind(&campaign);
    current = progress.get();
    EXPECT_EQ(progress->score(1), 100);
    EXPECT_EQ(progress->fouls_left(0), 3);
    for (const char* next : {"0;0", "0;1", "1;0"}) {
        SCOPED_TRACE(next);
        EXPECT_EQ(texts(progress->open_levels()), (Ids{next}));
        EXPECT_TRUE(sent.empty());
        // Completes the levels without leaving them, so 37 is not sent and the final list holds 26
        // alone. The next round simply makes another level current.
        complete(*progress, lid(next));
    }
    EXPECT_TRUE(progress->open_levels().empty());
    EXPECT_EQ(sent, (std::vector<int>{26}));
}

}  // namespace
