// The question and notice dialogs on the real game over the main menu: each
// answer (Enter, Escape, each button) queues its pops and calls back in the
// dialog's order; the take question sends its answer before its pop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/session.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/game_driver.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;

// What the answers did, each with the number of screen changes queued when
// it happened: "notify@1" is the notification after the dialog's own pop.
struct ConfirmDialogsLog {
    // Must be set before the first entry, since add() reads the queue through it; the test assigns
    // it right after creating the log.
    GameDriver* driver = nullptr;
    std::vector<std::string> entries;
    // The queue is measured at the moment of the call, so the suffix proves order: an answer sent
    // before the dialog queues its pop reads "take1@0", one sent after it reads "notify@1".
    void add(const std::string& what) {
        entries.push_back(what + "@" + std::to_string(driver->screens().actions().size()));
    }
};

// Writes the restart into the same log as the callbacks, so a case can check that "notify@1" comes
// before "restart@1".
class ConfirmDialogsRestartTarget : public gui::LevelRestartTarget {
public:
    explicit ConfirmDialogsRestartTarget(ConfirmDialogsLog& log) : m_log(log) {}
    void restart_level() override { m_log.add("restart"); }

private:
    // Held by reference: the log has to outlive this target, which the test ensures by declaring
    // the log first.
    ConfirmDialogsLog& m_log;
};

using DialogMaker = std::function<std::shared_ptr<gui::ButtonDialogScreen>(gui::ScreenSystem&, ConfirmDialogsLog&,
                                                                           ConfirmDialogsRestartTarget&)>;

// The name is the key a case looks up; the maker builds a new dialog for each case, so no dialog
// state carries over from one answer to the next.
struct ConfirmDialogsKind {
    const char* name;
    DialogMaker make;
};

// The dialogs as their openers bind them.
const std::vector<ConfirmDialogsKind>& confirm_dialog_kinds() {
    // Built once and shared. The makers capture nothing and get the system, log and target as
    // arguments, so the static list keeps no reference to a finished test's locals.
    static const std::vector<ConfirmDialogsKind> kinds = {
        {"shuffle",
         [](gui::ScreenSystem& s, ConfirmDialogsLog& log, ConfirmDialogsRestartTarget&) {
             auto d = std::make_shared<gui::ShifterNeedShuffleScreen>(s);
             // The callback keeps a reference to the caller's log, so the log must still exist
             // whenever the dialog can be answered.
             d->set_notify([&log] { log.add("notify"); });
             return d;
         }},
        {"close",
         [](gui::ScreenSystem& s, ConfirmDialogsLog& log, ConfirmDialogsRestartTarget&) {
             auto d = std::make_shared<gui::ConfirmCloseGameScreen>(s);
             d->set_notify([&log] { log.add("notify"); });
             d->set_on_cancel([&log] { log.add("cancel"); });
             return d;
         }},
        {"restart",
         [](gui::ScreenSystem& s, ConfirmDialogsLog& log, ConfirmDialogsRestartTarget& target) {
             // This dialog reports over two paths, the notification and the target's
             // restart_level(); both end in one log.
             auto d = std::make_shared<gui::ConfirmLevelRestartScreen>(s, target);
             d->set_notify([&log] { log.add("notify"); });
             return d;
         }},
        {"remove_player",
         [](gui::ScreenSystem& s, ConfirmDialogsLog& log, ConfirmDialogsRestartTarget&) {
             auto d = std::make_shared<gui::ConfirmRemovePlayerScreen>(s, "Bob");
             d->set_notify([&log] { log.add("notify"); });
             return d;
         }},
        {"remove_results",
         [](gui::ScreenSystem& s, ConfirmDialogsLog& log, ConfirmDialogsRestartTarget&) {
             auto d = std::make_shared<gui::ConfirmRemoveResultsScreen>(s);
             d->set_notify([&log] { log.add("notify"); });
             return d;
         }},
        {"take",
         [](gui::ScreenSystem& s, ConfirmDialogsLog&, ConfirmDialogsRestartTarget&) {
             // No callback is bound here. The answer arrives as an action through the session's
             // dispatcher, where the test listens for it.
             return std::make_shared<gui::ConfirmTakeObjScreen>(s);
         }},
        {"continue_saved",
         [](gui::ScreenSystem& s, ConfirmDialogsLog& log, ConfirmDialogsRestartTarget&) {
             auto d = std::make_shared<gui::ContinueSavedGameScreen>(s);
             // The id is logged as its number, so the expected entries depend on the enum's
             // values: Escape gives "button0", load-saved-game "button1" and start-new-game
             // "button2".
             d->set_on_button([&log](gui::ContinueSavedGameScreen::ButtonId id) { log.add("button" + std::to_string(id)); });
             return d;
         }},
        {"break",
         [](gui::ScreenSystem& s, ConfirmDialogsLog& log, ConfirmDialogsRestartTarget&) {
             auto d = std::make_shared<gui::GameBreakScreen>(s);
             d->set_on_button([&log](gui::GameBreakScreen::ButtonId id) { log.add("button" + std::to_string(id)); });
             return d;
         }},
        {"pause",
         [](gui::ScreenSystem& s, ConfirmDialogsLog& log, ConfirmDialogsRestartTarget&) {
             auto d = std::make_shared<gui::GamePauseScreen>(s);
             d->set_notify([&log] { log.add("notify"); });
             return d;
         }},
    };
    return kinds;
}

struct ConfirmDialogsCase {
    const char* dialog;
    const char* input;  // "enter", "escape" or a button's key
    std::vector<std::string> expected;  // the log, in order
    // Compared with the drop in stack depth over one step, so it counts screens really removed,
    // not just queued.
    std::size_t pops;                   // how many screens the answer took off (0: it stays)
};

TEST(ConfirmDialogs, EveryAnswerQueuesItsPopsAndCallsBackInOrder) {
    // An empty log means different things depending on the pops: with 1 the dialog closes
    // silently, as when a restart is cancelled; with 0 the input has no effect, as with Enter on
    // "break". Entries with 0 pops are dialogs that report the button and stay open.
    const std::vector<ConfirmDialogsCase> cases = {
        {"shuffle", "enter", {"notify@1"}, 1},
        {"shuffle", "escape", {"notify@1"}, 1},  // no cancel: Escape shuffles too
        {"shuffle", "ok", {"notify@1"}, 1},
        {"close", "enter", {"notify@1"}, 1},
        {"close", "ok", {"notify@1"}, 1},
        {"close", "escape", {"cancel@1"}, 1},
        {"close", "cancel", {"cancel@1"}, 1},
        {"restart", "enter", {"notify@1", "restart@1"}, 1},
        {"restart", "ok", {"notify@1", "restart@1"}, 1},
        {"restart", "escape", {}, 1},
        {"restart", "cancel", {}, 1},
        {"remove_player", "enter", {"notify@1"}, 1},
        {"remove_player", "ok", {"notify@1"}, 1},
        {"remove_player", "escape", {}, 1},
        {"remove_player", "cancel", {}, 1},
        {"remove_results", "enter", {"notify@1"}, 1},
        {"remove_results", "ok", {"notify@1"}, 1},
        {"remove_results", "escape", {}, 1},
        {"remove_results", "cancel", {}, 1},
        {"take", "enter", {"take1@0"}, 1},
        {"take", "ok", {"take1@0"}, 1},
        {"take", "escape", {"take0@0"}, 1},
        {"take", "cancel", {"take0@0"}, 1},
        {"continue_saved", "enter", {}, 0},
        {"continue_saved", "escape", {"button0@0"}, 0},
        {"continue_saved", "load-saved-game", {"button1@0"}, 0},
        {"continue_saved", "start-new-game", {"button2@0"}, 0},
        {"continue_saved", "cancel", {"button0@0"}, 0},
        {"break", "enter", {}, 0},
        {"break", "escape", {"button1@0"}, 0},
        {"break", "continue", {"button1@0"}, 0},
        {"break", "options", {"button2@0"}, 0},
        {"break", "exit", {"button0@0"}, 0},
        {"pause", "enter", {}, 0},
        {"pause", "escape", {}, 0},
    };
    // One game serves all the cases, so each case has to hand the main menu back on top for the
    // next.
    GameDriver driver(kiln_test::fast_loading());
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    gui::ScreenSystem& system = driver.screens();
    gui::SessionControllerBase& controller = *system.session_controller();
    ConfirmDialogsLog log;
    log.driver = &driver;
    // Connected once for the whole table. Only the "take" cases expect entries from it, so an
    // answer sent during any other dialog would show up as an unexpected entry.
    auto connection = controller.session()->action_dispatcher().connect(
        logic::action_id::confirm_take_obj_answer, [&](logic::GameAction& action) {
            // An action without a Bool payload logs nothing, and the case then fails on its
            // missing entry instead of reading through null.
            if (auto data = action.data<logic::GameActionData_Bool>()) log.add(data->value ? "take1" : "take0");
        });
    ConfirmDialogsRestartTarget target(log);
    for (const ConfirmDialogsCase& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.input);
        const ConfirmDialogsKind* kind = nullptr;
        for (const ConfirmDialogsKind& k : confirm_dialog_kinds())
            if (std::string(k.name) == c.dialog) kind = &k;
        // A case naming an unknown dialog stops here, before the null kind would be used.
        ASSERT_NE(kind, nullptr);
        auto dialog = kind->make(system, log, target);
        controller.push_modal_screen(dialog);
        // The push is only queued until a step applies it; the dialog cannot be on top before
        // this.
        driver.step();
        ASSERT_EQ(system.top_screen(), dialog.get());
        ASSERT_TRUE(driver.step_past_push_effect(*dialog));
        // Drops whatever was logged while the dialog was being shown, so the comparison covers the
        // answer alone.
        log.entries.clear();
        const std::string input = c.input;
        if (input == "enter") {
            driver.key(SDL_SCANCODE_RETURN);
        } else if (input == "escape") {
            driver.key(SDL_SCANCODE_ESCAPE);
        } else {
            tovik::kiln::ImageTextPushButton* button = dialog->button(input);
            ASSERT_NE(button, nullptr);
            const auto at = button->absolute_position();
            const auto size = button->dimensions();
            // Aims at the middle of the button, from its absolute position: a button at x 100 that
            // is 80 wide is clicked at x 140.
            driver.click(at.x + size.width / 2, at.y + size.height / 2);
        }
        // Taken after the input and before the step that applies the queued changes; the
        // difference is then the answer's own pops. Both sizes are unsigned, so a stack that grew
        // would wrap to a huge number and fail too.
        const std::size_t depth = system.stack().size();
        driver.step();
        EXPECT_EQ(log.entries, c.expected);
        EXPECT_EQ(depth - system.stack().size(), c.pops);
        // A dialog the answer left goes before the next case.
        if (system.top_screen() == dialog.get()) {
            system.queue_pop_screen();
            driver.step();
        }
        // Precondition of the next case. Stopping here keeps one stray screen from making the
        // later cases fail as well.
        ASSERT_NE(dynamic_cast<gui::MainMenuScreen*>(system.top_screen()), nullptr);
        driver.step();
    }
    // The handler refers to the local log, which is destroyed before the driver, so it is taken
    // off the dispatcher first.
    controller.session()->action_dispatcher().disconnect(connection);
}

// Every question, notice and level-end dialog finds its look, both fonts,
// its texts and its buttons in the bundled skins; the level-complete table
// and the records tables find their places, fonts and texts.
TEST(ConfirmDialogs, TheBundledSkinsHaveEveryDialogsLookTextsAndButtons) {
    GameDriver driver(kiln_test::fast_loading());
    driver.start();
    tovik::kiln::Skin& language = tovik::kiln::skin();
    // Each skin path is paired with the keys of its button nodes. The pause dialog has an empty
    // list, so only its look and texts are checked.
    const std::vector<std::pair<std::string, std::vector<std::string>>> dialogs = {
        {gui::ShifterNeedShuffleScreen::skin_path, {"ok"}},
        {gui::ConfirmCloseGameScreen::skin_path, {"ok", "cancel"}},
        {gui::ConfirmLevelRestartScreen::skin_path, {"ok", "cancel"}},
        {gui::ConfirmRemovePlayerScreen::skin_path, {"ok", "cancel"}},
        {gui::ConfirmRemoveResultsScreen::skin_path, {"ok", "cancel"}},
        {gui::ConfirmTakeObjScreen::skin_path, {"ok", "cancel"}},
        {gui::ContinueSavedGameScreen::skin_path, {"load-saved-game", "start-new-game", "cancel"}},
        {gui::GameBreakScreen::skin_path, {"continue", "options", "exit"}},
        {gui::GamePauseScreen::skin_path, {}},
        {gui::LevelCompleteScreen::skin_path, {"continue", "restart", "records"}},
        {gui::MissionFailedScreen::skin_path, {"restart"}},
        {gui::LoseLifeScreen::skin_path, {"continue"}},
        {gui::MiniGameCompleteScreen::skin_path, {"continue"}},
    };
    for (const auto& [path, buttons] : dialogs) {
        SCOPED_TRACE(path);
        // The look is found from the dialog's own path. An empty result has to stop the test,
        // because the font paths below would shrink to "/title/font" and no longer belong to this
        // dialog.
        const std::string look = gui::ModalScreenWithText::base_skin_path(path);
        ASSERT_FALSE(look.empty()) << "a type";
        EXPECT_NE(language.font(look + "/title/font"), nullptr);
        EXPECT_NE(language.font(look + "/text/font"), nullptr);
        EXPECT_TRUE(language.text_exist(path + "/@title"));
        EXPECT_TRUE(language.text_exist(path + "/@text"));
        // The won level says it all in its table.
        if (path != gui::LevelCompleteScreen::skin_path) { EXPECT_NE(language.text(path + "/@text"), L""); }
        for (const std::string& key : buttons) {
            // A button's caption is found in two hops: its node holds a text_path, and that names
            // an entry under "menu/buttons/".
            const std::string text_path = language.string(path + "/" + key, "text_path");
            // Checked on its own because an empty text_path would turn the lookup below into a
            // query for "menu/buttons/" itself.
            EXPECT_FALSE(text_path.empty()) << key;
            EXPECT_EQ(language.string(path + "/" + key, "type"), "dialog") << key;
            EXPECT_TRUE(language.text_exist("menu/buttons/" + text_path)) << key;
        }
    }
    EXPECT_NE(language.font_at(std::string(gui::ConfirmRemovePlayerScreen::skin_path) + "/name/font"), nullptr);

    // Kept as a std::string so that the literal keys below can be appended to it.
    const std::string complete = gui::LevelCompleteScreen::skin_path;
    for (const char* key : {"/level_score", "/table_bonuses/title", "/table_bonuses", "/result/total_level_score",
                            "/result/top_rank"})
        EXPECT_NE(language.font_at(complete + key), nullptr) << key;
    // Fonts, texts and positions are listed separately because the nodes differ in what they must
    // have: "/table_bonuses" needs a font here, but is in neither of the other two lists.
    for (const char* key : {"/level_score", "/table_bonuses/title", "/result/total_level_score",
                            "/table_bonuses/level_complete", "/table_bonuses/BonusGoodClicks",
                            "/table_bonuses/BonusWithoutTips"})
        EXPECT_TRUE(language.text_exist(complete + key)) << key;
    for (const char* key : {"/level_score", "/level_score/value", "/table_bonuses/title", "/table_bonuses/column0",
                            "/table_bonuses/column1", "/result", "/result/value", "/result/top_rank"})
        EXPECT_TRUE(language.value_exist(complete + key, "position")) << key;
    EXPECT_NE(language.dimensions(complete + "/table_bonuses/strings_interval").height, 0);
    EXPECT_NE(language.dimensions(complete + "/result/top_rank").width, 0);
    // The bound is inclusive and counting starts at 0, so raising last_ranked_place by one calls
    // for one more "place" text in the skin.
    for (int place = 0; place <= gui::LevelCompleteScreen::last_ranked_place; ++place)
        EXPECT_TRUE(language.text_exist(complete + "/result/top_rank/place" + std::to_string(place))) << place;

    const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
        {gui::BestResultsScreen::skin_path, {"cancel", "clear"}},
        {gui::LevelRecordsScreen::skin_path, {"ok"}},
    };
    for (const auto& [path, buttons] : tables) {
        SCOPED_TRACE(path);
        EXPECT_NE(language.find_image(path + "/background"), nullptr) << "a panel";
        for (const char* column : {"/name", "/score"}) {
            EXPECT_NE(language.font_at(path + column + "/font"), nullptr) << column;
            EXPECT_TRUE(language.value_exist(path + column, "position")) << column;
            // Only the vertical part of the offset has to be non-zero; the horizontal part is left
            // free.
            EXPECT_NE(language.offset(path + column).y, 0) << column;
        }
        // The same two-hop caption lookup as for the dialogs, but without a demand on the button's
        // type.
        for (const std::string& key : buttons)
            EXPECT_TRUE(language.text_exist("menu/buttons/" + language.string(path + "/" + key, "text_path"))) << key;
    }
    EXPECT_TRUE(language.value_exist("menu/best-results/default/player1", "score")) << "the default best results";
}

}  // namespace

namespace {

// The player's name sits centred under the question's text, also when it is
// wider than the dialog (it then starts left of it).
TEST(ConfirmDialogs, TheRemovedPlayersNameIsCentredEvenWhenWiderThanTheDialog) {
    GameDriver driver(kiln_test::fast_loading());
    driver.start();
    gui::ScreenSystem& system = driver.screens();
    const int name_y = tovik::kiln::skin().position("menu/confirm-remove-player/name").y;
    // Both names are plain ASCII, which the character-by-character widening in the text comparison
    // relies on.
    for (const std::string& name : {std::string("Bob"), std::string(120, 'W')}) {
        // Built directly and never pushed: the name's place has to be settled without a step or a
        // draw.
        gui::ConfirmRemovePlayerScreen dialog(system, name);
        const auto& spot = dialog.name_spot();
        EXPECT_EQ(spot.text(), std::wstring(name.begin(), name.end()));
        const int width = dialog.control().dimensions().width;
        // Guards the centring check, which a spot of zero width would also pass by sitting at half
        // the dialog's width.
        ASSERT_GT(spot.size().width, 20) << "measured with its font";
        // In a dialog 400 wide, a name 100 wide starts at 150 and one 600 wide at -100. Integer
        // division rounds toward zero, so the dialog must calculate it the same way to match on
        // odd differences.
        EXPECT_EQ(spot.position().x, (width - spot.size().width) / 2) << name.size();
        EXPECT_EQ(spot.position().y, name_y);
        // Only the 120-letter name gets here. A negative start proves that it really is wider than
        // the dialog, so the overflow case has been exercised.
        if (name.size() > 100) { EXPECT_LT(spot.position().x, 0); }
    }
}

}  // namespace
