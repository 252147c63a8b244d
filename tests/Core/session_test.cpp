/*
 * Runs game sessions against real files in a temporary user folder and checks which campaign they
 * build, how they bind players to it, and what a later session finds again. SetUp prepares the
 * skin, the levels folder and the campaign file first, because a SingleSession reads the campaign
 * while it is constructed. The derived fixtures add a language skin or switch to the level data in
 * the repository. The action ids 40 and 41 are collected in one vector, which the tests compare
 * and clear between steps. Tests of lasting data end one session and open a new one, or a new
 * ProfileList, on the same files.
 */
#include "Core/session.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <sstream>

#include "Core/campaign_progress_base.h"
#include "Core/foul.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "platform/text.h"
#include "tests/Core/campaign_fixture.h"
#include "tests/Core/common_skin_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/config_store.h"
#include "tovik/exception.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"

namespace fs = std::filesystem;

namespace {

using namespace tovik::game::core;

// The new profile has no CampaignPlayer and belongs to no list; the tests add it themselves, and
// set_current_profile gives it the player.
boost::shared_ptr<Profile> make_profile(const std::string& name) { return boost::make_shared<Profile>(name); }

// A user folder of its own (XDG_DATA_HOME), a common skin, and campaign.xml
// in a levels folder of its own.
class SessionTest : public core_test::CommonSkinTest {
protected:
    // The environment variable is already set here, since the member xdg is built before SetUp
    // runs. The postfix has to follow the reset and come before ProfileList::user_file_name(),
    // because both take part in the path of the user folder.
    void SetUp() override {
        make_common_skin("<game score_initial=\"100\"><fouls type=\"score\"/></game>");
        tovik::kiln::PathManager::reset();
        tovik::kiln::PathManager::set_postfix("Kavrosta17/AmberVale");
        auto& config = tovik::kiln::app_config();
        config.set<std::string>("levels/@dir", home.file("levels"));
        config.bind_all();
        // The campaign is held outside the fixture once it has been read, so it is forgotten
        // before a new campaign.xml is written. Otherwise a session could still get the campaign
        // of an earlier test.
        forget_campaign_xml();
        write_campaign(campaign_test::graph_xml);
        // Ends with a slash, so the tests append paths such as saves/profiles.dat directly.
        user = home.file("Kavrosta17/AmberVale/");
        // The temporary folder is new and holds no profiles file yet, so the list starts empty.
        profiles.open(ProfileList::user_file_name());
        listen(40);
        listen(41);
    }
    // The campaign that was read and the path manager's settings live outside the fixture object
    // and would reach the next test. The base class goes last, in the reverse order of SetUp.
    void TearDown() override {
        forget_campaign_xml();
        tovik::kiln::PathManager::reset();
        CommonSkinTest::TearDown();
    }

    void write_campaign(const std::string& text) { kiln_test::write_file(home.file("levels/campaign.xml"), text); }

    // Records the ids 40 and 41 as the session sends them.
    void listen(int id) { hub.connect(id, [this](tovik::game::logic::GameAction& a) { sent.push_back(a.id()); }); }
    // The dispatcher belongs to the session, so a test has to call this again for a new session.
    // The ids are appended as they arrive, which lets a comparison with {41, 40} check the order
    // as well as the number of actions.
    void hear(Session& session) {
        for (int id : {40, 41})
            session.action_dispatcher().connect(id,
                                                [this](tovik::game::logic::GameAction& a) { sent.push_back(a.id()); });
    }

    // Builds a session to see whether the constructor throws, and returns the exception's message,
    // or an empty string when it succeeded. Just std::runtime_error and its subclasses are caught;
    // another type fails the calling test. The channel is captured before the try, and its text is
    // copied to a member because the capture ends with this function.
    std::string construction_error() {
        tovik_test::CapturedChannel exceptions(tovik::exception_channel());
        try {
            SingleSession session(profiles);
        } catch (const std::runtime_error& e) {
            last_exception_log = exceptions.text();
            return e.what();
        }
        return "";
    }

    // Has to stand before xdg, whose initializer calls home.path(): members are constructed in the
    // order of their declaration and destroyed in reverse.
    kiln_test::TempDir home;
    kiln_test::ScopedEnv xdg{"XDG_DATA_HOME", home.path().c_str()};
    std::string user;
    ProfileList profiles;
    tovik::game::logic::GamePacketSender hub;
    std::vector<int> sent;
    std::string last_exception_log;
};

// The type attribute of the campaign element picks the class. The graph text gives a CampaignGraph
// and random_level gives a CampaignRandomLevel, while empty, sandbox and a missing type make the
// constructor throw campaign_empty. A missing file fails with a different message, so the two
// cases can be told apart.
TEST_F(SessionTest, TheCampaignKindDecidesTheCampaign) {
    {
        SingleSession session(profiles);
        EXPECT_TRUE(dynamic_cast<CampaignGraph*>(session.campaign()));
        EXPECT_FALSE(session.has_current_profile());
        EXPECT_EQ(&session.profiles(), &profiles);
    }
    // Writing the new text is not enough by itself: the graph read by the session above has to be
    // dropped first, or the next session would not look at the file.
    forget_campaign_xml();
    write_campaign("<campaign type=\"random_level\" num_fouls_for_level=\"3\"/>");
    {
        SingleSession session(profiles);
        EXPECT_TRUE(dynamic_cast<CampaignRandomLevel*>(session.campaign()));
    }
    for (const char* text : {"<campaign type=\"empty\"/>", "<campaign type=\"sandbox\"/>", "<campaign/>"}) {
        forget_campaign_xml();
        write_campaign(text);
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        EXPECT_EQ(construction_error(), "campaign_empty") << text;
        // Depends on the line above, since last_exception_log is filled by construction_error()
        // when it catches the exception.
        EXPECT_NE(last_exception_log.find("Core/Session_Impl_"), std::string::npos) << last_exception_log;
    }
    forget_campaign_xml();
    fs::remove(home.file("levels/campaign.xml"));
    EXPECT_EQ(construction_error(), "Cannot open campaign file");
}

// The player belongs to the profile and outlives both sessions. When a session ends it has to
// clear the player's campaign, sender and progress link, because the sender is the session's own
// dispatcher and the pointer to it would dangle.
TEST_F(SessionTest, PlayersAreBoundWhileTheSessionLivesAndUnboundAfter) {
    auto ann = make_profile("Ann");
    profiles.add(ann);
    // Binding and unbinding cover the profiles of the list, so one without the property has to
    // pass through the start and the end of a session as well.
    profiles.add(make_profile("Bob"));  // no player
    {
        SingleSession session(profiles);
        session.set_current_profile(ann);  // gets a player
    }
    const auto player = ann->find_property<CampaignPlayer>();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->campaign(), nullptr);
    EXPECT_EQ(player->packets_sender(), nullptr);
    EXPECT_FALSE(player->progress()->has_campaign());
    {
        // Construction alone binds a player that is already in the list. No profile is made
        // current here, and has_current_profile() stays false.
        SingleSession session(profiles);
        EXPECT_EQ(player->campaign(), session.campaign());
        EXPECT_EQ(player->packets_sender(), &session.action_dispatcher());
        EXPECT_TRUE(player->progress()->has_campaign());
        EXPECT_FALSE(session.has_current_profile());
    }
    EXPECT_EQ(player->campaign(), nullptr);
    EXPECT_FALSE(player->progress()->has_campaign());
}

TEST_F(SessionTest, SettingProfilesSendsLeftAndEnteredAndReloadsTheFouls) {
    SingleSession session(profiles);
    hear(session);
    auto ann = make_profile("Ann");
    auto bob = make_profile("Bob");
    profiles.add(ann);
    profiles.add(bob);

    // A first profile gets a player, and the profiles file is written.
    ASSERT_FALSE(fs::exists(user + "saves/profiles.dat"));
    // Making Ann current creates her player, binds it to the campaign, sends 40, reads the fouls
    // from the common skin and saves the list. The assertion just above proves that the file comes
    // from this call and not from add().
    session.set_current_profile(ann);
    EXPECT_EQ(sent, (std::vector<int>{40}));
    EXPECT_EQ(session.current_profile(), ann);
    EXPECT_EQ(session.last_logged_name(), "Ann");
    const auto player = ann->find_property<CampaignPlayer>();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->campaign(), session.campaign());
    EXPECT_EQ(player->progress()->key_records(0).size(), 1u);
    EXPECT_EQ(session.foul().type(), fouls_score);
    {
        // A second list on the same file sees what has reached the disk. Its size of 2 shows that
        // the whole list is saved, Bob included, though he has not been current yet.
        ProfileList read;
        read.open(ProfileList::user_file_name());
        ASSERT_EQ(read.size(), 2u);
        EXPECT_TRUE(read.find("Ann")->has_property<CampaignPlayer>());
    }

    // The same profile again: nothing sent, the fouls read again.
    sent.clear();
    {
        // Skins publish their values into the property managers: another
        // skin needs managers of its own.
        skin_test::ScopedPropertyManagers fresh;
        kiln_test::write_file(dir.file("common_skin2.xml"),
                              skin_test::xml_file("<menu><game><fouls type=\"ghosts\"/></game></menu>"));
        // The second skin has to be in place before the call. set_current_profile reads the fouls
        // even when the profile does not change, so the type goes from score to ghosts while sent
        // stays empty.
        tovik::kiln::set_common_skin_file(dir.file("common_skin2.xml"));
        tovik::kiln::create_common_skin(resources);
        session.set_current_profile(ann);
        // Reset inside the block, while the property managers that this skin published into still
        // exist.
        tovik::kiln::reset_common_skin();
    }
    make_common_skin("<game score_initial=\"100\"><fouls type=\"score\"/></game>");
    EXPECT_TRUE(sent.empty());
    // Still ghosts although the score skin has just been made again: the session keeps the type it
    // read during set_current_profile and does not follow the skin.
    EXPECT_EQ(session.foul().type(), fouls_ghosts);
    EXPECT_EQ(ann->find_property<CampaignPlayer>(), player);

    // Another profile: left, then entered.
    session.set_current_profile(bob);
    // Ann leaves with 41 before Bob enters with 40. Nothing had been sent since the vector was
    // cleared, so these two ids are exactly what the change of profile sent.
    EXPECT_EQ(sent, (std::vector<int>{41, 40}));
    EXPECT_EQ(session.last_logged_name(), "Bob");

    // No profile: left only, the last name stays.
    sent.clear();
    session.set_current_profile(nullptr);
    EXPECT_EQ(sent, (std::vector<int>{41}));
    EXPECT_FALSE(session.has_current_profile());
    EXPECT_EQ(session.last_logged_name(), "Bob");
    // The vector is deliberately not cleared before this call: it must still hold the single 41
    // from the call above, so setting null twice sends nothing more.
    session.set_current_profile(nullptr);
    EXPECT_EQ(sent, (std::vector<int>{41}));

    // Logging out sends 41 only while a profile is current.
    session.set_current_profile(ann);
    sent.clear();
    session.log_out();
    session.log_out();
    EXPECT_EQ(sent, (std::vector<int>{41}));
    EXPECT_FALSE(session.current_profile());
    EXPECT_EQ(session.last_logged_name(), "Ann");
}

// The path is made of the user folder, saves\autosave, a slash and the player's id, with an S
// appended in single mode. The returned strings keep the backslash, while the checks on disk use
// forward slashes for the same folder.
TEST_F(SessionTest, SavePathsNameThePlayersFolderByMode) {
    SingleSession session(profiles);
    // Asked before a profile is current, when there is no player id to build a path from.
    EXPECT_EQ(session.player_save_path(), "");
    EXPECT_EQ(session.level_save_path(make_level_id(0, 3)), "");
    auto ann = make_profile("Ann");
    profiles.add(ann);
    session.set_current_profile(ann);
    const auto player = ann->find_property<CampaignPlayer>();
    const std::string id = player->id();
    // The forged id in the next test relies on this length, as it overwrites the stored one in
    // place.
    ASSERT_EQ(id.size(), 32u);
    const std::string autosave = user + "saves\\autosave";
    EXPECT_EQ(session.player_save_path(), autosave + "/" + id);
    // A level id becomes its two numbers joined by a semicolon: make_level_id(0, 3) gives
    // level_0;3, and make_level_id(1, 0) gives restart_for_1;0 below.
    EXPECT_EQ(session.level_save_path(make_level_id(0, 3)), autosave + "/" + id + "/level_0;3");
    EXPECT_EQ(session.restart_folder(make_level_id(1, 0)), autosave + "/" + id + "/restart_for_1;0");
    player->set_game_mode(CampaignPlayer::single_mode);
    EXPECT_EQ(session.player_save_path(), autosave + "/" + id + "S");
    // The files written below lie in the folder without the S. In single mode level_save_exists()
    // would look in the other folder and miss them.
    player->set_game_mode(CampaignPlayer::campaign_mode);

    // A level save: exists, removed; removing it again does nothing.
    const LevelId level = make_level_id(0, 3);
    EXPECT_FALSE(session.level_save_exists(level));
    // Names the same folder as player_save_path() in campaign mode, spelled for direct file
    // access. That the session finds the file written here shows that it resolves its own
    // backslash.
    const std::string os_folder = user + "saves/autosave/" + id;
    kiln_test::write_file(os_folder + "/level_0;3", "saved");
    kiln_test::write_file(os_folder + "/restart_for_0;3/x", "copy");
    EXPECT_TRUE(session.level_save_exists(level));
    session.remove_level_save(level);
    EXPECT_FALSE(session.level_save_exists(level));
    session.remove_level_save(level);

    // The player folder goes with everything in it; its neighbours stay.
    kiln_test::write_file(user + "saves/autosave/other/level_0;0", "other player");
    // A removal that aimed one level too high, at autosave itself, would take the folder of the
    // other player along; the last check would show it.
    EXPECT_TRUE(session.remove_player_folder());
    EXPECT_FALSE(fs::exists(os_folder));
    EXPECT_TRUE(fs::exists(user + "saves/autosave/other/level_0;0"));
}

// Removing a player folder deletes a whole tree, so the path must stay inside autosave. The test
// tries the two cases that could lead it elsewhere: no current player, and an id read from stored
// bytes that contains parent folders.
TEST_F(SessionTest, NoProfileOrAForgedIdDeletesNothing) {
    kiln_test::write_file(user + "saves/autosave/other/level_0;0", "other player");
    kiln_test::write_file(home.file("victim/keep"), "outside");
    SingleSession session(profiles);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // Without a current profile the call returns false and writes an error line; it does not fall
    // back to the shared autosave folder.
    EXPECT_FALSE(session.remove_player_folder());
    EXPECT_NE(errors.text(), "");
    EXPECT_TRUE(fs::exists(user + "saves/autosave/other/level_0;0"));

    // A profile whose stored id climbs out of the autosave folder.
    auto made = boost::make_shared<CampaignPlayer>();
    // This player is made by hand and belongs to no profile of the list, so it gets here the
    // binding that a session gives to the others.
    made->bind(session.campaign(), &session.action_dispatcher());
    made->set_campaign(session.campaign());
    // The result is not used: the call makes sure that the player has an id before it is written
    // to bytes.
    made->id();
    std::string bytes = logic_test::written(*made);
    // Six times ../ makes 18 characters, victim/ makes 7, and seven dots fill the rest up to 32,
    // the length of a real id.
    const std::string forged = "../../../../../../victim/.......";
    ASSERT_EQ(forged.size(), 32u);
    // Replaces the 32 characters from offset 6 with as many others, so the data behind them keeps
    // its place and the player can still be read.
    bytes.replace(2 + 4, 32, forged);
    auto player = boost::make_shared<CampaignPlayer>();
    logic_test::read_from(bytes, *player);
    auto eve = make_profile("Eve");
    eve->set_property(player);
    profiles.add(eve);
    session.set_current_profile(eve);
    const std::string path = session.player_save_path();
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
    // The return value is left unchecked; what counts is that the files outside this player's
    // folder are still there afterwards.
    session.remove_player_folder();
    EXPECT_TRUE(fs::exists(home.file("victim/keep")));
    EXPECT_TRUE(fs::exists(user + "saves/autosave/other/level_0;0"));
}

TEST_F(SessionTest, BestResultsGoToTheResultsFileInTheUserFolder) {
    SingleSession session(profiles);
    EXPECT_TRUE(session.best_results(1).empty());
    // The return value is the place in the list, counted from 1. Ann takes place 1 with 300 in an
    // empty list, then Bob's 500 goes ahead of her and is placed 1 as well.
    EXPECT_EQ(session.add_best_result(ResultEntry("Ann", boost::make_shared<GameScoreResult>(300))), 1);
    EXPECT_EQ(session.add_best_result(ResultEntry("Bob", boost::make_shared<GameScoreResult>(500))), 1);
    ASSERT_EQ(session.best_results(10).size(), 2u);
    EXPECT_EQ(session.best_results(10)[0].entry_name(), "Bob");
    EXPECT_TRUE(fs::exists(user + "saves/results.bin"));
    EXPECT_EQ(session.results().path(), user + "saves\\results.bin");
    EXPECT_EQ(session.results().max_entries(), 10);
    {
        // A second manager on the same path reads both entries from disk, so add_best_result()
        // stores them without a separate save.
        ResultsManager read(session.results().path(), 10);
        EXPECT_EQ(read.best_entries(best_results_key, 10).size(), 2u);
    }
    session.clear_results();
    EXPECT_TRUE(session.best_results(10).empty());
}

// A language skin of this body and texts.
class SessionSkinTest : public SessionTest {
protected:
    // The language skin and its two file names are set through free functions and would outlast
    // the test, so they are cleared before the base class cleans up its own state.
    void TearDown() override {
        tovik::kiln::reset_language_skin();
        tovik::kiln::set_language_skin_file("");
        tovik::kiln::set_text_table_file("");
        SessionTest::TearDown();
    }
    // Both file names have to be set first: create_language_skin() is given the resources but no
    // path.
    void make_language_skin(const std::string& skin_file, const std::string& text_file) {
        tovik::kiln::set_language_skin_file(skin_file);
        tovik::kiln::set_text_table_file(text_file);
        tovik::kiln::create_language_skin(resources);
    }
    // The two files share the path menu/best-results/default. The first holds the score attributes
    // and the second the names, and they are matched by node names such as player1.
    void make_language_skin_of(const std::string& players, const std::string& names) {
        const auto body = [](const std::string& players_or_names) {
            return skin_test::xml_file("<menu><best-results><default>" + players_or_names +
                                       "</default></best-results></menu>");
        };
        kiln_test::write_file(dir.file("skin.xml"), body(players));
        kiln_test::write_file(dir.file("texts.xml"), body(names));
        make_language_skin(dir.file("skin.xml"), dir.file("texts.xml"));
    }
};

// Reading starts at player1 and counts upwards. The scores 700 and 900 are taken, player3 has none
// and ends the reading, so player4 is not reached despite its score of 1. The results are then
// ordered by score, which puts 900 first.
TEST_F(SessionSkinTest, DefaultBestResultsStopAtTheFirstNodeWithoutAScore) {
    // The second name is Russian in the skin's text file: stored in the
    // system's narrow code page.
    make_language_skin_of("<player1 score=\"700\"/><player2 score=\"900\"/><player3 name=\"x\"/><player4 score=\"1\"/>",
                          "<player1>Ann</player1><player2>\xC8\xE2\xE0\xED</player2>");
    SingleSession session(profiles);
    session.fill_default_best_results();
    const auto best = session.best_results(10);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0].entry_name(), "\xC8\xE2\xE0\xED");
    EXPECT_EQ(static_cast<const GameScoreResult&>(*best[0].result()).score(), 900);
    EXPECT_EQ(best[1].entry_name(), "Ann");
}

// The stop applies to the first node too: player2 has a score and a name, but player1 already ends
// the reading.
TEST_F(SessionSkinTest, AFirstNodeWithoutAScoreAddsNone) {
    make_language_skin_of("<player1 name=\"x\"/><player2 score=\"900\"/>", "<player2>Bob</player2>");
    SingleSession session(profiles);
    session.fill_default_best_results();
    EXPECT_TRUE(session.best_results(10).empty());
}

TEST_F(SessionSkinTest, TheBundledSkinHoldsTenDefaultBestResults) {
    const std::string data = kiln_test::test_data_dir() + "../../data/";
    make_language_skin(data + "skin_en.xml", data + "en.xml");
    SingleSession session(profiles);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    session.fill_default_best_results();
    EXPECT_EQ(errors.text(), "");
    // Asks for more than ten, so that the request itself does not set the size checked below.
    const auto best = session.best_results(100);
    ASSERT_EQ(best.size(), 10u);
    for (std::size_t i = 0; i < best.size(); ++i) {
        // Results count from 0 and nodes from 1, so best[0] must carry the name of node 1. The
        // bundled nodes therefore have to stand in the order in which the results are sorted.
        const std::string node = std::string(default_best_result_node) + std::to_string(i + 1);
        EXPECT_NE(best[i].entry_name(), node) << "a name for every player";
        // Result entries hold names in the narrow code page, so the skin's text is encoded before
        // the comparison.
        EXPECT_EQ(best[i].entry_name(), platform::cp1251_encode(tovik::kiln::skin().text(node)));
    }
    EXPECT_EQ(best[0].entry_name(), "Ottilie");
    EXPECT_EQ(static_cast<const GameScoreResult&>(*best[0].result()).score(), 3000);
}

TEST_F(SessionTest, StatisticsRoundTripAndStopAtDamage) {
    std::string bytes;
    {
        SingleSession session(profiles);
        session.current_statistics().set_points(12);
        session.statistics()["0;1"].set_points(5);
        session.statistics()["a key"].set_time_accumulating(3.0f);
        std::stringbuf buffer;
        tovik::io::OStream out(&buffer);
        session.write_statistics(out);
        bytes = buffer.str();
        EXPECT_TRUE(save_statistics_file(session, statistics_file_name()));
    }
    ASSERT_EQ(bytes[0], 0);
    SingleSession session(profiles);
    // Reading replaces the map and does not merge into it: this entry has to be gone afterwards,
    // which the size of 2 proves.
    session.statistics()["stale"].set_points(1);
    {
        std::stringbuf buffer(bytes);
        tovik::io::IStream in(&buffer);
        session.read_statistics(in);
        EXPECT_TRUE(in.ok());
    }
    EXPECT_EQ(session.current_statistics().points(), 12);
    ASSERT_EQ(session.statistics().size(), 2u);
    // operator[] would add a missing key without a word, so the size is asserted before the
    // entries are looked up.
    EXPECT_EQ(session.statistics()["0;1"].points(), 5);
    EXPECT_TRUE(session.statistics()["a key"].used());

    // The file: the application's version byte, then the same bytes.
    const std::string file_bytes = kiln_test::read_file(user + "saves/stats.dat");
    // Compares from the end of the file, taking one byte more than the statistics themselves, so
    // the test does not depend on what stands before them.
    EXPECT_EQ(file_bytes.substr(file_bytes.size() - bytes.size() - 1), std::string(1, '\0') + bytes);
    session.statistics().clear();
    EXPECT_TRUE(load_statistics_file(session, statistics_file_name()));
    EXPECT_EQ(session.statistics().size(), 2u);

    // Cut within the second entry: the first stays, an error line.
    kiln_test::write_file(user + "saves/stats.dat", file_bytes.substr(0, file_bytes.size() - 3));
    // Cleared first, so that the count afterwards tells what the damaged file gave. The three
    // missing bytes belong to "a key", which is written after "0;1"; the entry that was read whole
    // is kept although the load returns false.
    session.statistics().clear();
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_FALSE(load_statistics_file(session, statistics_file_name()));
    EXPECT_NE(errors.text().find("stats.dat"), std::string::npos) << errors.text();
    EXPECT_EQ(session.statistics().size(), 1u);
    EXPECT_EQ(session.statistics().count("0;1"), 1u);

    // A missing file also returns false but leaves the map alone: the one entry from the damaged
    // file is still there.
    fs::remove(user + "saves/stats.dat");
    EXPECT_FALSE(load_statistics_file(session, statistics_file_name()));
    EXPECT_EQ(session.statistics().size(), 1u);
}

}  // namespace

namespace {

// The bundled campaign over a fresh user folder: what a won level leaves
// (the progress in the profiles file, the score in the results file) is
// found again by a new session, and damage to one of the two files loses
// nothing of the other. The level itself is not played here: the level
// prize, the completed action and the result are given as the play field
// and the campaign manager give them.
class SessionRestartTest : public SessionTest {
protected:
    // The base class has pointed levels/@dir at the temporary folder, so the change to the bundled
    // levels has to come after it, followed by bind_all and by forgetting the campaign.
    void SetUp() override {
        SessionTest::SetUp();
        auto& config = tovik::kiln::app_config();
        config.set<std::string>("levels/@dir", kiln_test::test_data_dir() + "../../data/logic/levels");
        config.bind_all();
        forget_campaign_xml();
    }

    // Ann wins level 0;0 with the prize `prize`; gives her rank.
    std::int32_t win_first_level(std::int32_t prize) {
        // The session is local and ends with this function, so what a later session knows has to
        // come from the files or from the list it is given.
        SingleSession session(profiles);
        auto ann = make_profile("Ann");
        profiles.add(ann);
        session.set_current_profile(ann);
        const auto progress = ann->find_property<CampaignPlayer>()->progress();
        const LevelId level = make_level_id(0, 0);
        progress->set_level_curr(level);
        progress->inc_score(prize, 0);
        // The story's dialog and scenario action, then the game.
        const auto actions = static_cast<std::int32_t>(session.campaign()->level(level).actions.size());
        // Reports the actions in order from 0 to actions - 1. After the last one the level counts
        // as completed, which the tests check in the progress they read back.
        for (std::int32_t index = 0; index < actions; ++index) progress->action_done(level, index);
        // Taken from the progress and not from prize, so the later comparison holds whatever else
        // the score contains.
        score = progress->score(0);
        const auto result = boost::make_shared<ScoreLevelResult>(tovik::StrDup(std::string("Ann")), level, score);
        EXPECT_TRUE(session.results().add_result(result));
        // Progress has changed since set_current_profile wrote the file, so the list has to be
        // saved again. The results file needs no such call.
        profiles.save();
        // result_rank counts from 0 and this function from 1, so the best result is returned as 1.
        return session.results().result_rank(result) + 1;
    }

    std::int32_t score = 0;
};

TEST_F(SessionRestartTest, ANewSessionFindsTheWonLevelItsScoreAndRank) {
    EXPECT_EQ(win_first_level(150), 1);
    ProfileList again;
    // A list of its own, so that Ann comes from the file and not from the fixture's list, which
    // still holds her in memory.
    again.open(ProfileList::user_file_name());
    SingleSession session(again);
    const auto ann = again.find("Ann");
    ASSERT_TRUE(ann);
    session.set_current_profile(ann);
    const auto progress = ann->find_property<CampaignPlayer>()->progress();
    EXPECT_TRUE(progress->level_record(make_level_id(0, 0)).completed);
    const auto results = session.results().score_results(make_level_id(0, 0), 10);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(static_cast<const ScoreLevelResult&>(*results[0]).score(), score);
    EXPECT_EQ(results[0]->player_name().str(), "Ann");
    EXPECT_EQ(session.results().result_rank(results[0]), 0);
}

TEST_F(SessionRestartTest, DamageToOneFileLosesNothingOfTheOther) {
    win_first_level(150);
    const std::string results_file = user + "saves/results.bin";
    const std::string profiles_file = user + "saves/profiles.dat";
    // Both files are read while they are whole, so that the results can be put back before the
    // profiles are damaged in their turn.
    const std::string results_bytes = kiln_test::read_file(results_file);
    const std::string profiles_bytes = kiln_test::read_file(profiles_file);

    // The results file cut short.
    kiln_test::write_file(results_file, results_bytes.substr(0, results_bytes.size() - 5));
    {
        // Captured before the list and the session are made, because the files are read and the
        // damage reported during those steps.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        ProfileList again;
        again.open(ProfileList::user_file_name());
        SingleSession session(again);
        EXPECT_NE(errors.text().find("results.bin.damaged"), std::string::npos) << errors.text();
        EXPECT_TRUE(session.results().score_results(make_level_id(0, 0), 10).empty());
        ASSERT_TRUE(again.find("Ann"));
        const auto progress = again.find("Ann")->find_property<CampaignPlayer>()->progress();
        EXPECT_TRUE(progress->level_record(make_level_id(0, 0)).completed);
    }

    // The profiles file cut short; the results are whole again.
    kiln_test::write_file(results_file, results_bytes);
    kiln_test::write_file(profiles_file, profiles_bytes.substr(0, profiles_bytes.size() - 5));
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        ProfileList again;
        again.open(ProfileList::user_file_name());
        SingleSession session(again);
        EXPECT_NE(errors.text().find("profiles.dat.damaged"), std::string::npos) << errors.text();
        EXPECT_EQ(session.results().score_results(make_level_id(0, 0), 10).size(), 1u);
        // The damaged file is kept beside the original name with exactly the bytes that were
        // found, so nothing that could not be read is thrown away.
        EXPECT_EQ(kiln_test::read_file(profiles_file + ".damaged"),
                  profiles_bytes.substr(0, profiles_bytes.size() - 5));
    }
}

}  // namespace
