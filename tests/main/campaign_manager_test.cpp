// The campaign manager on the real game with recording stand-ins for the
// action screens: the order of a level's actions, what each callback
// records, the still level behind a dialog, the end of a level and of the
// campaign, the developers' jump and the errors of missing story data.
#include "main/campaign_manager.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/screens/basic_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/gui/logo_fader_screen.h"
#include "tovik/kiln/quests.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using Callback = std::function<void()>;

core::LevelId id(const char* text) { return core::LevelId(std::string(text)); }

// What the manager asked for, with the callbacks it handed over.
struct Made {
    // The kind of screen followed by the arguments it was asked with, joined by spaces, so one
    // comparison checks them all.
    std::string what;
    // Set only for game screens; the other stubs leave it null.
    gui::LevelInfoPtr level;
    gui::GameScreenCallbacks game;
    Callback done;    // finished, completed
    // Only a mini-game fills this, so a test can tell by it whether the screen can be closed
    // unsolved.
    Callback other;   // closed
    // Filled only for dialogs; takes the mark of a text the player has answered.
    std::function<void(const std::string&)> answer;
};

// Runs the real game through the driver but gives the manager stub screens. Each request lands in
// made, and a test plays the player by calling the callbacks stored there. The usual order is
// start, log_in, then a manager built with stubs().
struct Manager : ::testing::Test {
    std::unique_ptr<GameDriver> driver;
    std::vector<Made> made;

    // Must come before the other helpers, which reach through the driver. A failed assertion in
    // here ends only this helper, not the test that called it.
    void start(GameDriver::Options options = {}) {
        // Story and campaign data outlive a single game, so both are dropped first; otherwise a
        // test could see the data of the one before it, and edit_data would have no effect.
        CampaignManager::forget_quests();
        core::forget_campaign_xml();
        driver = std::make_unique<GameDriver>(std::move(options));
        driver->start();
        // The controller and its session start at the first step.
        ASSERT_TRUE(driver->step_until([&] { return driver->screens().started(); }, 3));
    }
    gui::SessionControllerBase& controller() { return *driver->screens().session_controller(); }
    core::Session& session() { return *controller().session(); }
    // Adds a new profile and makes it current. The manager refuses to start a level without one,
    // and progress() dereferences it.
    void log_in(const std::string& name = "Tester") {
        auto profile = boost::make_shared<core::Profile>(name);
        session().profiles().add(profile);
        session().set_current_profile(profile);
    }
    // Looks the progress up anew on each call, so it follows the current profile. Needs log_in
    // first.
    core::CampaignProgressBase& progress() {
        return *session().current_profile()->find_property<core::CampaignPlayer>()->progress();
    }
    CampaignManager::ActionScreens stubs() {
        gui::ScreenSystem& system = driver->screens();
        auto screen = [&system] { return std::make_shared<gui::BasicScreen>(system, "stub"); };
        CampaignManager::ActionScreens s;
        s.game = [this, screen](const gui::LevelInfoPtr& level, gui::GameScreenCallbacks callbacks) {
            // The values follow the order of Made's fields: what, level, game, done, other,
            // answer. Inserting a field there shifts them in all five stubs.
            made.push_back({"game", level, std::move(callbacks), {}, {}, {}});
            return screen();
        };
        s.dialog = [this, screen](tovik::kiln::quests::SubQuest& sub, tovik::kiln::quests::QuestsEvents&,
                                  std::function<void(const std::string&)> answer, Callback finished) {
            made.push_back({"dialog " + sub.name, {}, {}, std::move(finished), {}, std::move(answer)});
            return screen();
        };
        s.scenario = [this, screen](tovik::kiln::quests::SubQuest& sub, tovik::kiln::quests::QuestsEvents&,
                                    const std::string& image, Callback finished) {
            made.push_back({"scenario " + sub.name + " " + image, {}, {}, std::move(finished), {}, {}});
            return screen();
        };
        s.mini_game = [this, screen](const std::string& type, const std::string& id, Callback complete,
                                     Callback close) {
            // Solving and closing are stored apart, since only solving may advance the level.
            made.push_back({"mini_game " + type + " " + id, {}, {}, std::move(complete), std::move(close), {}});
            return screen();
        };
        s.comics = [this, screen](const std::string& folder, const std::string& path, Callback finished) {
            made.push_back({"comics " + folder + " " + path, {}, {}, std::move(finished), {}, {}});
            return screen();
        };
        return s;
    }
    // Counts the pops still waiting in the screen system's queue. Stepping the driver may run
    // them, so the tests read this without a step in between.
    int queued_pops() {
        int pops = 0;
        for (const auto& action : driver->screens().actions())
            if (action.kind == tovik::screens::ScreenActionKind::pop_screen) ++pops;
        return pops;
    }
};

TEST_F(Manager, ALevelRunsItsActionsInOrderAndRecordsEachAsDone) {
    start();
    log_in();
    CampaignManager manager(controller(), stubs());
    int finished = 0;
    manager.set_on_level_finished([&] { ++finished; });
    const core::LevelId level = id("0;0");
    manager.start_level(level);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].what, "dialog intro");
    // The level becomes the player's current one as soon as it starts, before any action is done.
    EXPECT_EQ(progress().level_id_curr(), level);
    EXPECT_EQ(controller().kept_screens().size(), 1u) << "pushed through the controller";

    made[0].answer("intro-1");
    const auto& marks = session().current_profile()->find_property<core::CampaignPlayer>()->dialog_texts();
    EXPECT_EQ(marks.count("intro-1"), 1u);

    made[0].done();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].what, "scenario letter data/gui/quests/letter.png");
    // The index names the next action to run, so it is 1 once action 0 is done.
    EXPECT_EQ(progress().level_action_index(level), 1);
    EXPECT_EQ(queued_pops(), 0) << "a dialog without a still level pops only itself";

    made[1].done();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2].what, "game");
    EXPECT_EQ(made[2].level->id(), level);
    EXPECT_EQ(made[2].level->path(), "data/logic/levels/level1.xml");

    // Winning and continuing are separate steps: the win moves the index from 2 to 3 at once, so
    // the result is kept even if the player never presses on. Only on_continue ends the level.
    made[2].game.on_level_won();
    EXPECT_EQ(progress().level_action_index(level), 3) << "won is recorded before the level-complete dialog";
    EXPECT_EQ(made.size(), 3u) << "the next action waits for the player";
    EXPECT_EQ(finished, 0);
    made[2].game.on_continue();
    EXPECT_EQ(finished, 1);
    // The dialog, the letter and the game: one record for each action.
    EXPECT_EQ(progress().done_actions().size(), 3u);
}

// Every kind of step is on disk as soon as it is done: the profiles file
// read back holds the step (the dialog, the letter, a mini-game, the
// comics); a mini-game closed unsolved is not a step.
TEST_F(Manager, EachFinishedStepIsWrittenToTheProfilesAtOnce) {
    start();
    log_in();
    CampaignManager manager(controller(), stubs());
    // Opens the profiles file into a fresh list, so the answer comes from the disk and not from
    // the session's memory. Gives -1 when the profile or its progress is not there.
    const auto on_disk = [&](const core::LevelId& level) {
        core::ProfileList disk;
        disk.open(session().profiles().file_name());
        const auto profile = disk.find("Tester");
        const auto player = profile ? profile->find_property<core::CampaignPlayer>() : nullptr;
        return player && player->progress() ? player->progress()->level_action_index(level) : -1;
    };
    struct Step {
        const char* level;
        std::int32_t index;  // the step's action
        const char* what;    // its screen
    };
    const Step steps[] = {
        {"0;0", 0, "dialog intro"},
        {"0;0", 1, "scenario letter data/gui/quests/letter.png"},
        {"0;1", 1, "mini_game pipe pipes_valve"},
        {"1;0", 3, "comics data/Gui/Comics/chapter1 menu/comics/chapter1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const core::LevelId level = id(step.level);
        // The actions before the step are behind the player.
        progress().set_level_curr(level);
        // Starts from the player's own index, so actions done by earlier steps are not repeated.
        // The letter's step finds index 1 and adds nothing, while the comics' step marks 0, 1 and
        // 2.
        for (std::int32_t i = progress().level_action_index(level); i < step.index; ++i) progress().action_done(level, i);
        // Emptied so that back() below can only be a screen this step asked for.
        made.clear();
        manager.start_level(level);
        ASSERT_FALSE(made.empty());
        ASSERT_EQ(made.back().what, step.what);
        // Only the mini-game has a close callback. Closing it must leave the saved index short of
        // 2, and starting the level again must ask for the same mini-game, which is then solved.
        if (made.back().other) {
            made.back().other();  // closed unsolved
            EXPECT_NE(on_disk(level), step.index + 1) << "closed: no step";
            manager.start_level(level);
        }
        made.back().done();
        // The saved index is that of the action after the step: 4 for the comics, which are action
        // 3.
        EXPECT_EQ(on_disk(level), step.index + 1);
    }
}

TEST_F(Manager, SkippedDialogsAreDoneUnseen) {
    GameDriver::Options options;
    // Options are handed to the driver when it starts, so they have to be filled before that.
    options.app_config["debug/@skip_dialogs"] = "1";
    start(options);
    log_in();
    CampaignManager manager(controller(), stubs());
    manager.start_level(id("0;0"));
    // The dialog is never asked for, yet it counts as done: the first request is already the
    // letter, and the index stands at 1.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].what, "scenario letter data/gui/quests/letter.png");
    EXPECT_EQ(progress().level_action_index(id("0;0")), 1);
}

TEST_F(Manager, ADialogOverAStillLevelTakesBothScreensAway) {
    start();
    log_in();
    CampaignManager manager(controller(), stubs());
    // The level's first action is a dialog with a level shown behind it, so a single start asks
    // for two screens, the lower one first.
    manager.start_level(id("0;1"));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].what, "game");
    // The still level has no id, so it cannot be taken for a level of the campaign.
    EXPECT_TRUE(made[0].level->id().empty());
    EXPECT_EQ(made[0].level->name(), "/dialogs/meadow.xml");
    // The folder and the name are joined as they are; the name brings its own leading slash, hence
    // the double one.
    EXPECT_EQ(made[0].level->path(), "data/logic/levels//dialogs/meadow.xml");
    EXPECT_FALSE(made[0].game.on_level_won) << "the still level reports nothing";
    EXPECT_EQ(made[1].what, "dialog return");
    EXPECT_EQ(controller().kept_screens().size(), 2u) << "both pushed";
    made[1].done();
    // The manager queues only the pop of the level below. The dialog's own pop is its screen's
    // business, and the stub makes none.
    EXPECT_EQ(queued_pops(), 1) << "the level behind the dialog";
    EXPECT_EQ(progress().level_action_index(id("0;1")), 1);
}

TEST_F(Manager, LeavingALevelPopsItsScreenAndDoesNotAdvance) {
    start();
    log_in();
    CampaignManager manager(controller(), stubs());
    const core::LevelId level = id("1;0");
    progress().action_done(level, 0);  // its shifter and jigsaw are behind the player: the game is next
    progress().action_done(level, 1);
    manager.start_level(level);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(made[0].what, "game");
    // Counted beforehand, so the check measures only the pop that leaving adds.
    const int pops = queued_pops();
    made[0].game.on_leave_level();
    EXPECT_EQ(queued_pops(), pops + 1);
    // Leaving clears the current level but keeps the action index at 2, so the level can be
    // resumed at the game.
    EXPECT_TRUE(progress().level_id_curr().empty());
    EXPECT_EQ(progress().level_action_index(level), 2);
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(Manager, TheLastLevelEndsTheCampaignAndItsScoreJoinsTheBestResults) {
    start();
    log_in("Finisher");
    CampaignManager manager(controller(), stubs());
    int level_finished = 0, campaign_finished = 0;
    manager.set_on_level_finished([&] { ++level_finished; });
    manager.set_on_campaign_finished([&] { ++campaign_finished; });
    progress().inc_score(900000, core::score_level_prize);  // above the default results
    // Read before the levels are played; the entry in the best results must hold this same score.
    const std::int32_t score = progress().score(2);
    // The guard stops the loop after ten rounds, so a level that fails to advance makes the test
    // fail instead of hanging it.
    for (int guard = 0; guard < 10 && !progress().open_levels().empty(); ++guard) {
        const std::size_t first = made.size();
        manager.start_level(progress().open_levels().front());
        // A callback may append the next request to made, so the size is read anew on each pass
        // and entries are reached by index; references could be left dangling when the vector
        // grows.
        for (std::size_t i = first; i < made.size(); ++i) {
            // A still level has neither on_level_won nor done, so it matches no branch, and the
            // dialog recorded after it moves the level on.
            if (made[i].what == "game" && made[i].game.on_level_won) {
                made[i].game.on_level_won();
                made[i].game.on_continue();
            } else if (made[i].done) {
                made[i].done();
            }
        }
    }
    EXPECT_TRUE(progress().open_levels().empty());
    // The last level reports to the campaign callback in place of the level one, hence two and
    // one.
    EXPECT_EQ(level_finished, 2);
    EXPECT_EQ(campaign_finished, 1);
    bool found = false;
    for (const core::ResultEntry& entry : session().best_results(20))
        if (entry.entry_name() == "Finisher") {
            found = true;
            // Entries hold their result through a base type, so the score can be read only after
            // this cast succeeds.
            const auto* result = dynamic_cast<const core::GameScoreResult*>(entry.result().get());
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->score(), score);
        }
    EXPECT_TRUE(found);
    manager.start_level(core::LevelId());
    EXPECT_EQ(campaign_finished, 1) << "an empty id does nothing";
}

TEST_F(Manager, TheDevelopersJumpCompletesTheLevelsBeforeTheStartLevel) {
    GameDriver::Options options;
    options.app_config["debug/@cheating"] = "1";
    options.app_config["debug/@start_level_id"] = "1;0";
    start(options);
    log_in();
    // The jump happens while the manager is being built; nothing else is called before the
    // progress is checked.
    CampaignManager manager(controller(), stubs());
    EXPECT_EQ(progress().open_levels(), (std::vector<core::LevelId>{id("1;0")}));
    EXPECT_EQ(progress().done_actions().size(), 7u) << "the first level's three actions, the second's four";
    EXPECT_TRUE(made.empty()) << "the jump shows nothing";
}

TEST_F(Manager, AStartLevelThatNeverOpensIsAnError) {
    GameDriver::Options options;
    options.app_config["debug/@cheating"] = "1";
    options.app_config["debug/@start_level_id"] = "7;7";
    start(options);
    log_in();
    try {
        // The constructor itself throws, so it has to stand inside the try block.
        CampaignManager manager(controller(), stubs());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not start level = 7;7");
    }
}

TEST_F(Manager, MissingStoryDataOrPlayerIsReportedNotDereferenced) {
    start();
    // Building a manager without a player is allowed; the player is asked for only when a level
    // starts.
    CampaignManager manager(controller(), stubs());
    try {
        manager.start_level(id("0;0"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No player is logged in");
    }
    log_in();
    // Dropped after the manager was built, which shows that the story is looked up at each start
    // of a level and not kept from construction.
    CampaignManager::forget_quests();
    try {
        manager.start_level(id("0;0"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The story has no quest q");
    }
}

TEST_F(Manager, AnUnknownSubQuestIsNamedInTheError) {
    GameDriver::Options options;
    // Changes the game's data before it is read. The folder's path already ends in a slash, as the
    // joins below rely on.
    options.edit_data = [](const std::string& data) {
        std::string campaign = kiln_test::read_file(data + "logic/levels/campaign.xml");
        const std::size_t at = campaign.find("id=\"intro\"");
        ASSERT_NE(at, std::string::npos);
        // Ten is the length of id="intro" with its quotes, so exactly that attribute is replaced,
        // and only where it occurs first.
        campaign.replace(at, 10, "id=\"nobody\"");
        kiln_test::write_file(data + "logic/levels/campaign.xml", campaign);
    };
    start(options);
    log_in();
    CampaignManager manager(controller(), stubs());
    try {
        manager.start_level(id("0;0"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The quest q has no sub-quest nobody");
    }
}

TEST_F(Manager, TheDefaultScreensAreTheGamesOwn) {
    start();
    log_in();
    tovik::kiln::skin().load_resources("Common");  // the talkers' pictures
    // Without the second argument the manager uses the real screens in place of the stubs.
    CampaignManager manager(controller());
    manager.start_level(id("0;1"));
    // The pushes are only queued by start_level; a step is needed before top_screen can show the
    // dialog.
    driver->step();
    auto* top = dynamic_cast<gui::BasicScreen*>(driver->screens().top_screen());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->key(), "menu/quest_dialog");
}

TEST_F(Manager, LevelInfoPathFromTheLevelsFolderEqualByPathAndStreamRoundTrip) {
    start();
    const gui::LevelInfo named("a.xml");
    const gui::LevelInfo with_id(tovik::StrDup(std::string("2;3")), "a.xml");
    // Equality looks at the path alone, so an info without an id equals one that has it.
    EXPECT_TRUE(named == with_id);
    EXPECT_TRUE(named.id().empty());
    EXPECT_EQ(with_id.path(), "data/logic/levels/a.xml");
    EXPECT_FALSE(named == gui::LevelInfo("b.xml"));
    kiln_test::TempDir dir;
    {
        // The inner block closes the stream, so the whole record is in the file before it is
        // opened for reading.
        tovik::io::OFStream out(dir.file("level.dat"));
        with_id.write(out);
    }
    tovik::io::IFStream in(dir.file("level.dat"));
    gui::LevelInfo read;
    ASSERT_TRUE(read.read(in));
    EXPECT_EQ(read.id(), tovik::StrDup(std::string("2;3")));
    EXPECT_EQ(read.name(), "a.xml");
    // The path must be right after reading too, not just in an info built from a name.
    EXPECT_EQ(read.path(), "data/logic/levels/a.xml");
}

}  // namespace
