// The message dialogs of the bundled data on the real game: a dialog's look
// comes from its type, its texts and text place from its own node.
#include <gtest/gtest.h>

#include <string>

#include "gui/screens/basic_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tests/support/game_driver.h"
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
    options.edit_data = [](const std::string& data) {
        std::string skin = kiln_test::read_file(data + "skin_en.xml");
        const std::size_t node = skin.find("<lose_life ");
        const std::string sized = " dimensions=\"460;130\"";
        // The search starts at the dialog's node, so an equal size on an earlier node is left
        // alone. If the node is missing, node is npos, a search from there finds nothing, and the
        // one assert below covers both cases.
        const std::size_t at = skin.find(sized, node);
        ASSERT_NE(at, std::string::npos);
        skin.erase(at, sized.size());
        kiln_test::write_file(data + "skin_en.xml", skin);
    };
    return options;
}

// One game serves both cases: new_player keeps the size from its own node, while lose_life, whose
// size was erased, shows the fallback.
TEST(DialogScreens, TypeGivesTheLookTheNodeGivesTextsAndPlaces) {
    GameDriver driver(text_without_dimensions());
    driver.start();
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    gui::DialogScreen* dialog = controller.create_dialog_screen(Slot::new_player);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->skin_path(), "menu/new_player");
    EXPECT_EQ(dialog->skin_path_base(), "menu/dialogs/question");
    EXPECT_EQ(dialog->key(), "menu/dialogs/question") << "the screen is built on its type";
    EXPECT_EQ(dialog->title().text(), L"New player");
    EXPECT_EQ(dialog->text().text(), L"Players are created with the player's menu.");
    const auto root = dialog->control().dimensions();
    EXPECT_EQ(root.width, 520) << "the panel's size";
    EXPECT_EQ(root.height, 300);
    // The title is centred by whole-number division: a title 101 wide in the 520 panel would start
    // at (520 - 101) / 2 = 209, with the odd pixel on its right.
    EXPECT_EQ(dialog->title().position().x, (root.width - dialog->title().size().width) / 2);
    EXPECT_EQ(dialog->title().position().y, 24);
    EXPECT_EQ(dialog->text().position(), (tovik::math::Point2<int>{30, 84}));
    // The qualified call asks for BasicSpot's size even if the text's class has a size() of its
    // own.
    EXPECT_EQ(dialog->text().BasicSpot::size(), (tovik::math::Dimensions2<int>{460, 130}));
    ASSERT_NE(dialog->button(0), nullptr);
    EXPECT_EQ(dialog->button(0)->text(), L"OK");
    EXPECT_EQ(dialog->button(1)->text(), L"Cancel");

    // Without a size the text reaches the dialog's bottom-right corner.
    gui::DialogScreen* lose_life = controller.create_dialog_screen(Slot::lose_life);
    // The text's place is taken off the panel's size: 520 - 30 leaves 490 across and 300 - 84
    // leaves 216 down, more than the 460 by 130 that was erased.
    EXPECT_EQ(lose_life->text().BasicSpot::size(), (tovik::math::Dimensions2<int>{520 - 30, 300 - 84}));

    // A new text is laid out again; making the kind again replaces it.
    dialog->set_text(L"Another text");
    EXPECT_EQ(dialog->text().text(), L"Another text");
    gui::DialogScreen* again = controller.create_dialog_screen(Slot::new_player);
    // The slot now holds the new screen, so dialog must not be used from here on.
    EXPECT_EQ(controller.screen(Slot::new_player), again);
    EXPECT_EQ(controller.create_dialog_screen(Slot::main_menu), nullptr) << "not a message dialog";
}

// Reaches the menu first, then shows the game_break dialog twice: it is answered once by a click
// on a button and once by Escape. The ids collect in pressed, which ends as 2, 1.
TEST(DialogScreens, ButtonsPopTheDialogAndGiveTheirIds) {
    GameDriver::Options options;
    options.app_config["debug/@fast_game_loading"] = "true";
    GameDriver driver(options);
    driver.start();
    driver.steps(2);
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(driver.step_until(
        [&] { return dynamic_cast<gui::MainMenuScreen*>(driver.screens().top_screen()) != nullptr; }, 200));
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    gui::DialogScreen* dialog = controller.create_dialog_screen(Slot::game_break);
    std::vector<int> pressed;
    dialog->set_on_button([&](int id) { pressed.push_back(id); });
    // The push is only queued; the screen system carries it out during a step, so top_screen() is
    // asked after driver.step().
    driver.screens().queue_push_modal_screen(dialog);
    driver.step();
    ASSERT_EQ(driver.screens().top_screen(), dialog);
    const auto at = dialog->button(2)->absolute_position();
    driver.click(at.x + 20, at.y + 15);
    ASSERT_TRUE(driver.step_until([&] { return !pressed.empty(); }, 10));
    EXPECT_EQ(pressed, (std::vector<int>{2})) << "options";
    driver.step();
    EXPECT_NE(driver.screens().top_screen(), dialog) << "popped";
    // The popped dialog is pushed again as the same object with the same handler: popping takes it
    // off the stack but does not destroy it.
    driver.screens().queue_push_modal_screen(dialog);
    driver.step();
    driver.key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(driver.step_until([&] { return pressed.size() == 2; }, 10));
    EXPECT_EQ(pressed.back(), 1) << "Escape continues";
}

// The screen is made straight on the screen system, with a menu's path in place of a dialog's. The
// empty type leaves the key as the bare prefix menu/dialogs/, and construction goes on instead of
// throwing.
TEST(DialogScreens, APathWithoutATypeIsASoftCheck) {
    GameDriver driver;
    driver.start();
    gui::ModalScreenWithText plain(driver.screens(), "menu/main");
    EXPECT_EQ(plain.skin_path_base(), "");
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
        GameDriver driver;
        driver.start();
        gui::DialogScreen* dialog = driver.screens().session_controller()->create_dialog_screen(Slot::new_player);
        ASSERT_NE(dialog, nullptr);
        EXPECT_GT(dialog->title().size().height, 0) << "the title has its font";
        EXPECT_NE(dialog->text().font(), nullptr) << "the text has its font";
    }
    GameDriver::Options options;
    options.edit_data = [](const std::string& data) {
        std::string resources = kiln_test::read_file(data + "resources.xml");
        const std::string font = "<Font id=\"menu/dialogs/question/text/font\"";
        const std::size_t at = resources.find(font);
        ASSERT_NE(at, std::string::npos);
        // The element is renamed rather than removed, which keeps the XML well formed and takes
        // away only the id the dialog asks for.
        resources.replace(at, font.size(), "<Font id=\"elsewhere\"");
        kiln_test::write_file(data + "resources.xml", resources);
    };
    GameDriver driver(options);
    // The start stays outside the try: the missing font must not stop the game from starting, only
    // the dialog from being made.
    driver.start();
    try {
        driver.screens().session_controller()->create_dialog_screen(Slot::new_player);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Font resource not found: menu/dialogs/question/text/font"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
