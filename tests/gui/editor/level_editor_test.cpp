// The level editor on the real game (debug/@cheating on the driver): F4 in
// and out of edit mode, places picked, added, dragged, deleted, undone and
// redone with the mouse and keys, the handles, the planes, the renderers of
// erased places, and the marking that takes the places when F4 ends.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "Core/mask_data.h"
#include "Core/objs_data_reader.h"
#include "Core/session.h"
#include "framework/app/widget_manager.h"
#include "gui/base/image_cache.h"
#include "gui/base/play_field_helpers.h"
#include "gui/play_field/differences_cursor.h"
#include "gui/editor/editor_dialog.h"
#include "gui/editor/editor_interface.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/screens/screen_system.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/level_marking.h"
#include "logic/place.h"
#include "logic/shape.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/game_driver.h"
#include "platform/text.h"
#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/gui/edit_box.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using play_field_test::start_level;
using Point = tovik::math::Point2<int>;

class LevelEditorTest : public ::testing::Test {
protected:
    void start(bool cheating = true, const char* radius = nullptr) {
        GameDriver::Options options;
        if (cheating) options.app_config["debug/@cheating"] = "true";
        if (radius) options.app_config["editor/@place_radius"] = radius;
        game = start_level(driver, options, "0_0", "level1");
        ASSERT_NE(game, nullptr);
        driver->steps(2);
    }
    gui::GameDesktop& desktop() { return game->desktop(); }
    logic::Game& the_game() { return desktop().game(); }
    gui::EditorInterface& editor() { return *desktop().editor(); }
    void key(SDL_Scancode code) {
        driver->key(code);
        driver->step();
    }
    void click(const Point& p) {
        driver->click(p.x, p.y);
        driver->step();
    }
    void enter() {
        key(SDL_SCANCODE_F4);
        ASSERT_EQ(the_game().mode(), logic::Game::mode_edit);
    }
    // A field point on plane 0 (the planes of the level start unscrolled
    // with their offsets; this is the plane point's field point).
    Point on_field(const gui::PointF& plane_point) {
        const logic::Position position(0, editor().plane(), plane_point, 0, true);
        const PointF p = position_on_field(the_game(), position);
        return {int(p.x), int(p.y)};
    }
    // A point of the field farther than the pick radius from every place of
    // the current plane, and not on a dynamic object.
    Point free_point() {
        for (int y = 60; y < 600; y += 13)
            for (int x = 300; x < 900; x += 13) {
                bool near = false;
                for (logic::Place& place : editor().places()) {
                    const logic::Position& at = place.position(the_game());
                    if (at.m_plane != editor().plane()) continue;
                    const PointF p = position_on_field(the_game(), at);
                    if (std::hypot(p.x - float(x), p.y - float(y)) <= gui::EditorInterface::pick_radius() + 2) near = true;
                }
                bool dynamic = false;
                for (const auto& weak : the_game().objs_at({float(x), float(y)}))
                    if (boost::dynamic_pointer_cast<logic::DynamicObj>(weak.lock())) dynamic = true;
                if (!near && !dynamic) return {x, y};
            }
        ADD_FAILURE() << "no free point";
        return {0, 0};
    }

    // The edited places become these, with their renderers; nothing
    // selected.
    void replace_places(const std::vector<logic::Place>& places) {
        editor().remove_place_renderers();
        editor().select_place(editor().places().end());
        editor().places().assign(places.begin(), places.end());
        editor().create_place_renderers();
    }
    // The plane-0 point of a field point.
    PointF plane_point(float x, float y) {
        const PointF origin = position_on_field(the_game(), logic::Position(0, 0, {0, 0}, 0, true));
        return {x - origin.x, y - origin.y};
    }

    std::optional<GameDriver> driver;
    gui::GameScreen* game = nullptr;
};

TEST_F(LevelEditorTest, WithoutCheatingThereIsNoEditor) {
    start(false);
    EXPECT_EQ(desktop().editor(), nullptr);
    key(SDL_SCANCODE_F4);
    EXPECT_EQ(the_game().mode(), logic::Game::mode_play);
}

TEST_F(LevelEditorTest, F4AddDragUndoRedoF4GivesTheMarkingTheDraggedPlace) {
    start();
    const std::size_t marked = the_game().level_marking().places().size();
    ASSERT_GT(marked, 0u);
    EXPECT_FALSE(editor().visible());
    enter();
    EXPECT_TRUE(editor().visible());
    EXPECT_EQ(editor().places().size(), marked);
    EXPECT_EQ(editor().renderer_count(), marked);
    EXPECT_EQ(editor().selected(), nullptr);
    // The panel's picture is made with the game's data.
    EXPECT_NE(desktop().image_cache().image("data/gui/backgrounds/editor_panel"), nullptr);

    // A click away from every place adds one in front of its plane.
    const Point at = free_point();
    std::int32_t deepest = -1;
    for (const logic::DynObjDesc& desc : the_game().level_marking().dyn_objs())
        for (const logic::DynObjState& state : desc.states)
            if (state.position.m_plane == 0) deepest = std::max(deepest, state.position.m_level);
    for (logic::Place& place : editor().places())
        for (const logic::Position& position : place.m_positions)
            if (position.m_plane == 0) deepest = std::max(deepest, position.m_level);
    const std::int32_t id = the_game().level_marking().next_place_id();
    click(at);
    ASSERT_EQ(editor().places().size(), marked + 1);
    logic::Place* added = editor().selected();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added, &editor().places().back());
    EXPECT_EQ(added->m_id, id);
    EXPECT_TRUE(added->m_dyn_obj_id.empty());
    ASSERT_EQ(added->m_positions.size(), 1u);
    EXPECT_EQ(added->m_positions[0].m_level, deepest + 1);
    EXPECT_EQ(on_field(added->m_positions[0].m_point), at);
    EXPECT_NE(editor().renderer_of(added), nullptr);

    // A press beside the point drags it with that offset.
    driver->mouse_button(at.x + 2, at.y + 1, SDL_BUTTON_LEFT, true);
    driver->step();
    ASSERT_NE(editor().dragged(), nullptr);
    driver->mouse_move(at.x + 32, at.y + 21);
    driver->step();
    driver->mouse_button(at.x + 32, at.y + 21, SDL_BUTTON_LEFT, false);
    driver->step();
    EXPECT_EQ(editor().dragged(), nullptr);
    const PointF dragged = editor().selected()->m_positions[0].m_point;
    EXPECT_EQ(on_field(dragged), (Point{at.x + 30, at.y + 20}));

    // Z: back to the place as added; X: dragged again.
    key(SDL_SCANCODE_Z);
    EXPECT_EQ(editor().selected(), nullptr);
    ASSERT_EQ(editor().places().size(), marked + 1);
    EXPECT_EQ(on_field(editor().places().back().m_positions[0].m_point), at);
    key(SDL_SCANCODE_X);
    EXPECT_EQ(editor().places().back().m_positions[0].m_point, dragged);
    EXPECT_EQ(editor().renderer_count(), marked + 1);

    // F4: the marking takes the places and the game runs again.
    key(SDL_SCANCODE_F4);
    EXPECT_EQ(the_game().mode(), logic::Game::mode_play);
    EXPECT_FALSE(editor().visible());
    EXPECT_EQ(editor().renderer_count(), 0u);
    const auto& places = the_game().level_marking().places();
    ASSERT_EQ(places.size(), marked + 1);
    EXPECT_EQ(places.back().m_id, id);
    EXPECT_EQ(places.back().m_positions[0].m_point, dragged);
    EXPECT_TRUE(driver->app().boxes.empty()) << "the level still fills";
    driver->steps(3);
    for (const gui::RendererPtr& r : desktop().renderers())
        EXPECT_EQ(dynamic_cast<gui::PlaceRenderer*>(r.get()), nullptr) << "no place drawn in play";

    // Entering again keeps the snapshots of the same level.
    enter();
    EXPECT_TRUE(editor().document().can_undo());
}

// The dialog follows a drag of the place, and a value typed afterwards
// changes that value alone: the place stays where it was dragged.
TEST_F(LevelEditorTest, ADragShowsInTheDialogAndATypedYKeepsTheDraggedX) {
    start();
    enter();
    gui::EditorDialog* dialog = gui::current_editor_dialog();
    ASSERT_NE(dialog, nullptr);
    const Point at = free_point();
    click(at);
    ASSERT_NE(editor().selected(), nullptr);
    const PointF added = editor().selected()->m_positions[0].m_point;
    const auto shown = [&](const char* field) { return std::stof(dialog->field_text(field)); };
    EXPECT_EQ(shown("x"), added.x);

    driver->mouse_button(at.x, at.y, SDL_BUTTON_LEFT, true);
    driver->step();
    driver->mouse_move(at.x + 40, at.y + 10);
    driver->step();
    driver->mouse_button(at.x + 40, at.y + 10, SDL_BUTTON_LEFT, false);
    driver->step();
    const PointF dragged = editor().selected()->m_positions[0].m_point;
    ASSERT_EQ(dragged, PointF(added.x + 40, added.y + 10));
    EXPECT_EQ(editor().callbacks().x, dragged.x);
    EXPECT_EQ(editor().callbacks().y, dragged.y);
    EXPECT_EQ(shown("x"), dragged.x);
    EXPECT_EQ(shown("y"), dragged.y);

    dialog->enter("y", std::to_wstring(int(dragged.y) + 7));
    EXPECT_EQ(editor().selected()->m_positions[0].m_point, PointF(dragged.x, float(int(dragged.y) + 7)));
}

TEST_F(LevelEditorTest, PickRadiusIsSixAtThreeAndTenAtTen) {
    start(true, "10");
    EXPECT_EQ(gui::EditorInterface::pick_radius(), 10.0f);
    driver.reset();
    start(true, "3");
    EXPECT_EQ(gui::EditorInterface::pick_radius(), 6.0f);

    enter();
    // Two places at the same distance from the click: the first is taken;
    // one just outside the radius is not taken at all.
    const Point at = free_point();
    const float x = float(at.x), y = float(at.y);
    replace_places({logic::Place(100, logic::Position(0, 0, plane_point(x + 4, y), 1, true)),
                    logic::Place(101, logic::Position(0, 0, plane_point(x - 4, y), 1, true))});
    click(at);
    ASSERT_NE(editor().selected(), nullptr);
    EXPECT_EQ(editor().selected()->m_id, 100);

    // At 6.5 (beyond 6) a new place comes.
    replace_places({logic::Place(102, logic::Position(0, 0, plane_point(x + 6.5f, y), 1, true))});
    click(at);
    EXPECT_EQ(editor().places().size(), 2u);
    EXPECT_EQ(editor().selected(), &editor().places().back());
}

TEST_F(LevelEditorTest, DeleteAndPressesSnapshotAndErasedPlacesLeaveNoRenderer) {
    start();
    enter();
    PlacesWithUndo& doc = editor().document();
    // Delete without a selection: a snapshot, nothing else.
    const std::size_t states = doc.state_count();
    const std::size_t count = editor().places().size();
    key(SDL_SCANCODE_DELETE);
    EXPECT_EQ(doc.state_count(), states + 1);
    EXPECT_EQ(editor().places().size(), count);

    // A press far from the selected place still snapshots and drags nothing
    // (in the corners mode a click neither selects nor adds).
    const Point at = free_point();
    click(at);  // adds and selects
    ASSERT_NE(editor().selected(), nullptr);
    editor().set_obj_edit_mode(gui::EditorInterface::texture_corners);
    const std::size_t before_press = doc.state_count();
    driver->mouse_button(at.x + 200, at.y, SDL_BUTTON_LEFT, true);
    driver->step();
    EXPECT_EQ(editor().dragged(), nullptr);
    EXPECT_EQ(doc.state_count(), before_press + 1);
    driver->mouse_button(at.x + 200, at.y, SDL_BUTTON_LEFT, false);
    driver->step();
    editor().set_obj_edit_mode(gui::EditorInterface::move_places);

    // Delete: the place's renderer lets go of it and the desktop drops it.
    click(at);
    logic::Place* selected = editor().selected();
    ASSERT_NE(selected, nullptr);
    const boost::weak_ptr<gui::PlaceRenderer> renderer = editor().renderer_of(selected);
    ASSERT_FALSE(renderer.expired());
    key(SDL_SCANCODE_DELETE);
    EXPECT_EQ(editor().selected(), nullptr);
    if (auto alive = renderer.lock()) {
        EXPECT_EQ(alive->place(), nullptr);
        EXPECT_TRUE(alive->is_finished());
    }
    driver->steps(3);  // frames drawn after the erase read no freed place
    EXPECT_TRUE(renderer.expired());

    // Undo replaces every place: the old renderers are detached first.
    std::vector<boost::weak_ptr<gui::PlaceRenderer>> old;
    for (logic::Place& place : editor().places()) old.push_back(editor().renderer_of(&place));
    key(SDL_SCANCODE_Z);
    driver->steps(3);
    for (const auto& weak : old) EXPECT_TRUE(weak.expired());
    EXPECT_EQ(editor().renderer_count(), editor().places().size());
}

TEST_F(LevelEditorTest, ANewPlaceIsInFrontOfTheDynamicObjectsStatesAndBindsTheOneUnderTheMouse) {
    start();
    enter();
    // Without places only the dynamic objects' states (the chest's and the
    // casket's) count.
    std::int32_t deepest = -1;
    ASSERT_NE(the_game().level_marking().dyn_obj_desc("chest"), nullptr);
    for (const logic::DynObjDesc& desc : the_game().level_marking().dyn_objs())
        for (const logic::DynObjState& state : desc.states)
            if (state.position.m_plane == 0) deepest = std::max(deepest, state.position.m_level);
    ASSERT_GE(deepest, 0);
    replace_places({});
    const Point at = free_point();
    click(at);
    ASSERT_EQ(editor().places().size(), 1u);
    EXPECT_EQ(editor().places().front().m_positions[0].m_level, deepest + 1);

    // On the chest: the place is bound to it, one position per state.
    replace_places({});
    const auto obj = the_game().dyn_obj_by_id("chest").lock();
    ASSERT_TRUE(obj && obj->shape());
    const logic::Shape::Box box = obj->shape()->visible_box();
    std::optional<Point> on_chest;
    for (int y = int(box.min.y) + 2; y < int(box.max.y) && !on_chest; y += 3)
        for (int x = int(box.min.x) + 2; x < int(box.max.x) && !on_chest; x += 3)
            if (x < 1000 && y < 740)
                for (const auto& weak : the_game().objs_at({float(x), float(y)}))
                    if (weak.lock() == obj) on_chest = Point{x, y};
    ASSERT_TRUE(on_chest);
    click(*on_chest);
    ASSERT_EQ(editor().places().size(), 1u);
    const logic::Place& bound = editor().places().front();
    EXPECT_EQ(bound.m_dyn_obj_id, "chest");
    EXPECT_EQ(bound.m_positions.size(), obj->states().size());
}

// A right click in edit mode makes the dynamic object under the mouse
// leave its state; with the differences cursor active, the one under the
// mirrored point in the other picture too.
TEST_F(LevelEditorTest, ARightClickActivatesTheDynamicObjectUnderTheMirroredPointToo) {
    start();
    enter();
    driver->steps(2);
    // A dynamic object that is not in its last state, and a field point on
    // it, off the editor's panel and dialog.
    boost::shared_ptr<logic::DynamicObj> obj;
    std::optional<Point> on_obj;
    for (int i = 0; i < int(the_game().level_marking().dyn_objs().size()) && !on_obj; ++i) {
        obj = the_game().dyn_obj_at(i).lock();
        if (!obj || obj->is_final_state() || !obj->shape()) continue;
        // The chest waits for its key in play; the editor opens it all the
        // same.
        obj->set_enabled(true);
        const logic::Shape::Box box = obj->shape()->visible_box();
        for (int y = std::max(int(box.min.y) + 2, 60); y < int(box.max.y) && !on_obj; y += 3)
            for (int x = std::max(int(box.min.x) + 2, 0); x < int(box.max.x) && x < 700 && !on_obj; x += 3)
                for (const auto& weak : the_game().objs_at({float(x), float(y)}))
                    if (weak.lock() == obj) on_obj = Point{x, y};
    }
    ASSERT_TRUE(on_obj) << "a dynamic object to activate";
    // The clicked point 300 pixels beside the object's, on no dynamic
    // object. The level's window is the first picture; the second is the
    // same window moved by those 300 pixels (the objects are found through
    // the first window's index wherever it covers them).
    const int shift = on_obj->x >= 360 ? 300 : -300;
    const Point twin{on_obj->x - shift, on_obj->y};
    ASSERT_LT(twin.x, 700);
    for (const auto& weak : the_game().objs_at({float(twin.x), float(twin.y)}))
        ASSERT_FALSE(boost::dynamic_pointer_cast<logic::DynamicObj>(weak.lock())) << "the clicked point is free";
    ASSERT_EQ(the_game().windows().size(), 1u);
    const tovik::math::Rect2F window = the_game().windows().front();
    ASSERT_TRUE(window.contains(PointF(float(twin.x), float(twin.y))));
    ASSERT_TRUE(window.contains(PointF(float(on_obj->x), float(on_obj->y))));
    the_game().set_windows({window, tovik::math::Rect2F(window.x + float(shift), window.y, window.width, window.height)});
    logic::PlayParams differences = the_game().play_params();
    differences.m_play_mode = logic::search_differences;
    the_game().set_play_params(differences);

    const int state = obj->state_index();
    driver->mouse_move(twin.x, twin.y);
    driver->step();
    ASSERT_TRUE(desktop().differences_cursor().is_active());
    ASSERT_EQ(desktop().differences_cursor().mirrored_point(), PointF(float(on_obj->x), float(on_obj->y)));
    driver->mouse_button(twin.x, twin.y, SDL_BUTTON_RIGHT, true);
    driver->step();
    driver->mouse_button(twin.x, twin.y, SDL_BUTTON_RIGHT, false);
    driver->step();
    EXPECT_TRUE(obj->state_index() != state || obj->status().phase != logic::DynamicObj::Status::at_rest)
        << "the object in the other picture left its state";
}

TEST_F(LevelEditorTest, TheRightButtonDragsTheSelectedPlacesShadow) {
    start();
    enter();
    auto it = std::find_if(editor().places().begin(), editor().places().end(),
                           [&](const logic::Place& p) { return !p.m_shadow_name.empty(); });
    ASSERT_NE(it, editor().places().end()) << "a marked place with a shadow";
    editor().select_place(it);
    const logic::Position& at = it->position(the_game());
    const PointF top_left = shadow_top_left(the_game(), at, it->m_shadow_name, it->m_shadow_offset);
    const auto image = desktop().image_cache().shadow_image(it->m_shadow_name);
    ASSERT_TRUE(image && image->width > 4 && image->height > 4);
    const PointF offset = it->m_shadow_offset;
    const std::size_t states = editor().document().state_count();
    const Point press{int(top_left.x) + 2, int(top_left.y) + 2};
    driver->mouse_button(press.x, press.y, SDL_BUTTON_RIGHT, true);
    driver->step();
    EXPECT_TRUE(editor().dragging_shadow());
    EXPECT_EQ(editor().document().state_count(), states + 1);
    driver->mouse_move(press.x + 10, press.y + 5);
    driver->step();
    driver->mouse_button(press.x + 10, press.y + 5, SDL_BUTTON_RIGHT, false);
    driver->step();
    EXPECT_FALSE(editor().dragging_shadow());
    EXPECT_EQ(it->m_shadow_offset, PointF(offset.x + 10, offset.y + 5));
}

TEST_F(LevelEditorTest, PlacesOfAnotherLevelForgetTheSnapshots) {
    start();
    enter();
    click(free_point());
    ASSERT_TRUE(editor().document().can_undo());
    // The same level keeps them.
    editor().reload_places();
    EXPECT_TRUE(editor().document().can_undo());
    // Another level's places must not be undone into this one.
    const gui::LevelInfo here = desktop().level_info();
    desktop().set_level_info(gui::LevelInfo(tovik::StrDup(std::string("0_1")), "level2"));
    editor().reload_places();
    EXPECT_FALSE(editor().document().can_undo());
    desktop().set_level_info(here);
}

TEST_F(LevelEditorTest, TheMaskBrushRaisesAndLowersTheSelectedMaskAlongItsStroke) {
    start();
    enter();
    // Two marked places with objects: the target gets a mask cut from the
    // source's picture, which lies away from the field's scrolling edges.
    auto with_object = [&](auto from, bool mid_field) {
        return std::find_if(from, editor().places().end(), [&](const logic::Place& p) {
            if (p.obj_name().empty() || !p.m_dyn_obj_id.empty() || p.position(the_game()).m_plane != 0) return false;
            const float x = position_on_field(the_game(), p.position(the_game())).x;
            return !mid_field || (x > 260 && x < 700);
        });
    };
    const auto source = with_object(editor().places().begin(), true);
    ASSERT_NE(source, editor().places().end());
    auto target = with_object(editor().places().begin(), false);
    if (target == source) target = with_object(std::next(source), false);
    ASSERT_NE(target, editor().places().end());
    editor().select_place(target);
    editor().set_obj_edit_mode(gui::EditorInterface::mask_source);
    const PointF source_at = position_on_field(the_game(), source->position(the_game()));
    driver->mouse_move(int(source_at.x), int(source_at.y));
    driver->step();
    ASSERT_EQ(editor().nearest_place(), source) << "the source place is the nearest at its point";
    editor().on_field_click();
    core::ObjsDataReader& reader = driver->screens().session_controller()->session()->objects_data();
    const auto mask = reader.mask(target->obj_name());
    ASSERT_TRUE(mask) << target->obj_name();
    ASSERT_TRUE(mask->source_image());
    ASSERT_EQ(mask->crop_x(), 0);  // expanded while editing
    // The byte of the mask under a field point of plane 0.
    auto byte_at = [&](int fx, int fy) -> int {
        const PointF p = plane_point(float(fx), float(fy));
        const int x = int(p.x) - int(mask->image_position().x), y = int(p.y) - int(mask->image_position().y);
        if (x < 0 || y < 0 || x >= int(mask->crop_width()) || y >= int(mask->crop_height())) return -1;
        return mask->mask()[std::size_t(y) * mask->crop_width() + std::size_t(x)];
    };
    // A stroke inside the mask's picture (its top left at the source
    // place's point), left to right.
    const Point from{int(source_at.x) + 5, int(source_at.y) + 5};
    ASSERT_GE(byte_at(from.x, from.y), 0);
    ASSERT_GE(byte_at(from.x + 12, from.y), 0);
    editor().set_obj_edit_mode(gui::EditorInterface::paint_mask);
    editor().set_brush_size(5.0f);
    const int below = byte_at(from.x + 6, from.y + 8);
    ASSERT_GE(below, 0);
    // The button held from `from` to 12 pixels right of it.
    const auto stroke = [&](int button) {
        driver->mouse_move(from.x, from.y);
        driver->step();
        driver->mouse_button(from.x, from.y, button, true);
        driver->step();
        driver->mouse_move(from.x + 12, from.y);
        driver->step();
        driver->mouse_button(from.x + 12, from.y, button, false);
        driver->step();
    };
    stroke(SDL_BUTTON_LEFT);
    // The core of the brush raises every byte along the line to 255.
    for (int x = from.x; x <= from.x + 12; ++x) EXPECT_EQ(byte_at(x, from.y), 255) << x;
    // Beyond the brush's radius nothing changed.
    EXPECT_EQ(byte_at(from.x + 6, from.y + 8), below);

    // The right button lowers them: 255 - 255 at the core.
    stroke(SDL_BUTTON_RIGHT);
    for (int x = from.x; x <= from.x + 12; ++x) EXPECT_EQ(byte_at(x, from.y), 0) << x;
}

TEST_F(LevelEditorTest, ACornerWinsOverTheMidpointOfItsSide) {
    start();
    enter();
    const Point at = free_point();
    click(at);
    logic::Place* place = editor().selected();
    ASSERT_NE(place, nullptr);
    ASSERT_TRUE(place->obj_name().empty());  // the anchor is the point itself
    auto& params = place->m_positions[0].m_params;
    params.corner(0) = {0, 0};
    params.corner(1) = {6, 0};
    params.corner(2) = {6, 6};
    params.corner(3) = {0, 6};
    editor().set_obj_edit_mode(gui::EditorInterface::texture_corners);
    // (at + (2, 0)): corner 0 at distance 2, the midpoint of side 0 at 1.
    driver->mouse_button(at.x + 2, at.y, SDL_BUTTON_LEFT, true);
    driver->step();
    auto* handle = dynamic_cast<gui::MoveablePoint_TextureCorner*>(editor().dragged().get());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->index(), 0u);
    driver->mouse_button(at.x + 2, at.y, SDL_BUTTON_LEFT, false);
    driver->step();
    // On a larger quad the midpoint of side 1 (40, 20) alone is near.
    params.corner(1) = {40, 0};
    params.corner(2) = {40, 40};
    params.corner(3) = {0, 40};
    driver->mouse_button(at.x + 41, at.y + 22, SDL_BUTTON_LEFT, true);
    driver->step();
    handle = dynamic_cast<gui::MoveablePoint_TextureCorner*>(editor().dragged().get());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->index(), 5u);
    driver->mouse_button(at.x + 41, at.y + 22, SDL_BUTTON_LEFT, false);
    driver->step();
}

TEST_F(LevelEditorTest, PlanesStayInRangeAndClicksOutsideWindowZeroDoNothing) {
    start();
    enter();
    ASSERT_EQ(the_game().planes().size(), 2u);
    key(SDL_SCANCODE_MINUS);
    EXPECT_EQ(editor().plane(), 0);
    key(SDL_SCANCODE_EQUALS);
    EXPECT_EQ(editor().plane(), 1);
    key(SDL_SCANCODE_EQUALS);
    EXPECT_EQ(editor().plane(), 1);
    key(SDL_SCANCODE_MINUS);
    EXPECT_EQ(editor().plane(), 0);

    // With window 0 only on the left half, a click on the right adds and
    // selects nothing.
    the_game().set_windows({tovik::math::Rect2F(0, 0, 400, 768), tovik::math::Rect2F(400, 0, 624, 768)});
    const std::size_t count = editor().places().size();
    click({700, 300});
    EXPECT_EQ(editor().places().size(), count);
    EXPECT_EQ(editor().selected(), nullptr);
}

TEST_F(LevelEditorTest, KeysWaitWhileAPanelFieldHasTheFocusAndAFieldClickGivesThemBack) {
    start();
    enter();
    const Point at = free_point();
    click(at);
    ASSERT_EQ(editor().selected() != nullptr, true);
    PlacesWithUndo& doc = editor().document();
    ASSERT_FALSE(doc.on_state());
    // A text field of the panel takes the keyboard focus.
    tovik::kiln::Control field(editor(), "");
    Kiln::WidgetManager* widgets = desktop().screen_system().widget_manager();
    ASSERT_NE(widgets, nullptr);
    widgets->set_focus(field.widget());
    ASSERT_TRUE(editor().has_focus());
    key(SDL_SCANCODE_Z);
    EXPECT_FALSE(doc.on_state()) << "no undo while the field has the focus";
    // A click on the field gives the keys back.
    editor().set_obj_edit_mode(gui::EditorInterface::texture_corners);
    click({at.x + 300, at.y});
    EXPECT_FALSE(editor().has_focus());
    key(SDL_SCANCODE_Z);
    EXPECT_TRUE(doc.on_state());
}

TEST_F(LevelEditorTest, LeavingWithPlacesThatCannotFillTheLevelWarns) {
    start();
    enter();
    while (!editor().places().empty()) {
        editor().select_place(editor().places().begin());
        editor().delete_place();
    }
    key(SDL_SCANCODE_F4);
    EXPECT_EQ(the_game().mode(), logic::Game::mode_play);
    ASSERT_EQ(driver->app().boxes.size(), 1u);
    EXPECT_EQ(driver->app().boxes[0].first, "Error");
    EXPECT_EQ(driver->app().boxes[0].second,
              platform::utf8_to_cp1251(
                  "Алгоритм авторазметки не всегда сможет заполнить уровень в соответствии с заданием"));
    // The places are kept all the same.
    EXPECT_TRUE(the_game().level_marking().places().empty());
}

}  // namespace

namespace {

// A click on the dialog of values is the dialog's: the field under it takes
// the keyboard focus, and no place is added or picked on the field beneath.
TEST_F(LevelEditorTest, AClickOnTheDialogStaysOnTheDialog) {
    start();
    enter();
    gui::EditorDialog* dialog = gui::current_editor_dialog();
    ASSERT_NE(dialog, nullptr);
    tovik::kiln::EditBox* box = dialog->field_box("place_value");
    ASSERT_NE(box, nullptr);
    const Kiln::Point at = box->absolute_position();
    ASSERT_EQ(tovik::math::rect_index_at(the_game().windows(), PointF(float(at.x + 5), float(at.y + 5))), 0)
        << "the dialog lies over the field's window";
    const std::size_t count = editor().places().size();
    click({at.x + 5, at.y + 5});
    EXPECT_EQ(editor().places().size(), count) << "no place added under the dialog";
    EXPECT_EQ(editor().selected(), nullptr);
    EXPECT_TRUE(editor().has_focus()) << "the field keeps the focus it took";
}

}  // namespace
