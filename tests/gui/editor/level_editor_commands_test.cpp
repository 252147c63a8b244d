// The level editor's record on the real game (debug/@cheating on the
// driver): the fields a selection fills, the commands with and without
// their snapshot, the lists, indices the dialog left stale, the marking
// file, and our dialog of values driven end to end.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "framework/app/widget_manager.h"
#include "gui/editor/editor_dialog.h"
#include "gui/screens/screen_system.h"
#include "tovik/kiln/gui/edit_box.h"
#include "gui/editor/editor_interface.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "logic/game.h"
#include "logic/level_marking.h"
#include "logic/place.h"
#include "platform/paths.h"
#include "platform/shell_services.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/game_driver.h"
#include "tests/tovik/log_capture.h"
#include "tovik/file_stream.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using play_field_test::start_level;

// Every test gets its own game: SetUp starts level1, presses F4 and checks that the mode is edit
// before the body runs. The tests then fill in the editor's record, call a command on it, and look
// at the places, the document, the dialog or the file.
class EditorCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameDriver::Options options;
        options.app_config["debug/@cheating"] = "true";
        game = start_level(driver, options, "0_0", "level1");
        // A fatal failure inside SetUp keeps googletest from running the test body, so the
        // accessors below, which dereference game unchecked, are not reached with a null pointer.
        ASSERT_NE(game, nullptr);
        driver->steps(2);
        driver->key(SDL_SCANCODE_F4);
        driver->step();
        ASSERT_EQ(the_game().mode(), logic::Game::mode_edit);
    }
    // Each accessor walks the chain again from game on each call, so its result follows a level
    // that was restarted or switched. A reference stored by a test has no such guarantee.
    gui::GameDesktop& desktop() { return game->desktop(); }
    logic::Game& the_game() { return desktop().game(); }
    gui::EditorInterface& editor() { return *desktop().editor(); }
    gui::EditorCallbacks& record() { return editor().callbacks(); }
    // The first place with an object, selected.
    logic::Place& select_object_place() {
        // Both conditions matter: a place may have no object name, and current_position may be
        // null in the current state of the game. Selection goes by iterator, which is why this is
        // not a range loop.
        for (auto it = editor().places().begin(); it != editor().places().end(); ++it)
            if (!it->obj_name().empty() && it->current_position(the_game())) {
                editor().select_place(it);
                return *it;
            }
        // ADD_FAILURE does not stop the test; the function must still return a reference, so it
        // hands back the front place, which has not been selected.
        ADD_FAILURE() << "no place with an object";
        return editor().places().front();
    }
    // Needs a selection whose place has a current position, because both pointers are dereferenced
    // unchecked. Tests call it again after a command to read the place rather than the record's
    // copy of it.
    logic::Position& selected_position() { return *editor().selected()->current_position(the_game()); }
    std::string marking_file() { return ::platform::resolve_path(the_game().level_marking().fname() + ".dat"); }

    std::optional<GameDriver> driver;
    gui::GameScreen* game = nullptr;
};

TEST_F(EditorCommandsTest, TheDialogIsOursAndReadsTheRecord) {
    EXPECT_TRUE(record().editor_apply_params);
    gui::EditorDialog* dialog = gui::current_editor_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->visible());
    logic::Place& place = select_object_place();
    EXPECT_EQ(dialog->field_text("place_value"), std::to_wstring(place.m_placement_value));
    EXPECT_FALSE(dialog->field_text("angle").empty());
    EXPECT_EQ(record().object_index >= 0, true) << place.obj_name();

    // Typing in a field keeps the editor's keys away: Delete stays in the
    // text.
    const std::size_t places = editor().places().size();
    Kiln::WidgetManager* widgets = desktop().screen_system().widget_manager();
    ASSERT_NE(widgets, nullptr);
    ASSERT_NE(dialog->field_box("data"), nullptr);
    // The focus goes to the field's own widget, yet the editor must report focus as well. The
    // count taken before and the selection checked after show that Delete removed no place.
    widgets->set_focus(dialog->field_box("data"));
    EXPECT_TRUE(editor().has_focus());
    driver->key(SDL_SCANCODE_DELETE);
    driver->step();
    EXPECT_EQ(editor().places().size(), places);
    ASSERT_NE(editor().selected(), nullptr);
    // The field gives up the focus before F4 is sent, so the second press leaves edit mode and
    // hides the dialog instead of arriving while a text field holds the keyboard.
    widgets->set_focus(nullptr);

    driver->key(SDL_SCANCODE_F4);
    driver->step();
    EXPECT_FALSE(dialog->visible());
}

TEST_F(EditorCommandsTest, SelectingNothingSetsTheNoSelectionValuesAndKeepsTheRest) {
    select_object_place();
    gui::EditorCallbacks& c = record();
    c.dyn_obj_id = "kept";
    c.brush_size = 7;
    c.object_index = 2;
    c.shadow_index = 1;
    c.level_index = 0;
    // These are copies, not references, so the comparison at the end would notice a list that the
    // deselection had refilled differently.
    const auto objects = c.objects;
    const auto levels = c.level_names;
    // Each value set from here on differs from the one expected after deselection, so a field that
    // is not reset shows up: 9 where 0 or 1 is expected, 1 where a flag must become 0, and 0 for
    // position_flag, which must become 1.
    c.x = c.y = c.param0 = c.param1 = c.param2 = c.hue = c.param4 = c.angle = c.shadow_param4 = c.shadow_angle = 9;
    c.scale = c.shadow_scale = 9;
    c.place_flag1 = c.place_flag2 = c.place_flag3 = c.flip_x = c.flip_y = c.tint = 1;
    c.position_flag = 0;
    c.place_value = 9;
    c.data = "bytes";
    // The end iterator stands for no selection.
    editor().select_place(editor().places().end());
    for (float v : {c.x, c.y, c.param0, c.param1, c.param2, c.hue, c.param4, c.angle, c.shadow_param4, c.shadow_angle})
        EXPECT_EQ(v, 0.0f);
    // A scale goes back to 1, not 0, unlike the angles and parameters checked above.
    EXPECT_EQ(c.scale, 1.0f);
    EXPECT_EQ(c.shadow_scale, 1.0f);
    for (std::uint8_t v : {c.place_flag1, c.place_flag2, c.place_flag3, c.flip_x, c.flip_y, c.tint}) EXPECT_EQ(v, 0);
    EXPECT_EQ(c.position_flag, 1);
    EXPECT_EQ(c.place_value, 0);
    EXPECT_TRUE(c.data.empty());
    EXPECT_EQ(c.dyn_obj_id, "kept");
    EXPECT_EQ(c.brush_size, 7.0f);
    EXPECT_EQ(editor().brush_size(), 7.0f);
    EXPECT_EQ(c.object_index, 2);
    EXPECT_EQ(c.shadow_index, 1);
    EXPECT_EQ(c.level_index, 0);
    EXPECT_EQ(c.objects, objects);
    EXPECT_EQ(c.level_names, levels);
}

TEST_F(EditorCommandsTest, SelectingAPlaceCopiesItsValuesAndFindsItsEntries) {
    logic::Place& place = select_object_place();
    const logic::Position& q = selected_position();
    // This is a reference to the live record, so object_index read after refresh_selection below
    // is the new value.
    const gui::EditorCallbacks& c = record();
    EXPECT_EQ(c.x, q.m_point.x);
    EXPECT_EQ(c.y, q.m_point.y);
    EXPECT_EQ(c.angle, q.m_params.m_angle);
    EXPECT_EQ(c.scale, q.m_params.m_scale);
    EXPECT_EQ(c.position_flag, q.m_visible ? 1 : 0);
    EXPECT_EQ(c.place_flag2, place.m_edit_flag_1 ? 1 : 0);
    EXPECT_EQ(c.place_value, place.m_placement_value);
    // Entry 0 is "<empty>", so a place that has an object must be found at 1 or later.
    ASSERT_GE(c.object_index, 1);
    EXPECT_EQ(c.objects[std::size_t(c.object_index)].second, place.obj_name());
    EXPECT_EQ(c.objects.front(), std::make_pair(std::string("<empty>"), std::string("<empty>")));
    EXPECT_EQ(c.shadow_names.front(), "<empty>");

    // An object the list lacks (a mask, a name of another level) has no entry.
    place.m_obj_name = "no such object";
    // The name was changed directly on the place, so the record still holds the old index until
    // the selection is read again; a failed lookup then gives -1, not 0, which would mean the
    // empty entry.
    editor().refresh_selection();
    EXPECT_EQ(c.object_index, -1);
}

TEST_F(EditorCommandsTest, CommandsTakeTheirSnapshotsAsTheTableSays) {
    // The numbers are command indices. The two sets differ in 12, 20 and 21, which take a snapshot
    // only when a place is selected; the others listed take one either way.
    const std::set<int> with_selection{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 36};
    const std::set<int> without_selection{11, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 36};
    for (int i = 0; i <= 38; ++i) {
        if (i == 9) continue;  // reload_objects: below, it reads every file again
        for (bool selected : {true, false}) {
            // The selection is made anew in every round, since the command run before may have
            // changed or removed the place. It comes before the state count is read, so only the
            // command itself is measured.
            if (selected)
                select_object_place();
            else
                editor().select_place(editor().places().end());
            // The id is matched to the selection, or emptied when there is none, so that no round
            // runs with an id left by an earlier one.
            record().dyn_obj_id = editor().selected() ? editor().selected()->m_dyn_obj_id : std::string();
            const std::size_t before = editor().document().state_count();
            ASSERT_TRUE(record().callback(i)) << i;
            record().callback(i)();
            // Any growth counts as a snapshot; how many states were added is not checked here.
            const bool snapshot = editor().document().state_count() > before;
            EXPECT_EQ(snapshot, (selected ? with_selection : without_selection).count(i) > 0)
                << gui::EditorCallbacks::callback_name(i) << (selected ? " selected" : " none selected");
            // Some commands may leave another edit mode behind; going back to move_places starts
            // each round from the same mode.
            editor().set_obj_edit_mode(gui::EditorInterface::move_places);
        }
    }
    EXPECT_FALSE(record().editor_apply_params == nullptr);
}

TEST_F(EditorCommandsTest, ApplyObjectWithTheEmptyEntryEmptiesTheNameWithoutRefitting) {
    logic::Place& place = select_object_place();
    // A copy taken before the command; a reference would compare the parameters with themselves.
    const logic::ObjDrawingParams params = selected_position().m_params;
    // Index 0 is the "<empty>" entry, a valid choice that clears the name, unlike -1, which means
    // that no entry was found.
    record().object_index = 0;
    record().apply_object();
    EXPECT_TRUE(place.obj_name().empty());
    EXPECT_EQ(selected_position().m_params, params);
}

TEST_F(EditorCommandsTest, ARefusedAngleOrScalePutsTheOldValueBack) {
    select_object_place();
    logic::ObjDrawingParams& params = selected_position().m_params;
    // A quad folded into one point cannot be fitted any more.
    for (int i = 0; i < 4; ++i) params.corner(i) = {0, 0};
    const float angle = params.m_angle, scale = params.m_scale;
    // The check runs on a copy, so it proves that set_angle refuses this quad without touching the
    // parameters the command is about to work on.
    logic::ObjDrawingParams probe = params;
    ASSERT_FALSE(probe.set_angle(angle + 30));
    record().angle = angle + 30;
    record().apply_angle();
    // Two things are checked for each refusal: the record shows the old value again, so the dialog
    // does not display one that was never applied, and the place itself, further down, is
    // unchanged.
    EXPECT_EQ(record().angle, angle);
    record().scale = scale * 2;
    record().apply_scale();
    EXPECT_EQ(record().scale, scale);
    EXPECT_EQ(params.m_angle, angle);
    EXPECT_EQ(params.m_scale, scale);
}

TEST_F(EditorCommandsTest, ChangesWithoutASnapshotMarkTheDocumentChanged) {
    select_object_place();
    // Moving the point and undoing it leaves a state to redo. That is the probe: a later change
    // without a snapshot must still drop the redo state, or redo would bring back a state that
    // knows nothing of the change.
    record().x += 5;
    record().apply_point();
    editor().undo();
    ASSERT_TRUE(editor().document().can_redo());
    select_object_place();
    record().hue = 3;
    record().apply_hue();
    EXPECT_FALSE(editor().document().can_redo());
    EXPECT_EQ(selected_position().m_params.m_hue, 3.0f);
    // The expected colours fit a hue counted in sixths of the colour circle: 3 is 180 degrees,
    // cyan (0, 255, 255), and 0 is red (255, 0, 0).
    EXPECT_EQ(selected_position().m_params.m_tint, (std::array<float, 3>{0, 255, 255}));
    record().tint = 1;
    record().hue = 0;
    // Only apply_tint is called here, yet the colour becomes red: the command takes the hue from
    // the record too, besides switching colorize on.
    record().apply_tint();
    EXPECT_TRUE(selected_position().m_params.m_colorize);
    EXPECT_EQ(selected_position().m_params.m_tint, (std::array<float, 3>{255, 0, 0}));
}

TEST_F(EditorCommandsTest, IndicesOutsideTheirListsDoNothing) {
    logic::Place& place = select_object_place();
    const std::string name = place.obj_name(), shadow = place.m_shadow_name;
    const std::string level = desktop().level_info().path();
    // size() is the first index past the end, the closest wrong value, so a bound check that is
    // off by one would fail here; the shadow index below lies further out.
    record().object_index = std::int32_t(record().objects.size());
    record().apply_object();
    record().shadow_index = std::int32_t(record().shadow_names.size()) + 4;
    record().apply_shadow();
    record().level_index = std::int32_t(record().level_names.size());
    record().switch_level();
    EXPECT_EQ(place.obj_name(), name);
    EXPECT_EQ(place.m_shadow_name, shadow);
    EXPECT_EQ(desktop().level_info().path(), level);

    // A missing dynamic object, and a state index past the states.
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    record().state_dyn_obj_id = "no such object";
    record().raise_state_depth();
    // An unknown object fails twice, first for its info and then for its state. With a known
    // object and a bad state index, below, only the second message appears.
    EXPECT_EQ(captured.text(), "EXPECT: info\nEXPECT: state != NULL\n");
    const auto& descs = the_game().level_marking().dyn_objs();
    if (!descs.empty()) {
        // Copied so that the marking's objects can be compared after the refused command; descs
        // itself refers to the live list.
        const auto before = descs;
        tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
        record().state_dyn_obj_id = descs.front().id;
        record().state_index = std::int32_t(descs.front().states.size());
        record().lower_state_depth();
        EXPECT_EQ(captured.text(), "EXPECT: state != NULL\n");
        EXPECT_EQ(the_game().level_marking().dyn_objs(), before);
    }
}

TEST_F(EditorCommandsTest, TheLevelListIsTheCampaignsLevelsThenTheDialogLevels) {
    const auto& names = record().level_names;
    const auto& infos = editor().level_infos();
    ASSERT_EQ(names.size(), infos.size());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.back(), "/dialogs/meadow");
    EXPECT_EQ(record().level_index, -1);
    EXPECT_NE(std::find(names.begin(), names.end(), "level1.xml"), names.end());
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        // rfind with position 0 matches only at the start of the name, so npos means that the name
        // does not begin with "/dialogs/". The loop leaves out the last entry, which is the dialog
        // level and has no id.
        EXPECT_EQ(names[i].rfind("/dialogs/", 0), std::string::npos) << names[i];
        EXPECT_FALSE(infos[i].id().view().empty()) << names[i];
    }
    EXPECT_TRUE(infos.back().id().view().empty());
}

TEST_F(EditorCommandsTest, SaveMarkingWritesWhatTheMarkingReaderLoadsBack) {
    logic::Place& place = select_object_place();
    record().place_value = 77;
    record().apply_place_value();
    ASSERT_EQ(place.m_placement_value, 77);
    record().save_marking();
    EXPECT_TRUE(editor().save_error().empty());
    logic::LevelMarking read;
    tovik::io::IFStream in(marking_file());
    read.read_marking(in);
    // The file is compared with both holders of the places, the game's marking and the editor's
    // own list, so a save that updated only one of them would fail.
    EXPECT_EQ(read.places(), the_game().level_marking().places());
    EXPECT_EQ(read.places(), editor().places_for_marking());
}

// A save that would leave places of the level's file out asks first; only a
// yes writes the file.
TEST_F(EditorCommandsTest, ASaveOfFewerPlacesThanTheFileHoldsAsksFirst) {
    // The file is opened and parsed on each call, so the count is what is on disk at that moment.
    const auto file_places = [&] {
        logic::LevelMarking read;
        tovik::io::IFStream in(marking_file());
        read.read_marking(in);
        return read.places().size();
    };
    const std::size_t in_file = file_places();
    // The editor must start with as many places as the file; only then does one deletion make the
    // save smaller by exactly one.
    ASSERT_EQ(editor().places().size(), in_file);
    select_object_place();
    editor().delete_place();
    std::ifstream old_in(marking_file(), std::ios::binary);
    const std::string old_bytes((std::istreambuf_iterator<char>(old_in)), {});

    record().save_marking();  // no answer: not written
    ASSERT_EQ(driver->app().boxes.size(), 1u);
    EXPECT_EQ(driver->app().boxes[0].first, "Save marking");
    EXPECT_NE(driver->app().boxes[0].second.find(std::to_string(in_file)), std::string::npos);
    std::ifstream kept_in(marking_file(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept_in)), {}), old_bytes);
    // The deletion lives only in the editor until a save goes through: the game's marking still
    // has every place after the refused one.
    EXPECT_EQ(the_game().level_marking().places().size(), in_file);
    ASSERT_NE(gui::current_editor_dialog(), nullptr);
    EXPECT_FALSE(gui::current_editor_dialog()->status().empty()) << "the dialog says it was not saved";

    // The answer stays set for the rest of the test, so for the last save it is the unchanged
    // number of boxes, still 2, that shows no question was asked.
    driver->app().box_answer = ::platform::IDYES;
    record().save_marking();
    EXPECT_EQ(driver->app().boxes.size(), 2u);
    EXPECT_EQ(file_places(), in_file - 1);
    EXPECT_TRUE(editor().save_error().empty());
    // As many places as the file holds: written without a question.
    record().save_marking();
    EXPECT_EQ(driver->app().boxes.size(), 2u);
}

TEST_F(EditorCommandsTest, AFailedSaveKeepsTheOldFileAndIsReported) {
    // A first good save gives a known file to compare with, and it has to come before the folder
    // that blocks the temporary file.
    record().save_marking();
    ASSERT_TRUE(editor().save_error().empty());
    std::ifstream old_in(marking_file(), std::ios::binary);
    const std::string old_bytes((std::istreambuf_iterator<char>(old_in)), {});
    // The temporary file cannot be made: a folder has its name.
    std::filesystem::create_directory(marking_file() + ".tmp");
    logic::Place& place = select_object_place();
    record().place_value = 91;
    record().apply_place_value();
    ASSERT_EQ(place.m_placement_value, 91);
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    record().save_marking();
    EXPECT_FALSE(editor().save_error().empty());
    EXPECT_NE(captured.text().find("Could not save the marking"), std::string::npos);
    ASSERT_NE(gui::current_editor_dialog(), nullptr);
    EXPECT_EQ(gui::current_editor_dialog()->status(), editor().save_error());
    std::ifstream new_in(marking_file(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(new_in)), {}), old_bytes);
}

TEST_F(EditorCommandsTest, WithoutADialogTheEditorSaysSoOnceAndGoesOn) {
    // With the callback removed, both selections below find no dialog to update, but the message
    // must appear once, not twice.
    record().editor_apply_params = nullptr;
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    select_object_place();
    editor().select_place(editor().places().end());
    EXPECT_EQ(captured.text(), "EXPECT: m_callbacks.editor_apply_params\n");
}

TEST_F(EditorCommandsTest, AnAngleSetInTheDialogAndSavedHoldsAfterARestart) {
    select_object_place();
    // A place is picked with the mouse, as the developer does.
    const PointF at = position_on_field(the_game(), selected_position());
    editor().select_place(editor().places().end());
    // The click may pick another place that overlaps this point, so the test goes on with whatever
    // was selected and remembers its id. The id, not a pointer, is used to find the place after
    // the restart.
    driver->click(int(std::lround(at.x)), int(std::lround(at.y)));
    driver->step();
    ASSERT_NE(editor().selected(), nullptr);
    const std::int32_t id = editor().selected()->m_id;
    gui::EditorDialog* dialog = gui::current_editor_dialog();
    ASSERT_NE(dialog, nullptr);
    const float old_angle = selected_position().m_params.m_angle;
    const float angle = old_angle + 25.0f;
    // int() cuts the fraction off, and the checks use the same cut value: an old angle of 10.7
    // gives 35.7, "35" is typed, and 35 is expected.
    dialog->enter("angle", std::to_wstring(int(angle)));
    EXPECT_NEAR(selected_position().m_params.m_angle, float(int(angle)), 0.001);
    // A text that is no number changes nothing.
    dialog->enter("angle", L"steep");
    EXPECT_NEAR(selected_position().m_params.m_angle, float(int(angle)), 0.001);
    EXPECT_EQ(dialog->field_text("angle"), std::to_wstring(int(angle)));
    dialog->press("save_marking");
    ASSERT_TRUE(editor().save_error().empty());
    driver->key(SDL_SCANCODE_F4);
    driver->step();
    // What the level reads again is the file, not the marking in memory.
    for (logic::Place& p : the_game().level_marking().places())
        if (p.m_id == id)
            for (logic::Position& position : p.m_positions) position.m_params.m_angle = old_angle;

    desktop().restart_level();
    // The restart takes several steps to finish; the limit of 400 turns a level that never becomes
    // ready into a failure instead of an endless loop.
    ASSERT_TRUE(driver->step_until([&] { return game->started() && desktop().enabled(); }, 400));
    const logic::Place* found = nullptr;
    for (const logic::Place& p : the_game().level_marking().places())
        if (p.m_id == id) found = &p;
    ASSERT_NE(found, nullptr);
    EXPECT_NEAR(found->position(the_game()).m_params.m_angle, float(int(angle)), 0.001);
}

}  // namespace

namespace {

TEST_F(EditorCommandsTest, SwitchLevelTakesTheChosenLevelAndItsPlaces) {
    const auto& names = record().level_names;
    const std::string before = desktop().level_info().path();
    // The level already shown is not prepared again.
    const auto current = std::find(names.begin(), names.end(), "level1.xml");
    ASSERT_NE(current, names.end());
    select_object_place();
    record().level_index = std::int32_t(current - names.begin());
    record().switch_level();
    // The selection is the evidence here: loading the level again would have cleared it, as the
    // switch to the other level does below.
    EXPECT_NE(editor().selected(), nullptr);
    EXPECT_EQ(desktop().level_info().path(), before);

    record().level_index = std::int32_t(names.size() - 1);
    record().switch_level();
    EXPECT_EQ(desktop().level_info().name(), "/dialogs/meadow");
    EXPECT_NE(desktop().level_info().path(), before);
    EXPECT_EQ(editor().selected(), nullptr);
    EXPECT_EQ(editor().places_for_marking(), the_game().level_marking().places());
    // The lists are the new level's.
    EXPECT_EQ(record().dyn_objs.size(), the_game().level_marking().dyn_objs().size());
    // The index is a request, not a record of the level shown: after a switch it is back at -1, as
    // it is when the editor opens.
    EXPECT_EQ(record().level_index, -1);
}

}  // namespace

namespace {

TEST_F(EditorCommandsTest, ReloadObjectsReadsTheObjectsAgainWithoutASnapshot) {
    logic::Place& place = select_object_place();
    const logic::ObjDrawingParams params = selected_position().m_params;
    const std::size_t before = editor().document().state_count();
    record().reload_objects();
    EXPECT_EQ(editor().document().state_count(), before);
    // The pictures are the same files: the quads keep their fit.
    EXPECT_EQ(selected_position().m_params.m_size, params.m_size);
    // The place must still have its renderer after the reload, and its object must be known to the
    // data manager again.
    EXPECT_NE(editor().renderer_of(&place), nullptr);
    EXPECT_TRUE(the_game().objs_data_manager().exist(place.obj_name()));
}

}  // namespace

namespace {

TEST_F(EditorCommandsTest, RaiseAndLowerDepthOrderOverlappingPlacesOfThePlane) {
    logic::Place& moved = select_object_place();
    logic::Position& m = selected_position();
    // The place is moved to the editor's current plane, since the depth commands order places
    // within a plane; the other place is put on the same one.
    m.m_plane = editor().plane();
    // Another place given the same object and put on the same point.
    logic::Position* other = nullptr;
    for (logic::Place& place : editor().places())
        if (&place != &moved && !other && place.current_position(the_game())) {
            place.m_obj_name = moved.obj_name();
            other = place.current_position(the_game());
            other->m_plane = m.m_plane;
        }
    ASSERT_NE(other, nullptr);
    // Far from everything else of the plane: only the two overlap.
    m.m_point = {-5000, -5000};
    other->m_point = m.m_point;
    // The other place starts 3 above. With the moved place at 5 and the other at 8, raising gives
    // 9 and 8; lowering then gives 8 and 9, because the lower place takes the other's depth and
    // pushes it up by one.
    other->m_level = m.m_level + 3;
    const std::int32_t depth = m.m_level, other_depth = other->m_level;
    const std::size_t before = editor().document().state_count();
    record().raise_depth();
    EXPECT_EQ(editor().document().state_count(), before + 1);
    EXPECT_EQ(m.m_level, other_depth + 1);
    EXPECT_EQ(other->m_level, other_depth);
    record().lower_depth();
    EXPECT_EQ(m.m_level, other_depth);
    EXPECT_EQ(other->m_level, other_depth + 1);
    // Raise followed by lower is not an undo: in the example the place started at 5 and ends at 8.
    EXPECT_NE(depth, m.m_level);

    // The dialog's object index, typed: the empty entry frees the place.
    gui::EditorDialog* dialog = gui::current_editor_dialog();
    ASSERT_NE(dialog, nullptr);
    // enter() applies the value at once, with no separate command call, so typing 0 has the effect
    // of choosing the "<empty>" entry.
    dialog->enter("object_index", L"0");
    EXPECT_TRUE(moved.obj_name().empty());
    // A stale index typed in does nothing.
    dialog->enter("object_index", std::to_wstring(record().objects.size() + 2));
    EXPECT_TRUE(moved.obj_name().empty());
}

}  // namespace
