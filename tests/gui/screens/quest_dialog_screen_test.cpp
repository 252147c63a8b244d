// The story dialog and scenario screens on the real game's skin: paging,
// OK on the last phrase, answers and their marks, sub-dialogs, the end of
// the dialog, a missing talker; and the whole story flow from the main
// menu's Play through the input queue.
#include "gui/screens/quest_dialog_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/scenario_action_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "main/campaign_manager.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/logo_fader_screen.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/quests.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik;
using namespace tovik::game;
using amber_vale::QuestDialogScreen;
using kiln_test::GameDriver;

// The sub-quests each give one shape of dialog: a single phrase, three phrases with an action, a
// question with nested dialogs, and a talker with no picture. Tests pick answers by their place in
// this XML, counting the inactive one, so "last" is answers[3] though it appears as the third
// button. Inserting or moving an answer shifts those indexes and the expected marks.
const char* const story = R"(<quests><q><sub_quests>
  <one><dialog><phrase talker="anna" text="Only this."/></dialog></one>
  <three><dialog>
    <phrase talker="anna" text="1"/><phrase talker="elder" text="2"/><phrase talker="anna" text="3"/>
  </dialog><actions><set_quest_status status="done"/></actions></three>
  <intro><dialog>
    <question talker="elder" text="Which?">
      <answer text="first"/>
      <answer text="hidden"><active_if><quest_status name="q" status="done"/></active_if></answer>
      <answer text="deeper"><dialog>
        <phrase talker="anna" text="below"/>
        <question talker="elder" text="Back?"><answer text="back up"/></question>
      </dialog></answer>
      <answer text="last"><dialog><phrase talker="anna" text="the end"/></dialog></answer>
    </question>
  </dialog></intro>
  <stranger><dialog><phrase talker="nobody" text="?"/></dialog></stranger>
</sub_quests></q></quests>)";

// Runs the real game through the driver but builds dialog screens beside its stack, so tests turn
// pages by calling the page's methods and nothing moves on between two checks unless a test steps
// the driver.
struct Screens : ::testing::Test {
    std::unique_ptr<GameDriver> driver;
    kiln_test::TempDir dir;
    kiln::quests::Quests quests;
    kiln::quests::QuestsEvents events;
    // Marks in the order the screen reported them; a test that expects one mark compares the whole
    // vector, so an extra report fails too.
    std::vector<std::string> marks;
    // A count, not a flag, so that a second call of the finish callback shows up as 2.
    int finished = 0;

    void SetUp() override {
        driver = std::make_unique<GameDriver>();
        driver->start();
        ASSERT_TRUE(driver->step_until([&] { return driver->screens().started(); }, 3));
        // Must come before any dialog is built: the constructor looks up the talker's picture in
        // the skin and throws when it is not there.
        kiln::skin().load_resources("Common");
        kiln_test::write_file(dir.file("dialogs.xml"), story);
        quests.load(dir.file("dialogs.xml"));
    }
    // Builds the screen without pushing it, and wires both callbacks to the fixture's marks and
    // finished. The callbacks hold this, so the screen must not outlive the fixture.
    std::unique_ptr<QuestDialogScreen> screen_of(const char* sub_quest) {
        // Neither lookup is checked for null, so sub_quest has to be a name that the story XML
        // contains.
        auto screen = std::make_unique<QuestDialogScreen>(driver->screens(), *quests.find("q")->sub_quest(sub_quest),
                                                          events, [this](const std::string& mark) {
                                                              marks.push_back(mark);
                                                          });
        screen->set_on_finished([this] { ++finished; });
        return screen;
    }
    // The index counts the buttons the page made, not the answers in the XML. A bad index or
    // another button type throws, which fails the test instead of reading a wrong object.
    static kiln::ImageTextPushButton& button(QuestDialogScreen::DialogPage& page, std::size_t i) {
        return dynamic_cast<kiln::ImageTextPushButton&>(*page.buttons().at(i));
    }
    // Counts the pops still waiting in the queue, so it has to be called before the driver is
    // stepped again.
    int queued_pops() {
        int pops = 0;
        for (const auto& action : driver->screens().actions())
            if (action.kind == screens::ScreenActionKind::pop_screen) ++pops;
        return pops;
    }
};

// The only phrase is both the first and the last, so there is nothing to turn to and OK is there
// from the start.
TEST_F(Screens, OnePhraseHidesThePagingAndShowsOkAtOnce) {
    auto screen = screen_of("one");
    QuestDialogScreen::DialogPage& page = screen->root_page();
    EXPECT_FALSE(page.next_button().visible());
    EXPECT_FALSE(page.prev_button().visible());
    ASSERT_EQ(page.buttons().size(), 1u);
    EXPECT_TRUE(button(page, 0).visible());
    EXPECT_EQ(button(page, 0).text(), L"OK");
    EXPECT_EQ(page.text().text(), L"Only this.");
    EXPECT_EQ(page.talker().image(), kiln::skin().image("root/quests/talkers/anna"));
    EXPECT_EQ(page.talker().position(), kiln::skin().position("menu/quest_dialog/talker"));
}

// Walks indexes 0, 1 and 2: back is disabled at 0, both ways work at 1, forward is disabled at 2,
// and OK shows at 2 alone.
TEST_F(Screens, ThreePhrasesPageWithOkOnTheThirdWhichEndsTheDialog) {
    auto screen = screen_of("three");
    QuestDialogScreen::DialogPage& page = screen->root_page();
    EXPECT_TRUE(page.next_button().visible());
    EXPECT_TRUE(page.prev_button().visible());
    EXPECT_FALSE(page.prev_button().enabled());
    EXPECT_TRUE(page.next_button().enabled());
    // The OK button already exists on the first phrase and is merely hidden; otherwise button()
    // would throw here.
    EXPECT_FALSE(button(page, 0).visible());
    page.next();
    EXPECT_EQ(page.text().text(), L"2");
    EXPECT_TRUE(page.prev_button().enabled());
    EXPECT_FALSE(button(page, 0).visible());
    page.next();
    EXPECT_FALSE(page.next_button().enabled());
    EXPECT_TRUE(page.next_button().visible()) << "disabled buttons stay";
    ASSERT_TRUE(button(page, 0).visible());
    // Paging back from the last phrase has to hide OK again, so its visibility follows the current
    // index and not the furthest one reached.
    page.prev();
    EXPECT_FALSE(button(page, 0).visible());
    page.next();
    screen->finish();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(queued_pops(), 1);
    // The action names no quest, so it applies to the quest that owns the sub-quest, here "q".
    EXPECT_EQ(quests.find("q")->status, kiln::quests::quest_status_done) << "the sub-quest's actions ran";
}

// The "hidden" answer needs quest q to be done, and a freshly loaded q is not, so three of the
// four answers get buttons.
TEST_F(Screens, InactiveAnswersAreLeftOutAndTheOthersCloseUp) {
    auto screen = screen_of("intro");
    QuestDialogScreen::DialogPage& page = screen->root_page();
    ASSERT_EQ(page.buttons().size(), 3u);
    const math::Point2<int> first = kiln::skin().position("menu/quest_dialog/answers");
    const math::Point2<int> offset = kiln::skin().offset("menu/quest_dialog/answers");
    EXPECT_EQ(button(page, 0).text(), L"first");
    EXPECT_EQ(button(page, 1).text(), L"deeper");
    EXPECT_EQ(button(page, 2).text(), L"last");
    // A button's place is first + n * offset, with n counted over the shown answers. "deeper" is
    // third in the XML but n is 1, so no gap is left for the hidden answer.
    EXPECT_EQ(button(page, 1).position(), (math::Point2<int>{first.x + offset.x, first.y + offset.y}));
    EXPECT_EQ(button(page, 2).position(), (math::Point2<int>{first.x + 2 * offset.x, first.y + 2 * offset.y}));
    // The talk table's cell "text" places the question (padding 10).
    EXPECT_EQ(page.text().position(), (math::Point2<int>{290, 60}));
}

// An answer with no dialog of its own ends the whole screen when it is given on the root page; on
// a child page the same kind of answer leads back to the parent.
TEST_F(Screens, AnAnswerOnTheRootPageSendsItsMarkAndEndsTheDialog) {
    auto screen = screen_of("intro");
    screen->root_page().on_answer(*quests.find("q")->sub_quest("intro")->dialog->question_at(0)->answers[0]);
    EXPECT_EQ(marks, (std::vector<std::string>{"intro-0"}));
    EXPECT_EQ(finished, 1);
}

TEST_F(Screens, ASubDialogReturnsToTheParentQuestion) {
    auto screen = screen_of("intro");
    QuestDialogScreen::DialogPage& root = screen->root_page();
    const auto& answers = quests.find("q")->sub_quest("intro")->dialog->question_at(0)->answers;
    root.on_answer(*answers[2]);
    // The number in a mark is the answer's place in its own question, inactive answers included:
    // "deeper" is the second button but gives 2.
    EXPECT_EQ(marks, (std::vector<std::string>{"intro-2"}));
    ASSERT_NE(root.child(), nullptr);
    // This reference is read again after the return to the root, so the child page has to stay
    // alive while hidden.
    QuestDialogScreen::DialogPage& child = *root.child();
    EXPECT_FALSE(root.text().visible());
    EXPECT_EQ(&screen->current_page(), &child);
    EXPECT_EQ(child.text().text(), L"below");
    child.next();
    ASSERT_EQ(child.buttons().size(), 1u);
    // Phrases and questions share one numbering: the phrase "below" is entry 0 of the nested
    // dialog and its question is entry 1.
    const auto& back = answers[2]->dialog->question_at(1)->answers[0];
    child.on_answer(*back);
    // The nested answer is the first of its question, so it gives the same mark as the root's
    // "first"; a mark alone does not tell the two apart.
    EXPECT_EQ(marks.back(), "intro-0") << "the mark names the sub-quest that owns the question";
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(root.text().visible());
    EXPECT_FALSE(child.text().visible());
    EXPECT_EQ(root.text().text(), L"Which?");
    EXPECT_EQ(root.buttons().size(), 3u);
}

// Contrast with an answer in a sub-dialog: finishing on a closing phrase does not go back to the
// parent question.
TEST_F(Screens, OkOnTheLastPhraseOfASubDialogEndsTheWholeScreen) {
    auto screen = screen_of("intro");
    QuestDialogScreen::DialogPage& root = screen->root_page();
    root.on_answer(*quests.find("q")->sub_quest("intro")->dialog->question_at(0)->answers[3]);
    QuestDialogScreen::DialogPage& child = *root.child();
    ASSERT_EQ(child.buttons().size(), 1u);
    EXPECT_TRUE(button(child, 0).visible());
    screen->finish();
    EXPECT_EQ(finished, 1);
}

TEST_F(Screens, ATalkerWithoutAPictureIsAnError) {
    try {
        // The error comes while the screen is being built, so the caller never receives a
        // half-made screen.
        screen_of("stranger");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can not get resource: root/quests/talkers/nobody");
    }
}

// The scenario takes its text from the sub-quest's dialog, as the dialog screen does. Here
// finish() is called on the first of three phrases, so ending does not depend on having reached
// the last one.
TEST_F(Screens, TheScenarioShowsItsPictureAndTextAndItsNextEndsIt) {
    amber_vale::ScenarioActionScreen screen(driver->screens(), *quests.find("q")->sub_quest("three"), events,
                                            "data/gui/quests/letter.png");
    screen.set_on_finished([this] { ++finished; });
    ASSERT_NE(screen.page().picture().image(), nullptr);
    EXPECT_EQ(screen.page().picture().size(), (math::Dimensions2<int>{1024, 768}));
    EXPECT_EQ(screen.page().text().text(), L"1");
    screen.finish();
    EXPECT_EQ(finished, 1);
    // A missing picture is tolerated here, unlike a missing talker: the screen is still built and
    // its text still shown.
    amber_vale::ScenarioActionScreen missing(driver->screens(), *quests.find("q")->sub_quest("one"), events,
                                             "data/gui/quests/none.png");
    EXPECT_EQ(missing.page().picture().image(), nullptr) << "a picture that does not load shows nothing";
    EXPECT_EQ(missing.page().text().text(), L"Only this.");
}

// --- The story from the main menu -----------------------------------------------

using kiln_test::top_as;
using kiln_test::click_control;

TEST(StoryFlow, PlayRunsTheFirstLevelsDialogAndScenarioAndTheProgressIsSavedAtExit) {
    // Both calls come before a driver exists, because they clear data kept outside it that an
    // earlier test in the same process may have loaded.
    CampaignManager::forget_quests();
    core::forget_campaign_xml();
    {
        GameDriver driver;
        driver.start();
        ASSERT_TRUE(driver.step_until([&] { return top_as<kiln::LogoFaderScreen>(driver) != nullptr; }, 3));
        driver.click(10, 10);
        // A new installation: the menu asks for the player's name first.
        ASSERT_TRUE(kiln_test::name_first_player(driver, "Player"));
        ASSERT_TRUE(kiln_test::play_to_first_level(driver)) << "Play, the comics, the map's first level";
        ASSERT_TRUE(driver.step_until([&] { return top_as<QuestDialogScreen>(driver) != nullptr; }, 10));
        // Valid only while the dialog is on the stack; nothing below uses it once the answer has
        // been clicked.
        QuestDialogScreen& dialog = *top_as<QuestDialogScreen>(driver);
        EXPECT_EQ(dialog.sub_quest().name, "intro");
        EXPECT_EQ(dialog.root_page().text().text(),
                  L"Welcome to Amber Vale, traveller. The storm last night scattered half the valley across our "
                  L"gardens and attics.")
            << "the localised text";
        driver.steps(40);  // the fade-in
        // Two clicks take the index from 0 to 2, where the question stands. The steps after each
        // click let the queued input reach the page before the next one.
        for (int page = 0; page < 2; ++page) {
            click_control(driver, dialog.root_page().next_button());
            driver.steps(2);
        }
        ASSERT_EQ(dialog.root_page().index(), 2);
        ASSERT_EQ(dialog.root_page().buttons().size(), 3u);
        click_control(driver, *dialog.root_page().buttons()[0]);
        ASSERT_TRUE(
            driver.step_until([&] { return top_as<amber_vale::ScenarioActionScreen>(driver) != nullptr; }, 10));
        driver.steps(40);
        click_control(driver, top_as<amber_vale::ScenarioActionScreen>(driver)->page().next_button());
        // The level's screen, under its loading screen.
        auto game_screen = [&]() -> gui::GameScreen* {
            // Searches the whole stack, since the loading screen covers the level and a look at
            // the top alone would miss it.
            for (auto* screen : driver.screens().stack())
                if (auto* game = dynamic_cast<gui::GameScreen*>(screen)) return game;
            return nullptr;
        };
        ASSERT_TRUE(driver.step_until([&] { return game_screen() != nullptr; }, 10));
        EXPECT_EQ(game_screen()->desktop().level_info().path(), "data/logic/levels/level1.xml");
        auto profile = driver.screens().session_controller()->session()->current_profile();
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->name(), "Player");
        auto player = profile->find_property<core::CampaignPlayer>();
        // The dialog and the scenario were actions 0 and 1, so the level itself is action 2,
        // current but not yet done.
        EXPECT_EQ(player->progress()->level_action_index(core::make_level_id(0, 0)), 2);
        EXPECT_EQ(player->dialog_texts().count("intro-0"), 1u);
        // What the profiles list writes at exit, read back.
        driver.app().profiles().save();
        // A separate list opened from the file, so the checks below see what was written and not
        // the objects in memory.
        core::ProfileList saved;
        saved.open(driver.app().profiles().file_name());
        // A missing profile becomes an empty pointer, so the assertion below reports it instead of
        // the test crashing.
        auto saved_player = saved.find("Player") ? saved.find("Player")->find_property<core::CampaignPlayer>()
                                                 : boost::shared_ptr<core::CampaignPlayer>();
        ASSERT_TRUE(saved_player && saved_player->progress());
        EXPECT_EQ(saved_player->progress()->done_actions().size(), 2u);
        EXPECT_EQ(saved_player->dialog_texts().count("intro-0"), 1u);
    }
}

}  // namespace

namespace {

// A comics screen whose folder holds no page finishes as soon as it is
// shown: its own pop first, then the callback, once.
TEST_F(Screens, ComicsWithNoPageFinishesOnceWhenShown) {
    int comics = 0;
    auto page = gui::create_comics_screen(driver->screens(), "data/comics/1", "menu/comics/1", [&] { ++comics; });
    gui::SessionControllerBase& controller = *driver->screens().session_controller();
    controller.push_screen(page);
    // A single step is enough for the callback, while the removal may take several more.
    driver->step();
    EXPECT_EQ(comics, 1);
    ASSERT_TRUE(driver->step_until([&] { return page->removed(); }, 5));
    // Checked again after the removal, since leaving the stack must not run the callback a second
    // time.
    EXPECT_EQ(comics, 1) << "once";
    EXPECT_TRUE(page->removed());
}

}  // namespace
