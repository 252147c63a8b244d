/*
 * Shows the editor's record as a dialog of edit boxes and buttons, and runs the record's commands
 * from it. Two tables drive it: one ties each box to a record member and a command, the other
 * gives each button its command. A typed value is written to the record, its command runs, and
 * then the boxes are filled from the record again. One shared state holds the host, the record and
 * the single dialog, so the host must be set before init can build one. The library class at the
 * end finds these functions by name and calls them for the play field.
 */
#include "gui/play_field/editor_dialog.h"

#include <array>
#include <cmath>
#include <cwchar>
#include <sstream>
#include <variant>

#include "framework/graphics/graphics.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/edit_box.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"

namespace tovik::game::gui {

using Member = std::variant<float EditorCallbacks::*, std::uint8_t EditorCallbacks::*, std::int32_t EditorCallbacks::*,
                            std::string EditorCallbacks::*>;

// The member pointer lets the same code print and parse each field. The name serves as skin key,
// as drawn label and as the lookup name in enter and field_box.
struct EditorDialog::Field {
    const char* name;
    Member member;
    int command;  // -1: the value alone
};

// The name is the skin key, the caption and what press looks for.
struct EditorDialog::Button {
    const char* name;
    int command;
};

namespace {

constexpr int kNoCommand = -1;
constexpr int kEnterKey = 13;

using R = EditorCallbacks;

// The fields in the record's order, each with its command.
const std::array<EditorDialog::Field, 28> kDialogFields{{
    {"x", &R::x, 13},
    {"y", &R::y, 13},
    {"data", &R::data, 14},
    {"dyn_obj_id", &R::dyn_obj_id, 12},
    {"place_flag2", &R::place_flag2, 17},
    {"place_flag3", &R::place_flag3, 18},
    {"position_flag", &R::position_flag, 15},
    {"place_flag1", &R::place_flag1, 16},
    {"flip_x", &R::flip_x, 23},
    {"flip_y", &R::flip_y, 24},
    {"tint", &R::tint, 25},
    {"place_value", &R::place_value, 19},
    {"param0", &R::param0, 26},
    {"param1", &R::param1, 27},
    {"param2", &R::param2, 28},
    {"hue", &R::hue, 29},
    {"param4", &R::param4, 30},
    {"angle", &R::angle, 31},
    {"scale", &R::scale, 32},
    {"shadow_param4", &R::shadow_param4, 33},
    {"shadow_angle", &R::shadow_angle, 34},
    {"shadow_scale", &R::shadow_scale, 35},
    {"brush_size", &R::brush_size, kNoCommand},
    {"level_index", &R::level_index, 0},
    {"shadow_index", &R::shadow_index, 36},
    {"object_index", &R::object_index, 11},
    {"state_dyn_obj_id", &R::state_dyn_obj_id, kNoCommand},
    {"state_index", &R::state_index, kNoCommand},
}};

const std::array<EditorDialog::Button, 15> kDialogButtons{{
    {"move_places", 1},
    {"texture_corners", 2},
    {"paint_mask", 3},
    {"mask_source", 4},
    {"pick_by_image", 5},
    {"next_plane", 7},
    {"previous_plane", 8},
    {"reload_objects", 9},
    {"save_marking", 10},
    {"raise_depth", 20},
    {"lower_depth", 21},
    {"delete_place", 22},
    {"raise_state_depth", 37},
    {"lower_state_depth", 38},
    {"apply_dyn_obj", 12},
}};

// Gives null without a language skin, so callers must be ready to go without a font.
Kiln::Font* dialog_font() { return kiln::has_language_skin() ? kiln::skin().find_font("DebugFont") : nullptr; }

std::string field_value_text(const EditorCallbacks& record, const Member& member) {
    std::ostringstream out;
    // The classic locale keeps the decimal point the same whatever the global locale, and matches
    // the one used for parsing.
    out.imbue(std::locale::classic());
    std::visit(
        [&](auto m) {
            using T = std::remove_cvref_t<decltype(record.*m)>;
            // Streamed as it is, a byte would print as a character: 65 must show as 65, not as A.
            if constexpr (std::is_same_v<T, std::uint8_t>)
                out << int(record.*m);
            else
                out << record.*m;
        },
        member);
    return out.str();
}

// False, the record unchanged, when the text is not a whole value of the
// field's type.
bool parse_field_value(EditorCallbacks& record, const Member& member, const std::string& text) {
    return std::visit(
        [&](auto m) {
            using T = std::remove_cvref_t<decltype(record.*m)>;
            if constexpr (std::is_same_v<T, std::string>) {
                record.*m = text;
                return true;
            } else {
                std::istringstream in(text);
                in.imbue(std::locale::classic());
                double value = 0;
                // The whole text has to be one finite number, with blanks allowed around it: "12 "
                // passes, while "12a", an empty text and a number too large for a double are
                // refused.
                if (!(in >> value) || !(in >> std::ws).eof() || !std::isfinite(value)) return false;
                if constexpr (std::is_same_v<T, std::uint8_t>) {
                    if (value < 0 || value > 255) return false;
                    record.*m = std::uint8_t(value);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    // The range is tested while the value is still a double, because converting
                    // one that does not fit is undefined. A fraction such as 12.5 is refused too.
                    if (value < -2147483648.0 || value > 2147483647.0 || value != std::trunc(value)) return false;
                    record.*m = std::int32_t(value);
                } else {
                    record.*m = float(value);
                }
                return true;
            }
        },
        member);
}

// The entry of a list index for the line beside its field.
template <class List, class Show>
std::string entry_text(const List& list, std::int32_t index, Show show) {
    // The index comes from the record and may point outside the list. The negative test comes
    // first, as the cast would turn -1 into a huge number.
    if (index < 0 || std::size_t(index) >= list.size()) return {};
    return show(list[std::size_t(index)]);
}

// A field that runs its command on Enter.
class EditorFieldBox : public kiln::EditBox {
public:
    EditorFieldBox(Kiln::WidgetContainer& parent, const std::string& key, std::function<void()> on_enter)
        : kiln::EditBox(parent, key), m_on_enter(std::move(on_enter)) {
        // The fallback font is set only when the skin gave the box none.
        if (!font())
            if (Kiln::Font* f = dialog_font()) set_fonts(f, nullptr);
    }
    bool allow_key(int key) override {
        // Enter runs the command and is still let through to the box like any other key.
        if (key == kEnterKey && m_on_enter) m_on_enter();
        return true;
    }

private:
    std::function<void()> m_on_enter;
};

std::string dialog_key(const char* name) {
    std::string key = EditorDialog::skin_path;
    key += '/';
    key.append(name);
    return key;
}

// Shared by the entry points below. The host and the status source are borrowed until a dialog is
// built; the dialog is owned here, the record is not.
struct DialogState {
    kiln::Control* host = nullptr;
    std::function<std::string()> status;
    EditorCallbacks* record = nullptr;
    std::unique_ptr<EditorDialog> dialog;
};

DialogState& dialog_state() {
    static DialogState state;
    return state;
}

}  // namespace

// Builds one box per row of the field table, in the same order: m_boxes[i] belongs to
// kDialogFields[i], and the rest of the class relies on that. The dialog starts hidden.
EditorDialog::EditorDialog(kiln::Control& host, EditorCallbacks& record)
    : kiln::Control(host, skin_path), m_record(&record) {
    for (std::size_t i = 0; i < kDialogFields.size(); ++i) {
        m_boxes.push_back(std::make_unique<EditorFieldBox>(
            *widget(), dialog_key(kDialogFields[i].name),
            [this, i] { write_field(i, std::wstring(m_boxes[i]->text())); }));
    }
    for (const Button& button : kDialogButtons) {
        auto made = std::make_unique<kiln::ImageTextPushButton>(*this, dialog_key(button.name));
        made->set_text(platform::widen_bytes(button.name));
        const int command = button.command;
        made->set_on_click([this, command] { run(command); });
        m_buttons.push_back(std::move(made));
    }
    hide();
}

// The child widgets go first, while the control they were made on still exists.
EditorDialog::~EditorDialog() {
    m_buttons.clear();
    m_boxes.clear();
}

// Runs a button's or field's command. A negative command means there is nothing to run, and an
// unset callback is passed over. The boxes are read again afterwards because the callback may have
// changed the record.
void EditorDialog::run(int command) {
    if (command < 0) return;
    EditorCallbacks::Callback& callback = m_record->callback(command);
    if (callback) callback();
    read_record();
}

void EditorDialog::write_field(std::size_t index, const std::wstring& text) {
    const Field& field = kDialogFields[index];
    // The value is in the record before the command runs, so the callback sees the new one. A
    // refused text runs no command.
    if (parse_field_value(*m_record, field.member, platform::narrow_bytes(text))) run(field.command);
    // A refused text (or a value the command put back) shows the record's.
    read_record();
}

void EditorDialog::read_record() {
    for (std::size_t i = 0; i < kDialogFields.size(); ++i)
        m_boxes[i]->set_text(platform::widen_bytes(field_value_text(*m_record, kDialogFields[i].member)), true);
}

// Does what typing the text and pressing Enter would do, addressed by field name; an unknown name
// throws.
void EditorDialog::enter(const std::string& field, const std::wstring& text) {
    for (std::size_t i = 0; i < kDialogFields.size(); ++i)
        if (field == kDialogFields[i].name) return write_field(i, text);
    throw_runtime_error(TOVIK_HERE, "No editor dialog field " + field);
}

// Runs the command directly, without going through the button widget. An unknown name throws.
void EditorDialog::press(const std::string& button) {
    for (const Button& b : kDialogButtons)
        if (button == b.name) return run(b.command);
    throw_runtime_error(TOVIK_HERE, "No editor dialog button " + button);
}

// Null for an unknown name; the box stays owned by the dialog.
kiln::EditBox* EditorDialog::field_box(const std::string& field) const {
    for (std::size_t i = 0; i < kDialogFields.size(); ++i)
        if (field == kDialogFields[i].name) return m_boxes[i].get();
    return nullptr;
}

std::wstring EditorDialog::field_text(const std::string& field) const {
    const kiln::EditBox* box = field_box(field);
    return box ? box->text() : std::wstring();
}

void EditorDialog::on_draw(Kiln::Graphics* g) {
    if (!g) return;
    const math::Dimensions2<int> size = dimensions();
    // Colour and font are set on a copy, leaving the caller's graphics with its own settings.
    Kiln::Graphics copy(*g);
    copy.set_color(Kiln::Color(230, 230, 222));
    copy.fill_rect(0, 0, size.width, size.height);
    Kiln::Font* font = dialog_font();
    // Without a font only the background is drawn.
    if (!font) return;
    copy.set_font(font);
    copy.set_color(Kiln::Color(0, 0, 0));
    const EditorCallbacks& r = *m_record;
    for (std::size_t i = 0; i < kDialogFields.size(); ++i) {
        const kiln::EditBox& box = *m_boxes[i];
        const std::string name = kDialogFields[i].name;
        const Kiln::Rect at = box.rect();
        // The label's baseline lies 4 above the bottom of its box: a box at y = 100 with a height
        // of 20 gives 116.
        const int y = at.y + at.height - 4;
        copy.draw_string(name, 4, y);
        std::string entry;
        if (name == "level_index")
            entry = entry_text(r.level_names, r.level_index, [](const std::string& s) { return s; });
        else if (name == "shadow_index")
            entry = entry_text(r.shadow_names, r.shadow_index, [](const std::string& s) { return s; });
        else if (name == "object_index")
            entry = entry_text(r.objects, r.object_index, [](const auto& e) { return e.first + "/" + e.second; });
        // Only the three list indexes have an entry to show; it stands 4 to the right of the box,
        // and an index outside its list shows nothing.
        if (!entry.empty()) copy.draw_string(entry, at.x + at.width + 4, y);
    }
    if (const std::string line = status(); !line.empty()) copy.draw_string(line, 4, size.height - 6);
}

// --- Entry points -------------------------------------------------------------------

void set_editor_dialog_host(kiln::Control* host, std::function<std::string()> status) {
    // Only stores the host for the next init; a dialog that already exists stays on the host it
    // was built with.
    DialogState& state = dialog_state();
    state.host = host;
    state.status = std::move(status);
}

EditorDialog* current_editor_dialog() { return dialog_state().dialog.get(); }

// Replaces the current dialog with one for the given record. The old record loses its hook before
// it is forgotten, or its calls would refresh the new dialog. Without a host the record is still
// noted but no dialog is made, and inited_editor_dialog stays false.
void init_editor_dialog(EditorCallbacks* record) {
    DialogState& state = dialog_state();
    // One dialog at a time: a play field made before this one loses its.
    if (state.record) state.record->editor_apply_params = nullptr;
    state.dialog.reset();
    state.record = record;
    if (!record || !state.host) return;
    state.dialog = std::make_unique<EditorDialog>(*state.host, *record);
    state.dialog->set_status_source(state.status);
    // The hook looks the dialog up at each call instead of holding a pointer, so it does nothing
    // once the dialog is gone.
    record->editor_apply_params = [] {
        if (EditorDialog* dialog = current_editor_dialog()) dialog->read_record();
    };
}

bool inited_editor_dialog() { return dialog_state().dialog != nullptr; }

void show_editor_dialog() {
    if (EditorDialog* dialog = current_editor_dialog()) {
        // The record may have changed while the dialog was hidden, so the boxes are filled before
        // it appears.
        dialog->read_record();
        dialog->set_visible(true);
    }
}

void hide_editor_dialog() {
    if (EditorDialog* dialog = current_editor_dialog()) dialog->hide();
}

void editor_dialog() {}

void release_editor_dialog(EditorCallbacks* record) {
    DialogState& state = dialog_state();
    // A newer play field's dialog stays.
    if (record != state.record) return;
    // The hook is cleared while the record is still known. The host is dropped as well, so
    // set_editor_dialog_host is needed again before another dialog can be made.
    if (state.record) state.record->editor_apply_params = nullptr;
    state.dialog.reset();
    state.record = nullptr;
    state.host = nullptr;
    state.status = nullptr;
}

// Gives the functions as untyped pointers, null for an unknown name. The library below casts them
// back, so a changed signature here must be changed in its function types too; the compiler cannot
// check this.
void* find_editor_dialog_entry(std::string_view name) {
    if (name == "init_editor_dialog") return reinterpret_cast<void*>(&init_editor_dialog);
    if (name == "inited_editor_dialog") return reinterpret_cast<void*>(&inited_editor_dialog);
    if (name == "show_editor_dialog") return reinterpret_cast<void*>(&show_editor_dialog);
    if (name == "hide_editor_dialog") return reinterpret_cast<void*>(&hide_editor_dialog);
    if (name == "editor_dialog") return reinterpret_cast<void*>(&editor_dialog);
    if (name == "release_editor_dialog") return reinterpret_cast<void*>(&release_editor_dialog);
    return nullptr;
}

}  // namespace tovik::game::gui

// --- The play field's side ----------------------------------------------------------

#include "gui/play_field/editor_interface.h"

namespace tovik::game::gui {

EditorDialogLibrary::EditorDialogLibrary() : m_resolver(&find_editor_dialog_entry) {}

EditorDialogLibrary::~EditorDialogLibrary() {
    // Released only if init was given a record; the release itself ignores a record that is no
    // longer the current one.
    if (m_release && m_record) m_release(m_record);
}

void EditorDialogLibrary::load() {
    if (m_load_tried) return;
    // Set before the lookups, so they are tried once even when they find nothing. A missing entry
    // leaves a null pointer, which is why callers test before each call.
    m_load_tried = true;
    if (!m_resolver) return;
    init_editor_dialog = reinterpret_cast<InitFn>(m_resolver("init_editor_dialog"));
    inited_editor_dialog = reinterpret_cast<InitedFn>(m_resolver("inited_editor_dialog"));
    show_editor_dialog = reinterpret_cast<VoidFn>(m_resolver("show_editor_dialog"));
    hide_editor_dialog = reinterpret_cast<VoidFn>(m_resolver("hide_editor_dialog"));
    editor_dialog = reinterpret_cast<VoidFn>(m_resolver("editor_dialog"));
    m_release = reinterpret_cast<InitFn>(m_resolver("release_editor_dialog"));
}

void EditorDialogLibrary::init(EditorCallbacks* record) {
    load();
    // Kept for the destructor, which must release the same record; it therefore has to outlive
    // this library object.
    m_record = record;
    if (init_editor_dialog) init_editor_dialog(record);
}

void EditorDialogLibrary::show() {
    load();
    // Without a dialog the call is dropped, and m_shown changes only when the dialog was really
    // asked to show.
    if (!show_editor_dialog || !inited_editor_dialog || !inited_editor_dialog()) return;
    show_editor_dialog();
    m_shown = true;
}

void EditorDialogLibrary::hide() {
    load();
    if (!hide_editor_dialog || !inited_editor_dialog || !inited_editor_dialog()) return;
    hide_editor_dialog();
    m_shown = false;
}

}  // namespace tovik::game::gui
