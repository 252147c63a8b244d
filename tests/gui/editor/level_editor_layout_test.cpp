// The level editor's panel and dialog of values as the developer sees them
// on the real game (debug/@cheating on the driver): every visible control
// inside the screen, no label over its field, no caption or field text cut,
// and a field list that scrolls when the dialog is too short for it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/app/widget.h"
#include "framework/graphics/font.h"
#include "gui/editor/editor_dialog.h"
#include "gui/editor/editor_interface.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "logic/game.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/game_driver.h"
#include "tests/support/layout_check.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/edit_box.h"
#include "tovik/kiln/skin.h"

namespace {

namespace gui = tovik::game::gui;
namespace logic = tovik::game::logic;
using kiln_test::GameDriver;

// Each visible widget of the subtree (its root included) with its rectangle
// on the screen.
void visible_screen_rects(Kiln::Widget& widget, std::vector<std::pair<Kiln::Widget*, Kiln::Rect>>& out) {
    if (!widget.m_visible) return;
    const Kiln::Point at = widget.absolute_position();
    out.emplace_back(&widget, Kiln::Rect(at.x, at.y, widget.width, widget.height));
    for (Kiln::Widget* child : widget.children())
        if (child) visible_screen_rects(*child, out);
}

bool overlap(const Kiln::Rect& a, const Kiln::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The editor on level 1 in edit mode, its dialog shown.
class EditorLayoutTest : public ::testing::Test {
protected:
    void start(const std::function<void(const std::string&)>& edit_data = {}) {
        GameDriver::Options options;
        options.app_config["debug/@cheating"] = "true";
        options.edit_data = edit_data;
        game = play_field_test::start_level(driver, options, "0_0", "level1");
        ASSERT_NE(game, nullptr);
        driver->steps(2);
        driver->key(SDL_SCANCODE_F4);
        driver->step();
        ASSERT_EQ(game->desktop().game().mode(), logic::Game::mode_edit);
        dialog = gui::current_editor_dialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->visible());
        const kiln_test::Frame frame = driver->frame();
        screen = Kiln::Rect(0, 0, frame.width, frame.height);
    }
    gui::EditorInterface& editor() { return *game->desktop().editor(); }

    // Every visible control of the panel and of the dialog lies on the
    // screen.
    void expect_all_on_screen() {
        std::vector<std::pair<Kiln::Widget*, Kiln::Rect>> rects;
        if (editor().visible()) visible_screen_rects(*editor().widget(), rects);
        visible_screen_rects(*dialog->widget(), rects);
        ASSERT_FALSE(rects.empty());
        for (const auto& [widget, r] : rects)
            EXPECT_TRUE(r.x >= screen.x && r.y >= screen.y && r.x + r.width <= screen.x + screen.width &&
                        r.y + r.height <= screen.y + screen.height)
                << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ") off the screen";
    }

    std::optional<GameDriver> driver;
    gui::GameScreen* game = nullptr;
    gui::EditorDialog* dialog = nullptr;
    Kiln::Rect screen;
};

// On the screen of the game (1024 by 768): the panel at the top left, the
// dialog at the right edge; every label beside its field, every field tall
// enough for its text, every caption inside its button, and nothing of the
// panel and the dialog over each other.
TEST_F(EditorLayoutTest, ThePanelAndTheDialogFitTheScreen) {
    start();
    driver->screenshot("level_editor");
    expect_all_on_screen();
    kiln_test::expect_laid_out(*driver, "the editor's panel and dialog");
    ASSERT_EQ(dialog->first_row(), 0);
    EXPECT_EQ(dialog->visible_rows(), gui::EditorDialog::field_count()) << "every field shows at 768 pixels";

    const tovik::math::Point2<int> origin = dialog->absolute_position();
    const Kiln::Rect dialog_rect(origin.x, origin.y, dialog->dimensions().width, dialog->dimensions().height);
    EXPECT_EQ(dialog_rect.x + dialog_rect.width, screen.width) << "at the right edge";
    const Kiln::Rect panel_rect(editor().absolute_position().x, editor().absolute_position().y,
                                editor().dimensions().width, editor().dimensions().height);
    EXPECT_FALSE(overlap(panel_rect, dialog_rect));

    std::vector<Kiln::Rect> rows;
    for (const char* field : {"x", "y", "data", "dyn_obj_id", "place_flag2", "place_flag3", "position_flag",
                              "place_flag1", "flip_x", "flip_y", "tint", "place_value", "param0", "param1", "param2",
                              "hue", "param4", "angle", "scale", "shadow_param4", "shadow_angle", "shadow_scale",
                              "brush_size", "level_index", "shadow_index", "object_index", "state_dyn_obj_id",
                              "state_index"}) {
        SCOPED_TRACE(field);
        tovik::kiln::EditBox* box = dialog->field_box(field);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->m_visible);
        const Kiln::Rect at = box->rect();
        const Kiln::Rect label = dialog->label_rect(field);
        EXPECT_GT(label.width, 0);
        EXPECT_LE(label.x + label.width, at.x) << "the label ends before its field";
        EXPECT_GE(label.y, at.y - 2);
        EXPECT_LE(label.y + label.height, at.y + at.height + 2) << "the label on its field's row";
        ASSERT_NE(box->font(), nullptr);
        EXPECT_LE(box->font()->height(), at.height) << "the field's text is not cut";
        for (const Kiln::Rect& row : rows) EXPECT_FALSE(overlap(row, at)) << "fields apart";
        rows.push_back(at);
    }

    ASSERT_EQ(dialog->buttons().size(), 15u);
    std::vector<Kiln::Rect> faces;
    for (const auto& button : dialog->buttons()) {
        SCOPED_TRACE(std::string(button->text().begin(), button->text().end()));
        ASSERT_TRUE(button->visible());
        Kiln::Font* font = button->look(tovik::kiln::ImageTextPushButton::normal).font;
        ASSERT_NE(font, nullptr);
        const Kiln::Rect face(button->position().x, button->position().y, button->dimensions().width,
                              button->dimensions().height);
        EXPECT_LE(font->string_width(button->text()), face.width - 4) << "the caption is not cut";
        EXPECT_LE(font->height(), face.height);
        for (const Kiln::Rect& other : faces) EXPECT_FALSE(overlap(other, face)) << "buttons apart";
        for (const Kiln::Rect& row : rows) EXPECT_FALSE(overlap(row, face)) << "buttons under the fields";
        faces.push_back(face);
    }

    // The panel's two lines (the mask source shows in the mask modes) lie
    // on it, in its font.
    editor().set_obj_edit_mode(gui::EditorInterface::mask_source);
    Kiln::Font* panel_font = tovik::kiln::skin().find_font("menu/editor/font");
    ASSERT_NE(panel_font, nullptr);
    for (const char* line : {"menu/editor-interface/planes_info", "menu/editor-interface/mask_source"}) {
        const tovik::math::Point2<int> baseline = tovik::kiln::skin().position(line);
        EXPECT_GE(baseline.y - panel_font->ascent(), 0) << line;
        EXPECT_LE(baseline.y + panel_font->descent(), editor().dimensions().height) << line;
    }

    // F7: the panel at the right, beside the dialog, still on the screen.
    driver->key(SDL_SCANCODE_F7);
    driver->step();
    expect_all_on_screen();
    kiln_test::expect_laid_out(*driver, "the editor's panel beside its dialog");
    const Kiln::Rect right_panel(editor().absolute_position().x, editor().absolute_position().y,
                                 editor().dimensions().width, editor().dimensions().height);
    EXPECT_EQ(right_panel.x + right_panel.width, dialog_rect.x);
    EXPECT_FALSE(overlap(right_panel, dialog_rect));
}

// A dialog too short for every field scrolls its field list with the
// wheel: the rows shown stay above the buttons, and the last field can be
// reached and typed in.
TEST_F(EditorLayoutTest, ADialogTooShortForItsFieldsScrollsThem) {
    start([](const std::string& data) {
        play_field_test::edit_text_file(data + "skin_en.xml", "<editor-dialog dimensions=\"280;768\">",
                                        "<editor-dialog dimensions=\"280;480\">");
    });
    ASSERT_EQ(dialog->dimensions().height, 480);
    const int shown = dialog->visible_rows();
    ASSERT_GT(shown, 3);
    ASSERT_LT(shown, gui::EditorDialog::field_count());
    expect_all_on_screen();
    tovik::kiln::EditBox* last = dialog->field_box("state_index");
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->m_visible);
    const int top_of_buttons = dialog->buttons().front()->position().y;

    // The wheel turned towards the user over the dialog.
    const tovik::math::Point2<int> origin = dialog->absolute_position();
    for (int i = 0; i < 10 && !last->m_visible; ++i) {
        driver->wheel(origin.x + 20, origin.y + 40, -1);
        driver->step();
    }
    ASSERT_TRUE(last->m_visible) << "the last field scrolled into view";
    EXPECT_EQ(dialog->first_row(), gui::EditorDialog::field_count() - shown);
    EXPECT_FALSE(dialog->field_box("x")->m_visible);
    EXPECT_LE(last->rect().y + last->rect().height, top_of_buttons);
    EXPECT_GE(last->rect().y, 0);
    expect_all_on_screen();

    // Clicked, the field takes the typing; Enter applies it.
    const Kiln::Point at = last->absolute_position();
    driver->click(at.x + 4, at.y + 4);
    driver->step();
    EXPECT_TRUE(editor().has_focus());
    driver->key(SDL_SCANCODE_END);
    driver->text("7");
    driver->key(SDL_SCANCODE_RETURN);
    driver->step();
    EXPECT_EQ(editor().callbacks().state_index, 7) << std::string(last->text().begin(), last->text().end());

    // Turned back, the list shows its first rows again.
    for (int i = 0; i < 10; ++i) {
        driver->wheel(origin.x + 20, origin.y + 40, 1);
        driver->step();
    }
    EXPECT_EQ(dialog->first_row(), 0);
    EXPECT_TRUE(dialog->field_box("x")->m_visible);
}

}  // namespace
