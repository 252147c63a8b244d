// The message dialogs of the bundled data on the real game: a dialog's look
// comes from its type, its texts and text place from its own node.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "gui/screens/basic_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/game_driver.h"
#include "tests/support/layout_check.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using Slot = gui::SessionControllerBase::Slot;

// The bundled skin with the lose-life dialog's text left without a size.
GameDriver::Options text_without_dimensions() {
    GameDriver::Options options;
    // The edit runs on the data directory whose path it is given, so the change is made in the
    // skin file there, before the game reads it.
    options.edit_data = [](const std::string& data) {
        std::string skin = kiln_test::read_file(data + "skin_en.xml");
        const std::size_t node = skin.find("<lose-life ");
        const std::string sized = " dimensions=\"460;130\"";
        // The search starts at the node's own position, so the same size text on a node earlier in
        // the file is not the one removed.
        const std::size_t at = skin.find(sized, node);
        // An ASSERT returns only from this lambda, which is why the lambda must return void; on
        // failure the skin stays unwritten.
        ASSERT_NE(at, std::string::npos);
        skin.erase(at, sized.size());
        kiln_test::write_file(data + "skin_en.xml", skin);
    };
    return options;
}

using kiln_test::start_to_main_menu;

// A message dialog on any node: a button per id; a click pops the dialog,
// then reports the id. Escape gives the back id, Enter the forward id.
class MessageDialog : public gui::ModalScreenWithText {
public:
    // The name is a node directly under the dialog's skin path, and the id is the number its click
    // reports.
    struct ButtonDef {
        std::string name;
        int id;
    };

    // An id of -1 leaves Escape or Enter without an answer, since the handlers act only on ids
    // from 0 up.
    MessageDialog(gui::ScreenSystem& system, const std::string& skin_path, std::vector<ButtonDef> buttons,
                  int back_id = -1, int forward_id = -1)
        : ModalScreenWithText(system, skin_path),
          m_effect(gui::create_screen_push_effect(*this, skin_path)),
          m_back_id(back_id),
          m_forward_id(forward_id) {
        for (const ButtonDef& entry : buttons) {
            auto button = std::make_unique<tovik::kiln::ImageTextPushButton>(control(), skin_path + "/" + entry.name);
            // The id is copied out because entry refers into the constructor's parameter, which is
            // gone by the time a click comes.
            const int id = entry.id;
            // The handler keeps a plain pointer to this dialog, so the dialog must stay at its
            // address for as long as its buttons can be clicked.
            button->set_on_click([this, id] { press(id); });
            m_buttons.emplace_back(id, std::move(button));
        }
    }

    void set_on_button(std::function<void(int)> callback) { m_on_button = std::move(callback); }
    // The pop is only queued while the callback runs at once, so a callback sees the dialog still
    // on the screen stack.
    void press(int id) {
        // Without the check for the top, a press on a covered dialog would queue a pop that takes
        // off the screen above it.
        if (is_top()) screen_system().queue_pop_screen();
        if (m_on_button) m_on_button(id);
    }
    void on_back() override {
        if (m_back_id >= 0) press(m_back_id);
    }
    void on_forward() override {
        if (m_forward_id >= 0) press(m_forward_id);
    }
    // The search is linear and gives the first match if an id was added twice, or null for an
    // unknown one. The dialog keeps ownership of the button.
    tovik::kiln::ImageTextPushButton* button(int id) const {
        for (const auto& [button_id, button] : m_buttons)
            if (button_id == id) return button.get();
        return nullptr;
    }
    tovik::kiln::PushScreenEffect* push_screen_effect() override { return m_effect.get(); }

private:
    // The base class takes this effect as a plain pointer through push_screen_effect(), so the
    // dialog must outlive its own push.
    std::unique_ptr<tovik::kiln::PushScreenEffect> m_effect;
    std::vector<std::pair<int, std::unique_ptr<tovik::kiln::ImageTextPushButton>>> m_buttons;
    std::function<void(int)> m_on_button;
    int m_back_id;
    int m_forward_id;
};

TEST(DialogScreens, TypeGivesTheLookTheNodeGivesTextsAndPlaces) {
    GameDriver driver(text_without_dimensions());
    driver.start();
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    // This dialog is built but never pushed: its look, texts and layout are checked straight after
    // construction.
    MessageDialog kept(driver.screens(), "menu/continue-saved-game", {{"cancel", 0}}, 0, 0);
    MessageDialog* dialog = &kept;
    EXPECT_EQ(dialog->skin_path(), "menu/continue-saved-game");
    EXPECT_EQ(dialog->skin_path_base(), "menu/dialogs/question");
    EXPECT_EQ(dialog->key(), "menu/dialogs/question") << "the screen is built on its type";
    EXPECT_EQ(dialog->title().text(), L"Saved game");
    EXPECT_EQ(dialog->text().text(), L"Continue the saved game or start the campaign anew?");
    const auto root = dialog->control().dimensions();
    EXPECT_EQ(root.width, 520) << "the panel's size";
    EXPECT_EQ(root.height, 300);
    // The title is centred with integer division, so an odd remainder puts the spare pixel on its
    // right.
    EXPECT_EQ(dialog->title().position().x, (root.width - dialog->title().size().width) / 2);
    EXPECT_EQ(dialog->title().position().y, 24);
    EXPECT_EQ(dialog->text().position(), (tovik::math::Point2<int>{30, 84}));
    // The qualified call asks for BasicSpot's own size, whatever the text's class may declare
    // under the same name.
    EXPECT_EQ(dialog->text().BasicSpot::size(), (tovik::math::Dimensions2<int>{460, 130}));
    ASSERT_NE(dialog->button(0), nullptr);
    EXPECT_EQ(dialog->button(0)->text(), L"Cancel");
    EXPECT_EQ(dialog->button(1), nullptr);

    // Without a size the text reaches the dialog's bottom-right corner.
    gui::LoseLifeScreen* lose_life = controller.create_lose_life_screen();
    // The text begins at (30, 84) in a panel of 520 x 300, so the expected size is 490 x 216.
    EXPECT_EQ(lose_life->text().BasicSpot::size(), (tovik::math::Dimensions2<int>{520 - 30, 300 - 84}));

    // A new text is laid out again; making a kind again replaces it.
    dialog->set_text(L"Another text");
    EXPECT_EQ(dialog->text().text(), L"Another text");
    gui::ContinueSavedGameScreen* first = controller.create_continue_saved_game_screen();
    // The slot has to be compared before the second creation, because that call puts another
    // screen into it.
    EXPECT_EQ(controller.screen(Slot::continue_saved_game), first);
    gui::ContinueSavedGameScreen* again = controller.create_continue_saved_game_screen();
    EXPECT_EQ(controller.screen(Slot::continue_saved_game), again);
}

TEST(DialogScreens, ButtonsPopTheDialogAndGiveTheirIds) {
    GameDriver driver(kiln_test::fast_loading());
    ASSERT_NO_FATAL_FAILURE(start_to_main_menu(driver));
    // A message dialog with two ids on the game mode's node.
    auto kept = std::make_shared<MessageDialog>(driver.screens(), "menu/select-gamemode",
                                                std::vector<MessageDialog::ButtonDef>{{"campaign", 0}, {"back", 1}}, 1, 0);
    // The shared pointer keeps ownership through both pushes, so the dialog can be popped and
    // pushed again. It is declared after the driver and therefore destroyed before it.
    MessageDialog* dialog = kept.get();
    std::vector<int> pressed;
    dialog->set_on_button([&](int id) { pressed.push_back(id); });
    driver.screens().queue_push_modal_screen(dialog);
    // The push is only queued, so a step must pass before the dialog can be on top.
    driver.step();
    ASSERT_EQ(driver.screens().top_screen(), dialog);
    ASSERT_TRUE(driver.step_past_push_effect(*dialog));
    // The position is read once the push effect is over, and the click goes 20 right and 15 down
    // from the button's corner to land inside it.
    const auto at = dialog->button(0)->absolute_position();
    driver.click(at.x + 20, at.y + 15);
    ASSERT_TRUE(driver.step_until([&] { return !pressed.empty(); }, 10));
    EXPECT_EQ(pressed, (std::vector<int>{0})) << "campaign";
    // The id is reported before the queued pop is carried out, so one more step is needed before
    // looking at the top screen.
    driver.step();
    EXPECT_NE(driver.screens().top_screen(), dialog) << "popped";
    driver.screens().queue_push_modal_screen(dialog);
    driver.step();
    ASSERT_TRUE(driver.step_past_push_effect(*dialog));
    driver.key(SDL_SCANCODE_ESCAPE);
    // The list still holds the 0 from the first click, so the answer to Escape is its second
    // entry.
    ASSERT_TRUE(driver.step_until([&] { return pressed.size() == 2; }, 10));
    EXPECT_EQ(pressed.back(), 1) << "Escape goes back";
}

// A level's restart question (the HUD's Restart button) has the scroll
// look, which the common skin paints in with the brush: while the stroke
// plays the dialog's controls stay hidden and the level below darkens step
// by step; then the controls show and Escape keeps the level.
TEST(DialogScreens, TheRestartQuestionIsPaintedInByTheBrushAndThenAnswersEscape) {
    std::optional<GameDriver> holder;
    gui::GameScreen* game = play_field_test::start_level(holder, {}, "0_0", "level1");
    ASSERT_NE(game, nullptr);
    // The holder may be dereferenced only now, after the check that the level started.
    GameDriver& driver = *holder;
    // The pointer rests at the bottom of the window, outside the 200 x 40 corner summed below, so
    // it cannot change the measured brightness.
    driver.mouse_move(512, 767);
    driver.steps(3);
    // The brightness of the window's top-left corner, away from the dialog.
    const auto corner = [&] {
        const kiln_test::Frame frame = driver.frame();
        // At most 8000 pixels of 3 x 255 add up to 6,120,000, which fits a long even where it has
        // 32 bits.
        long sum = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x) {
                const std::uint32_t p = frame.at(x, y);
                sum += long((p >> 16) & 0xFF) + long((p >> 8) & 0xFF) + long(p & 0xFF);
            }
        return sum;
    };
    const long before = corner();
    // A black corner could not get darker, and the comparisons at the end would mean nothing.
    ASSERT_GT(before, 0);

    tovik::kiln::Control* restart = game->desktop().interface().button("restart");
    ASSERT_NE(restart, nullptr);
    kiln_test::click_control(driver, *restart);
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::top_as<gui::ConfirmLevelRestartScreen>(driver) != nullptr; },
                                  10));
    auto* dialog = kiln_test::top_as<gui::ConfirmLevelRestartScreen>(driver);
    EXPECT_EQ(dialog->skin_path_base(), "menu/dialogs/scroll");
    auto* brush = dynamic_cast<gui::BrushPushScreenEffect*>(dialog->push_effect());
    ASSERT_NE(brush, nullptr) << "the look's effect runs";
    EXPECT_EQ(brush->brush_skin_path(), "menu/BrushPushScreenEffect");
    EXPECT_FALSE(dialog->control().visible());
    // These are the edges of a 520 x 300 panel drawn in by 14: 520 - 14 = 506 and 300 - 14 = 286.
    EXPECT_EQ(brush->box_for_brush(), (tovik::math::Rectangle2<int>{14, 14, 506, 286}));
    int steps = 0;
    long early = 0;
    while (dialog->push_effect()) {
        driver.step();
        // The bound turns an effect that never finishes into a failure instead of an endless loop.
        ASSERT_LT(++steps, 80) << "the stroke never ended";
        if (steps == 4) early = corner();
        if (steps == 16) driver.screenshot("restart_question_painted_in");
        // The effect is asked for again because the step just taken may have ended it, and then
        // the controls are allowed to show.
        if (dialog->push_effect()) { EXPECT_FALSE(dialog->control().visible()) << steps; }
    }
    // A second is about 30 such steps; the bound of 25 leaves room for steps that passed before
    // the counting began.
    EXPECT_GE(steps, 25) << "a second of painting at 33 ms a step";
    EXPECT_TRUE(dialog->control().visible());
    driver.step();
    driver.screenshot("restart_question");
    const long late = corner();
    // Three samples are compared, before the dialog, at step 4 and after the stroke, so the
    // darkening must be gradual and not a single jump.
    EXPECT_LT(late, early) << "darker as it goes";
    EXPECT_LT(early, before);
    kiln_test::expect_laid_out(driver, "the restart question");

    driver.key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() == game; }, 10)) << "the level goes on";
}

TEST(DialogScreens, APathWithoutATypeIsASoftCheck) {
    GameDriver driver;
    driver.start();
    gui::ModalScreenWithText plain(driver.screens(), "menu/main");
    EXPECT_EQ(plain.skin_path_base(), "");
    // With an empty type nothing follows the common prefix, so the key ends in the slash.
    EXPECT_EQ(plain.key(), "menu/dialogs/");
    EXPECT_EQ(plain.title().text(), L"menu/main/@title") << "a missing text gives its key";
}

}  // namespace

namespace {

// The dialogs' fonts are the resources of their look: both are found, so
// the title and the text measure (a spot without a font measures nothing);
// a look without one raises the skin's error naming it.
TEST(DialogScreens, TheFontsAreTheLooksResourcesAndAMissingOneIsNamed) {
    {
        // The inner block ends this driver before the second one starts on the edited data.
        GameDriver driver;
        driver.start();
        gui::ContinueSavedGameScreen* dialog = driver.screens().session_controller()->create_continue_saved_game_screen();
        ASSERT_NE(dialog, nullptr);
        EXPECT_GT(dialog->title().size().height, 0) << "the title has its font";
        EXPECT_NE(dialog->text().font(), nullptr) << "the text has its font";
    }
    GameDriver::Options options;
    options.edit_data = [](const std::string& data) {
        std::string resources = kiln_test::read_file(data + "resources.xml");
        // The text stops after the id, so the replacement leaves the font's other attributes in
        // place and only the lookup by id fails.
        const std::string font = "<Font id=\"menu/dialogs/question/text/font\"";
        const std::size_t at = resources.find(font);
        ASSERT_NE(at, std::string::npos);
        resources.replace(at, font.size(), "<Font id=\"elsewhere\"");
        kiln_test::write_file(data + "resources.xml", resources);
    };
    GameDriver driver(options);
    // The start stays outside the try, so the error is expected from creating the dialog and not
    // from loading the data.
    driver.start();
    try {
        driver.screens().session_controller()->create_continue_saved_game_screen();
        // This is reached only when the creation did not throw; without it a silent success would
        // pass the test.
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Font resource not found: menu/dialogs/question/text/font"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
