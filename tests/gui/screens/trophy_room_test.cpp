// The trophy room, its shop panel and the purchases on the real game: the
// tip purchase in a level, the trophy purchase dialog, the panel's slots,
// packing, hit test, free trophies and slides, the room in view and hub
// mode, and the way from the main menu into the room and through a
// purchase that survives a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/effect_action_data.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/renderers/star_effects.h"
#include "gui/screens/buy_interface.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/purchase_dialogs.h"
#include "gui/screens/scaling_game_screen.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/screens/trophy_screen.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "logic/mission.h"
#include "main/campaign_manager.h"
#include "tests/support/level_play_support.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/whole_game_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor.h"
#include "tutor/tutor_lessons.h"
#include "tutor/tutor_tooltip.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using kiln_test::top_as;

// Sets the money, score(1), to an exact value by taking off the difference, since progress is
// changed here through a decrease. With 250 coins and a target of 100 it takes off 150; with 0
// coins and a target of 1000 the amount is -1000, so the helper relies on dec_score() raising the
// score for a negative amount. The player must already have a progress.
void set_money(core::CampaignPlayer& player, int money) {
    core::CampaignProgressBase& progress = *player.progress();
    progress.dec_score(progress.score(1) - money, core::score_trophy_bought);
}

// A saved state of the level (its contents are never read here).
bool write_level_save(GameDriver& driver, const core::LevelId& level) {
    std::string path = kiln_test::driver_session(driver).level_save_path(level);
    // On systems where the backslash is an ordinary character of a file name, std::filesystem
    // would see one long name here and parent_path() would give the wrong folder. Forward slashes
    // split on each platform.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    kiln_test::write_file(path, "saved");
    // The answer comes from the session's own check, not from the write, so a caller that asserts
    // on it knows the game will find a save for this level under the path the session uses.
    return kiln_test::driver_session(driver).level_save_exists(level);
}

// The trophies the room's renderers stand for, by picture name.
std::vector<std::string> shown_trophies(const gui::TrophyScreen& room) {
    std::vector<std::string> names;
    // Other renderers of the room fail the cast and are skipped, and so are trophy renderers that
    // report themselves finished, such as one that no longer stands for a shown picture.
    for (const gui::RendererPtr& renderer : room.renderers())
        if (auto* trophy = dynamic_cast<gui::TrophyAppearRenderer*>(renderer.get()))
            if (!trophy->is_finished()) names.push_back(trophy->trophy().fname);
    // Sorted by name, so a test can compare with a fixed list whatever order the room keeps its
    // renderers in.
    std::sort(names.begin(), names.end());
    return names;
}

// Pushes the room and steps until it is on top and enabled.
gui::TrophyScreen* open_room(GameDriver& driver, int mode, bool continue_now = false) {
    // Any mode other than hub opens the view room. With continue_now set, the room may go straight
    // on to a saved level; the wait below then need not see it on top, so a test with a save on
    // disk pushes its room by hand.
    auto room = mode == gui::TrophyScreen::hub ? gui::create_trophy_hub_screen(driver.screens(), continue_now)
                                               : gui::create_trophy_view_screen(driver.screens(), continue_now);
    // A plain pointer for the caller, who does not own the room: it is good while the screen
    // system still has the screen. It is compared with the top screen, so another TrophyScreen on
    // top does not count as this one.
    gui::TrophyScreen* made = room.get();
    driver.screens().session_controller()->push_screen(room);
    // The push is queued and takes effect in a later step. On a timeout the result is null, which
    // is why callers check it with ASSERT_NE before they use the room.
    if (!driver.step_until([&] { return top_as<gui::TrophyScreen>(driver) == made; }, 5)) return nullptr;
    return made;
}

// --- The tip purchase ---------------------------------------------------------------

// The first level on the play field, current in the player's progress as
// the campaign makes it.
gui::GameScreen* start_first_level(std::optional<GameDriver>& driver) {
    return play_field_test::start_level(driver, {}, "0_0", "level1", [](core::Session& session) {
        // The tip tests find the level's record through level_id_curr(). Without a current level
        // set here, offer() would write its score to some other record than that of the level
        // being played.
        session.current_profile()->find_property<core::CampaignPlayer>()->progress()->set_level_curr(
            tovik::StrDup(std::string("0_0")));
    });
}

// Runs the tip purchase against the first level on a real driver. SetUp() starts the level, and
// offer() gives the level a chosen score and brings up the dialog; the tests then press a button
// or a key and compare the score and the tip charge. The game pointer is borrowed from the driver
// and dies with it.
class TipBuyTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = start_first_level(driver);
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests can use the game
        // without checking it again.
        ASSERT_NE(game, nullptr);
        driver->step();  // the loading screen's pop
    }
    // Ends the whole game here, while the test is still the current one, instead of leaving it to
    // the fixture's destructor. The game pointer dangles from this point on.
    void TearDown() override { driver.reset(); }

    core::CampaignProgressBase& progress() { return *kiln_test::current_campaign_player(*driver)->progress(); }
    // Asked of the desktop on each call instead of being stored, so a test that loads a save
    // midway still talks to the game the desktop holds at that moment.
    logic::Game& the_game() { return game->desktop().game(); }
    // The level score set to `score` and the dialog pushed and shown.
    gui::TipBuyScreen* offer(int score) {
        core::LevelRecord& record = progress().level_record(progress().level_id_curr());
        // Written before the dialog is made, so whatever the dialog works out on creation, such as
        // whether OK is enabled, already sees this score. A score left from an earlier offer in
        // the same test is overwritten.
        record.score = score;
        auto dialog = gui::create_tip_buy_screen(driver->screens(), the_game(), kiln_test::current_campaign_player(*driver));
        gui::TipBuyScreen* made = dialog.get();
        driver->screens().session_controller()->push_modal_screen(dialog);
        if (!driver->step_until([&] { return top_as<gui::TipBuyScreen>(*driver) == made; }, 5)) return nullptr;
        // A dialog that has just been pushed still plays its push effect. The tests click and
        // press keys right after offer() returns, so the effect has to be over by then.
        if (!driver->step_past_push_effect(*made)) return nullptr;
        return made;
    }

    std::optional<GameDriver> driver;
    gui::GameScreen* game = nullptr;
};

// The boundary of the price check: a score equal to the cost is enough. Together with the test at
// cost - 1 it fixes the comparison as "at least the cost".
TEST_F(TipBuyTest, AScoreEqualToTheCostBuysAFullChargeAndLeavesNothing) {
    // Starting from a quarter charge, the 1.0 found at the end can be put down to the purchase and
    // not to a charge that was full already.
    the_game().set_tip_charge(0.25f);
    const int cost = the_game().buy_tip_cost();
    // With a cost of 0 the purchase would change no score and the checks below would pass without
    // proving a payment.
    ASSERT_GT(cost, 0);
    gui::TipBuyScreen* dialog = offer(cost);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->ok_button().enabled());
    EXPECT_NE(dialog->text().text().find(std::to_wstring(cost)), std::wstring::npos) << "the price in the text";
    // Read after offer(), which has just changed the level's score: a total taken earlier could
    // miss that change. The purchase must lower both counters by the cost, score(0) to 0 and
    // score(1) to total - cost.
    const int total = progress().score(1);
    kiln_test::click_control(*driver, dialog->ok_button());
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TipBuyScreen>(*driver) == nullptr; }, 5));
    EXPECT_EQ(progress().score(0), 0);
    EXPECT_EQ(progress().score(1), total - cost);
    EXPECT_EQ(the_game().tip_charge(), 1.0f);
}

// A purchase through the level's tip button writes what it changed at once:
// the profiles file holds the lower score and the level's save the full
// charge, so a crash afterwards neither loses the purchase nor keeps it
// unpaid (the profiles go first: a crash between the two can only lose it).
TEST_F(TipBuyTest, APurchaseWritesTheScoreAndTheLevelsChargeAtOnce) {
    the_game().set_tip_charge(0.25f);
    const int cost = the_game().buy_tip_cost();
    core::Session& session = kiln_test::driver_session(*driver);
    const core::LevelId level = progress().level_id_curr();
    // The 7 points above the cost tell a subtraction from a reset: the record on disk must hold 7
    // afterwards, where a purchase that simply emptied the score would leave 0.
    progress().level_record(level).score = cost + 7;
    // Unlike offer(), this test opens the dialog by the button on the play field, so the code
    // wired to that button takes part, including what it writes once the purchase is made.
    tovik::kiln::Control* tip = game->desktop().interface().tip_button();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tip->visible());
    kiln_test::click_control(*driver, *tip);
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TipBuyScreen>(*driver) != nullptr; }, 10)) << "the offer";
    gui::TipBuyScreen* dialog = top_as<gui::TipBuyScreen>(*driver);
    ASSERT_TRUE(driver->step_past_push_effect(*dialog));
    // No save exists before OK is pressed, so the one found after the purchase must have been
    // written by it.
    EXPECT_FALSE(session.level_save_exists(level));
    kiln_test::click_control(*driver, dialog->ok_button());
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TipBuyScreen>(*driver) == nullptr; }, 5));
    ASSERT_EQ(the_game().tip_charge(), 1.0f);
    // A player read back from the profiles file, separate from the one in memory. Comparing the
    // two shows that the payment was written and not just applied to the running game.
    const auto paid = level_play::player_on_disk(session);
    ASSERT_TRUE(paid && paid->progress());
    EXPECT_EQ(paid->progress()->score(1), progress().score(1)) << "the money paid";
    EXPECT_EQ(paid->progress()->level_record(level).score, 7) << "the level score paid";
    ASSERT_TRUE(session.level_save_exists(level)) << "the level saved with it";
    // The save holds the full charge: the level read back from it has it.
    the_game().set_tip_charge(0.25f);
    // The charge in memory was lowered to 0.25 first; a load that left it alone would therefore
    // fail the next check instead of passing on the 1.0 the purchase had set.
    ASSERT_TRUE(game->desktop().load_autosave());
    EXPECT_EQ(game->desktop().game().tip_charge(), 1.0f);
}

// One point short of the cost. Enter closes this dialog without paying, although OK is disabled;
// the trophy dialog behaves differently, as its Enter does reach the buy handler.
TEST_F(TipBuyTest, BelowTheCostOkIsDisabledAndEnterOnlyCloses) {
    the_game().set_tip_charge(0.25f);
    const int cost = the_game().buy_tip_cost();
    gui::TipBuyScreen* dialog = offer(cost - 1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->ok_button().enabled());
    driver->key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TipBuyScreen>(*driver) == nullptr; }, 5));
    EXPECT_EQ(progress().score(0), cost - 1);
    EXPECT_LT(the_game().tip_charge(), 1.0f) << "only the time of play charged it";

    // Escape closes without a change either.
    dialog = offer(cost);
    // This second offer has enough score to buy, unlike the first, so an unchanged score after
    // Escape is due to the key and not to a lack of points.
    ASSERT_NE(dialog, nullptr);
    driver->key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TipBuyScreen>(*driver) == nullptr; }, 5));
    EXPECT_EQ(progress().score(0), cost);
    EXPECT_LT(the_game().tip_charge(), 1.0f);
}

// --- The room on the bundled data ---------------------------------------------------

class TrophyRoomTest : public ::testing::Test {
protected:
    // The campaign files and the static developer flag outlive a driver, so both are reset before
    // the new one starts; otherwise a test could inherit state from the one before it. The tutor
    // is silenced last, once a game exists, because its lesson would otherwise open over the hub
    // and take the clicks. Options must be passed in here, as the driver is built from them.
    void start(GameDriver::Options options = kiln_test::fast_loading()) {
        kiln_test::fresh_campaign();
        gui::TrophyScreen::developer_start_done() = false;
        driver.emplace(options);
        kiln_test::start_to_main_menu(*driver);
        play_field_test::silence_tutor(*driver);
    }
    void TearDown() override { driver.reset(); }
    core::CampaignPlayer& player() { return *kiln_test::current_campaign_player(*driver); }

    std::optional<GameDriver> driver;
};

TEST_F(TrophyRoomTest, TheTrophyBuyDialogShowsNameAndPriceAndEnterReachesTheHandlerUnpaid) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The crown costs 600, so 100 coins are clearly too few, yet not 0: a payment taken by mistake
    // would show as a changed balance.
    set_money(player(), 100);
    const std::vector<core::Trophy> trophies = core::read_trophies();
    // Looked up by picture name, so the test does not depend on the slot or place the crown has in
    // the skin.
    const auto crown = std::find_if(trophies.begin(), trophies.end(),
                                    [](const core::Trophy& t) { return t.fname == "crown_trophy.png"; });
    ASSERT_NE(crown, trophies.end());
    auto dialog = std::make_shared<gui::TrophyBuyScreen>(driver->screens(), *crown);
    gui::TrophyBuyScreen* made = dialog.get();
    EXPECT_EQ(made->text().text(), L"Crown on its cushion\nIt costs 600 coins.");
    EXPECT_FALSE(made->ok_button().enabled()) << "100 coins are too few";
    std::vector<core::Trophy> handled;
    // Set before the dialog is pushed, so no answer can come without the handler. It records the
    // trophies it is given and pays nothing, which lets the test show that the dialog itself
    // leaves the money alone.
    made->set_on_buy([&](const core::Trophy& t) { handled.push_back(t); });
    driver->screens().session_controller()->push_modal_screen(dialog);
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TrophyBuyScreen>(*driver) == made; }, 5));
    ASSERT_TRUE(driver->step_past_push_effect(*made));
    driver->key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TrophyBuyScreen>(*driver) == nullptr; }, 5));
    ASSERT_EQ(handled.size(), 1u) << "Enter reaches the handler while OK is disabled";
    EXPECT_EQ(handled[0], *crown);
    EXPECT_EQ(player().progress()->score(1), 100) << "the dialog itself pays nothing";

    // The room's handler refuses it too: nothing paid, nothing owned.
    gui::TrophyScreen* room = open_room(*driver, gui::TrophyScreen::hub);
    ASSERT_NE(room, nullptr);
    // A copy taken after the room was enabled, because enabling may already add a free trophy.
    // Taken earlier, it would differ from the later set for that reason alone.
    const auto owned_before = player().trophies();
    // Called directly, without the dialog, so that the refusal must come from the room's own check
    // of 100 coins against the price of 600.
    room->add_trophy(*crown, true);
    EXPECT_EQ(player().progress()->score(1), 100);
    EXPECT_EQ(player().trophies(), owned_before);
}

TEST_F(TrophyRoomTest, ViewAndHubShowTheirOwnButtons) {
    ASSERT_NO_FATAL_FAILURE(start());
    gui::TrophyScreen* view = open_room(*driver, gui::TrophyScreen::view);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->back_button().visible());
    for (tovik::kiln::ImageTextPushButton* hidden :
         {&view->play_button(), &view->done_button(), &view->menu_button(), &view->toggle_button()})
        EXPECT_FALSE(hidden->visible());
    // A click in view mode buys nothing; the back button leaves.
    set_money(player(), 10000);
    // The middle of a slot is half the sum of its opposite edges. In the room the panel stands
    // shown at x 0, so the slot's coordinates serve as window coordinates without an offset.
    const auto first_slot = view->shop().slots().front();
    driver->click(int(first_slot.left + first_slot.right) / 2, int(first_slot.top + first_slot.bottom) / 2);
    driver->steps(2);
    // With 10000 coins the price cannot be the reason that no dialog comes: the view mode itself
    // ignores the click.
    EXPECT_EQ(top_as<gui::TrophyBuyScreen>(*driver), nullptr);
    EXPECT_FALSE(view->hover());
    kiln_test::click_control(*driver, view->back_button());
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::main_menu_on_top(*driver); }, 5));

    gui::TrophyScreen* hub = open_room(*driver, gui::TrophyScreen::hub);
    ASSERT_NE(hub, nullptr);
    EXPECT_FALSE(hub->back_button().visible());
    EXPECT_FALSE(hub->done_button().visible());
    for (tovik::kiln::ImageTextPushButton* shown : {&hub->play_button(), &hub->menu_button(), &hub->toggle_button()})
        EXPECT_TRUE(shown->visible());
    // The first level's chapter is not the "done" one.
    driver->steps(2);
    // Checked again after two steps, as the buttons could still be switched when the room updates
    // and not just when it is made.
    EXPECT_TRUE(hub->play_button().visible());
}

TEST_F(TrophyRoomTest, FreeTrophiesComeOnEnableAndHoveringSoundsOnceAndSendsItsActionEveryFrame) {
    ASSERT_NO_FATAL_FAILURE(start());
    // With no money at all, whatever the player owns afterwards must have had a price of 0.
    set_money(player(), 0);
    gui::TrophyScreen* hub = open_room(*driver, gui::TrophyScreen::hub);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(shown_trophies(*hub), std::vector<std::string>{"vase_clay.png"}) << "the free vase, given on enable";
    EXPECT_EQ(player().progress()->score(1), 0);
    std::vector<std::string> sounds;
    // Replaces the playing of sounds by a list of their paths. It is set after the room has
    // opened, so sounds from the opening are not in the counts below.
    hub->set_sound_player([&](const std::string& path) { sounds.push_back(path); });
    int shown_actions = 0;
    std::vector<std::string> hovered;
    // Declared after the counter and the list that its handler changes by reference. Locals are
    // destroyed in reverse order, so the client goes first and cannot call into variables that are
    // gone.
    logic::GamePacketClient client;
    client.attach(&kiln_test::driver_session(*driver).action_dispatcher());
    client.connect(gui::trophy_shown_action, [&](logic::GameAction& action) {
        ++shown_actions;
        hovered.push_back(action.data<gui::GameActionData_Trophy>()->trophy.fname);
    });
    // The panel slides nowhere: it started shown.
    ASSERT_EQ(hub->shop().state(), gui::BuyInterface::shown);
    auto centre = [&](int slot) {
        const gui::TrophySlot& s = hub->shop().slot(slot);
        return tovik::math::Point2<int>{int(s.left + s.right) / 2, int(s.top + s.bottom) / 2};
    };
    // On the bundled data slot 0 sells the cups and slot 2 the vases.
    const auto cup = centre(0), vase = centre(2);
    driver->mouse_move(cup.x, cup.y);
    driver->steps(3);
    EXPECT_TRUE(hub->hover());
    EXPECT_GE(shown_actions, 3) << "every drawn frame";
    driver->mouse_move(vase.x, vase.y);  // onto another trophy without leaving them
    driver->steps(3);
    // Going straight from the cup to the vase keeps the hover on, so the sound count stays at 1;
    // the action, by contrast, follows the trophy under the mouse and now carries the vase.
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "data/sound/game/TrophyScreen/trophy_by_cursor"), 1);
    EXPECT_NE(std::find(hovered.begin(), hovered.end(), "vase_painted.png"), hovered.end())
        << "the next vase after the free one";
    driver->mouse_move(600, 100);
    driver->steps(2);
    EXPECT_FALSE(hub->hover());
    // The count is taken once the hover has ended, so actions sent on the way out are not mistaken
    // for later ones.
    const int after_leaving = shown_actions;
    driver->steps(2);
    EXPECT_EQ(shown_actions, after_leaving) << "no action without a hovered trophy";
    driver->mouse_move(cup.x, cup.y);
    driver->steps(2);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "data/sound/game/TrophyScreen/trophy_by_cursor"), 2)
        << "again after leaving";
}

TEST_F(TrophyRoomTest, ShowAllTrophiesStandsEveryTrophyOfTheSkinButTheReplacedOnes) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.app_config["debug/@show_all_trophys"] = "true";
    ASSERT_NO_FATAL_FAILURE(start(options));
    gui::TrophyScreen* view = open_room(*driver, gui::TrophyScreen::view);
    ASSERT_NE(view, nullptr);
    driver->steps(2);
    // The groups keep their highest item: the golden cup and the
    // porcelain vase.
    EXPECT_EQ(shown_trophies(*view),
              (std::vector<std::string>{"crown_trophy.png", "cup_gold.png", "globe.png", "lamp_brass.png",
                                        "ship_bottle.png", "vase_porcelain.png"}));
    // The option changes what the room shows and not what the player has: six trophies stand in
    // the room while the profile holds one.
    EXPECT_EQ(player().trophies().size(), 1u) << "only the free vase is owned";
}

TEST_F(TrophyRoomTest, WithNoOpenLevelTheHubGivesWayToTheBestResults) {
    ASSERT_NO_FATAL_FAILURE(start());
    core::CampaignProgressBase& progress = *player().progress();
    // Completing the whole level list leaves nothing open, which is the state that play() has to
    // cope with below.
    for (const core::LevelId& level : kiln_test::driver_session(*driver).campaign()->level_list())
        progress.level_record(level).completed = true;
    ASSERT_TRUE(progress.open_levels().empty());
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    gui::TrophyScreen* hub = open_room(*driver, gui::TrophyScreen::hub);
    ASSERT_NE(hub, nullptr);
    hub->play();
    // Having no open level counts as a broken expectation and is logged, but play() carries on and
    // leads to the results screen instead of stopping there.
    EXPECT_NE(errors.text().find("!levels.empty()"), std::string::npos);
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::BestResultsScreen>(*driver) != nullptr; }, 5));
    // The whole stack is searched, because a hub left lying under the results screen would not be
    // noticed by looking at the top screen.
    for (tovik::screens::Screen* screen : driver->screens().stack())
        EXPECT_EQ(dynamic_cast<gui::TrophyScreen*>(screen), nullptr) << "the hub is gone";
}

TEST_F(TrophyRoomTest, ContinueNowStartsTheSavedLevelAndTheBreakMenuExitLeaves) {
    ASSERT_NO_FATAL_FAILURE(start());
    core::CampaignProgressBase& progress = *player().progress();
    const core::LevelId first = progress.open_levels().front();
    progress.set_level_curr(first);
    // Without a saved state nothing starts.
    gui::TrophyScreen* hub = open_room(*driver, gui::TrophyScreen::hub, true);
    ASSERT_NE(hub, nullptr);
    // Time enough for a start that should not happen. The hub was opened with continue_now and a
    // current level, so the save is the one thing still lacking.
    driver->steps(2);
    EXPECT_EQ(top_as<gui::TrophyScreen>(*driver), hub);
    hub->show_menu();
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::GameBreakScreen>(*driver) != nullptr; }, 5));
    hub->on_menu_answer(gui::GameBreakScreen::exit);
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::main_menu_on_top(*driver); }, 5));

    ASSERT_TRUE(write_level_save(*driver, first));
    // Pushed by hand and not by open_room(), which waits for the room to be on top: this one may
    // give way to the level before that wait could see it.
    auto room = gui::create_trophy_hub_screen(driver->screens(), true);
    driver->screens().session_controller()->push_screen(room);
    // Drops the test's own reference, so the room's lifetime is left to the screen system, as in
    // the game.
    room.reset();
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TrophyScreen>(*driver) == nullptr &&
                                                !kiln_test::main_menu_on_top(*driver); },
                                   10))
        << "the saved level's actions start above the hub";
}

// The trophy lesson: shown at the hub's first ready step, it holds a pause
// that pauses nothing (the room's tutor time stands at 0) and is taught
// once its tooltip is closed.
TEST_F(TrophyRoomTest, TheTrophyLessonHoldsAPauseThatPausesNothing) {
    // The steps of start() without the silencing of the tutor, as the lesson is what this test is
    // about.
    kiln_test::fresh_campaign();
    driver.emplace(kiln_test::fast_loading());
    kiln_test::start_to_main_menu(*driver);
    ASSERT_FALSE(player().lesson_taught(lesson_kind::trophy_room));
    gui::TrophyScreen* hub = open_room(*driver, gui::TrophyScreen::hub);
    ASSERT_NE(hub, nullptr);
    // The room knows its tutor through a more general type; the pause count and the play time are
    // read from the concrete Tutor, hence the cast and its check.
    auto* tutor = dynamic_cast<Tutor*>(&hub->tutor());
    ASSERT_NE(tutor, nullptr) << "the application's tutor";
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::EmptyScreen>(*driver) != nullptr; }, 5));
    gui::EmptyScreen* lesson = top_as<gui::EmptyScreen>(*driver);
    ASSERT_EQ(lesson->tooltips().size(), 1u);
    // The count goes from 2 to 0 when the tooltip is closed, so both holders must let go. One
    // pause left over would still be held after the lesson has gone.
    EXPECT_EQ(tutor->pauses_held(), 2) << "the tutor's and the tooltip's";
    EXPECT_EQ(tutor->play_time(), 0.0f);
    kiln_test::click_control(*driver, lesson->tooltips()[0]->ok_button());
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TrophyScreen>(*driver) == hub; }, 10));
    EXPECT_EQ(tutor->pauses_held(), 0);
    EXPECT_TRUE(player().lesson_taught(lesson_kind::trophy_room));
    driver->steps(3);
    EXPECT_EQ(top_as<gui::TrophyScreen>(*driver), hub) << "not shown again";
}

// debug/@buttons_for_all_levels: a button per level with a game, named by
// its level file, in columns of as many play-button heights as fit in 768.
TEST_F(TrophyRoomTest, DeveloperLevelButtonsStandInColumnsAndStartTheirLevel) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.app_config["debug/@buttons_for_all_levels"] = "true";
    ASSERT_NO_FATAL_FAILURE(start(options));
    gui::TrophyScreen* hub = open_room(*driver, gui::TrophyScreen::hub);
    ASSERT_NE(hub, nullptr);
    const core::CampaignBase& campaign = *kiln_test::driver_session(*driver).campaign();
    std::vector<core::LevelId> with_game;
    // Collected in the order of the level list, and a negative index means a level without a game
    // action. The loop below uses one n for this list and for the buttons, so the two must have
    // the same order.
    for (const core::LevelId& level : campaign.level_list())
        if (campaign.level(level).game_action_index() >= 0) with_game.push_back(level);
    ASSERT_FALSE(with_game.empty());
    ASSERT_EQ(hub->level_buttons().size(), with_game.size());
    const auto size = hub->play_button().dimensions();
    // Guards the division below.
    ASSERT_GT(size.height, 0);
    // As many whole buttons as fit one above the other: a height of 60 gives 12 rows, filling 720
    // of the 768. A button taller than 768 still gets one row, which keeps the divisor below from
    // being 0.
    const int rows = std::max(1, 768 / size.height);
    for (std::size_t n = 0; n < with_game.size(); ++n) {
        const tovik::kiln::ImageTextPushButton& button = *hub->level_buttons()[n];
        // Columns fill from top to bottom, then move right. With 12 rows, button 13 stands in
        // column 1, row 1: x is one button width + 200, y is one button height.
        EXPECT_EQ(button.position(), (tovik::math::Point2<int>{int(n) / rows * size.width + 200,
                                                               int(n) % rows * size.height}));
        const core::LevelDescriptor& level = campaign.level(with_game[n]);
        const auto* game =
            level.actions[std::size_t(level.game_action_index())].data_as<core::LevelActionData_Game>();
        ASSERT_NE(game, nullptr);
        // Takes what follows the last slash of either kind. If there is none, npos + 1 wraps round
        // to 0 and the whole name is used.
        const std::string file = game->fname.substr(game->fname.find_last_of("/\\") + 1);
        EXPECT_EQ(button.text(), std::wstring(file.begin(), file.end()));
    }
    kiln_test::click_control(*driver, *hub->level_buttons().front());
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TrophyScreen>(*driver) == nullptr; }, 10))
        << "the level's actions start above the room";
    EXPECT_EQ(kiln_test::current_campaign_player(*driver)->progress()->level_id_curr(), with_game.front());
}

// Tested on a plain list of depths 1, 2, 2, 4, with no driver. The position is that of the first
// entry with a greater depth, so depth 2 gives 3, past both equal entries, and depth 9 gives 4,
// the end of the list. An empty list gives 0.
TEST(TrophyRoomOrder, TheHoveredPictureGoesBeforeTheFirstDeeperRenderer) {
    const std::vector<gui::RendererOrderEntry> sorted = {{-1, 1, nullptr}, {-1, 2, nullptr}, {-1, 2, nullptr},
                                                         {-1, 4, nullptr}};
    EXPECT_EQ(gui::hovered_insert_position(sorted, 0), 0u);
    EXPECT_EQ(gui::hovered_insert_position(sorted, 2), 3u) << "after the equal ones";
    EXPECT_EQ(gui::hovered_insert_position(sorted, 3), 3u);
    EXPECT_EQ(gui::hovered_insert_position(sorted, 9), 4u) << "over all of them";
    EXPECT_EQ(gui::hovered_insert_position({}, 1), 0u);
}

// --- The shop panel on a skin of its own --------------------------------------------

const char* const panel_skin = R"(<trophy-room>
    <BuyInterface position_hide_x="-144"><Slot text_position_center="50;80"><price color="255;255;255"/></Slot></BuyInterface>
    <items_sell>
      <slot0 pos="10;100" size="100;100">
        <trophy0 fname="vase_clay.png" price="0" pos="700;300" depth="2" group="v"/>
        <trophy1 fname="vase_painted.png" price="100" pos="700;300" depth="2" group="v"/>
        <trophy2 fname="vase_porcelain.png" price="200" pos="700;300" depth="2" group="v"/>
      </slot0>
      <slot1 pos="10;210" size="100;100">
        <trophy0 fname="crown_trophy.png" price="50" pos="500;300" depth="3" group=""/>
      </slot1>
      <slot2 pos="10;320" size="100;100">
        <trophy0 fname="cup_bronze.png" price="0" pos="300;300" depth="2" group="cup"/>
        <trophy1 fname="cup_gold.png" price="0" pos="300;300" depth="2" group="cup"/>
      </slot2>
      <slot3 pos="10;430" size="100;100">
        <trophy0 fname="no_such_icon.png" price="300" pos="100;100" depth="1" group=""/>
      </slot3>
      <slot4 pos="10;540"><trophy0 fname="globe.png" price="1" pos="1;1" depth="1" group=""/></slot4>
    </items_sell>
  </trophy-room>)";

// Puts a BuyInterface on a small skin of its own, without a trophy room around it. The main menu
// serves as the parent of the toggle button, and the tests call update() and draw() themselves, so
// a slide moves by exactly the time they give it.
class BuyInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiln_test::fresh_campaign();
        GameDriver::Options options = kiln_test::fast_loading();
        options.edit_data = [](const std::string& data) {
            std::string skin = kiln_test::read_file(data + "common_skin.xml");
            // A dot does not match a line break in this regex grammar, so [\s\S] is used to span
            // the lines of the block. The match is greedy and runs to the last closing tag in the
            // file.
            const std::regex room("<trophy-room>[\\s\\S]*</trophy-room>");
            // Without this check a skin with no such block would stay as it is, and the tests
            // would run on the bundled panel with confusing results.
            ASSERT_TRUE(std::regex_search(skin, room));
            // The replacement text is read as a format in which a dollar sign has a meaning, so
            // panel_skin must stay free of that character or escape it.
            skin = std::regex_replace(skin, room, panel_skin);
            kiln_test::write_file(data + "common_skin.xml", skin);
        };
        driver.emplace(options);
        ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(*driver));
        menu = top_as<gui::MainMenuScreen>(*driver);
        toggle = std::make_unique<tovik::kiln::ImageTextPushButton>(menu->control(),
                                                                     "menu/trophy-room/show_buy_interface");
        // The panel works on the toggle by reference, showing, hiding and moving it, so the button
        // has to be made first and must outlive the panel.
        shop = std::make_unique<gui::BuyInterface>(driver->screens(), kiln_test::current_campaign_player(*driver), *toggle);
    }
    void TearDown() override {
        // Taken down against the order of creation: the panel refers to the toggle, and the toggle
        // sits on a control of the menu, which belongs to the driver.
        shop.reset();
        toggle.reset();
        driver.reset();
    }
    core::CampaignPlayer& player() { return *kiln_test::current_campaign_player(*driver); }
    // The owned ids go; the money stays.
    void forget_trophies() {
        // Setting the campaign again is used to empty the list of owned trophies. The money is
        // read first and put back afterwards, since it must not depend on what that call does to
        // the progress.
        const int money = player().progress()->score(1);
        player().set_campaign(kiln_test::driver_session(*driver).campaign());
        set_money(player(), money);
    }
    // Adds the trophy to the player like the room does (paid).
    gui::BuyInterface::OnBuy buyer(std::vector<std::string>* log = nullptr) {
        // The log is written before the price is checked, so it lists what was offered, including
        // refused trophies. With money at -5 even a price of 0 is refused, since -5 < 0: the offer
        // is logged and nothing is added. The returned function refers to the fixture and the
        // list, which must both outlive it.
        return [this, log](const core::Trophy& t) {
            if (log) log->push_back(t.fname);
            core::CampaignProgressBase& progress = *player().progress();
            if (progress.score(1) < t.price) return;
            progress.dec_score(t.price, core::score_trophy_bought);
            player().add_trophy(t.slot_index, t.item_index);
        };
    }
    tovik::math::Point2<int> centre_of(int slot) {
        const gui::TrophySlot& s = shop->slot(slot);
        // Slot coordinates are relative to the panel, which slides sideways, so its x is added and
        // y is taken as it is. Slot 1 spans 10 to 110 and 210 to 310: its centre is (60, 260) with
        // the panel shown and (-84, 260) with it hidden at -144.
        return {int(s.left + s.right) / 2 + int(shop->position().x), int(s.top + s.bottom) / 2};
    }
    void settle() {
        // 400 updates of 0.033 s make 13.2 s of panel time, enough here for each slide to reach
        // its end.
        for (int i = 0; i < 400; ++i) shop->update(0.033f);
    }

    std::optional<GameDriver> driver;
    gui::MainMenuScreen* menu = nullptr;
    std::unique_ptr<tovik::kiln::ImageTextPushButton> toggle;
    std::unique_ptr<gui::BuyInterface> shop;
};

TEST_F(BuyInterfaceTest, SlotsAreReadUntilTheFirstWithoutSizeAndAMissingSlotIsEmpty) {
    const std::vector<gui::TrophySlot>& slots = shop->slots();
    ASSERT_EQ(slots.size(), 4u) << "slot4 has pos but no size";
    EXPECT_EQ(slots[1].slot_index, 1);
    // The edges follow from pos="10;210" and size="100;100": left 10, top 210, right 10 + 100,
    // bottom 210 + 100.
    EXPECT_EQ(slots[1].left, 10.0f);
    EXPECT_EQ(slots[1].top, 210.0f);
    EXPECT_EQ(slots[1].right, 110.0f);
    EXPECT_EQ(slots[1].bottom, 310.0f);
    EXPECT_EQ(slots[0].trophies.size(), 3u);
    EXPECT_EQ(slots[0].trophies[2].item_index, 2);
    // 3 vases, the crown, 2 cups and the trophy without an icon. The globe in slot4 is not
    // counted, because the reading ended at that slot.
    EXPECT_EQ(shop->all_trophies().size(), 7u);
    EXPECT_EQ(shop->hidden_x(), -144);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // An index past the end gives a reference to an empty slot with index -1 and logs an error, so
    // a caller can still read the result.
    const gui::TrophySlot& none = shop->slot(7);
    EXPECT_EQ(none.slot_index, -1);
    EXPECT_TRUE(none.trophies.empty());
    EXPECT_NE(errors.text().find("EXPECT"), std::string::npos);
}

TEST_F(BuyInterfaceTest, OwnedCountAndOwnedTrophiesSkipIdsTheSkinDoesNotKnow) {
    forget_trophies();
    EXPECT_EQ(shop->owned_count(0), 0u);
    // Item 1 is added without item 0. The count goes by the highest item, so it is 1 + 1 = 2 and
    // not the number of ids held.
    player().add_trophy(0, 1);
    player().add_trophy(0, -3);
    player().add_trophy(-1, 0);
    player().add_trophy(1, 5);
    player().add_trophy(9, 0);
    EXPECT_EQ(shop->owned_count(0), 2u) << "one past the highest item owned";
    EXPECT_EQ(shop->owned_count(-1), 1u);
    EXPECT_EQ(shop->owned_count(1), 6u) << "past the list: bought out";
    EXPECT_FALSE(shop->sells(shop->slot(1)));
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // Of the five ids added, one names a trophy of the skin, (0, 1). The other four, (0, -3), (-1,
    // 0), (1, 5) and (9, 0), are left out, each with one logged error, which makes the 4 counted
    // below.
    const std::vector<core::Trophy> owned = shop->owned_trophies();
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_EQ(owned[0].fname, "vase_painted.png");
    std::size_t expectations = 0;
    // Counts how often the text occurs by searching on from one character past the last find.
    for (std::size_t at = errors.text().find("slot_index < m_slots.size()"); at != std::string::npos;
         at = errors.text().find("slot_index < m_slots.size()", at + 1))
        ++expectations;
    EXPECT_EQ(expectations, 4u) << errors.text();
}

TEST_F(BuyInterfaceTest, FreeTrophiesEndOnAPriceABoughtOutSlotOrNothingAdded) {
    forget_trophies();
    // Below zero even a free trophy is refused by the buyer. If the panel asked again until
    // something was added, it would loop for ever here; it makes one offer for each slot that has
    // a free trophy next.
    set_money(player(), -5);
    std::vector<std::string> offered;
    shop->give_free_trophies(buyer(&offered));
    EXPECT_TRUE(player().trophies().empty()) << "a negative money takes nothing, and the loop ends";
    EXPECT_EQ(offered, (std::vector<std::string>{"vase_clay.png", "cup_bronze.png"}));

    set_money(player(), 0);
    offered.clear();
    shop->give_free_trophies(buyer(&offered));
    // Slot 0 gives the clay vase and stops at the painted one, which costs 100. Slot 2 gives both
    // cups and is then empty. The crown at 50 and the trophy at 300 are not offered.
    EXPECT_EQ(offered, (std::vector<std::string>{"vase_clay.png", "cup_bronze.png", "cup_gold.png"}));
    EXPECT_EQ(shop->owned_count(0), 1u) << "the painted vase has a price";
    EXPECT_EQ(shop->owned_count(2), 2u) << "the all-free slot is bought out";
    offered.clear();
    shop->give_free_trophies(buyer(&offered));
    EXPECT_TRUE(offered.empty()) << "nothing past a bought-out slot";
}

TEST_F(BuyInterfaceTest, ABoughtOutSlotIsNeverHitAndTheSlotsBelowSlideUp) {
    forget_trophies();
    set_money(player(), 1000);
    settle();
    // The point is (60, 260), kept as a fixed place on the screen: it belongs to the crown now and
    // to whatever slides in there later.
    const auto crown_at = centre_of(1);
    ASSERT_EQ(shop->trophy_at(crown_at)->fname, "crown_trophy.png");
    buyer()(*shop->trophy_at(crown_at));
    EXPECT_FALSE(shop->trophy_at({-500, -500}).has_value());
    // The slot below moves into the crown's place, vertically.
    shop->update(0.033f);
    // Each slot below moves up by one place of 110: slot 2 from 320 to 210, slot 3 from 430 to
    // 320. The target is set at once, while the rectangle follows over the next updates.
    EXPECT_EQ(shop->slot(2).target.y, 210.0f);
    EXPECT_EQ(shop->slot(3).target.y, 320.0f);
    EXPECT_GT(shop->slot(2).top, 210.0f) << "it slides";
    settle();
    EXPECT_EQ(shop->slot(2).top, 210.0f);
    EXPECT_EQ(shop->slot(2).left, 10.0f);
    EXPECT_EQ(shop->slot(2).bottom - shop->slot(2).top, 100.0f) << "its height kept";
    EXPECT_EQ(shop->slot(3).top, 320.0f);
    // The crown's own rectangle is under the point too: the cup answers.
    ASSERT_TRUE(shop->trophy_at(crown_at).has_value());
    // Slots 1 and 2 now cover the same area, so the hit test has to pass over the bought-out slot
    // and go on searching instead of stopping at the first rectangle that holds the point.
    EXPECT_EQ(shop->trophy_at(crown_at)->fname, "cup_bronze.png");
}

// The panel's slides by the toggle: hide runs into its end, show brakes
// onto it, a press while sliding reverses from where the panel stands.
TEST_F(BuyInterfaceTest, SlideStatesAndAReversalMidSlide) {
    ASSERT_EQ(shop->state(), gui::BuyInterface::shown);
    EXPECT_TRUE(toggle->visible());
    shop->hide();
    EXPECT_EQ(shop->state(), gui::BuyInterface::disappearing);
    // The toggle is out of sight during a slide and comes back at either end, so these checks also
    // tell a finished slide from a running one.
    EXPECT_FALSE(toggle->visible());
    // A third of a second of sliding, short enough that the panel stands strictly between its two
    // ends when it is reversed.
    for (int i = 0; i < 10; ++i) shop->update(0.033f);
    const float mid = shop->position().x;
    EXPECT_LT(mid, 0.0f);
    EXPECT_GT(mid, -144.0f);
    shop->show();  // reversed mid-slide
    EXPECT_EQ(shop->state(), gui::BuyInterface::appearing);
    shop->update(0.033f);
    // Turning round must not throw the panel back: its first step starts from where it stood.
    // Equality is allowed, since that step may be too small to see.
    EXPECT_GE(shop->position().x, mid);
    settle();
    EXPECT_EQ(shop->state(), gui::BuyInterface::shown);
    EXPECT_EQ(shop->position().x, 0.0f);
    // The button keeps to the panel's right edge: x is the panel's x + 144, so 144 when shown and
    // 0 when hidden at -144. Its height on the screen stays the same.
    EXPECT_EQ(toggle->position(), (tovik::math::Point2<int>{144, 318}));

    shop->hide();
    settle();
    EXPECT_EQ(shop->state(), gui::BuyInterface::hidden);
    EXPECT_EQ(shop->position().x, -144.0f);
    EXPECT_TRUE(toggle->visible());
    EXPECT_EQ(toggle->position(), (tovik::math::Point2<int>{0, 318}));
    EXPECT_EQ(toggle->state_image(0), tovik::kiln::skin().find_image("menu/trophy-room/show_buy_interface/normal"));
    // The hit test works where the panel stands: off the screen now.
    forget_trophies();
    EXPECT_FALSE(shop->trophy_at({60, 150}).has_value());
    // The same spot in slot 0 as in the check above, moved by the panel's -144 to x -84. The slot
    // can still be hit there although it lies outside the window.
    EXPECT_EQ(shop->trophy_at({60 - 144, 150})->fname, "vase_clay.png");

    // Pressed again before the panel moved at all: it is back at once,
    // not stuck in a slide of no length.
    shop->hide();
    settle();
    shop->show();
    shop->hide();
    EXPECT_EQ(shop->state(), gui::BuyInterface::hidden);
    EXPECT_TRUE(toggle->visible());
}

TEST_F(BuyInterfaceTest, AHiddenPanelDrawsNoSlotAndAMissingIconSkipsItsSlot) {
    forget_trophies();
    Kiln::MemoryImage frame(nullptr);
    frame.allocate(1024, 768);
    Kiln::Graphics g(&frame);
    {
        // The capture ends with this block, so the error of the shown panel does not get into the
        // log that is checked for the hidden one.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        shop->draw(g);
        EXPECT_NE(errors.text().find("Could not load image: data/gui/trophy/icons/no_such_icon.png"),
                  std::string::npos);
    }
    shop->hide();
    settle();
    ASSERT_EQ(shop->state(), gui::BuyInterface::hidden);
    // The missing icon serves as the probe: drawing the slots of the shown panel reported it, so
    // an empty log here stands for no slot having been reached.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    shop->draw(g);
    EXPECT_EQ(errors.text(), "") << "no slot is drawn";
}

// --- End to end ---------------------------------------------------------------------

// The first level won on the bundled data (where the map is the way into the
// campaign): back in the main menu, the trophy button opens the room with
// the free trophy in it.
TEST(TrophyRoomFlow, AfterWinningTheFirstLevelTheTrophyButtonShowsTheFreeTrophy) {
    kiln_test::fresh_campaign();
    std::optional<GameDriver> driver;
    gui::GameScreen* game = start_first_level(driver);
    ASSERT_NE(game, nullptr);
    int won = 0;
    // Set before the mission is completed, as the win may be reported while the next steps run.
    game->set_on_level_won([&] { ++won; });
    driver->step();
    // Wins the level directly instead of playing it; what follows the win is then the game's own
    // course.
    game->desktop().game().mission()->complete();
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::LevelCompleteScreen>(*driver) != nullptr; }, 40));
    EXPECT_EQ(won, 1);
    top_as<gui::LevelCompleteScreen>(*driver)->continue_game();
    // The won full-screen level zooms away first: skipped, then closed.
    ASSERT_TRUE(driver->step_until(
        [&] {
            // The condition also acts: it is tried again as the driver steps, and while the zoom
            // screen is on top it skips the animation, then selects once the screen is complete.
            // Without these calls the wait would need a player to close the screen.
            if (auto* zoom = top_as<gui::ScalingGameScreen>(*driver))
                zoom->state() == gui::ScalingGameScreen::complete_state ? zoom->on_select() : zoom->skip();
            return kiln_test::main_menu_on_top(*driver);
        },
        600));
    gui::MainMenuScreen& menu = *top_as<gui::MainMenuScreen>(*driver);
    ASSERT_TRUE(menu.trophy_room_button().visible());
    kiln_test::click_control(*driver, menu.trophy_room_button());
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::TrophyScreen>(*driver) != nullptr; }, 10));
    gui::TrophyScreen& room = *top_as<gui::TrophyScreen>(*driver);
    EXPECT_EQ(room.mode(), gui::TrophyScreen::view);
    EXPECT_EQ(shown_trophies(room), std::vector<std::string>{"vase_clay.png"});
    EXPECT_GT(kiln_test::current_campaign_player(*driver)->progress()->score(1), 0);
}

// The bundled game as it ships: the first level played and won from the
// map, the main menu's Play then offers the trophy room beside the map; the
// hub sells a trophy for the coins the level earned, the profiles file holds
// it at once, and after a restart the room shows it.
TEST(TrophyRoomFlow, AfterTheFirstWonLevelPlayOffersTheHubWhoseTrophyStaysBought) {
    kiln_test::fresh_campaign();
    gui::TrophyScreen::developer_start_done() = false;
    GameDriver driver(whole_game::whole_game_options());
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    play_field_test::silence_tutor(driver);
    driver.click(10, 10);
    ASSERT_TRUE(kiln_test::name_first_player(driver, "Tester"));
    ASSERT_TRUE(gui::campaign_map_enabled()) << "the bundled data plays on the map";
    ASSERT_TRUE(kiln_test::play_to_first_level(driver));
    whole_game::Played played;
    // Stops on the map after exactly one win, so the coins for the purchase below come from the
    // first level alone.
    ASSERT_NO_FATAL_FAILURE(whole_game::play_the_campaign(
        driver, played, [&] { return played.levels_won == 1 && top_as<gui::CampaignScreen>(driver) != nullptr; }));
    gui::CampaignScreen& map = *top_as<gui::CampaignScreen>(driver);
    map.on_back_button();
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::GameBreakScreen>(driver) != nullptr; }, 10));
    top_as<gui::GameBreakScreen>(driver)->on_button(gui::GameBreakScreen::exit);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 20));

    // Play: the map or the trophy room.
    kiln_test::click_control(driver, top_as<gui::MainMenuScreen>(driver)->play_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::SelectGameModeScreen>(driver) != nullptr; }, 10))
        << "the choice of the way";
    gui::SelectGameModeScreen& choice = *top_as<gui::SelectGameModeScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(choice));
    driver.screenshot("way_into_the_campaign");
    ASSERT_NE(choice.button("single"), nullptr);
    EXPECT_EQ(choice.button("single")->text(), tovik::kiln::skin().text("menu/buttons/trophy_room"));
    kiln_test::click_control(driver, *choice.button("single"));
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::ContinueSavedGameScreen>(driver) != nullptr; }, 10));
    top_as<gui::ContinueSavedGameScreen>(driver)->on_button(gui::ContinueSavedGameScreen::load_saved_game);
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::TrophyScreen>(driver) != nullptr; }, 10));
    gui::TrophyScreen& hub = *top_as<gui::TrophyScreen>(driver);
    ASSERT_EQ(hub.mode(), gui::TrophyScreen::hub);

    // The bronze cup for the coins of the level.
    const boost::shared_ptr<core::CampaignPlayer> player = kiln_test::current_campaign_player(driver);
    const int money = player->progress()->score(1);
    // A reference and not a copy, so later reads of its edges follow the slot if it moves.
    const gui::TrophySlot& cup_slot = hub.shop().slot(0);
    ASSERT_EQ(hub.shop().trophy_at({int(cup_slot.left) + 5, int(cup_slot.top) + 5})->fname, "cup_bronze.png");
    const int price = hub.shop().trophy_at({int(cup_slot.left) + 5, int(cup_slot.top) + 5})->price;
    // The purchase below needs enough coins. If the level's reward or the price in the data
    // changes, the test stops here with a clear reason instead of at a disabled OK button.
    ASSERT_GE(money, price) << "the first level earns the first trophy";
    const int x = int(cup_slot.left + cup_slot.right) / 2, y = int(cup_slot.top + cup_slot.bottom) / 2;
    driver.mouse_move(x, y);
    driver.steps(2);
    driver.screenshot("trophy_hub");
    driver.click(x, y);
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::TrophyBuyScreen>(driver) != nullptr; }, 10));
    gui::TrophyBuyScreen& dialog = *top_as<gui::TrophyBuyScreen>(driver);
    ASSERT_TRUE(driver.step_past_push_effect(dialog));
    driver.screenshot("trophy_purchase");
    kiln_test::click_control(driver, dialog.ok_button());
    // Compared with the address of this hub: the purchase must return to the same room and not to
    // a newly made one.
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::TrophyScreen>(driver) == &hub; }, 10));
    driver.steps(40);
    driver.screenshot("trophy_bought");
    EXPECT_EQ(player->progress()->score(1), money - price);
    // Read before the restart, so it shows what was written at the purchase itself; anything saved
    // on the way out of the game has not happened yet.
    const auto on_disk = level_play::player_on_disk(kiln_test::driver_session(driver));
    ASSERT_TRUE(on_disk && on_disk->progress());
    EXPECT_EQ(on_disk->trophies().count({0, 0}), 1u) << "bought on disk at once";
    EXPECT_EQ(on_disk->progress()->score(1), money - price) << "and paid";

    // The hub, the dialog and the slot belong to the game that ends here, so their references must
    // not be used below. The money and the price are plain numbers and stay valid, and the player
    // is looked up anew.
    driver.restart();
    driver.steps(2);
    driver.click(10, 10);
    // The menu alone is not enough: the checks below read the current player, so the wait also
    // asks for a current profile.
    ASSERT_TRUE(driver.step_until(
        [&] { return kiln_test::main_menu_on_top(driver) && kiln_test::driver_session(driver).has_current_profile(); },
        400));
    EXPECT_EQ(kiln_test::current_campaign_player(driver)->progress()->score(1), money - price);
    kiln_test::click_control(driver, top_as<gui::MainMenuScreen>(driver)->trophy_room_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::TrophyScreen>(driver) != nullptr; }, 10));
    EXPECT_EQ(shown_trophies(*top_as<gui::TrophyScreen>(driver)),
              (std::vector<std::string>{"cup_bronze.png", "vase_clay.png"}));
}

// The data's copy with the campaign map switched off.
GameDriver::Options hub_options() {
    GameDriver::Options options = kiln_test::fast_loading();
    options.edit_data = [](const std::string& data) {
        std::string skin = kiln_test::read_file(data + "common_skin.xml");
        const std::string on = "<campaign enable=\"true\"/>";
        const std::size_t at = skin.find(on);
        // The text must match exactly. If the skin writes this element in another way, the test
        // fails here with a plain message, where replace() at npos would throw.
        ASSERT_NE(at, std::string::npos);
        skin.replace(at, on.size(), "<campaign enable=\"false\"/>");
        kiln_test::write_file(data + "common_skin.xml", skin);
    };
    return options;
}

// Continuing a saved game with the map switched off: the hub comes and
// goes on with the saved level at once.
TEST(TrophyRoomFlow, ContinuingASavedGameOpensTheHubThatResumesTheLevel) {
    kiln_test::fresh_campaign();
    GameDriver driver(hub_options());
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    play_field_test::silence_tutor(driver);
    core::CampaignProgressBase& progress = *kiln_test::current_campaign_player(driver)->progress();
    // Some time played, a current level and its save are the signs of a game in progress: Play
    // then asks whether to continue. In the next test, which sets none of them, the same button
    // leads to the comics.
    progress.add_time(5.0f);
    const core::LevelId first = progress.open_levels().front();
    progress.set_level_curr(first);
    ASSERT_TRUE(write_level_save(driver, first));
    kiln_test::click_control(driver, top_as<gui::MainMenuScreen>(driver)->play_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::ContinueSavedGameScreen>(driver) != nullptr; }, 10));
    top_as<gui::ContinueSavedGameScreen>(driver)->on_button(gui::ContinueSavedGameScreen::load_saved_game);
    auto hub_in_stack = [&] {
        // Looks through the whole stack, because the hub lies under the level's screens once the
        // level has started. The first trophy room found decides.
        for (tovik::screens::Screen* screen : driver.screens().stack())
            if (auto* room = dynamic_cast<gui::TrophyScreen*>(screen)) return room->mode() == gui::TrophyScreen::hub;
        return false;
    };
    ASSERT_TRUE(driver.step_until(hub_in_stack, 10));
    ASSERT_TRUE(driver.step_until(
        [&] { return top_as<gui::TrophyScreen>(driver) == nullptr && !kiln_test::main_menu_on_top(driver); }, 10))
        << "the saved level's actions above the hub";
    // The level was started above the hub and did not replace it, so the hub is still there to
    // return to.
    EXPECT_TRUE(hub_in_stack());
}

// With "menu/campaign" switched off the game plays through the hub: the
// intro comics lead into it, its lesson shows, a trophy bought with score
// appears with its effect and costs its price, and after a restart the
// room still shows it.
TEST(TrophyRoomFlow, TheHubSellsATrophyThatStaysAfterARestart) {
    kiln_test::fresh_campaign();
    gui::TrophyScreen::developer_start_done() = false;
    GameDriver driver(hub_options());
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    ASSERT_FALSE(gui::campaign_map_enabled());
    gui::MainMenuScreen& menu = *top_as<gui::MainMenuScreen>(driver);
    kiln_test::click_control(driver, menu.play_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::ComicsScreen>(driver) != nullptr; }, 20));
    for (int i = 0; i < 40 && top_as<gui::ComicsScreen>(driver); ++i) {
        // Fetched anew in each round, since a click may end the comics or bring another screen.
        // The limit of 40 rounds keeps a comic that does not advance from hanging the test.
        gui::ComicsScreen& comics = *top_as<gui::ComicsScreen>(driver);
        ASSERT_TRUE(driver.step_past_push_effect(comics));
        kiln_test::click_control(driver, comics.next_button());
        driver.step();
    }
    // The hub's lesson comes first: closed by its OK button.
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::EmptyScreen>(driver) != nullptr; }, 20));
    gui::EmptyScreen* lesson = top_as<gui::EmptyScreen>(driver);
    ASSERT_EQ(lesson->tooltips().size(), 1u);
    kiln_test::click_control(driver, lesson->tooltips()[0]->ok_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::TrophyScreen>(driver) != nullptr; }, 20));
    gui::TrophyScreen& hub = *top_as<gui::TrophyScreen>(driver);
    EXPECT_EQ(hub.mode(), gui::TrophyScreen::hub);

    const boost::shared_ptr<core::CampaignPlayer> player = kiln_test::current_campaign_player(driver);
    // An exact balance, so the crown's price can be read off the rest: 1000 - 600 leaves 400, in
    // memory now and in the profile after the restart.
    set_money(*player, 1000);
    const gui::TrophySlot& crown_slot = hub.shop().slot(1);
    const int x = int(crown_slot.left + crown_slot.right) / 2, y = int(crown_slot.top + crown_slot.bottom) / 2;
    driver.mouse_move(x, y);
    driver.steps(2);
    driver.click(x, y);
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::TrophyBuyScreen>(driver) != nullptr; }, 10));
    gui::TrophyBuyScreen& dialog = *top_as<gui::TrophyBuyScreen>(driver);
    EXPECT_EQ(dialog.trophy().fname, "crown_trophy.png");
    ASSERT_TRUE(driver.step_past_push_effect(dialog));
    ASSERT_TRUE(dialog.ok_button().enabled());
    kiln_test::click_control(driver, dialog.ok_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::TrophyScreen>(driver) == &hub; }, 10));
    EXPECT_EQ(player->progress()->score(1), 1000 - 600);
    EXPECT_EQ(player->trophies().count({1, 0}), 1u);
    // Looked up as soon as the hub is back on top. Further steps before this point would let the
    // fade run on, and the alpha could reach its full 255.
    const gui::TrophyAppearRenderer* appearing = nullptr;
    for (const gui::RendererPtr& renderer : hub.renderers())
        if (auto* r = dynamic_cast<gui::TrophyAppearRenderer*>(renderer.get()))
            if (r->trophy().fname == "crown_trophy.png") appearing = r;
    ASSERT_NE(appearing, nullptr);
    EXPECT_LT(appearing->alpha(), 255.0f) << "fading in with its sparkle";
    // The crown is the single trophy of its slot, so one purchase leaves nothing there to sell.
    EXPECT_FALSE(hub.shop().sells(hub.shop().slot(1))) << "the crown's slot is bought out";

    driver.restart();
    driver.steps(2);
    driver.click(10, 10);
    ASSERT_TRUE(kiln_test::name_first_player(driver));
    EXPECT_EQ(kiln_test::current_campaign_player(driver)->progress()->score(1), 400);
    kiln_test::click_control(driver, top_as<gui::MainMenuScreen>(driver)->trophy_room_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::TrophyScreen>(driver) != nullptr; }, 10));
    // The clay vase was not bought: it is the free trophy given when a room opens, so it stands
    // beside the crown.
    EXPECT_EQ(shown_trophies(*top_as<gui::TrophyScreen>(driver)),
              (std::vector<std::string>{"crown_trophy.png", "vase_clay.png"}));
}

}  // namespace

