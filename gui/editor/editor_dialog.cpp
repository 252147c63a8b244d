/*
 * Builds a panel at the right edge of a host control that shows an editor record as text boxes and
 * its numbered callbacks as buttons. Two tables drive it, and a row's position in kDialogFields is
 * also the index of its box in m_boxes. An edit goes from Enter through parsing into the record,
 * then the row's command runs, then the boxes are refilled from the record. One process-wide state
 * holds the host, the record and the single dialog, so the host must be set before init. The play
 * field reaches the entry points through function pointers looked up by name.
 */
#include "gui/editor/editor_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <sstream>
#include <variant>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/edit_box.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"

namespace tovik::game::gui {

using Member = std::variant<float EditorCallbacks::*, std::uint8_t EditorCallbacks::*, std::int32_t EditorCallbacks::*,
                            std::string EditorCallbacks::*>;

// The name serves as skin key, label and lookup key. The type held in the member variant decides
// how the value is printed and parsed.
struct EditorDialog::Field {
    const char* name;
    Member member;
    int command;  // -1: the value alone
};

// The name is the skin key and the key press() looks for; the caption is made from it too.
struct EditorDialog::Button {
    const char* name;
    int command;
};

namespace {

// Negative, so run() returns at once and an edit does no more than change the record.
constexpr int kNoCommand = -1;
// A key code, unrelated to the command 13 in the rows for x and y.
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

// The order here gives the place on the panel, left to right and then down. Command 12 also
// belongs to the dyn_obj_id field, so the last button runs it again without an edit.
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

// The developer tools' small font (labels, fields, the lines beside them),
// else the debug font.
Kiln::Font* dialog_font() {
    // Callers must cope with null: the layout then assumes a line height and the drawing leaves
    // out all text.
    if (!kiln::has_language_skin()) return nullptr;
    if (Kiln::Font* font = kiln::skin().find_font("menu/editor/font")) return font;
    return kiln::skin().find_font("DebugFont");
}

// The layout's spacing: the margin around everything, the gap between a
// label and its field, the width of a field, and the button columns.
constexpr int kMargin = 4;
constexpr int kGap = 6;
constexpr int kFieldWidth = 70;
constexpr int kButtonColumns = 2;

std::string field_value_text(const EditorCallbacks& record, const Member& member) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    std::visit(
        [&](auto m) {
            using T = std::remove_cvref_t<decltype(record.*m)>;
            // A stream prints a std::uint8_t as a character: without the cast 65 would show as A.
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
            // Strings take the text as it is, even empty; for the numeric types empty text fails
            // to parse.
            if constexpr (std::is_same_v<T, std::string>) {
                record.*m = text;
                return true;
            } else {
                std::istringstream in(text);
                in.imbue(std::locale::classic());
                double value = 0;
                // Trailing spaces are skipped and then the text must end: "12 " passes, "12x" is
                // refused.
                if (!(in >> value) || !(in >> std::ws).eof() || !std::isfinite(value)) return false;
                if constexpr (std::is_same_v<T, std::uint8_t>) {
                    // The range is checked before the cast, because converting an out-of-range
                    // double to an integer type is undefined.
                    if (value < 0 || value > 255) return false;
                    record.*m = std::uint8_t(value);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    // A double holds every 32-bit integer exactly, so both limits compare exactly.
                    // "1e3" is stored as 1000, while "3.5" is refused.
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
    // Nothing limits the index typed into a field to its list, so a value such as -1 must give an
    // empty text here.
    if (index < 0 || std::size_t(index) >= list.size()) return {};
    return show(list[std::size_t(index)]);
}

// A field that runs its command on Enter.
class EditorFieldBox : public kiln::EditBox {
public:
    // A font the box already has is kept; the dialog font fills in when there is none.
    EditorFieldBox(Kiln::WidgetContainer& parent, const std::string& key, std::function<void()> on_enter)
        : kiln::EditBox(parent, key), m_on_enter(std::move(on_enter)) {
        if (!font())
            if (Kiln::Font* f = dialog_font()) set_fonts(f, nullptr);
    }
    // The write runs while the key is still being handled, and it ends by setting the text of this
    // same box. Enter is allowed like the other keys.
    bool allow_key(int key) override {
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

// Owns the dialog but neither the host nor the record. The dialog uses both, so it must be
// destroyed before they are.
struct DialogState {
    kiln::Control* host = nullptr;
    // Kept here so that every dialog created later receives it.
    std::function<std::string()> status;
    EditorCallbacks* record = nullptr;
    std::unique_ptr<EditorDialog> dialog;
};

DialogState& dialog_state() {
    static DialogState state;
    return state;
}

}  // namespace

// Creates boxes in table order, then the buttons, and stays hidden. The boxes get their values
// later, from read_record().
EditorDialog::EditorDialog(kiln::Control& host, EditorCallbacks& record)
    : kiln::Control(host, skin_path), m_record(&record) {
    for (std::size_t i = 0; i < kDialogFields.size(); ++i) {
        // The handler captures the row index and looks the box up when Enter is pressed, after the
        // vector has been filled.
        m_boxes.push_back(std::make_unique<EditorFieldBox>(
            *widget(), dialog_key(kDialogFields[i].name),
            [this, i] { write_field(i, std::wstring(m_boxes[i]->text())); }));
    }
    for (const Button& button : kDialogButtons) {
        auto made = std::make_unique<kiln::ImageTextPushButton>(*this, dialog_key(button.name));
        // The command's name, in words.
        std::string caption = button.name;
        // "raise_state_depth" becomes "raise state depth".
        std::replace(caption.begin(), caption.end(), '_', ' ');
        made->set_text(platform::widen_bytes(caption));
        const int command = button.command;
        made->set_on_click([this, command] { run(command); });
        m_buttons.push_back(std::move(made));
    }
    // Needs the finished boxes and buttons: it measures the captions and places every box.
    lay_out();
    hide();
}

int EditorDialog::field_count() { return int(kDialogFields.size()); }

// Works from the bottom up: the status line and the button block take their height first, and the
// field rows get what is left. It runs again at each show, so a changed host size is picked up.
void EditorDialog::lay_out() {
    Kiln::Font* font = dialog_font();
    // Without a font a line counts as 14 pixels, which makes rows of 17 with boxes 15 high.
    const int line = font ? font->height() : 14;
    m_row_height = line + 3;
    // Two columns of buttons as wide as the widest caption needs.
    int caption_width = 0;
    // The two gaps pad the caption on both sides: a text 60 wide asks for 72.
    for (const auto& button : m_buttons)
        if (Kiln::Font* caption_font = button->look(kiln::ImageTextPushButton::normal).font)
            caption_width = std::max(caption_width, caption_font->string_width(button->text()) + 2 * kGap);
    // At the host's right edge, no taller than the host; as wide as the skin
    // says or the captions need, at most half the host.
    const math::Dimensions2<int> host = parent() ? parent()->dimensions() : dimensions();
    math::Dimensions2<int> size = dimensions();
    // Reading the skin's size again lets a panel that a small host had shrunk grow back.
    if (kiln::has_language_skin() && kiln::skin().value_exist(skin_path, "dimensions"))
        size = kiln::skin().dimensions(skin_path);
    // With captions asking for 72, the panel needs 2 * 72 + 3 * 4 = 156. The half-host limit is
    // applied last, so it wins even when the captions then lack room.
    size.width = std::min(std::max(size.width, kButtonColumns * caption_width + (kButtonColumns + 1) * kMargin),
                          host.width / 2);
    size.height = std::min(size.height, host.height);
    set_dimensions(size);
    set_position({host.width - size.width, 0});

    // The buttons in their columns over the status line.
    const int status_height = line + 2 * kMargin;
    const int button_width = (size.width - (kButtonColumns + 1) * kMargin) / kButtonColumns;
    int button_height = 0;
    for (const auto& button : m_buttons) {
        Kiln::Font* caption_font = button->look(kiln::ImageTextPushButton::normal).font;
        // All buttons share the height of the tallest, with at least two pixels more than the
        // caption's font.
        button_height = std::max({button_height, button->dimensions().height, caption_font ? caption_font->height() + 2 : 0});
    }
    const int button_step = button_height + kMargin / 2;
    // Rounds up, so 15 buttons in two columns take 8 rows.
    const int button_rows = int((m_buttons.size() + kButtonColumns - 1) / kButtonColumns);
    // For a panel 600 high with lines of 14 and a button step of 22, this is 600 - 22 - 8 * 22 =
    // 402.
    const int buttons_top = size.height - status_height - button_rows * button_step;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const int column = int(i % kButtonColumns), row = int(i / kButtonColumns);
        m_buttons[i]->set_dimensions({button_width, button_height});
        m_buttons[i]->set_position({kMargin + column * (button_width + kMargin), buttons_top + row * button_step});
    }

    // The fields beside a column as wide as the widest label.
    int label_width = 0;
    if (font)
        for (const Field& field : kDialogFields) label_width = std::max(label_width, font->string_width(field.name));
    m_field_x = kMargin + label_width + kGap;
    m_field_width = kFieldWidth;
    m_rows_bottom = buttons_top - kMargin;
    // Continuing that example, (398 - 4) / 17 gives 23 of the 28 rows. The lower bound of 0 covers
    // a panel so low that the buttons leave no room.
    m_visible_rows = std::clamp((m_rows_bottom - kMargin) / m_row_height, 0, field_count());
    // Places the boxes, and pulls the first row back if more rows fit than before.
    scroll_fields(m_first_row);
}

// Rows scrolled off the top get a negative position; scroll_fields() hides their boxes.
int EditorDialog::row_top(std::size_t index) const { return kMargin + (int(index) - m_first_row) * m_row_height; }

void EditorDialog::scroll_fields(int first_row) {
    // With 23 of 28 rows visible the first row can be at most 5. lay_out() keeps m_visible_rows
    // within the field count, so the upper bound never falls below 0, as std::clamp requires.
    m_first_row = std::clamp(first_row, 0, field_count() - m_visible_rows);
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        // Boxes out of range must be hidden, or those below would lie over the buttons.
        const bool shown = int(i) >= m_first_row && int(i) < m_first_row + m_visible_rows;
        m_boxes[i]->resize(m_field_x, row_top(i), m_field_width, m_row_height - 2);
        m_boxes[i]->set_visible(shown);
    }
    mark_dirty();
}

// Gives an empty rectangle for an unknown name, a missing font or a row scrolled out of view;
// on_draw() takes zero width as the sign to skip the row.
Kiln::Rect EditorDialog::label_rect(const std::string& field) const {
    Kiln::Font* font = dialog_font();
    for (std::size_t i = 0; i < kDialogFields.size(); ++i) {
        if (field != kDialogFields[i].name) continue;
        if (!font || !m_boxes[i]->m_visible) return {};
        const int height = m_row_height - 2;
        return {kMargin, row_top(i) + (height - font->height()) / 2, font->string_width(kDialogFields[i].name),
                font->height()};
    }
    return {};
}

kiln::EventResult EditorDialog::accepts(const kiln::events::Event& event) {
    return {dynamic_cast<const kiln::WheelEvent*>(&event) != nullptr};
}

kiln::EventResult EditorDialog::on_event(kiln::events::Event& event) {
    const auto* wheel = dynamic_cast<kiln::WheelEvent*>(&event);
    // Leaves the event alone if something else consumed it, or if the dialog is hidden or not
    // under the pointer.
    if (!wheel || event.consumer() || !visible() || !hit(wheel->position())) return {};
    // A notch (120) of the wheel away from the user shows the rows above.
    const int notches = wheel->delta() / 120 != 0 ? wheel->delta() / 120 : (wheel->delta() > 0 ? 1 : -1);
    // Three rows per notch: a delta of 240 moves up six rows, and a small one such as 40 still
    // counts as a full notch.
    scroll_fields(m_first_row - notches * 3);
    return {true};
}

// Clearing in the body removes the buttons and then the boxes while the dialog's other members
// still exist, as their handlers point back to it.
EditorDialog::~EditorDialog() {
    m_buttons.clear();
    m_boxes.clear();
}

// The boxes are refilled even when no callback is set, since a command may change any part of the
// record. The command must leave this dialog alive, because read_record() runs on it afterwards.
void EditorDialog::run(int command) {
    if (command < 0) return;
    EditorCallbacks::Callback& callback = m_record->callback(command);
    if (callback) callback();
    read_record();
}

void EditorDialog::write_field(std::size_t index, const std::wstring& text) {
    const Field& field = kDialogFields[index];
    // The value is stored before the command runs, so the callback already sees the new one.
    if (parse_field_value(*m_record, field.member, platform::narrow_bytes(text))) run(field.command);
    // A refused text (or a value the command put back) shows the record's.
    read_record();
}

// Overwrites every box, so text typed but not yet confirmed with Enter is lost.
void EditorDialog::read_record() {
    for (std::size_t i = 0; i < kDialogFields.size(); ++i)
        m_boxes[i]->set_text(platform::widen_bytes(field_value_text(*m_record, kDialogFields[i].member)), true);
}

// Takes the same path as typing the text and pressing Enter, including the silent refusal of bad
// values. An unknown name throws.
void EditorDialog::enter(const std::string& field, const std::wstring& text) {
    for (std::size_t i = 0; i < kDialogFields.size(); ++i)
        if (field == kDialogFields[i].name) return write_field(i, text);
    throw_runtime_error(TOVIK_HERE, "No editor dialog field " + field);
}

void EditorDialog::press(const std::string& button) {
    for (const Button& b : kDialogButtons)
        if (button == b.name) return run(b.command);
    throw_runtime_error(TOVIK_HERE, "No editor dialog button " + button);
}

// The dialog keeps ownership of the box. An unknown name gives null here rather than an exception.
kiln::EditBox* EditorDialog::field_box(const std::string& field) const {
    for (std::size_t i = 0; i < kDialogFields.size(); ++i)
        if (field == kDialogFields[i].name) return m_boxes[i].get();
    return nullptr;
}

// This is the text in the box, which can differ from the record until Enter is pressed.
std::wstring EditorDialog::field_text(const std::string& field) const {
    const kiln::EditBox* box = field_box(field);
    return box ? box->text() : std::wstring();
}

// Paints the background and button faces first so that text lands on top. Without a font it stops
// there, before the labels, scroll bar and status line.
void EditorDialog::on_draw(Kiln::Graphics* g) {
    if (!g) return;
    const math::Dimensions2<int> size = dimensions();
    Kiln::Graphics copy(*g);
    copy.set_color(Kiln::Color(230, 230, 222));
    copy.fill_rect(0, 0, size.width, size.height);
    copy.set_color(Kiln::Color(150, 150, 140));
    copy.fill_rect(0, 0, 1, size.height);
    // The buttons' faces (their captions draw over them).
    for (const auto& button : m_buttons) {
        const math::Point2<int> at = button->position();
        const math::Dimensions2<int> face = button->dimensions();
        copy.set_color(Kiln::Color(150, 150, 140));
        copy.fill_rect(at.x, at.y, face.width, face.height);
        copy.set_color(Kiln::Color(246, 246, 240));
        // The inset of one pixel on each side leaves the darker fill visible as a frame.
        copy.fill_rect(at.x + 1, at.y + 1, face.width - 2, face.height - 2);
    }
    Kiln::Font* font = dialog_font();
    if (!font) return;
    copy.set_font(font);
    copy.set_color(Kiln::Color(0, 0, 0));
    const EditorCallbacks& r = *m_record;
    const int entry_x = m_field_x + m_field_width + kMargin;
    for (std::size_t i = 0; i < kDialogFields.size(); ++i) {
        const std::string name = kDialogFields[i].name;
        const Kiln::Rect label = label_rect(name);
        if (label.width <= 0) continue;
        // Text is drawn from its baseline, so the ascent is added to the top of the label.
        const int baseline = label.y + font->ascent();
        copy.draw_string(name, label.x, baseline);
        std::string entry;
        if (name == "level_index")
            entry = entry_text(r.level_names, r.level_index, [](const std::string& s) { return s; });
        else if (name == "shadow_index")
            entry = entry_text(r.shadow_names, r.shadow_index, [](const std::string& s) { return s; });
        else if (name == "object_index")
            entry = entry_text(r.objects, r.object_index, [](const auto& e) { return e.first + "/" + e.second; });
        // The name gets the space between the box and the right margin, and is fitted to it.
        if (!entry.empty())
            copy.draw_string(Kiln::text_fitted_to_width(*font, platform::widen_bytes(entry), size.width - kMargin - entry_x), entry_x,
                             baseline);
    }
    // Where the rows shown lie among all of them.
    if (m_visible_rows < field_count()) {
        const int track = m_rows_bottom - kMargin, x = size.width - kMargin - 3;
        copy.set_color(Kiln::Color(190, 190, 180));
        copy.fill_rect(x, kMargin, 3, track);
        copy.set_color(Kiln::Color(90, 90, 84));
        // Multiplies before dividing to keep integer precision. With a track of 394, first row 5
        // and 23 of 28 rows visible, the thumb starts at 4 + 70 = 74 and is 323 high, ending at
        // the track's foot. Six pixels is the least height, so it stays visible.
        copy.fill_rect(x, kMargin + track * m_first_row / field_count(), 3,
                       std::max(6, track * m_visible_rows / field_count()));
        copy.set_color(Kiln::Color(0, 0, 0));
    }
    if (const std::string line = status(); !line.empty())
        copy.draw_string(Kiln::text_fitted_to_width(*font, platform::widen_bytes(line), size.width - 2 * kMargin), kMargin,
                         size.height - kMargin - font->descent());
}

// --- Entry points -------------------------------------------------------------------

void set_editor_dialog_host(kiln::Control* host, std::function<std::string()> status) {
    // Takes effect at the next init_editor_dialog(); a dialog that already exists keeps its host
    // and status source.
    DialogState& state = dialog_state();
    state.host = host;
    state.status = std::move(status);
}

EditorDialog* current_editor_dialog() { return dialog_state().dialog.get(); }

// A null record just takes down the current dialog. Without a host the record is remembered but no
// dialog is made.
void init_editor_dialog(EditorCallbacks* record) {
    DialogState& state = dialog_state();
    // One dialog at a time: a play field made before this one loses its.
    if (state.record) state.record->editor_apply_params = nullptr;
    state.dialog.reset();
    state.record = record;
    if (!record || !state.host) return;
    state.dialog = std::make_unique<EditorDialog>(*state.host, *record);
    state.dialog->set_status_source(state.status);
    // Looks the dialog up at each call instead of capturing it, so the hook does nothing once the
    // dialog is gone.
    record->editor_apply_params = [] {
        if (EditorDialog* dialog = current_editor_dialog()) dialog->read_record();
    };
}

bool inited_editor_dialog() { return dialog_state().dialog != nullptr; }

// Lays out and fills the dialog before making it visible, so it appears with the host's current
// size and the record's current values.
void show_editor_dialog() {
    if (EditorDialog* dialog = current_editor_dialog()) {
        dialog->lay_out();
        dialog->read_record();
        dialog->set_visible(true);
    }
}

void hide_editor_dialog() {
    if (EditorDialog* dialog = current_editor_dialog()) dialog->hide();
}

void editor_dialog() {}

// The record must still be alive, as its hook is cleared here. The host and status source are
// dropped too, so set_editor_dialog_host() has to be called again before another init can create a
// dialog.
void release_editor_dialog(EditorCallbacks* record) {
    DialogState& state = dialog_state();
    // A newer play field's dialog stays.
    if (record != state.record) return;
    if (state.record) state.record->editor_apply_params = nullptr;
    state.dialog.reset();
    state.record = nullptr;
    state.host = nullptr;
    state.status = nullptr;
}

// The pointers lose their types here and EditorDialogLibrary::load() casts them back, so a changed
// signature must be changed in both places. Unknown names give null.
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

#include "gui/editor/editor_interface.h"

namespace tovik::game::gui {

EditorDialogLibrary::EditorDialogLibrary() : m_resolver(&find_editor_dialog_entry) {}

// The record given to init() must outlive this object, because releasing writes to it.
EditorDialogLibrary::~EditorDialogLibrary() {
    if (m_release && m_record) m_release(m_record);
}

// Resolves the names once. The flag is set before the resolver is checked, so a resolver supplied
// after the first call is not consulted. Names not found stay null, and callers test for that.
void EditorDialogLibrary::load() {
    if (m_load_tried) return;
    m_load_tried = true;
    if (!m_resolver) return;
    init_editor_dialog = reinterpret_cast<InitFn>(m_resolver("init_editor_dialog"));
    inited_editor_dialog = reinterpret_cast<InitedFn>(m_resolver("inited_editor_dialog"));
    show_editor_dialog = reinterpret_cast<VoidFn>(m_resolver("show_editor_dialog"));
    hide_editor_dialog = reinterpret_cast<VoidFn>(m_resolver("hide_editor_dialog"));
    editor_dialog = reinterpret_cast<VoidFn>(m_resolver("editor_dialog"));
    // Shares the type of the init function, as both take the record and return nothing.
    m_release = reinterpret_cast<InitFn>(m_resolver("release_editor_dialog"));
}

// Remembers the record for the release in the destructor; after a null one there is nothing to
// release.
void EditorDialogLibrary::init(EditorCallbacks* record) {
    load();
    m_record = record;
    if (init_editor_dialog) init_editor_dialog(record);
}

void EditorDialogLibrary::show() {
    load();
    // Asks for the dialog on every call, since it exists only if a host was set and may have been
    // released since. m_shown changes only once the show call has been made.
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
