// The players' dialogs, the game mode and the options on the real game:
// a new installation names its player, a restart remembers it; players are
// listed, chosen and removed; the options apply every change at once.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/graphics/font.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/credits_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/painter.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "platform/d3d_device.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tovik/config_store.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/edit_box.h"
#include "tovik/kiln/gui/list_box.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/slidebar.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tovik/kiln/user_settings.h"

namespace {

namespace fs = std::filesystem;
using namespace tovik::game;
using kiln_test::GameDriver;
using kiln_test::top_as;

// Follows the driver's screens to their controller and its session, dereferencing each without a
// check, so the driver must be started first. The tests call it again after a restart instead of
// keeping the reference.
core::Session& session_of(GameDriver& driver) { return *driver.screens().session_controller()->session(); }

// Gives the empty string when no profile is current, so a comparison with an expected name fails
// as a plain mismatch. The result is in the game's code page, not UTF-8.
std::string current_name(GameDriver& driver) {
    const auto profile = session_of(driver).current_profile();
    return profile ? profile->name() : std::string();
}

// Pushes a dialog the controller made and steps until its controls show.
template <class T>
T* push_dialog(GameDriver& driver, T* dialog) {
    // The push is only queued, so one step must run before the dialog can be the top screen. The
    // checks are EXPECT and not ASSERT because a function that returns a value cannot contain
    // gtest's fatal assertions.
    driver.screens().queue_push_modal_screen(dialog);
    driver.step();
    EXPECT_EQ(driver.screens().top_screen(), dialog);
    EXPECT_TRUE(driver.step_past_push_effect(*dialog));
    return dialog;
}

// --- The first player -----------------------------------------------------------

TEST(FirstPlayer, ANewInstallationAsksForANameAndARestartMakesItCurrent) {
    GameDriver driver(kiln_test::fast_loading());
    driver.start();
    driver.steps(2);
    driver.click(10, 10);  // past the logos
    // Loading runs between the click and the dialog, so the test waits for the dialog's type, for
    // at most 400 steps, instead of counting exact steps.
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::NewPlayerScreen>(driver) != nullptr; }, 400));
    gui::NewPlayerScreen& dialog = *top_as<gui::NewPlayerScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(dialog));
    // Without cancel: only OK, centred, and disabled for the empty name.
    tovik::kiln::ImageTextPushButton& ok = *dialog.button("ok");
    EXPECT_FALSE(dialog.button("cancel")->visible());
    // Integer centring: in a dialog 300 wide, a button 100 wide would have to stand at x = 100.
    EXPECT_EQ(ok.position().x, (dialog.control().dimensions().width - ok.dimensions().width) / 2);
    EXPECT_FALSE(ok.enabled());
    EXPECT_GT(dialog.prompt().size().width, 0) << "the prompt has its font and text";
    // Escape and an Enter without a name do nothing.
    driver.key(SDL_SCANCODE_ESCAPE);
    // The keys are only sent here; the steps that follow let the program handle them. Comparing
    // addresses afterwards proves that the same dialog stayed open, and not that it closed and a
    // second one was asked for.
    driver.key(SDL_SCANCODE_RETURN);
    driver.steps(3);
    EXPECT_EQ(top_as<gui::NewPlayerScreen>(driver), &dialog);
    EXPECT_FALSE(session_of(driver).has_current_profile());

    driver.text("Tester");
    // Typed text reaches the edit box when the program steps, and the same step must also recheck
    // the name, since the test never calls check_name itself.
    driver.step();
    EXPECT_EQ(dialog.edit_box().text(), L"Tester");
    EXPECT_TRUE(ok.enabled());
    driver.key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 10));
    EXPECT_EQ(current_name(driver), "Tester");
    EXPECT_EQ(session_of(driver).profiles().size(), 1u);

    // The restarted program makes the last player current without asking.
    driver.restart();
    driver.steps(2);
    driver.click(10, 10);
    // If the restarted program asked for a name, the dialog would cover the menu, the menu would
    // not get on top and this wait would run out after 400 steps.
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 400));
    // A few more steps give a question that is queued only after the menu appears the chance to
    // show itself; without them the next check could pass too early.
    driver.steps(3);
    EXPECT_TRUE(kiln_test::main_menu_on_top(driver)) << "nothing asked";
    EXPECT_EQ(current_name(driver), "Tester");
}

// --- The name's dialog ----------------------------------------------------------

class NameDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside the helper only returns from the helper. This wrapper ends the
        // set-up as well, so that no dialog is made on a program that never reached its menu.
        ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
        dialog = push_dialog(driver, driver.screens().session_controller()->create_new_player_screen(true));
        // Names given by the dialog go into the vector, so a test can count the answers and see
        // their bytes. An answer for cancel arrives through the same function.
        dialog->set_on_name([this](const std::string& name) { names.push_back(name); });
    }

    // Sets the text directly and runs the check by hand, so the button and the hint are up to date
    // on return without a step or a key press. Callers that need only the hint or the button's
    // state ignore the result.
    bool ok_for(const std::wstring& text) {
        dialog->edit_box().set_text(text, true);
        dialog->check_name();
        return dialog->button("ok")->enabled();
    }

    GameDriver driver{kiln_test::fast_loading()};
    gui::NewPlayerScreen* dialog = nullptr;
    std::vector<std::string> names;
};

// OK is on only for a new name the game can keep; whenever it is off for a
// typed name, the hint under the box says why, naming the character.
TEST_F(NameDialogTest, OkIsEnabledOnlyForANewSafeNameAndTheHintSaysWhyNot) {
    // One typed text with the expected state of OK and the expected hint. A null hint means that
    // the hint must be empty, and a null character means that the hint's text has nothing to fill
    // in.
    struct Case {
        const wchar_t* text;
        bool ok;
        const char* hint;       // the hint's key under "menu/new-player/hint/", or none
        const wchar_t* shown;   // the character the hint names
    };
    // The order of the rules shows in the mixed cases: \"é/\" has a foreign letter and a bad sign,
    // and the sign is reported. \"../x\" is refused for its slash, as the dots rule is for the
    // whole name \"..\". Names are compared with case, so \"player\" is new beside \"Player\". An
    // empty name turns OK off without a hint.
    const Case cases[] = {
        {L"", false, nullptr, nullptr},
        {L"Player", false, "taken", nullptr},  // the existing profile
        {L"player", true, nullptr, nullptr},
        {L"Анна", true, nullptr, nullptr},
        {L"Zoé", false, "letter", L"é"},
        {L"Jürgen", false, "letter", L"ü"},
        {L"中", false, "letter", L"中"},
        {L"../x", false, "sign", L"/"},
        {L"a/b", false, "sign", L"/"},
        {L"CON:", false, "sign", L":"},
        {L"é/", false, "sign", L"/"},
        {L"..", false, "dots", nullptr},
    };
    tovik::kiln::Skin& language = tovik::kiln::skin();
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::utf8_encode(c.text));
        EXPECT_EQ(ok_for(c.text), c.ok);
        std::wstring hint;
        if (c.hint) {
            const std::string key = std::string("menu/new-player/hint/") + c.hint;
            // The expected text comes from the same language skin, with %char% replaced by the
            // character, so the test holds whatever the wording is.
            hint = c.shown ? language.text(key, {{L"%char%", c.shown}}) : language.text(key);
            if (c.shown) {
                EXPECT_NE(hint.find(L"\"" + std::wstring(c.shown) + L"\""), std::wstring::npos) << "as typed";
            }
        }
        // Compared for the accepted names too: their expected hint is empty, so a hint left over
        // from the case before would fail here.
        EXPECT_EQ(dialog->hint().text(), hint);
    }
    // The hint lies inside the dialog, between the name's box and the buttons.
    ok_for(L"Zoé");
    // The hint just set contains é, which the code page of the names lacks. The hint's font must
    // still be able to draw it, or the player would not see which letter is refused.
    const auto& spot = dialog->hint();
    EXPECT_GE(spot.position().x, 0);
    EXPECT_LE(spot.position().x + spot.size().width, dialog->control().dimensions().width);
    EXPECT_GE(spot.position().y, dialog->edit_box().y + dialog->edit_box().height);
    EXPECT_LE(spot.position().y + spot.size().height, dialog->button("ok")->position().y);
    EXPECT_GT(spot.font()->string_width(L"é"), 0) << "its font has the letter";
}

TEST_F(NameDialogTest, TypedNamesStopAtTheWidthLimitAndEnterAnswersOnlyWhenOkIsOn) {
    EXPECT_TRUE(dialog->cancel_allowed());
    EXPECT_TRUE(dialog->button("cancel")->visible());
    // Typed through the keyboard: a name wider than the limit is not typed.
    driver.text("WWWWWWWWWWWWWWWWWWWW");
    driver.step();
    // Twenty wide letters are sent, but only those that fit may arrive: at least one, fewer than
    // twenty, and together no wider than 100 in the box's own font. The limit is a width and not a
    // number of letters.
    const std::wstring typed = dialog->edit_box().text();
    EXPECT_GT(typed.size(), 0u);
    EXPECT_LT(typed.size(), 20u);
    EXPECT_LE(dialog->edit_box().font()->string_width(typed), 100);
    EXPECT_TRUE(dialog->button("ok")->enabled()) << "checked after each character";

    ok_for(L"Player");
    // Called directly, past the disabled button, so the method itself has to refuse the name. The
    // name is already taken, and the recorded list must stay empty.
    dialog->on_forward();
    EXPECT_TRUE(names.empty()) << "Enter with OK disabled";
    ok_for(L"Анна");
    dialog->on_forward();
    ASSERT_EQ(names.size(), 1u);
    // One byte for each letter: А is C0, н is ED and а is E0, which makes four bytes for the four
    // letters. In UTF-8 the same name would take eight.
    EXPECT_EQ(names[0], "\xC0\xED\xED\xE0") << "the name in the code page";
    dialog->on_back();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "") << "cancel gives the empty name";
}

// --- The players list -----------------------------------------------------------

class SelectPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
        // The two players are added before the dialog is made, so it lists them from the start.
        // With the player the start-up made, the lines are 0 Player, 1 Борис and 2 Cid, and the
        // tests choose by these numbers.
        core::ProfileList& profiles = session_of(driver).profiles();
        profiles.add(boost::make_shared<core::Profile>(boris));
        profiles.add(boost::make_shared<core::Profile>("Cid"));
        dialog = push_dialog(driver, driver.screens().session_controller()->create_select_player_screen());
    }

    std::vector<std::wstring> lines() const { return dialog->list_box().full_texts(); }
    int selected() const { return dialog->list_box().selected_index(); }

    // A name in the game's code page.
    const std::string boris = platform::cp1251_encode(L"Борис");
    GameDriver driver{kiln_test::fast_loading()};
    gui::SelectPlayerScreen* dialog = nullptr;
};

TEST_F(SelectPlayerTest, FillSelectsTheLastLoggedPlayerElseTheFirstLine) {
    EXPECT_EQ(lines(), (std::vector<std::wstring>{L"Player", L"Борис", L"Cid"}));
    EXPECT_EQ(selected(), 0) << "Player logged in last";
    // Making Cid current also records him as the last one logged in, which is what fill() looks
    // for. The list changes its selection only when it is filled again.
    session_of(driver).set_current_profile(session_of(driver).profiles().find("Cid"));
    dialog->fill();
    EXPECT_EQ(selected(), 2);
    tovik::kiln::user_config().set_string("profiles/@last_logged", "Zed");
    dialog->fill();
    EXPECT_EQ(selected(), 0) << "a last player no longer listed";
    // The buttons are read after a step, here and in the test of the empty list, so that the
    // dialog has had a chance to bring them in line with the selection.
    driver.step();
    EXPECT_TRUE(dialog->button("ok")->enabled());
    EXPECT_TRUE(dialog->button("remove-player")->enabled());
}

TEST_F(SelectPlayerTest, RemovingTheSecondOfThreeMovesTheThirdIntoItsLine) {
    dialog->list_box().set_selected(1);
    // Only opens a question; nothing is removed until its on_forward(). The question comes on top
    // at the next step, which is why the test steps before looking for it.
    dialog->on_remove_player();
    driver.step();
    auto* question = top_as<gui::ConfirmRemovePlayerScreen>(driver);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->name_spot().text(), L"Борис") << "widened through the code page";
    ASSERT_TRUE(driver.step_past_push_effect(*question));
    question->on_forward();
    driver.step();
    // One step after the answer, the question is gone and the very same list is on top again. Its
    // lines must already lack the removed player, although the test does not call fill().
    EXPECT_EQ(top_as<gui::SelectPlayerScreen>(driver), dialog) << "refilled at its activation";
    EXPECT_EQ(lines(), (std::vector<std::wstring>{L"Player", L"Cid"}));
    EXPECT_EQ(current_name(driver), "Player") << "another player stays current";
    // A second list reads the same file from disk, so the checks below see what was written and
    // not what the session holds in memory.
    core::ProfileList saved;
    saved.open(session_of(driver).profiles().file_name());
    saved.load();
    EXPECT_FALSE(saved.contains(boris)) << "the removal is saved";
    EXPECT_TRUE(saved.contains("Cid"));
}

TEST_F(SelectPlayerTest, SelectPopsLogsOutAndInAndSavesTheProfiles) {
    core::Session& session = session_of(driver);
    std::vector<std::string> log;
    auto& dispatcher = session.action_dispatcher();
    // Builds a handler that notes its label and whether screen actions were still waiting when it
    // ran. The label is captured by value because the parameter is gone once record returns, while
    // the log and the driver outlive the connections.
    const auto record = [&](const char* what) {
        return [&, what](logic::GameAction&) {
            const bool pop_queued = !driver.screens().actions_empty();
            log.push_back(std::string(what) + (pop_queued ? " after the pop" : ""));
        };
    };
    const auto left = dispatcher.connect(41, record("41"));
    const auto entered = dispatcher.connect(40, record("40"));
    const std::string file = session.profiles().file_name();
    // The file may already exist from the start-up. Deleting it first means that its existence at
    // the end can only come from the save made by select().
    fs::remove(platform::resolve_path(file));

    dialog->select(-1);
    EXPECT_TRUE(log.empty()) << "no line: nothing";
    dialog->select(2);
    dispatcher.disconnect(left);
    dispatcher.disconnect(entered);
    // Both actions must find the pop already queued but not yet carried out, since no step has
    // run, and the old player must leave (41) before the new one enters (40).
    EXPECT_EQ(log, (std::vector<std::string>{"41 after the pop", "40 after the pop"}));
    EXPECT_EQ(current_name(driver), "Cid");
    EXPECT_TRUE(fs::exists(platform::resolve_path(file))) << "the profiles were saved";
    // Carries out the queued pop; until this step the list is still on top, although the player
    // has already changed.
    driver.step();
    EXPECT_TRUE(kiln_test::main_menu_on_top(driver));
}

// Removing the current player logs it out and takes its save folder and its
// painting (which the log-out has just saved): nothing of it waits for the
// next player of that name. The main menu then asks for a player again.
TEST_F(SelectPlayerTest, RemovingTheCurrentPlayerLogsOutAndDeletesItsFolders) {
    core::Session& session = session_of(driver);
    // The save path belongs to the current player, so each folder's path has to be read while its
    // player is current. This is why the test switches to the second player and then back.
    const std::string folder = platform::resolve_path(session.player_save_path());
    // An empty path would turn the later check of the deleted folder into a check of nothing, so
    // the test stops here.
    ASSERT_FALSE(folder.empty());
    kiln_test::write_file(folder + "/level_0;0", "saved");
    const auto bob_player = session.profiles().find(boris);
    session.set_current_profile(bob_player);
    const std::string bob_folder = platform::resolve_path(session.player_save_path());
    kiln_test::write_file(bob_folder + "/level_0;0", "saved");
    session.set_current_profile(session.profiles().find("Player"));
    const std::string bob_painting = platform::resolve_path(gui::painter_image_path(boris));
    kiln_test::write_file(bob_painting, "painted");
    int logged_out = 0;
    const auto left = session.action_dispatcher().connect(41, [&](logic::GameAction&) { ++logged_out; });

    dialog->fill();
    ASSERT_EQ(selected(), 0);
    // Removes at once, without the question that on_remove_player() puts first. The log-out
    // happens inside this call, so the handler can be disconnected right after it.
    dialog->remove_selected();
    session.action_dispatcher().disconnect(left);
    EXPECT_EQ(logged_out, 1);
    EXPECT_FALSE(session.has_current_profile());
    EXPECT_FALSE(fs::exists(folder)) << "the removed player's folder";
    EXPECT_TRUE(fs::exists(bob_folder)) << "another player's folder";
    // Looks at the folder that holds the painting and not just at the image, so an empty folder
    // left behind would fail as well.
    EXPECT_FALSE(fs::exists(fs::path(platform::resolve_path(gui::painter_image_path("Player"))).parent_path()))
        << "the removed player's painting";
    EXPECT_TRUE(fs::exists(bob_painting)) << "another player's painting";
    EXPECT_FALSE(session.profiles().contains("Player"));

    // The list closes: the menu asks again, as its last player is gone.
    dialog->on_back();
    driver.step();
    // Two players are left, so the menu offers the list and not the dialog for a new name. The
    // pointer is not compared with the old dialog, which has been closed.
    EXPECT_NE(top_as<gui::SelectPlayerScreen>(driver), nullptr);
    EXPECT_FALSE(session.has_current_profile());
}

TEST_F(SelectPlayerTest, AnEmptyListHasNothingToChooseOrRemove) {
    core::Session& session = session_of(driver);
    // Logs out first, so that the loop below does not remove a player who is still current.
    session.log_out();
    while (session.profiles().size() > 0) session.profiles().remove(0);
    dialog->fill();
    driver.step();
    EXPECT_EQ(selected(), -1);
    EXPECT_FALSE(dialog->button("ok")->enabled());
    EXPECT_FALSE(dialog->button("remove-player")->enabled());
    // Both methods are called directly although their buttons are off, so they must themselves
    // cope with a selection of -1.
    dialog->on_forward();
    dialog->on_remove_player();
    driver.step();
    EXPECT_EQ(top_as<gui::SelectPlayerScreen>(driver), dialog) << "Enter and remove do nothing";
}

// A name entered from the list becomes the current player; cancel leaves
// the list open.
TEST_F(SelectPlayerTest, ANewPlayerFromTheListBecomesCurrent) {
    dialog->on_new_player();
    driver.step();
    auto* name = top_as<gui::NewPlayerScreen>(driver);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->cancel_allowed());
    ASSERT_TRUE(driver.step_past_push_effect(*name));
    // Cancelling the name must change nothing: the same list is on top again and Player stays
    // current.
    name->on_back();
    driver.step();
    EXPECT_EQ(top_as<gui::SelectPlayerScreen>(driver), dialog);
    EXPECT_EQ(current_name(driver), "Player");

    dialog->on_new_player();
    driver.step();
    name = top_as<gui::NewPlayerScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(*name));
    driver.text("Dana");
    driver.step();
    driver.key(SDL_SCANCODE_RETURN);
    // OK has to close the name's dialog and the list beneath it, so the test waits for the menu
    // and not for the list.
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 10)) << "both dialogs close";
    EXPECT_EQ(current_name(driver), "Dana");
}

// --- The game mode --------------------------------------------------------------

TEST(GameMode, OnlyTheThreeButtonsAnswer) {
    GameDriver driver(kiln_test::fast_loading());
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    gui::SelectGameModeScreen* dialog = driver.screens().session_controller()->create_select_game_mode_screen();
    std::vector<int> pressed;
    dialog->set_on_button([&](gui::SelectGameModeScreen::ButtonId id) { pressed.push_back(id); });
    driver.screens().queue_push_modal_screen(dialog);
    driver.step();
    // This dialog has no push effect, so a single step is enough and the push_dialog helper, which
    // steps past an effect, is not used.
    EXPECT_EQ(dialog->push_screen_effect(), nullptr);
    driver.key(SDL_SCANCODE_RETURN);
    driver.key(SDL_SCANCODE_ESCAPE);
    driver.steps(2);
    EXPECT_TRUE(pressed.empty());
    for (const char* key : {"campaign", "single", "back"}) {
        // Clicks go through the mouse and reach the handler at the step. The recorded ids 0, 1 and
        // 2 follow the order of the keys in the loop.
        kiln_test::click_control(driver, *dialog->button(key));
        driver.step();
    }
    EXPECT_EQ(pressed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(driver.screens().top_screen(), dialog) << "the opener pops it";
}

// --- The options ----------------------------------------------------------------

TEST(Options, WithoutThe3DTestAccelerationIsOffAndDisabled) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.before_start = [](kiln_test::DrivenGame&) {
        // Must be set before the program starts, as the 3D test belongs to the start. The failing
        // device creation makes the program treat 3D as unavailable.
        platform::inject_d3d_fault(platform::D3DCall::CreateDevice, platform::DDERR_NO3D);
    };
    GameDriver driver(options);
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    platform::clear_d3d_faults();
    // With the fault cleared and the setting switched on, only the result remembered from the
    // start can keep the box off and disabled.
    tovik::kiln::user_config().set<bool>("screen/@acceleration_3d", true);
    gui::OptionsScreen* dialog = driver.screens().session_controller()->create_options_screen();
    EXPECT_FALSE(dialog->acceleration().checked());
    EXPECT_FALSE(dialog->acceleration().enabled());
    EXPECT_FALSE(dialog->button("cancel")->visible()) << "only OK";
}

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
        // Only full screen on, so that a handler's run shows as one apply.
        tovik::kiln::user_config().set<bool>("screen/@acceleration_3d", false);
        tovik::kiln::user_config().set<bool>("screen/@custom_cursors", false);
        tovik::kiln::user_config().set<bool>("screen/@full_screen", true);
        // Cleared after the start and before the dialog is made, so the counts in the tests cover
        // only what the options themselves apply. The dialog is not pushed here; tests that need
        // the mouse push it themselves.
        driver.app().trace.clear();
        dialog = driver.screens().session_controller()->create_options_screen();
    }

    // Counts the trace lines that begin with the given text: rfind with position 0 can match only
    // at the start. A short prefix such as \"custom cursors\" counts the lines for on and off
    // alike.
    int trace_count(const std::string& start) {
        int n = 0;
        for (const std::string& line : driver.app().trace) n += line.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }

    GameDriver driver{kiln_test::fast_loading()};
    gui::OptionsScreen* dialog = nullptr;
};

TEST_F(OptionsTest, OpeningWithFullScreenOnRunsItsHandlerOnceWithoutAModeSwitch) {
    EXPECT_TRUE(dialog->full_screen().checked());
    EXPECT_FALSE(dialog->custom_cursors().checked());
    for (tovik::kiln::ImageCheckButton* box :
         {&dialog->full_screen(), &dialog->acceleration(), &dialog->custom_cursors()})
        EXPECT_NE(box->current_image(), nullptr) << "the check boxes' pictures";
    EXPECT_NE(dialog->full_screen().current_image(), dialog->custom_cursors().current_image()) << "checked or not";
    EXPECT_EQ(trace_count("custom cursors"), 1) << "one apply, by the full-screen handler";
    EXPECT_EQ(trace_count("screen mode"), 0) << "nothing changed";
}

TEST_F(OptionsTest, EveryChangeGoesIntoTheUserConfigurationAtOnce) {
    dialog->custom_cursors().set_checked(true);
    dialog->on_music_volume(35);
    dialog->on_sound_volume(64);
    tovik::kiln::ConfigStore& user = tovik::kiln::user_config();
    // The default given to each read differs from the expected value, so a setting that was never
    // written fails instead of passing by its default.
    EXPECT_TRUE(user.get<bool>("screen/@full_screen", false));
    EXPECT_FALSE(user.get<bool>("screen/@acceleration_3d", true));
    EXPECT_TRUE(user.get<bool>("screen/@custom_cursors", false));
    EXPECT_EQ(user.get<int>("music/@volume", 0), 35);
    EXPECT_EQ(user.get<int>("sound/@volume", 0), 64);
    // Three changes, three applies: the check box, the music and the sound each apply all the
    // settings, so the cursors' line comes again even for a volume.
    EXPECT_EQ(trace_count("custom cursors on"), 3);

    // OK and Escape only call the opener's function.
    std::vector<int> pressed;
    dialog->set_on_button([&](gui::OptionsScreen::ButtonId id) { pressed.push_back(id); });
    dialog->on_button(gui::OptionsScreen::ok);
    dialog->on_back();
    EXPECT_EQ(pressed, (std::vector<int>{0, 1}));
}

// Dragging the sound slider changes the volume continuously and plays the
// measuring sound once, when the thumb is let go.
TEST_F(OptionsTest, DraggingTheSoundSliderPlaysTheMeasuringSoundOnceAtRelease) {
    push_dialog(driver, dialog);
    tovik::kiln::Slidebar& sound = dialog->sound();
    // Sets the volume in the settings, and the next line moves the thumb to match, so the press
    // below, 4 pixels from the left end, lands on the thumb and starts a drag.
    dialog->on_sound_volume(0);  // the thumb at the left end
    sound.set_value_percent(0);
    const auto root = dialog->control().absolute_position();
    const int y = root.y + sound.y + sound.height / 2;
    int x = root.x + sound.x + 4;
    // The play ids count every sound started: one before and after tells
    // how many the drag started.
    const int first = tovik::kiln::play_sound("data/sound/menu/measuring", false);
    ASSERT_GT(first, 0) << "the driver plays sounds";
    driver.mouse_button(x, y, SDL_BUTTON_LEFT, true);
    driver.step();
    ASSERT_TRUE(sound.dragging());
    std::vector<int> volumes;
    for (int i = 0; i < 5; ++i) {
        x += 30;
        driver.mouse_move(x, y);
        driver.step();
        // The volume is read after each 30-pixel move while the button is still down, so the check
        // below fails if the volume changes only at the release.
        volumes.push_back(dialog->settings().sound_volume());
    }
    for (std::size_t i = 1; i < volumes.size(); ++i) EXPECT_GT(volumes[i], volumes[i - 1]) << "continuous";
    // This call takes the next id itself, so first + 1 means that nothing else was played. With
    // first = 7 the drag must leave 8 for this call.
    EXPECT_EQ(tovik::kiln::play_sound("data/sound/menu/measuring", false), first + 1) << "none while dragging";
    driver.mouse_button(x, y, SDL_BUTTON_LEFT, false);
    driver.step();
    EXPECT_FALSE(sound.dragging());
    // The release took first + 2 and this call takes first + 3. With first = 7 that is 9 for the
    // release and 10 here; an 11 would mean that the release played twice.
    EXPECT_EQ(tovik::kiln::play_sound("data/sound/menu/measuring", false), first + 3) << "one at the release";
    EXPECT_EQ(tovik::kiln::user_config().get<int>("sound/@volume", -1), dialog->settings().sound_volume());
}

// The credits button shows the credits over the options; their OK pops them.
TEST_F(OptionsTest, TheCreditsButtonShowsTheCredits) {
    push_dialog(driver, dialog);
    kiln_test::click_control(driver, *dialog->button("credits"));
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::CreditsScreen>(driver) != nullptr; }, 5));
    gui::CreditsScreen& credits = *top_as<gui::CreditsScreen>(driver);
    EXPECT_EQ(credits.slides().slide_count(), 4u);
    driver.steps(3);
    kiln_test::click_control(driver, credits.ok_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::OptionsScreen>(driver) == dialog; }, 5));
}

}  // namespace
