// The level editor's record and its helpers without a play field: the
// command order, the tint colour of a hue, the depth ordering of
// overlapping pictures and the dialog's entry points by name.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "gui/editor/editor_callbacks.h"
#include "gui/editor/editor_dialog.h"
#include "gui/editor/editor_interface.h"
#include "gui/editor/obj_level_manager.h"
#include "logic/position.h"

namespace {

using tovik::game::gui::EditorCallbacks;
using tovik::game::gui::EditorDialogLibrary;
using tovik::game::gui::ObjImageInfo;
using tovik::game::gui::ObjLevelManager;
using tovik::game::logic::Position;

TEST(EditorRecord, CommandsComeInTheRecordsOrderAndStartEmpty) {
    EditorCallbacks record;
    const std::map<int, const char*> named{{0, "switch_level"},   {10, "save_marking"},      {11, "apply_object"},
                                           {22, "delete_place"},  {25, "apply_tint"},        {31, "apply_angle"},
                                           {36, "apply_shadow"},  {38, "lower_state_depth"}, {39, "editor_apply_params"}};
    for (const auto& [index, name] : named) EXPECT_STREQ(EditorCallbacks::callback_name(index), name) << index;
    EXPECT_STREQ(EditorCallbacks::callback_name(40), "");
    EXPECT_STREQ(EditorCallbacks::callback_name(-1), "");
    std::set<const void*> addresses;
    for (int i = 0; i < EditorCallbacks::callback_count; ++i) {
        EXPECT_FALSE(record.callback(i)) << i;
        addresses.insert(&record.callback(i));
    }
    EXPECT_EQ(addresses.size(), std::size_t(EditorCallbacks::callback_count));
    // The commands lie in the order of their indices, before the fields.
    EXPECT_EQ(&record.callback(0), &record.switch_level);
    EXPECT_EQ(&record.callback(39), &record.editor_apply_params);
    EXPECT_LT(static_cast<const void*>(&record.editor_apply_params), static_cast<const void*>(&record.x));
    EXPECT_LT(static_cast<const void*>(&record.brush_size), static_cast<const void*>(&record.level_names));
    EXPECT_EQ(record.brush_size, 0.0f);
    EXPECT_EQ(record.state_index, 0);
    EXPECT_THROW(record.callback(40), std::exception);
}

TEST(EditorRecord, HueToColourFollowsTheWheelAndWrapsEveryHue) {
    struct Case {
        float hue;
        std::array<float, 3> colour;
    };
    const Case cases[] = {
        {0.0f, {255, 0, 0}},   {-0.5f, {127, 255, 0}}, {1.0f, {0, 255, 255}},  {3.0f, {0, 255, 255}},
        {-1.0f, {0, 255, 255}}, {0.5f, {127, 0, 255}}, {-2.0f, {255, 0, 0}},   {5.0f, {0, 255, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(tovik::game::gui::hue_to_color(c.hue), c.colour) << c.hue;
    // Far outside the usual range every value stays on the wheel.
    for (float hue = -40.0f; hue <= 40.0f; hue += 0.37f)
        for (float v : tovik::game::gui::hue_to_color(hue)) {
            EXPECT_GE(v, 0.0f) << hue;
            EXPECT_LE(v, 255.0f) << hue;
        }
}

// Square 100 x 100 pictures with the pivot in the middle.
ObjLevelManager::ImageLookup square_pictures() {
    return [](const std::string& name) {
        ObjImageInfo info;
        info.found = name != "missing";
        info.size = {100, 100};
        info.pivot = {0.5f, 0.5f};
        return info;
    };
}

Position at(float x, float y, int depth) { return Position(0, 0, {x, y}, depth, true); }

TEST(ObjLevelManager, BoundsAreThePictureAroundItsPivot) {
    const auto box = ObjLevelManager::position_bounds(at(300, 200, 0), square_pictures()("a"));
    EXPECT_NEAR(box.x0, 250, 0.1);
    EXPECT_NEAR(box.y0, 150, 0.1);
    EXPECT_NEAR(box.x1, 350, 0.1);
    EXPECT_NEAR(box.y1, 250, 0.1);
}

TEST(ObjLevelManager, LowerTakesTheDepthOfTheNearestOverlapBehind) {
    Position m = at(100, 100, 5), behind = at(150, 100, 3), apart = at(900, 900, 4);
    ObjLevelManager manager({{&m, {"a"}}, {&behind, {"a"}}, {&apart, {"a"}}}, square_pictures());
    manager.lower({"a"}, m);
    EXPECT_EQ(behind.m_level, 4);
    EXPECT_EQ(apart.m_level, 5);
    EXPECT_EQ(m.m_level, 3);
}

TEST(ObjLevelManager, RaiseGoesJustInFrontOfTheNearestOverlapInFront) {
    Position m = at(100, 100, 1), near = at(150, 150, 3), far = at(120, 80, 6), apart = at(900, 900, 4);
    ObjLevelManager manager({{&m, {"a"}}, {&near, {"a"}}, {&far, {"a"}}, {&apart, {"a"}}}, square_pictures());
    manager.raise({"a"}, m);
    EXPECT_EQ(m.m_level, 4);
    EXPECT_EQ(near.m_level, 3);
    EXPECT_EQ(apart.m_level, 5);
    EXPECT_EQ(far.m_level, 7);
}

TEST(ObjLevelManager, NothingOverlappingOnTheMovesSideChangesNothing) {
    // In front: only one that touches edge to edge, one apart and one
    // without a picture; behind: one that overlaps.
    Position m = at(100, 100, 2), touching = at(200, 100, 5), apart = at(900, 900, 6), pictureless = at(100, 100, 7),
             behind = at(110, 110, 1);
    ObjLevelManager manager({{&m, {"a"}}, {&touching, {"a"}}, {&apart, {"a"}}, {&pictureless, {"missing"}},
                             {&behind, {"a"}}},
                            square_pictures());
    manager.raise({"a"}, m);
    EXPECT_EQ(m.m_level, 2);
    EXPECT_EQ(touching.m_level, 5);
    EXPECT_EQ(apart.m_level, 6);
    EXPECT_EQ(pictureless.m_level, 7);
    EXPECT_EQ(behind.m_level, 1);
    // Without a picture of its own M overlaps nothing.
    manager.lower({"missing"}, m);
    EXPECT_EQ(m.m_level, 2);
}

TEST(EditorDialogEntries, ResolveByNameAndAMissingNameIsNone) {
    using tovik::game::gui::find_editor_dialog_entry;
    for (const char* name :
         {"init_editor_dialog", "inited_editor_dialog", "show_editor_dialog", "hide_editor_dialog", "editor_dialog"})
        EXPECT_NE(find_editor_dialog_entry(name), nullptr) << name;
    EXPECT_EQ(find_editor_dialog_entry("editor"), nullptr);
    EXPECT_EQ(find_editor_dialog_entry(""), nullptr);
    EXPECT_EQ(find_editor_dialog_entry("init_editor_dialog "), nullptr);

    // Without a host the dialog is not ready: show and hide do nothing. The
    // record outlives the libraries that release it, as on the play field.
    EditorCallbacks record;
    EditorDialogLibrary library;
    library.init(&record);
    EXPECT_TRUE(library.load_tried());
    EXPECT_NE(library.init_editor_dialog, nullptr);
    EXPECT_NE(library.editor_dialog, nullptr);
    library.show();
    EXPECT_FALSE(library.shown());

    // A table that lacks the names leaves every entry point empty.
    int asked = 0;
    EditorDialogLibrary empty([&](std::string_view) -> void* {
        ++asked;
        return nullptr;
    });
    empty.init(&record);
    empty.show();
    empty.hide();
    EXPECT_EQ(empty.init_editor_dialog, nullptr);
    EXPECT_FALSE(empty.shown());
    const int after_first = asked;
    empty.load();
    EXPECT_EQ(asked, after_first);
}

}  // namespace
