/*
 * Builds campaigns from small XML texts and checks what the reading makes of them: the chapters,
 * levels and actions found, the rules of the whole campaign, and the lookup of a level by its id.
 * Log lines belong to the expected results, so a capture is opened before the call that may log
 * and its text is compared afterwards. The last test goes through the campaign file on disk and
 * the reader cached for the whole process, so it needs that file not to have been loaded before it
 * runs.
 */
#include "Core/campaign_base.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/Core/campaign_fixture.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/config_store.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/xml_reader.h"

namespace {

using namespace tovik::game::core;
using campaign_test::game_level;
using campaign_test::read_xml;
using tovik::StrDup;
using campaign_test::Ids;
using campaign_test::lid;
using campaign_test::texts;

// The attributes go straight after the tag name, so a non-empty root_attributes has to begin with
// a space. The default gives a foul count because reading a campaign without one logs an
// expectation line, as the last case of the rules test shows.
std::string wrap(const std::string& inner, const std::string& root_attributes = " num_fouls_for_level=\"3\"") {
    return "<campaign" + root_attributes + ">" + inner + "</campaign>";
}

// Elements are numbered from 0 and the reading stops at the first missing one, so what follows a
// gap is ignored. For a chapter, a missing background counts as the gap.
TEST(CampaignTest, ChaptersAndLevelsEndAtTheFirstGap) {
    // chapter0 without background: no chapters even though chapter1 is whole.
    {
        CampaignGraph campaign(read_xml(wrap("<chapter0>" + game_level(0) + "</chapter0><chapter1 background=\"x\">" +
                                             game_level(0) + "</chapter1>")));
        EXPECT_TRUE(campaign.chapters().empty());
        EXPECT_TRUE(campaign.level_list().empty());
    }
    // Levels 0, 1 and 3: two levels.
    CampaignRandomLevel campaign(
        read_xml(wrap("<chapter0 background=\"x\">" + game_level(0) + game_level(1) + game_level(3) + "</chapter0>")));
    // ASSERT rather than EXPECT, because the next lines index chapter 0.
    ASSERT_EQ(campaign.chapters().size(), 1u);
    EXPECT_EQ(campaign.chapters()[0].levels.size(), 2u);
    EXPECT_EQ(campaign.chapters()[0].background, "x");
}

TEST(CampaignTest, RulesScoreGroupsAndFouls) {
    struct Case {
        std::string attributes;
        std::vector<ScoreGroup> groups;
        unsigned fouls;
        bool expectation;
    };
    // Each group is a pair with the smaller number first, whatever the order in the text: 20;10
    // becomes {10, 20}, and -4 with its default 0 becomes {-4, 0}. The first case has no
    // score_group_2, so its score_group_3 is not read.
    const std::vector<Case> cases = {
        {" num_fouls_for_level=\"3\" score_group_0=\"20;10\" score_group_1=\"5;5\" score_group_3=\"1;2\"",
         {{10, 20}, {5, 5}},
         3,
         false},
        {" num_fouls_for_level=\"2\"", {}, 2, false},
        // Without ";" the second number is 0.
        {" num_fouls_for_level=\"1\" score_group_0=\"7\" score_group_1=\"-4\"", {{0, 7}, {-4, 0}}, 1, false},
        {"", {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Opened before the campaign is built, since a missing foul count is logged during the
        // reading.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        CampaignGraph campaign(read_xml(wrap("", c.attributes)));
        EXPECT_EQ(campaign.score_groups(), c.groups);
        EXPECT_EQ(campaign.num_fouls_for_level(), c.fouls);
        // Compares found with expected, so the line must be absent in the three cases that have
        // the attribute and present in the last.
        EXPECT_EQ(errors.text().find("EXPECT: xml_reader.exists(num_fouls_key)") != std::string::npos, c.expectation);
    }
    // A foul count that is there but is not a number throws, while a missing one gives 0 and a log
    // line.
    EXPECT_THROW(CampaignGraph(read_xml(wrap("", " num_fouls_for_level=\"many\""))), std::exception);
}

TEST(CampaignTest, LevelListAndLevelLookup) {
    const std::string chapters = "<chapter0 background=\"a\">" + game_level(0) + game_level(1) +
                                 "</chapter0><chapter1 background=\"b\">" + game_level(0) + game_level(1) +
                                 game_level(2) + "</chapter1>";
    CampaignGraph graph(read_xml(wrap(chapters)));
    CampaignRandomLevel random(read_xml(wrap(chapters)));
    // The order is chapter by chapter, then by level inside the chapter, and both kinds of
    // campaign give the same list for the same text.
    const Ids all = {"0;0", "0;1", "1;0", "1;1", "1;2"};
    EXPECT_EQ(texts(graph.level_list()), all);
    EXPECT_EQ(texts(random.level_list()), all);
    // Ids are interned.
    EXPECT_EQ(graph.level_list()[2], make_level_id(1, 0));

    const CampaignBase* campaigns[] = {&graph, &random};
    for (const CampaignBase* campaign : campaigns) {
        const LevelDescriptor& level = campaign->level(lid("1;2"));
        // Only chapter 1 has a third level, so b2 and l2.xml also show that the chapter half of
        // the id was used.
        EXPECT_EQ(level.level_button_id, "b2");
        ASSERT_EQ(level.actions.size(), 1u);
        EXPECT_EQ(level.actions[0].data_as<LevelActionData_Game>()->fname, "l2.xml");
        EXPECT_EQ(level.game_action_index(), 0);
    }

    // Ids outside the campaign, negative and huge ones included: a line and
    // the empty descriptor.
    for (const char* id : {"2;0", "0;2", "-1;0", "0;-1", "99999999;0", "0;99999999999"}) {
        SCOPED_TRACE(id);
        for (const CampaignBase* campaign : campaigns) {
            tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
            const LevelDescriptor& level = campaign->level(lid(id));
            // Compares addresses: the result has to be the one shared empty descriptor, not just a
            // descriptor that is empty.
            EXPECT_EQ(&level, &CampaignBase::empty_level());
            EXPECT_TRUE(level.actions.empty());
            EXPECT_TRUE(level.level_button_id.empty());
            // The line begins the same way for a chapter out of range, as in 2;0, and for a level
            // out of range in a good chapter, as in 0;2.
            EXPECT_NE(errors.text().find("EXPECT: chapter < "), std::string::npos);
        }
    }
    // "1" has no ";": level 0 of chapter 1.
    EXPECT_EQ(graph.level(lid("1")).level_button_id, "b0");
}

TEST(CampaignTest, LevelIds) {
    EXPECT_EQ(make_level_id(0, 2), lid("0;2"));
    EXPECT_EQ(make_level_id(12, 0).str(), "12;0");
    EXPECT_EQ(parse_level_id(lid("3;14")), (tovik::math::Vector2<int>{3, 14}));
    // A leading blank and a plus sign are accepted, and text after the digits of the second number
    // is ignored.
    EXPECT_EQ(parse_level_id(" +2;7x"), (tovik::math::Vector2<int>{2, 7}));
    EXPECT_EQ(parse_level_id("5"), (tovik::math::Vector2<int>{5, 0}));
    // A negative part is logged but still returned as read, so the caller has to check the range
    // itself; the lookup above does so.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_EQ(parse_level_id("-1;4"), (tovik::math::Vector2<int>{-1, 4}));
    EXPECT_EQ(errors.text(), "EXPECT: v.x() >= 0 && v.y() >= 0\n");
}

// Names are matched exactly, case included. An unknown name gives the empty kind and a log line
// instead of an exception.
TEST(CampaignTest, KindNames) {
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_EQ(campaign_type_from_str("empty"), campaign_empty);
    EXPECT_EQ(campaign_type_from_str("graph"), campaign_graph);
    EXPECT_EQ(campaign_type_from_str("random_level"), campaign_random_level);
    EXPECT_EQ(fouls_type_from_str("ghosts"), fouls_ghosts);
    EXPECT_EQ(fouls_type_from_str("score"), fouls_score);
    EXPECT_EQ(fouls_type_from_str("cursor_hide"), fouls_cursor_hide);
    // Checked before the wrong names are tried, so the text compared at the end can hold just
    // their two lines.
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(campaign_type_from_str("Graph"), campaign_empty);
    EXPECT_EQ(fouls_type_from_str(""), fouls_empty);
    EXPECT_EQ(errors.text(), "Wrong campaign_type: Graph\nWrong fouls_type: \n");
}

// There is no action7, so the reading ends with seven actions and action8 is left out.
TEST(CampaignTest, LevelActionsOfEveryKind) {
    const std::string level =
        "<level0 level_button_id=\"b\">"
        "<action0 type=\"dialog\" id=\"d1\" background_level=\"hall.xml\" need_for_open_0=\"4\" "
        "need_for_open_2=\"6\"/>"
        "<action1 type=\"dialog\" id=\"d2\"/>"
        "<action2 type=\"scenario_action\" id=\"s\"/>"
        "<action3 type=\"mini_game\" mini_game_type=\"puzzle\" id=\"m\"/>"
        "<action4 type=\"game\" fname=\"g.xml\"/>"
        "<action5 type=\"comics\" images_folder=\"cx\" fragments_skin_path=\"menu/cx\"/>"
        "<action6 type=\"game\"/>"
        "<action8 type=\"game\" fname=\"after_gap.xml\"/>"
        "</level0>";
    CampaignGraph campaign(read_xml(wrap("<chapter0 background=\"x\">" + level + "</chapter0>")));
    const LevelDescriptor& d = campaign.level(make_level_id(0, 0));
    ASSERT_EQ(d.actions.size(), 7u);
    // The kinds in element order: 0 dialog, 1 scenario action, 2 mini game, 3 game, 4 comics.
    const std::vector<int> types = {0, 0, 1, 2, 3, 4, 3};
    for (std::size_t i = 0; i < types.size(); ++i) EXPECT_EQ(d.actions[i].type, types[i]) << i;
    // Actions 4 and 6 are both games; the index is that of the first.
    EXPECT_EQ(d.game_action_index(), 4);

    const auto* dialog = d.actions[0].data_as<LevelActionData_Dialog>();
    EXPECT_EQ(dialog->id, "d1");
    // The folder is put in front of a given background only; the second dialog has none and keeps
    // an empty string instead of a bare folder.
    EXPECT_EQ(dialog->background_level, "/dialogs/hall.xml");
    // need_for_open_1 is missing, so the 6 under need_for_open_2 is not read.
    EXPECT_EQ(dialog->need_for_open, (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(d.actions[1].data_as<LevelActionData_Dialog>()->background_level, "");
    // A scenario action without its image is kept with both fields empty.
    const auto* scenario = d.actions[2].data_as<LevelActionData_ScenarioAction>();
    EXPECT_EQ(scenario->id, "");
    EXPECT_EQ(scenario->image, "");
    const auto* mini = d.actions[3].data_as<LevelActionData_MiniGame>();
    EXPECT_EQ(mini->mini_game_type, "puzzle");
    EXPECT_EQ(mini->id, "m");
    const auto* comics = d.actions[5].data_as<LevelActionData_Comics>();
    EXPECT_EQ(comics->images_folder, "cx");
    EXPECT_EQ(comics->fragments_skin_path, "menu/cx");
    EXPECT_EQ(d.actions[6].data_as<LevelActionData_Game>()->fname, "");
    // Asking for the data as another kind gives null, so a caller that does not know the type can
    // test the result.
    EXPECT_EQ(d.actions[6].data_as<LevelActionData_Dialog>(), nullptr);

    // Copies share the data object.
    const LevelActionDescriptor copy = d.actions[4];
    EXPECT_EQ(copy.data.get(), d.actions[4].data.get());

    // A level without actions.
    CampaignGraph bare(read_xml(wrap("<chapter0 background=\"x\"><level0 level_button_id=\"b\"/></chapter0>")));
    EXPECT_EQ(bare.level(make_level_id(0, 0)).game_action_index(), -1);
}

// An unknown action type is not skipped like a gap: it throws out of the constructor, and the good
// level0 before it is lost too. Types are case-sensitive, so Game is unknown.
TEST(CampaignTest, BadActionsAbortTheReading) {
    tovik_test::CapturedChannel exceptions(tovik::exception_channel());
    const std::string xml =
        wrap("<chapter0 background=\"x\">" + game_level(0) +
             "<level1 level_button_id=\"b\"><action0 type=\"game\" fname=\"a\"/><action1 type=\"Game\"/></level1>"
             "</chapter0>");
    try {
        CampaignRandomLevel campaign(read_xml(xml));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message carries the element's path, which leads to the faulty action in the campaign
        // file.
        EXPECT_STREQ(e.what(), "Did not find type: Game LevelAction::path = chapter0/level1/action1");
    }
    EXPECT_NE(exceptions.text().find("Core/LevelActionDescriptor"), std::string::npos);

    // A dialog's need_for_open that is not a number.
    EXPECT_THROW(CampaignGraph(read_xml(wrap("<chapter0 background=\"x\"><level0 level_button_id=\"b\">"
                                             "<action0 type=\"dialog\" id=\"d\" need_for_open_0=\"x\"/>"
                                             "</level0></chapter0>"))),
                 std::exception);
    EXPECT_THROW(CampaignGraph(read_xml(wrap("<chapter0 background=\"x\"><level0 level_button_id=\"b\" "
                                             "level_for_activation_0=\"one\"/></chapter0>"))),
                 std::exception);
}

TEST(CampaignTest, ActivationListsAndChapterLevelBound) {
    CampaignGraph campaign(read_xml(campaign_test::graph_xml));
    ASSERT_EQ(campaign.chapters().size(), 2u);
    const auto& chapter = campaign.chapters()[0];
    ASSERT_EQ(chapter.levels_num(), 3u);
    EXPECT_TRUE(chapter.levels[0].level_for_activation.empty());
    // The list keeps the order of the numbered attributes and holds level indexes inside the same
    // chapter.
    EXPECT_EQ(chapter.levels[2].level_for_activation, (std::vector<std::int32_t>{0, 1}));
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // Index 3 is one past the last of the three levels, the nearest value that has to be refused.
    EXPECT_EQ(&chapter.level(3), &CampaignBase::empty_level());
    EXPECT_EQ(errors.text(), "EXPECT: index < levels.size()\n");
}

// The one cached reader: a missing file throws and is tried again next time.
TEST(CampaignTest, CampaignFileIsReadOnceAndRetriedAfterAFailure) {
    kiln_test::TempDir dir;
    auto& config = tovik::kiln::app_config();
    // The folder is a bound setting, so bind_all has to follow the change before the file name is
    // asked for.
    config.set<std::string>("levels/@dir", dir.file("levels"));
    config.bind_all();
    EXPECT_EQ(campaign_file_name(), dir.file("levels") + "/campaign.xml");
    {
        tovik_test::CapturedChannel exceptions(tovik::exception_channel());
        try {
            campaign_xml();
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Cannot open campaign file");
        }
        EXPECT_NE(exceptions.text().find("Core/CampaignBase"), std::string::npos);
    }
    // The failed attempt must not have been cached: the same call succeeds now that the file
    // exists.
    kiln_test::write_file(campaign_file_name(), campaign_test::graph_xml);
    EXPECT_EQ(campaign_xml().get_string("campaign/@type"), "graph");
    // Without a reader the campaign takes the cached file, here graph_xml with 3 + 1 levels.
    CampaignGraph campaign;
    EXPECT_EQ(campaign.level_list().size(), 4u);
    // Loaded once: a changed file is not read again.
    kiln_test::write_file(campaign_file_name(), "<campaign type=\"random_level\"/>");
    EXPECT_EQ(campaign_xml().get_string("campaign/@type"), "graph");
}

}  // namespace
