// The level-end dialogs and the records tables on the real game, over the
// main menu: the won level's restart and records, its top-rank text, the
// lost life's answers, and the best results with their clearing.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <string>
#include <vector>

#include "Core/results.h"
#include "Core/session.h"
#include "gui/base/level_info.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;

// Each test gets its own game, started up to the main menu. Tests queue pushes and pops on the
// screen system and then step the driver, because a queued change shows on the screen stack only
// after a step. Input goes the same way: a key or click is sent first, and its effect is checked
// after further steps.
class LevelEndDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver = std::make_unique<GameDriver>(kiln_test::fast_loading());
        // A fatal assertion inside the helper returns from the helper alone. The macro passes the
        // failure on, and gtest then skips the test body, so no test runs without the main menu.
        ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(*driver));
    }

    // The cast gives null for a different screen as well as for an empty stack, so both answer
    // false.
    bool menu_on_top() { return dynamic_cast<gui::MainMenuScreen*>(system().top_screen()) != nullptr; }
    gui::ScreenSystem& system() { return driver->screens(); }
    gui::SessionControllerBase& controller() { return *system().session_controller(); }
    // Both this and controller() dereference without a check, so they may be called only once
    // start-up has made the controller and its session.
    core::Session& session() { return *controller().session(); }

    // Pushes the screen and steps until it is on top and has come in.
    void show(const std::shared_ptr<tovik::kiln::BasicScreen>& screen) {
        // The push is only queued here; the step below carries it out. The ASSERTs end this helper
        // alone, which is why callers wrap show() in ASSERT_NO_FATAL_FAILURE.
        controller().push_modal_screen(screen);
        driver->step();
        ASSERT_EQ(system().top_screen(), screen.get());
        ASSERT_TRUE(driver->step_past_push_effect(*screen));
    }

    // Clicks the middle of the button: one at x 100 and 50 wide is clicked at x 125. The position
    // is the absolute one, not the one relative to the parent control.
    void click_level_end_button(const tovik::kiln::Control& button) {
        const auto at = button.absolute_position();
        const auto size = button.dimensions();
        driver->click(at.x + size.width / 2, at.y + size.height / 2);
    }

    // Held by pointer so that SetUp can build it. It lives until the fixture goes, so it outlives
    // the locals of the test body, and a test has to pop its own screens before it returns.
    std::unique_ptr<GameDriver> driver;
};

// Stands in for the level to restart. Each call appends the length of the screen system's action
// queue at that moment, so one vector tells both how often the restart came and what had been
// queued before it.
class LevelEndRestartRecorder : public gui::LevelRestartTarget {
public:
    explicit LevelEndRestartRecorder(gui::ScreenSystem& system) : m_system(system) {}
    void restart_level() override { queued_at_restart.push_back(m_system.actions().size()); }
    std::vector<std::size_t> queued_at_restart;

private:
    gui::ScreenSystem& m_system;
};

TEST_F(LevelEndDialogsTest, RestartIsConfirmedThenBothDialogsGoAndTheLevelRestartsOnce) {
    // Declared before the screen that is given its address, so it is destroyed after it.
    LevelEndRestartRecorder level(system());
    int continued = 0;
    // The callback only counts. It must stay at zero here, since restarting is not continuing.
    auto complete = std::make_shared<gui::LevelCompleteScreen>(system(), gui::LevelInfo(tovik::StrDup(std::string("0_0")), "level1"),
                                                               [&] { ++continued; });
    EXPECT_FALSE(complete->restart_button().visible()) << "hidden until a level to restart is set";
    complete->set_restart_control(&level);
    EXPECT_TRUE(complete->restart_button().visible());
    ASSERT_NO_FATAL_FAILURE(show(complete));

    // Ignored while a change is queued, and while another screen is on top.
    auto other = std::make_shared<gui::ConfirmRemoveResultsScreen>(system());
    // Left without a step on purpose: the push stays in the queue as its only action. A count of 1
    // after on_restart() therefore means that no question was added.
    controller().push_modal_screen(other);
    complete->on_restart();
    EXPECT_EQ(system().actions().size(), 1u) << "no question while a change is queued";
    // The step empties the queue and puts the other screen on top. The second on_restart() can
    // then be turned away only because its own screen is not the top one.
    driver->step();
    ASSERT_EQ(system().top_screen(), other.get());
    complete->on_restart();
    EXPECT_TRUE(system().actions().empty()) << "no question under another screen";
    // Takes the other dialog away again, since the click below needs the level-end screen on top.
    system().queue_pop_screen();
    driver->step();
    ASSERT_EQ(system().top_screen(), complete.get());

    click_level_end_button(complete->restart_button());
    driver->step();
    auto* question = dynamic_cast<gui::ConfirmLevelRestartScreen*>(system().top_screen());
    // The question may come up at the first step after the click or at the second, so the lookup
    // is tried once more before the test gives up.
    if (!question) {
        driver->step();
        question = dynamic_cast<gui::ConfirmLevelRestartScreen*>(system().top_screen());
    }
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(driver->step_past_push_effect(*question));
    driver->key(SDL_SCANCODE_RETURN);
    driver->step();
    // The braces make a vector with the single element 2, not two zeros. One element means one
    // restart; its value means that the pops of the question and of the level-end screen were both
    // queued before restart_level() ran.
    EXPECT_EQ(level.queued_at_restart, (std::vector<std::size_t>{2})) << "two pops queued, then one restart";
    // Lets the queued pops take effect, which leaves the main menu on top.
    driver->step();
    EXPECT_TRUE(menu_on_top());
    EXPECT_EQ(continued, 0);
}

TEST_F(LevelEndDialogsTest, EnterAndEscapeDoNothingContinueRunsOnceAndRecordsListTheLevel) {
    const tovik::StrDup level_key(std::string("0_0"));
    // Deliberately out of order, so that the check for the best score at the top proves sorting
    // and not the order of adding.
    for (int score : {500, 900, 0, 700}) {
        auto result = boost::make_shared<core::ScoreLevelResult>(tovik::StrDup(std::string("Ann")), level_key, score);
        session().results().add_result(result);
    }
    // The expected number of rows is taken from the session instead of being fixed at four, so the
    // test does not depend on whether the score of 0 is kept.
    const auto stored = session().results().score_results(level_key, 10);
    int continued = 0;
    auto complete = std::make_shared<gui::LevelCompleteScreen>(system(), gui::LevelInfo(tovik::StrDup(std::string("0_0")), "level1"),
                                                               [&] { ++continued; });
    complete->set_bonuses({});
    complete->set_level_score(120);
    // Places count from zero: 0 is the best one and selects the key ending in place0.
    complete->set_result(900, 0);
    ASSERT_NO_FATAL_FAILURE(show(complete));
    // Neither key may close this screen or queue anything. Two steps give a wrongly handled key
    // time to show.
    driver->key(SDL_SCANCODE_RETURN);
    driver->key(SDL_SCANCODE_ESCAPE);
    driver->steps(2);
    EXPECT_EQ(system().top_screen(), complete.get());
    EXPECT_TRUE(system().actions().empty());
    EXPECT_EQ(complete->top_rank().text(), tovik::kiln::skin().text("menu/LevelCompleteScreen/result/top_rank/place0"))
        << "place 0 has the text of place0";
    // A missing text comes back as its own key, and the comparison above would pass with the key
    // on both sides. This one proves that the text exists.
    EXPECT_NE(complete->top_rank().text(), L"menu/LevelCompleteScreen/result/top_rank/place0");

    // The records screen may need more than one step to come up, so the test steps until it is
    // there, with a limit, instead of counting exact steps.
    click_level_end_button(complete->records_button());
    ASSERT_TRUE(driver->step_until([&] { return dynamic_cast<gui::LevelRecordsScreen*>(system().top_screen()); }, 5));
    auto* records = dynamic_cast<gui::LevelRecordsScreen*>(system().top_screen());
    EXPECT_EQ(records->level_id(), level_key);
    // The table is a flat list with two spots for each result, the name and then the score: four
    // results would give eight spots. The front is thus the best player's name and the next spot
    // is that player's score.
    EXPECT_EQ(records->table().rows().size(), 2 * stored.size());
    ASSERT_FALSE(records->table().rows().empty());
    EXPECT_EQ(records->table().rows().front()->text(), L"Ann");
    EXPECT_EQ((*std::next(records->table().rows().begin()))->text(), L"900") << "best first";
    // The push effect is stepped through before Escape is sent, so the key meets a screen that has
    // fully come in.
    ASSERT_TRUE(driver->step_past_push_effect(*records));
    driver->key(SDL_SCANCODE_ESCAPE);
    driver->step();
    driver->step();
    EXPECT_EQ(system().top_screen(), complete.get()) << "Escape leaves the records";

    // Called twice to show that the completion runs once only. The callback does not pop the
    // screen, so it is still there for the checks below.
    complete->continue_game();
    complete->continue_game();
    EXPECT_EQ(continued, 1);
    // Tries both sides of the limit: place 10 still has a key, place 11 has none.
    complete->set_result(900, 11);
    EXPECT_TRUE(complete->top_rank_key().empty()) << "place 11 has no text";
    complete->set_result(900, 10);
    EXPECT_EQ(complete->top_rank_key(), "menu/LevelCompleteScreen/result/top_rank/place10");
    // The test pops the screen itself, because its local pointer ends with the test body while the
    // driver lives on.
    system().queue_pop_screen();
    driver->step();
}

TEST_F(LevelEndDialogsTest, LoseLifeContinuesOnEnterEscapeAndItsButtonAndStaysWithoutNotify) {
    auto lose = gui::LoseLifeScreen::allocate(system());
    ASSERT_NO_FATAL_FAILURE(show(lose));
    // No notification is set yet, so Enter has nobody to tell and must leave the screen in place.
    driver->key(SDL_SCANCODE_RETURN);
    driver->steps(2);
    EXPECT_EQ(system().top_screen(), lose.get()) << "without a notification it stays";
    int continued = 0;
    // The callback counts and does not pop, so a single push serves all three answers: Enter,
    // Escape and the button.
    lose->set_notify([&] { ++continued; });
    driver->key(SDL_SCANCODE_RETURN);
    driver->step();
    driver->key(SDL_SCANCODE_ESCAPE);
    driver->step();
    click_level_end_button(lose->continue_button());
    driver->step();
    EXPECT_EQ(continued, 3);
    EXPECT_TRUE(system().actions().empty()) << "the opener pops it";
    system().queue_pop_screen();
    driver->step();
}

TEST_F(LevelEndDialogsTest, BestResultsShowTenRowsAndClearingAsksFirst) {
    // Drops whatever results start-up left, so that the table holds the test's own rows and
    // nothing else.
    session().clear_results();
    // Eleven results, one more than the table shows: P0 with 100 up to P10 with 1100. P0 is the
    // lowest and has to be the one left out.
    for (int i = 0; i < 11; ++i)
        session().add_best_result(core::ResultEntry("P" + std::to_string(i), boost::make_shared<core::GameScoreResult>(100 * (i + 1))));
    gui::BestResultsScreen* best = controller().create_best_results_screen();
    system().queue_push_modal_screen(best);
    driver->step();
    ASSERT_EQ(system().top_screen(), best);
    const auto& rows = best->table().rows();
    ASSERT_EQ(rows.size(), 20u) << "ten rows of two spots";
    tovik::kiln::Skin& language = tovik::kiln::skin();
    const auto first = language.position("menu/best-results/name");
    const auto step = language.offset("menu/best-results/name");
    // With a step of zero, the position check below would accept ten rows drawn on top of each
    // other.
    ASSERT_NE(step.y, 0);
    int row = 0;
    // Each turn skips a name and a score. Row 0 is P10 with 1100 and row 9 is P1 with 200. The
    // size of 20 asserted above keeps the advance by two from running past the end.
    for (auto spot = rows.begin(); spot != rows.end(); std::advance(spot, 2), ++row) {
        EXPECT_EQ((*spot)->position().y, first.y + row * step.y) << row;
        EXPECT_EQ((*spot)->text(), L"P" + std::to_wstring(10 - row)) << "best first";
        EXPECT_EQ((*std::next(spot))->text(), std::to_wstring(100 * (11 - row)));
    }
    EXPECT_TRUE(best->clear_button().enabled());

    // Cancelling the question keeps every result.
    const std::size_t kept = session().best_results(20).size();
    ASSERT_TRUE(driver->step_past_push_effect(*best));
    click_level_end_button(best->clear_button());
    ASSERT_TRUE(driver->step_until([&] { return dynamic_cast<gui::ConfirmRemoveResultsScreen*>(system().top_screen()); }, 5));
    auto* question = dynamic_cast<gui::ConfirmRemoveResultsScreen*>(system().top_screen());
    ASSERT_TRUE(driver->step_past_push_effect(*question));
    driver->key(SDL_SCANCODE_ESCAPE);
    driver->steps(2);
    EXPECT_EQ(system().top_screen(), best);
    EXPECT_EQ(session().best_results(20).size(), kept);

    // Confirming clears them and refills the defaults, shown at the next
    // activation.
    best->on_clear();
    driver->step();
    question = dynamic_cast<gui::ConfirmRemoveResultsScreen*>(system().top_screen());
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(driver->step_past_push_effect(*question));
    driver->key(SDL_SCANCODE_RETURN);
    driver->steps(2);
    EXPECT_EQ(system().top_screen(), best);
    // Ten default players with two spots each. The rows are fetched again from the table, and the
    // first name must be the skin's text for player1.
    ASSERT_EQ(best->table().rows().size(), 20u);
    EXPECT_EQ(best->table().rows().front()->text(), language.text("menu/best-results/default/player1"));
    EXPECT_TRUE(best->clear_button().enabled());

    // Without defaults the table stays empty and the clear button goes dim.
    session().clear_results();
    best->fill_table();
    EXPECT_TRUE(best->table().rows().empty());
    EXPECT_FALSE(best->clear_button().enabled());
    system().queue_pop_screen();
    driver->step();
}

}  // namespace

namespace {

// Without default players in the skin, clearing and confirming leaves an
// empty table and, at the next activation, a dim clear button.
TEST(LevelEndDialogsNoDefaults, ClearingWithoutDefaultsLeavesAnEmptyTable) {
    GameDriver::Options options = kiln_test::fast_loading();
    // The edit has to be in the options before the driver is built from them. It works on the
    // game's data folder, whose path is joined to the file name without adding a separator.
    options.edit_data = [](const std::string& data) {
        std::string skin = kiln_test::read_file(data + "skin_en.xml");
        const std::size_t from = skin.find("<player1 score=");
        // Searching from the first player finds the closing tag of that same list. If the player
        // was not found, this search starts at npos and yields npos too, so both results can be
        // checked afterwards.
        const std::size_t to = skin.find("</default>", from);
        // A failed ASSERT leaves only this lambda, before anything is written, so the skin file
        // stays as it was.
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        // Removes every default player but keeps the closing tag, so the list becomes empty and
        // the XML stays well formed.
        skin.erase(from, to - from);
        kiln_test::write_file(data + "skin_en.xml", skin);
    };
    GameDriver driver(options);
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    gui::ScreenSystem& system = driver.screens();
    core::Session& session = *system.session_controller()->session();
    // One result is needed so that the table has rows and the clear button starts enabled;
    // otherwise the dim button at the end would prove nothing.
    session.add_best_result(core::ResultEntry("Ann", boost::make_shared<core::GameScoreResult>(300)));
    gui::BestResultsScreen* best = system.session_controller()->create_best_results_screen();
    system.queue_push_modal_screen(best);
    driver.step();
    ASSERT_EQ(system.top_screen(), best);
    EXPECT_FALSE(best->table().rows().empty());
    EXPECT_TRUE(best->clear_button().enabled());
    best->on_clear();
    driver.step();
    auto* question = dynamic_cast<gui::ConfirmRemoveResultsScreen*>(system.top_screen());
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(driver.step_past_push_effect(*question));
    driver.key(SDL_SCANCODE_RETURN);
    driver.steps(2);
    EXPECT_EQ(system.top_screen(), best);
    // Checked in the session as well as in the table, since an empty table alone could be one that
    // was not filled.
    EXPECT_TRUE(session.best_results(10).empty());
    EXPECT_TRUE(best->table().rows().empty());
    EXPECT_FALSE(best->clear_button().enabled());
}

// A player named with letters beyond ASCII ("Анна", typed in the new
// player's dialog) is listed in both tables as typed, drawn as wide as a
// Latin name of as many letters (the tables' font has the letters).
TEST(RecordsNames, BothTablesShowANameAsItWasTyped) {
    GameDriver driver(kiln_test::fast_loading());
    // Starts by hand instead of through start_to_main_menu(), because this test chooses the first
    // player's name itself.
    driver.start();
    driver.steps(2);
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(kiln_test::name_first_player(driver, "Анна"));
    gui::ScreenSystem& system = driver.screens();
    gui::SessionControllerBase& controller = *system.session_controller();
    core::Session& session = *controller.session();
    // As the campaign and the play field store them: under the profile's name.
    const std::string stored = session.current_profile()->name();
    session.clear_results();
    // The higher score puts the typed name in the first row and "Ann" in the second.
    session.add_best_result(core::ResultEntry(stored, boost::make_shared<core::GameScoreResult>(900)));
    session.add_best_result(core::ResultEntry("Ann", boost::make_shared<core::GameScoreResult>(800)));
    const tovik::StrDup level(std::string("0_0"));
    session.results().add_result(boost::make_shared<core::ScoreLevelResult>(tovik::StrDup(stored), level, 700));

    gui::BestResultsScreen* best = controller.create_best_results_screen();
    system.queue_push_modal_screen(best);
    driver.step();
    ASSERT_EQ(system.top_screen(), best);
    const auto& rows = best->table().rows();
    // Two results with two spots each; the second name is therefore two places after the front.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.front()->text(), L"Анна");
    EXPECT_EQ((*std::next(rows.begin(), 2))->text(), L"Ann");
    // Four letters against three in the same table. If the font lacked the letters and drew
    // nothing for them, the first name would not come out wider.
    EXPECT_GT(rows.front()->size().width, (*std::next(rows.begin(), 2))->size().width) << "every letter drawn";
    system.queue_pop_screen();
    driver.step();

    // The level's table is filled from the session's level results, not from the best results, so
    // the name is checked there separately. One result gives two spots.
    auto records = std::make_shared<gui::LevelRecordsScreen>(system, level);
    controller.push_modal_screen(records);
    driver.step();
    ASSERT_EQ(system.top_screen(), records.get());
    ASSERT_EQ(records->table().rows().size(), 2u);
    EXPECT_EQ(records->table().rows().front()->text(), L"Анна");
    system.queue_pop_screen();
    driver.step();
}

}  // namespace
