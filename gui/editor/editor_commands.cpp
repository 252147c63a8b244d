// The level editor's record for its dialog: the commands, the fields that
// follow the selection, the lists and the depth ordering.
#include <algorithm>
#include <cmath>

#include "Core/campaign_base.h"
#include "Core/level_action_descriptor.h"
#include "Core/objs_data_reader.h"
#include "Core/session.h"
#include "gui/base/image_cache.h"
#include "gui/editor/editor_interface.h"
#include "gui/renderers/obj_renderer.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/level_marking.h"
#include "logic/obj.h"
#include "logic/objs_data_manager.h"
#include "logic/place.h"
#include "logic/presentation_data.h"
#include "framework/app/app_base.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/shell_services.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

// Links the level editor with its dialog through one shared record. The dialog writes a field or a
// list index and calls a command; the command reads the record, changes the selected place or its
// position and resets that place's renderer. The other way round, selecting a place copies its
// values into the record and then notifies the dialog once. Refilling a list sets its index to -1,
// so an index holds only until the next refill. Depth commands work on a list of the current
// plane's positions built afresh for each call. The text below is the list entry that commands
// turn into an empty name.
constexpr const char* kEmptyEntry = "<empty>";

using Member = EditorCallbacks::Callback EditorCallbacks::*;

// The commands in the record's order.
constexpr std::array<std::pair<Member, const char*>, EditorCallbacks::callback_count> kEditorCallbackTable{{
    {&EditorCallbacks::switch_level, "switch_level"},
    {&EditorCallbacks::set_obj_edit_mode_0, "set_obj_edit_mode_0"},
    {&EditorCallbacks::set_obj_edit_mode_1, "set_obj_edit_mode_1"},
    {&EditorCallbacks::set_obj_edit_mode_2, "set_obj_edit_mode_2"},
    {&EditorCallbacks::set_obj_edit_mode_3, "set_obj_edit_mode_3"},
    {&EditorCallbacks::set_obj_edit_mode_4, "set_obj_edit_mode_4"},
    {&EditorCallbacks::unused_6, "unused_6"},
    {&EditorCallbacks::next_plane, "next_plane"},
    {&EditorCallbacks::previous_plane, "previous_plane"},
    {&EditorCallbacks::reload_objects, "reload_objects"},
    {&EditorCallbacks::save_marking, "save_marking"},
    {&EditorCallbacks::apply_object, "apply_object"},
    {&EditorCallbacks::apply_dyn_obj, "apply_dyn_obj"},
    {&EditorCallbacks::apply_point, "apply_point"},
    {&EditorCallbacks::apply_data_bytes, "apply_data_bytes"},
    {&EditorCallbacks::apply_position_flag, "apply_position_flag"},
    {&EditorCallbacks::apply_place_flag1, "apply_place_flag1"},
    {&EditorCallbacks::apply_place_flag2, "apply_place_flag2"},
    {&EditorCallbacks::apply_place_flag3, "apply_place_flag3"},
    {&EditorCallbacks::apply_place_value, "apply_place_value"},
    {&EditorCallbacks::raise_depth, "raise_depth"},
    {&EditorCallbacks::lower_depth, "lower_depth"},
    {&EditorCallbacks::delete_place, "delete_place"},
    {&EditorCallbacks::apply_flip_x, "apply_flip_x"},
    {&EditorCallbacks::apply_flip_y, "apply_flip_y"},
    {&EditorCallbacks::apply_tint, "apply_tint"},
    {&EditorCallbacks::apply_param0, "apply_param0"},
    {&EditorCallbacks::apply_param1, "apply_param1"},
    {&EditorCallbacks::apply_param2, "apply_param2"},
    {&EditorCallbacks::apply_hue, "apply_hue"},
    {&EditorCallbacks::apply_param4, "apply_param4"},
    {&EditorCallbacks::apply_angle, "apply_angle"},
    {&EditorCallbacks::apply_scale, "apply_scale"},
    {&EditorCallbacks::apply_shadow_param4, "apply_shadow_param4"},
    {&EditorCallbacks::apply_shadow_angle, "apply_shadow_angle"},
    {&EditorCallbacks::apply_shadow_scale, "apply_shadow_scale"},
    {&EditorCallbacks::apply_shadow, "apply_shadow"},
    {&EditorCallbacks::raise_state_depth, "raise_state_depth"},
    {&EditorCallbacks::lower_state_depth, "lower_state_depth"},
    {&EditorCallbacks::editor_apply_params, "editor_apply_params"},
}};

// The record keeps its flags as bytes, so a bool goes in as exactly 0 or 1; the commands going the
// other way take any non-zero byte as true.
std::uint8_t as_flag(bool value) { return value ? 1 : 0; }

// The number of places the level's marking file holds now; 0 when there is
// no file or it cannot be read.
std::size_t places_in_marking_file(const logic::LevelMarking& marking) {
    // fname() has no extension, so ".dat" is added here to find the file on disk.
    const std::string path = marking.fname() + ".dat";
    if (!File::exists(path.c_str())) return 0;
    try {
        io::IFStream in(path);
        // Read into a marking of its own, so that counting the file's places leaves the marking
        // being edited as it is.
        logic::LevelMarking read;
        read.read_marking(in);
        return read.places().size();
    } catch (const std::exception&) {
        return 0;
    }
}

// A list index the dialog wrote; outside the list (a stale index after a
// refill included) it chooses nothing.
bool index_in(std::int32_t index, std::size_t size) { return index >= 0 && std::size_t(index) < size; }

}  // namespace

// The table of member pointers turns the number into a field of this record, so its rows must keep
// the order of the struct's members: row 20 is raise_depth, and callback(20) gives that field. The
// result is a reference, through which a caller can also set the command. A number outside 0 to 39
// throws, as there is no field to refer to.
EditorCallbacks::Callback& EditorCallbacks::callback(int i) {
    if (i < 0 || i >= callback_count) throw_runtime_error(TOVIK_HERE, "No editor callback " + std::to_string(i));
    return this->*kEditorCallbackTable[std::size_t(i)].first;
}

// Unlike callback(), a number out of range is no error here: it gives an empty string, never a
// null pointer.
const char* EditorCallbacks::callback_name(int i) {
    return i < 0 || i >= callback_count ? "" : kEditorCallbackTable[std::size_t(i)].second;
}

// Folds the hue onto a wheel of six sectors, each one unit wide, in which one channel is full, one
// is zero and one slides. Hue 0 gives h = 1, which is {255, 0, 0}; hue -0.5 gives h = 2.5, which
// is {127, 255, 0}; hue 1 gives h = 4, which is {0, 255, 255}.
std::array<float, 3> hue_to_color(float hue) {
    // A positive hue is the same colour as that hue less 2, so 1 and -1 both give h0 = 1. The
    // wheel therefore repeats every 2 units of hue.
    const float h0 = hue > 0 ? 2 - hue : -hue;
    float h = std::fmod(3 * h0 + 1, 6.0f);
    // fmod keeps the sign of its first argument, so a hue above about 2.33 comes out negative: hue
    // 3 gives h0 = -1 and h = -2, moved up to 4, the same cyan as hue 1.
    if (h < 0) h += 6;
    // Fractions are cut off, not rounded: half a channel is 127.
    auto v = [](float f) { return std::trunc(f * 255); };
    if (h <= 1) return {255, 0, v(1 - h)};
    if (h <= 2) return {255, v(h - 1), 0};
    if (h <= 3) return {v(3 - h), 255, 0};
    if (h <= 4) return {0, 255, v(h - 3)};
    if (h <= 5) return {0, v(5 - h), 255};
    // The last sector, above 5 and below 6. Hue 0.5 gives h = 5.5 and so {127, 0, 255}.
    return {v(h - 5), 0, 255};
}

// --- Binding ------------------------------------------------------------------------

EditorCallbacks* EditorInterface::bind_callbacks() {
    // The commands capture `this` and read m_callbacks when they are called, not now, so they see
    // what the dialog wrote last. The record and its commands must not be used after the editor is
    // gone. editor_apply_params is the one command not set here, as it belongs to the dialog.
    EditorCallbacks& c = m_callbacks;
    c.switch_level = [this] { switch_level(); };
    c.set_obj_edit_mode_0 = [this] { set_obj_edit_mode(0); };
    c.set_obj_edit_mode_1 = [this] { set_obj_edit_mode(1); };
    c.set_obj_edit_mode_2 = [this] { set_obj_edit_mode(2); };
    c.set_obj_edit_mode_3 = [this] { set_obj_edit_mode(3); };
    c.set_obj_edit_mode_4 = [this] { set_obj_edit_mode(4); };
    c.unused_6 = [] {};
    c.next_plane = [this] { next_plane(); };
    c.previous_plane = [this] { previous_plane(); };
    c.reload_objects = [this] { reload_objects(); };
    c.save_marking = [this] { save_marking(); };
    c.apply_object = [this] { apply_object(); };
    c.apply_dyn_obj = [this] { apply_dyn_obj(); };
    // From here on, the commands for the point, the data, the flags, the place value and the
    // mirroring go through apply_with_snapshot, which saves the state before each change.
    c.apply_point = [this] {
        apply_with_snapshot([this](logic::Place&, logic::Position& q) { q.m_point = {m_callbacks.x, m_callbacks.y}; });
    };
    c.apply_data_bytes = [this] {
        apply_with_snapshot([this](logic::Place&, logic::Position& q) { q.set_data(m_callbacks.data); });
    };
    c.apply_position_flag = [this] {
        apply_with_snapshot([this](logic::Place&, logic::Position& q) { q.m_visible = m_callbacks.position_flag != 0; });
    };
    c.apply_place_flag1 = [this] {
        apply_with_snapshot(
            [this](logic::Place& p, logic::Position&) { p.m_placement_flag = m_callbacks.place_flag1 != 0; });
    };
    c.apply_place_flag2 = [this] {
        apply_with_snapshot([this](logic::Place& p, logic::Position&) { p.m_edit_flag_1 = m_callbacks.place_flag2 != 0; });
    };
    c.apply_place_flag3 = [this] {
        apply_with_snapshot([this](logic::Place& p, logic::Position&) { p.m_edit_flag_2 = m_callbacks.place_flag3 != 0; });
    };
    c.apply_place_value = [this] {
        apply_with_snapshot([this](logic::Place& p, logic::Position&) { p.m_placement_value = m_callbacks.place_value; });
    };
    c.raise_depth = [this] { change_depth(true); };
    c.lower_depth = [this] { change_depth(false); };
    c.delete_place = [this] { delete_place(); };
    c.apply_flip_x = [this] {
        apply_with_snapshot([this](logic::Place&, logic::Position& q) { q.m_params.m_mirror_x = m_callbacks.flip_x != 0; });
    };
    c.apply_flip_y = [this] {
        apply_with_snapshot([this](logic::Place&, logic::Position& q) { q.m_params.m_mirror_y = m_callbacks.flip_y != 0; });
    };
    // The tint, the picture parameters and the shadow's parameters go through apply_to_position,
    // which saves no state and only marks the document as changed.
    c.apply_tint = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) {
            q.m_params.m_colorize = m_callbacks.tint != 0;
            // The tint colour is derived from the hue field, so it is worked out again here as
            // well as in apply_hue; otherwise switching the tint on could show the colour of an
            // earlier hue.
            q.m_params.m_tint = hue_to_color(m_callbacks.hue);
        });
    };
    c.apply_param0 = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) { q.m_params.m_brightness = m_callbacks.param0; });
    };
    c.apply_param1 = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) { q.m_params.m_contrast = m_callbacks.param1; });
    };
    c.apply_param2 = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) { q.m_params.m_saturation = m_callbacks.param2; });
    };
    c.apply_hue = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) {
            q.m_params.m_hue = m_callbacks.hue;
            // m_tint must follow m_hue: setting the hue alone would leave the old colour in place.
            // The mirror of this step is in apply_tint.
            q.m_params.m_tint = hue_to_color(m_callbacks.hue);
        });
    };
    c.apply_param4 = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) { q.m_params.m_alpha = m_callbacks.param4; });
    };
    c.apply_angle = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) {
            // When set_angle refuses the value, the field goes back to the angle the position
            // holds, so that the record does not disagree with the level. The scale and both
            // shadow setters below follow the same rule.
            if (!q.m_params.set_angle(m_callbacks.angle)) m_callbacks.angle = q.m_params.m_angle;
        });
    };
    c.apply_scale = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) {
            if (!q.m_params.set_scale(m_callbacks.scale)) m_callbacks.scale = q.m_params.m_scale;
        });
    };
    c.apply_shadow_param4 = [this] {
        apply_to_position(
            [this](logic::Place&, logic::Position& q) { q.m_shadow_params.m_alpha = m_callbacks.shadow_param4; });
    };
    c.apply_shadow_angle = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) {
            if (!q.m_shadow_params.set_angle(m_callbacks.shadow_angle))
                m_callbacks.shadow_angle = q.m_shadow_params.m_angle;
        });
    };
    c.apply_shadow_scale = [this] {
        apply_to_position([this](logic::Place&, logic::Position& q) {
            if (!q.m_shadow_params.set_scale(m_callbacks.shadow_scale))
                m_callbacks.shadow_scale = q.m_shadow_params.m_scale;
        });
    };
    c.apply_shadow = [this] { apply_shadow(); };
    c.raise_state_depth = [this] { change_state_depth(true); };
    c.lower_state_depth = [this] { change_state_depth(false); };
    return &m_callbacks;
}

// Runs the change on the selected place and on the position that position_of gives for it. With no
// selection or no such position it returns before the change, so the document is not marked as
// changed.
void EditorInterface::apply_to_position(const std::function<void(logic::Place&, logic::Position&)>& change) {
    logic::Place* place = selected();
    logic::Position* position = place ? position_of(*place) : nullptr;
    if (!position) return;
    change(*place, *position);
    // No snapshot of its own: the document is changed all the same.
    m_places.mark_changed();
    // The renderer may hold results made with the old parameters; without the reset the change
    // might not show. A place without a renderer needs nothing.
    if (auto renderer = renderer_of(place)) renderer->reset_cache();
}

void EditorInterface::apply_with_snapshot(const std::function<void(logic::Place&, logic::Position&)>& change) {
    // Saved before the change runs, so that the snapshot holds the old values; saved afterwards,
    // it would already contain the new ones.
    m_places.save_state();
    logic::Place* place = selected();
    logic::Position* position = place ? position_of(*place) : nullptr;
    if (!position) return;
    change(*place, *position);
    if (auto renderer = renderer_of(place)) renderer->reset_cache();
}

// --- Selection ----------------------------------------------------------------------

void EditorInterface::select_place(PlaceIt place) {
    // Stored first, because selected() is asked just below and the fields must describe the new
    // choice, not the one before.
    m_selected = place;
    EditorCallbacks& c = m_callbacks;
    logic::Place* p = selected();
    logic::Position* q = p ? position_of(*p) : nullptr;
    if (!q) {
        c.x = c.y = 0;
        c.data.clear();
        c.place_flag1 = c.place_flag2 = c.place_flag3 = 0;
        // The neutral values are not all zero: the position counts as visible and both scales are
        // 1, the size at which a picture is unscaled.
        c.position_flag = 1;
        c.flip_x = c.flip_y = c.tint = 0;
        c.place_value = 0;
        c.param0 = c.param1 = c.param2 = c.hue = c.param4 = c.angle = 0;
        c.scale = 1.0f;
        c.shadow_param4 = c.shadow_angle = 0;
        c.shadow_scale = 1.0f;
    } else {
        c.x = q->m_point.x;
        c.y = q->m_point.y;
        c.data = q->data();
        c.dyn_obj_id = p->m_dyn_obj_id;
        c.place_flag1 = as_flag(p->m_placement_flag);
        c.place_flag2 = as_flag(p->m_edit_flag_1);
        c.place_flag3 = as_flag(p->m_edit_flag_2);
        c.position_flag = as_flag(q->m_visible);
        c.flip_x = as_flag(q->m_params.m_mirror_x);
        c.flip_y = as_flag(q->m_params.m_mirror_y);
        c.tint = as_flag(q->m_params.m_colorize);
        c.place_value = p->m_placement_value;
        c.param0 = q->m_params.m_brightness;
        c.param1 = q->m_params.m_contrast;
        c.param2 = q->m_params.m_saturation;
        c.hue = q->m_params.m_hue;
        c.param4 = q->m_params.m_alpha;
        c.angle = q->m_params.m_angle;
        c.scale = q->m_params.m_scale;
        c.shadow_param4 = q->m_shadow_params.m_alpha;
        c.shadow_angle = q->m_shadow_params.m_angle;
        c.shadow_scale = q->m_shadow_params.m_scale;
        // Both list choices are made without a notice of their own; the single notice at the end
        // reaches the dialog when the fields and indices all belong to the same place.
        select_object_entry(p->obj_name(), false);
        select_shadow_entry(p->m_shadow_name, false);
    }
    notify_params_changed();
}

// Refills the list before searching, so the index fits the objects as they are now. The search
// compares the name, not the group, and takes the first match. A name that is not listed, such as
// that of a dynamic object, gives -1.
void EditorInterface::select_object_entry(const std::string& name, bool notify) {
    fill_object_list();
    const auto& list = m_callbacks.objects;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.second == name; });
    m_callbacks.object_index = it == list.end() ? -1 : std::int32_t(it - list.begin());
    if (notify) notify_params_changed();
}

// Searches the list as it stands, without refilling it, so fill_shadow_list must have run before.
// A name not found gives -1, which apply_shadow ignores.
void EditorInterface::select_shadow_entry(const std::string& name, bool notify) {
    const auto& list = m_callbacks.shadow_names;
    const auto it = std::find(list.begin(), list.end(), name);
    m_callbacks.shadow_index = it == list.end() ? -1 : std::int32_t(it - list.begin());
    if (notify) notify_params_changed();
}

// --- Lists --------------------------------------------------------------------------

void EditorInterface::fill_object_list() {
    auto& list = m_callbacks.objects;
    // assign drops the old entries and leaves the empty entry at index 0, so real objects start at
    // 1.
    list.assign(1, {kEmptyEntry, kEmptyEntry});
    for (const auto& [name, data] : game().objs_data_manager().data().objects) {
        if (!expect(data != nullptr, "obj_data")) continue;
        // Dynamic objects are left out: they are not offered as a place's plain object.
        if (data->kind() != logic::ObjData::kind_dynamic) list.emplace_back(data->group(), data->name());
    }
    m_callbacks.object_index = -1;
}

void EditorInterface::fill_shadow_list() {
    auto& list = m_callbacks.shadow_names;
    // As in the object list, index 0 is the empty entry and the shadows follow from 1.
    list.assign(1, kEmptyEntry);
    for (const std::string& name : game().objs_data_manager().shadow_names()) list.push_back(name);
    m_callbacks.shadow_index = -1;
}

void EditorInterface::fill_level_list() {
    // The names shown and m_level_infos run in parallel: each push to one is paired with a push to
    // the other, because switch_level uses the dialog's index directly on m_level_infos. An entry
    // added to or sorted in only one of them would open the wrong level.
    m_callbacks.level_names.clear();
    m_level_infos.clear();
    core::Session* session = m_host->session();
    if (const core::CampaignBase* campaign = session ? session->campaign() : nullptr) {
        for (const core::LevelId& id : campaign->level_list()) {
            const core::LevelDescriptor& level = campaign->level(id);
            const int action = level.game_action_index();
            // A level without a game action has nothing to edit and gets no entry in either list.
            if (action < 0) continue;
            const auto* data = level.actions[std::size_t(action)].data_as<core::LevelActionData_Game>();
            // An action whose data is of another type gives an empty name, but the level is still
            // listed, with its id.
            const std::string name = data ? data->fname : std::string();
            m_callbacks.level_names.push_back(name);
            m_level_infos.emplace_back(id, name);
        }
    }
    // The still levels behind the story dialogs, in name order.
    const std::string folder = core::levels_folder() + "/dialogs";
    std::vector<std::string> dialogs;
    platform::WIN32_FIND_DATAA found;
    const platform::HANDLE search = platform::FindFirstFileA(folder + "/*.xml", &found);
    // The find loop tests its condition last because FindFirstFileA has already delivered the
    // first match. The handle is closed only when the search was opened.
    if (search != platform::INVALID_HANDLE_VALUE) {
        do {
            const std::string file = found.cFileName;
            // Names only: anything with a separator is not a file of the folder.
            if (file.size() <= 4 || file.find_first_of("/\\") != std::string::npos) continue;
            // The four characters of ".xml" are cut off: "intro.xml" is kept as "intro" and listed
            // below as "/dialogs/intro". The size test above makes sure that something is left
            // after the cut.
            if (platform::path_exists(folder + "/" + file)) dialogs.push_back(file.substr(0, file.size() - 4));
        } while (platform::FindNextFileA(search, &found));
        platform::FindClose(search);
    }
    // The search promises no order, so the names are sorted before they go into the two lists.
    std::sort(dialogs.begin(), dialogs.end());
    for (const std::string& dialog : dialogs) {
        const std::string name = "/dialogs/" + dialog;
        m_callbacks.level_names.push_back(name);
        m_level_infos.emplace_back(name);
    }
    m_callbacks.level_index = -1;
}

void EditorInterface::fill_dyn_obj_list() {
    // The chosen object's id is cleared along with the list, so change_state_depth does nothing
    // until the dialog chooses again.
    m_callbacks.state_dyn_obj_id.clear();
    m_callbacks.dyn_objs.clear();
    for (const logic::DynObjDesc& desc : game().level_marking().dyn_objs())
        m_callbacks.dyn_objs.emplace_back(desc.id, std::int32_t(desc.states.size()));
}

void EditorInterface::fill_lists() {
    fill_object_list();
    fill_shadow_list();
    fill_level_list();
    fill_dyn_obj_list();
}

// --- Pictures -----------------------------------------------------------------------

ObjImageInfo EditorInterface::presentation_image_info(const std::string& presentation) const {
    // Gives the cell size and the pivot as a fraction of the cell: a junction point (50, 20) in a
    // cell of 100 x 80 gives the pivot (0.5, 0.25). An unknown presentation, a missing picture or
    // a cell without size gives the default result; the size test also keeps the division from
    // having a zero divisor.
    const auto data = game().objs_data_manager().find_presentation(presentation);
    if (!data) return {};
    const auto image = m_host->image_cache().object_image(presentation);
    if (!image || image->cell_width() <= 0 || image->cell_height() <= 0) return {};
    const float w = float(image->cell_width()), h = float(image->cell_height());
    return {true, {w, h}, {data->junction_point.x / w, data->junction_point.y / h}};
}

ObjImageInfo EditorInterface::object_image_info(const std::string& obj_name) const {
    const logic::ObjsDataManager& objs = game().objs_data_manager();
    // The name is checked first, so presentation_name is asked only about objects that exist.
    if (obj_name.empty() || !objs.exist(obj_name)) return {};
    return presentation_image_info(objs.presentation_name(obj_name));
}

// --- Commands -----------------------------------------------------------------------

void EditorInterface::switch_level() {
    const std::int32_t index = m_callbacks.level_index;
    if (!index_in(index, m_level_infos.size())) return;
    // A copy, not a reference: fill_lists below clears m_level_infos, which would leave a
    // reference dangling.
    const LevelInfo chosen = m_level_infos[std::size_t(index)];
    // The campaign names its levels with the files' ".xml": the same file
    // is the same level.
    if (level_file_of(chosen) == level_file_of(m_host->level_info())) return;
    // Opened for editing: the player's save of the level is not restored
    // (nor deleted), and the restart copy stays as the player left it.
    m_host->open_level_for_editing(chosen);
    // The new level's masks are edited whole, as the others are.
    if (game().mode() == logic::Game::mode_edit)
        if (core::Session* session = m_host->session()) session->objects_data().expand_masks();
    // The lists of the level left behind would name its objects.
    fill_lists();
    // Comes after the level has been opened, so that the places are taken from the new level.
    reload_places();
}

void EditorInterface::reload_objects() {
    // The caches are emptied before the object data is reloaded and before the loop below asks for
    // pictures; otherwise object_image_info could answer with the old sizes.
    if (kiln::has_language_skin()) kiln::skin().clear_image_cache();
    m_host->image_cache().clear();
    if (core::Session* session = m_host->session()) session->objects_data().reload(true);
    for (logic::Place& place : m_places.places()) {
        const ObjImageInfo image = object_image_info(place.obj_name());
        logic::Position* position = position_of(place);
        // The size and pivot stored in the position came from the old picture, so they are set
        // anew. Where no picture is found, the position keeps what it had.
        if (image.found && position) position->m_params.set_image(image.size, image.pivot);
        if (auto renderer = renderer_of(&place)) renderer->reset_cache();
    }
}

void EditorInterface::save_marking() {
    logic::LevelMarking& marking = game().level_marking();
    // Places of the level's file left out only when the developer says so.
    const std::size_t edited = m_places.places().size(), in_file = places_in_marking_file(marking);
    // Only a loss of places is asked about: 12 places over a file of 15 raises the question, while
    // 15 or 16 are written at once. A missing file counts as 0 and so never asks.
    if (edited < in_file) {
        const std::string question = "The level's marking file holds " + std::to_string(in_file) +
                                     " places; the editor has " + std::to_string(edited) + ". Write the " +
                                     std::to_string(edited) + " places over the file?";
        Kiln::AppBase* app = Kiln::gAppBase.load();
        // Without an application nobody can answer, which counts as a no. The return comes before
        // set_places, so a refusal leaves both the marking and the file untouched.
        if (!app || app->message_box(question, "Save marking", platform::MB_YESNO) != platform::IDYES) {
            m_save_error = "Not saved: the file keeps its " + std::to_string(in_file) + " places";
            return;
        }
    }
    marking.set_places(places_for_marking());
    try {
        marking.save();
        // Cleared only once save() has returned, so an earlier message does not outlive a
        // successful save.
        m_save_error.clear();
    } catch (const std::exception& e) {
        // The old file stays; the developer sees why in the dialog.
        m_save_error = std::string("Could not save the marking: ") + e.what();
        begin_expect() << m_save_error << end_line;
    }
}

void EditorInterface::apply_object() {
    m_places.save_state();
    const std::int32_t index = m_callbacks.object_index;
    if (!index_in(index, m_callbacks.objects.size())) return;
    const std::string& entry = m_callbacks.objects[std::size_t(index)].second;
    // Choosing the empty entry takes the object away from the place, which is stored as an empty
    // name.
    const std::string name = entry == kEmptyEntry ? std::string() : entry;
    logic::Place* place = selected();
    if (!place) return;
    const ObjImageInfo image = object_image_info(name);
    logic::Position* position = position_of(*place);
    // The position takes the new picture's size and pivot. For the empty name or an object without
    // a picture, image.found is false and the old values stay.
    if (image.found && position) position->m_params.set_image(image.size, image.pivot);
    place->m_obj_name = name;
    if (auto renderer = renderer_of(place)) renderer->reset_cache();
}

void EditorInterface::apply_dyn_obj() {
    logic::Place* place = selected();
    if (!place) return;
    m_places.save_state();
    // An empty id detaches the place from its dynamic object.
    if (m_callbacks.dyn_obj_id.empty()) place->set_dyn_obj(nullptr);
    // The game hands out a weak reference; lock() keeps the object alive while it is being
    // attached.
    const auto dyn = game().dyn_obj_by_id(m_callbacks.dyn_obj_id).lock();
    if (dyn)
        place->set_dyn_obj(dyn.get());
    else
        m_callbacks.dyn_obj_id.clear();
    if (auto renderer = renderer_of(place)) renderer->reset_cache();
}

void EditorInterface::apply_shadow() {
    m_places.save_state();
    const std::int32_t index = m_callbacks.shadow_index;
    if (!index_in(index, m_callbacks.shadow_names.size())) return;
    const std::string& entry = m_callbacks.shadow_names[std::size_t(index)];
    logic::Place* place = selected();
    if (!place) return;
    // Index 0 becomes an empty shadow name, which means no shadow; other entries are stored as
    // they are listed.
    place->m_shadow_name = entry == kEmptyEntry ? std::string() : entry;
    if (auto renderer = renderer_of(place)) renderer->reset_cache();
}

ObjLevelManager EditorInterface::level_manager() {
    // Collects the positions on the current plane, those of dynamic object states as well as those
    // of places, each with its picture names. The entries point straight into the level's and the
    // editor's own containers, so the manager must be used at once, before anything adds or
    // removes places or states.
    std::vector<ObjLevelManager::Entry> entries;
    for (logic::DynObjDesc& desc : game().level_marking().dyn_objs())
        for (logic::DynObjState& state : desc.states)
            if (state.position.m_plane == m_plane) entries.push_back({&state.position, {state.file_name}});
    const logic::ObjsDataManager& objs = game().objs_data_manager();
    for (logic::Place& place : m_places.places()) {
        // A place without an object has no picture to be ordered by.
        if (place.obj_name().empty()) continue;
        const auto data = objs.find_obj_data(place.obj_name());
        const std::vector<std::string> names = data ? data->presentation_names() : std::vector<std::string>();
        for (logic::Position& position : place.m_positions)
            if (position.m_plane == m_plane) entries.push_back({&position, names});
    }
    return ObjLevelManager(std::move(entries),
                           [this](const std::string& name) { return presentation_image_info(name); });
}

void EditorInterface::change_depth(bool raise) {
    logic::Place* place = selected();
    // A place without an object is not in level_manager's list, so it has no depth to change.
    // These tests come before save_state, so a call that cannot do anything leaves no snapshot.
    if (!place || place->obj_name().empty()) return;
    logic::Position* position = position_of(*place);
    if (!position) return;
    m_places.save_state();
    const auto data = game().objs_data_manager().find_obj_data(place->obj_name());
    const std::vector<std::string> names = data ? data->presentation_names() : std::vector<std::string>();
    // Built after the snapshot, since raising or lowering works through pointers to the live
    // positions.
    ObjLevelManager manager = level_manager();
    if (raise)
        manager.raise(names, *position);
    else
        manager.lower(names, *position);
}

void EditorInterface::change_state_depth(bool raise) {
    const std::string id = m_callbacks.state_dyn_obj_id;
    // No dynamic object chosen is an ordinary case and ends quietly, whereas an id that the level
    // does not know is reported below.
    if (id.empty()) return;
    m_places.save_state();
    logic::DynObjDesc* info = nullptr;
    for (logic::DynObjDesc& desc : game().level_marking().dyn_objs())
        if (desc.id == id) info = &desc;
    // A check that reports and goes on: the next test looks at info again, and the one after it
    // leaves when no state was found.
    TOVIK_EXPECT(info);
    logic::DynObjState* state = nullptr;
    // An index outside the states chooses none.
    if (info && index_in(m_callbacks.state_index, info->states.size()))
        state = &info->states[std::size_t(m_callbacks.state_index)];
    if (!expect(state != nullptr, "state != NULL")) return;
    // The state is ordered by its own file name, against the same list of positions that
    // change_depth uses for places.
    ObjLevelManager manager = level_manager();
    if (raise)
        manager.raise({state->file_name}, state->position);
    else
        manager.lower({state->file_name}, state->position);
}

}  // namespace tovik::game::gui
