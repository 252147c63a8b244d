// The level editor's dialog of values: a panel on the play field made of
// framework controls, one text field per value of the editor's record and
// buttons for the commands without a value. Enter in a field writes the
// value into the record and runs the field's command; the panel reads every
// field and list again whenever the editor tells it (editor_apply_params).
//
// The panel lays itself out to fit its host: at the host's right edge, as
// tall as the host (at most its skin height); the labels in a column as wide
// as the widest of them, the fields beside them one a row, the buttons in
// two columns under the fields, the save outcome on the last line. When the
// rows do not all fit above the buttons the field list scrolls: the mouse
// wheel over the panel moves it, a bar at its right shows where it is.
//
// It is reached through five entry points looked up by name, so the play
// field needs nothing but their names: find_editor_dialog_entry is the
// table of them (a sixth name, release_editor_dialog, drops the panel with
// the play field).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/graphics/rect.h"
#include "gui/editor/editor_callbacks.h"
#include "tovik/kiln/gui/control.h"

namespace tovik::kiln {
class EditBox;
class ImageTextPushButton;
}  // namespace tovik::kiln

namespace tovik::game::gui {

// The entry points.
void init_editor_dialog(EditorCallbacks* record);
bool inited_editor_dialog();
void show_editor_dialog();
void hide_editor_dialog();
void editor_dialog();
// Drops the dialog of the record (none when a newer one took its place).
void release_editor_dialog(EditorCallbacks* record);

// The entry point of the name; null for a name the table lacks.
void* find_editor_dialog_entry(std::string_view name);
// The control the panel is placed on and where its status line comes from
// (the play field sets itself before the dialog's init); null drops the
// panel.
void set_editor_dialog_host(kiln::Control* host, std::function<std::string()> status = {});

class EditorDialog : public kiln::Control {
public:
    static constexpr const char* skin_path = "menu/editor-dialog";

    EditorDialog(kiln::Control& host, EditorCallbacks& record);
    ~EditorDialog() override;

    // Every field and list shown as the record has them.
    void read_record();
    // The field of that name takes the text, as if typed followed by Enter:
    // the value goes into the record (a text that is not a number changes
    // nothing) and the field's command runs.
    void enter(const std::string& field, const std::wstring& text);
    // The button's command runs, as on a click.
    void press(const std::string& button);
    // The text the field shows, and its control; null for a name the
    // dialog lacks.
    std::wstring field_text(const std::string& field) const;
    kiln::EditBox* field_box(const std::string& field) const;
    // The line shown under the buttons (the save outcome).
    void set_status_source(std::function<std::string()> status) { m_status = std::move(status); }
    std::string status() const { return m_status ? m_status() : std::string(); }

    // Places the panel and everything on it for the host's current size.
    void lay_out();
    // The field list from this row on (kept within the rows there are).
    void scroll_fields(int first_row);
    int first_row() const { return m_first_row; }
    int visible_rows() const { return m_visible_rows; }
    static int field_count();
    // The rectangle the field's label covers, in the panel's coordinates
    // (empty for a name the dialog lacks or a row scrolled away).
    Kiln::Rect label_rect(const std::string& field) const;
    // The command buttons, in the order of their table.
    const std::vector<std::unique_ptr<kiln::ImageTextPushButton>>& buttons() const { return m_buttons; }

    kiln::EventResult accepts(const kiln::events::Event& event) override;
    kiln::EventResult on_event(kiln::events::Event& event) override;
    void on_draw(Kiln::Graphics* g) override;

    struct Field;
    struct Button;

private:
    void write_field(std::size_t index, const std::wstring& text);
    void run(int command);

    // The top of the row that shows field `index`.
    int row_top(std::size_t index) const;

    EditorCallbacks* m_record;
    std::vector<std::unique_ptr<kiln::EditBox>> m_boxes;
    std::vector<std::unique_ptr<kiln::ImageTextPushButton>> m_buttons;
    std::function<std::string()> m_status;
    // The layout: the field rows' height and the first and count of the rows
    // shown, the column of the fields, and the bottom of the field list.
    int m_row_height = 0;
    int m_first_row = 0;
    int m_visible_rows = 0;
    int m_field_x = 0;
    int m_field_width = 0;
    int m_rows_bottom = 0;
};

// The dialog in use (null before init and after release).
EditorDialog* current_editor_dialog();

}  // namespace tovik::game::gui
