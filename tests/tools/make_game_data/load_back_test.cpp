// The game's data loads through the game's own readers: the objects data
// with its masks, every picture, shadow, icon and part, and each level with
// its marking; and it keeps the promises the play relies on.
#include <cmath>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "Core/campaign_base.h"
#include "Core/foul.h"
#include "Core/mask_data.h"
#include "Core/objs_data_reader.h"
#include "Core/trophy.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/memory_image.h"
#include "logic/contour.h"
#include "logic/dynamic_obj.h"
#include "logic/bonus_objs.h"
#include "platform/text.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/shape.h"
#include "tovik/stream_buf.h"
#include "logic/game_creator.h"
#include "logic/level_marking.h"
#include "logic/necessary_objects.h"
#include "logic/tasks_list_groups.h"
#include "logic/tasks_list_pairs.h"
#include "logic/tasks_list_titles.h"
#include "platform/crt_rand.h"
#include "tests/logic/stream_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/config_store.h"
#include "tovik/log.h"
#include "tovik/xml_reader.h"
#include "tools/make_game_data/hud_art.h"
#include "tools/make_game_data/marking.h"

namespace fs = std::filesystem;
namespace logic = tovik::game::logic;
namespace core = tovik::game::core;

namespace {

// What the game creator gives the level loading, answered from the real
// objects data reader: dynamic objects and their states read into the
// objects data, image parameters from the pictures.
class ReaderCreator : public logic::GameCreator {
public:
    // Keeps a reference to the reader, and the functions handed out below capture this object.
    // Both must therefore outlive the game that uses them, which is why the tests declare reader,
    // creator and game in that order.
    ReaderCreator(core::ObjsDataReader& reader, std::string level) : m_reader(reader), m_level(std::move(level)) {}

    // There is no mission, and the functions for added, removed and detached objects are left
    // empty, as these tests have no screen to tell.
    boost::shared_ptr<logic::Mission> create_mission() override { return {}; }
    ObjAddedFunc obj_added_func() override { return {}; }
    ObjRemovedFunc obj_removed_func() override { return {}; }
    ObjDetachedFunc obj_detached_func() override { return {}; }
    ActionFunc action_func() override {
        return [this](boost::shared_ptr<logic::GameAction> action) { actions.push_back(action->id()); };
    }
    // The cursor stands nowhere and no object has a hit shape.
    CursorFunc cursor_func() override {
        return [] { return logic::PointF(-1, -1); };
    }
    ShapeFunc shape_func() override {
        return [](const logic::MaterialObj*) { return boost::shared_ptr<logic::Shape>(); };
    }
    // Gives the pivot as a fraction of a single frame. A junction point at x 32 in a frame 64 wide
    // becomes 0.5. The size has to be filled in first because the pivot divides by it, and a frame
    // without size would give no usable pivot.
    ImageParamsFunc image_params_func() override {
        return [this](const std::string& name) {
            logic::ImageParams params;
            const auto size = m_reader.frame_size(name);
            const auto& presentation = m_reader.objs_data().presentation(name);
            params.m_width = float(size.width);
            params.m_height = float(size.height);
            params.m_pivot_x = presentation->junction_point.x / params.m_width;
            params.m_pivot_y = presentation->junction_point.y / params.m_height;
            return params;
        };
    }
    // Loads the file anew on each call and lets the reader add the state to its objects data. The
    // returned string is the reader's answer; a file that does not load gives an empty one.
    DynObjStateFunc dyn_obj_state_func() override {
        return [this](const std::string& name, const std::string& file, const std::string& path) {
            tovik::kiln::XmlReader xml;
            return xml.load(file) ? m_reader.add_dyn_obj_state(name, xml, path) : std::string();
        };
    }
    DynObjFunc dyn_obj_func() override {
        return [this](const std::string& file, const std::string& path) {
            tovik::kiln::XmlReader xml;
            return xml.load(file) ? m_reader.read_dyn_obj(xml, path) : std::string();
        };
    }
    // Same pattern as for dynamic objects, with the reader's call for static ones. The object
    // stays in the reader's data after the XML is gone.
    StaticObjFunc static_obj_func() override {
        return [this](const std::string& file, const std::string& path) {
            tovik::kiln::XmlReader xml;
            return xml.load(file) ? m_reader.read_static_obj(xml, path) : std::string();
        };
    }
    logic::ObjsDataManager objs_data_manager() override { return m_reader.objs_data(); }
    logic::CampaignProgressData* campaign_data() override { return nullptr; }
    // The level's path without an extension, the same text that the tests pass to
    // read_level_objs() and to the marking's open().
    std::string level_file() override { return m_level; }

    std::vector<int> actions;

private:
    core::ObjsDataReader& m_reader;
    std::string m_level;
};

// The game's skins (the data's common skin, a bare language skin) and the
// program folder of the build's data as the working folder.
class LoadBack : public skin_test::SkinFixture {
protected:
    // Points the skins, the configuration and the working folder at the build's data. The
    // threshold for visible pixels is reset here and again in TearDown, so a value left by one
    // test does not reach the next.
    void SetUp() override {
        skin_test::use_skins(std::string(KILN_GAME_DATA_DIR) + "/common_skin.xml", dir, resources);
        logic::reset_visible_pixel_threshold();
        // The game's own folder names, as the configuration gives them.
        set_config("data/@objects_folder", "data\\Logic\\Objects");
        // Backslashes and capitals are kept here, while the tests name their own paths in lower
        // case with forward slashes, so the loading meets both spellings.
        set_config("data/@objects_images_folder", "data\\Gui\\Objects");
        set_config("debug/@cheating", "0");
        // The paths begin with "data/", so the working folder has to be the parent of the data
        // folder and not the folder itself.
        cwd = std::make_unique<kiln_test::ScopedCwd>(fs::path(KILN_GAME_DATA_DIR).parent_path().string());
    }
    // Goes back to the old working folder first, then drops both skins before their file names are
    // cleared, so no skin is left from this data.
    void TearDown() override {
        cwd.reset();
        logic::reset_visible_pixel_threshold();
        tovik::kiln::reset_language_skin();
        tovik::kiln::reset_common_skin();
        tovik::kiln::set_common_skin_file("");
        tovik::kiln::set_language_skin_file("");
    }

    // Setting the value and binding belong together: bind_all() follows at once so that settings
    // bound to the configuration take the new value. The value outlasts the call, so a test that
    // changes a key for one case has to put it back.
    static void set_config(const std::string& key, const std::string& value) {
        tovik::kiln::app_config().set<std::string>(key, value);
        tovik::kiln::app_config().bind_all();
    }

    // The reader after the start-up reading, which must log nothing.
    std::unique_ptr<core::ObjsDataReader> loaded_reader() {
        // The reader is built before the capture starts, so the check covers what reload() logs. A
        // message fails the test without stopping it, and the reader is still returned.
        auto reader = std::make_unique<core::ObjsDataReader>();
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        reader->reload(true);
        EXPECT_EQ(errors.text(), "");
        return reader;
    }

    // Held by pointer so that TearDown can end it at a chosen moment, ahead of the skins.
    std::unique_ptr<kiln_test::ScopedCwd> cwd;
};

// Cuts the coordinates to whole pixels, so (31.9, 4.2) reads column 31 of row 4. There is no
// bounds check; callers make sure that the point lies in the picture. In a strip, a y below the
// frame height reads the first frame.
std::uint32_t pixel(Kiln::MemoryImage& image, float x, float y) {
    return image.pixels()[std::size_t(int(y)) * std::size_t(image.width) + std::size_t(int(x))];
}

}  // namespace

TEST_F(LoadBack, ObjectsPicturesShadowsIconsAndPartsAllLoad) {
    auto reader = loaded_reader();
    const auto data = reader->data();
    // Stays open to the end of the test, so an error logged by one of the loads below shows up in
    // the last check even when a picture came back.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());

    for (const auto& [name, presentation] : data->presentations) {
        auto image = reader->object_image(name, true);
        ASSERT_TRUE(image) << name;
        // Has to be fatal, as the row count is the divisor in the next two lines.
        ASSERT_GT(presentation->num_rows, 0u) << name;
        // A strip 512 high with 8 rows gives frames of 64. At 516 the remainder is 4 and the
        // frames would drift against the picture.
        EXPECT_EQ(image->height % int(presentation->num_rows), 0) << name;
        const int frame_height = image->height / int(presentation->num_rows);
        // Every junction point of a drawn picture lies on a visible pixel.
        auto* memory = dynamic_cast<Kiln::MemoryImage*>(image.get());
        // The pixel check needs direct access to the pixels, so a picture of another class stops
        // the test here instead of being used as null.
        ASSERT_TRUE(memory) << name;
        const auto& j = presentation->junction_point;
        // Checked before the pixel is read. The upper bounds are strict: in a picture 64 wide, x
        // 63.5 passes and x 64 would already belong to the next row.
        ASSERT_TRUE(j.x >= 0 && j.y >= 0 && j.x < float(image->width) && j.y < float(frame_height))
            << name;
        EXPECT_TRUE(logic::is_visible_pixel(pixel(*memory, j.x, j.y), 0.0f)) << name;
        // A light source names two more pictures, its flame and its glow. Both are loaded as
        // object pictures, so a wrong name in either fails here.
        if (presentation->light_source) {
            EXPECT_TRUE(reader->object_image(presentation->light_source->fire_presentation, true)) << name;
            EXPECT_TRUE(reader->object_image(presentation->light_source->lighting_image, true)) << name;
        }
    }
    for (const auto& [name, shadow] : data->shadows) EXPECT_TRUE(reader->shadow_image(name, true)) << name;

    // Every object the tasks can ask for has its icon and its part.
    int findable = 0;
    // Goes through the objects a random choice may take and looks up icon and part by the name of
    // the presentation, not of the object.
    for (const auto& [name, obj] : data->objects) {
        if (!obj->randomable()) continue;
        const std::string shown = obj->presentation_name();
        EXPECT_TRUE(reader->representation_exists(shown, logic::PresentationData::representation_icon)) << shown;
        EXPECT_TRUE(reader->representation_exists(shown, logic::PresentationData::representation_part)) << shown;
        ++findable;
    }
    // Without a lower bound the loop would also pass on data with no such object.
    EXPECT_GE(findable, 30);
    EXPECT_EQ(errors.text(), "");
}

TEST_F(LoadBack, TheContentHasPairsKeyFamiliesAndItsSpecialObjects) {
    auto reader = loaded_reader();
    const logic::ObjsDataManager objs = reader->objs_data();
    const auto data = reader->data();

    // At least 12 titles, each with two objects a task can choose.
    std::set<std::string> titles;
    // The set keeps each title once. Items are left out because a task does not ask for them, and
    // objects without a title share the empty key, which is erased below.
    for (const auto& [name, obj] : data->objects)
        if (obj->randomable() && !obj->item()) titles.insert(objs.title_key(name));
    titles.erase("");
    EXPECT_GE(titles.size(), 12u);
    // Searching for pairs by title needs two objects for an entry, so a title with a single object
    // could not be used there.
    for (const std::string& title : titles) EXPECT_GE(objs.objs_by_title_key(title, true, true).size(), 2u) << title;

    // Overlapping key families.
    auto count = [&](std::initializer_list<const char*> keys) {
        // Gathers the given keys in one holder and counts the objects found for it. Two keys
        // together are held to 2 objects where a single family is held to 4, as they measure the
        // overlap.
        logic::KeysHolder holder;
        for (const char* k : keys) holder.add(k);
        return objs.objs_by_keys(holder, true, true).size();
    };
    for (const char* family : {"metal", "round", "glass"}) EXPECT_GE(count({family}), 4u) << family;
    EXPECT_GE(count({"metal", "round"}), 2u);
    EXPECT_GE(count({"glass", "round"}), 2u);

    // The torch every player holds lights the lamp and the candlestick.
    ASSERT_TRUE(objs.exist("torch") && objs.exist("lamp") && objs.exist("candlestick") && objs.exist("candle"));
    EXPECT_TRUE(objs.obj_data("torch")->item());
    logic::KeysHolder fire;
    fire.add("fire");
    EXPECT_TRUE(objs.obj_data("torch")->contain_keys(objs, fire));
    const auto lamp = objs.presentation(objs.presentation_name("lamp"));
    ASSERT_TRUE(lamp->light_source);
    // The same word as the torch's key above; were the two to differ, the torch could not light
    // the lamp.
    EXPECT_EQ(lamp->light_source->turn_on_obj_key, "fire");
    EXPECT_FALSE(lamp->takeable);

    // The one-state compound that names the special objects.
    const auto candlestick = boost::dynamic_pointer_cast<logic::CompoundObjData>(objs.obj_data("candlestick"));
    // The cast gives null when the data declares the candlestick as another kind of object, so it
    // is checked before the states are read. Its one state takes the candle and shows a picture
    // that is itself a light source waiting for fire.
    ASSERT_TRUE(candlestick);
    ASSERT_EQ(candlestick->states().size(), 1u);
    EXPECT_EQ(candlestick->states()[0].item_obj_name, "candle");
    const auto lit = objs.presentation(candlestick->states()[0].presentation);
    ASSERT_TRUE(lit->light_source);
    EXPECT_EQ(lit->light_source->turn_on_obj_key, "fire");

    // The animated music box makes its tune appear, a static object.
    const auto box = boost::dynamic_pointer_cast<logic::AnimatedObjData>(objs.obj_data("music_box"));
    ASSERT_TRUE(box);
    ASSERT_FALSE(box->state_list().states.empty());
    // A reference into the list, taken after the check that the list has a state.
    const auto& first = box->state_list().states[0];
    EXPECT_FALSE(first.animation.empty());
    ASSERT_TRUE(objs.exist(first.obj_new_name));
    EXPECT_EQ(objs.obj_data(first.obj_new_name)->kind(), logic::ObjData::kind_static);

    // The scale file doubles the gems' junction points.
    EXPECT_EQ(reader->scalings().at("gem_ruby.png"), 2.0f);
    // The value after scaling: 16 in the unscaled picture times 2.0 gives 32.
    EXPECT_EQ(objs.presentation("gem_ruby.png")->junction_point.x, 32.0f);

    // The vase cut out of the study's wall.
    const auto vase = reader->mask("mask_vase");
    ASSERT_TRUE(vase);
    ASSERT_TRUE(vase->mask_image());
    EXPECT_GT(vase->crop_width(), 40u);
    // The junction point is measured in the cropped mask picture, so it is read there without
    // adding the crop's place on the wall.
    const auto& j = objs.presentation("mask_vase")->junction_point;
    EXPECT_TRUE(logic::is_visible_pixel(pixel(*vase->mask_image(), j.x, j.y), 0.0f));
}

TEST_F(LoadBack, EveryLevelOpensWithItsMarkingAndNeedsNoRepair) {
    auto reader = loaded_reader();
    for (const char* name : {"level1", "level2", "level3", "dialogs/meadow"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("data/logic/levels/") + name;
        // The level's own objects have to be in the reader before the marking opens, because the
        // marking refers to them by name.
        reader->read_level_objs(path);
        ReaderCreator creator(*reader, path);
        logic::Game game;
        game.take_creator(creator);
        logic::LevelMarking& marking = game.level_marking();
        {
            // The inner block ends the capture right after opening, so later messages do not count
            // against the marking.
            tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
            marking.open(game, path, true);
            EXPECT_EQ(errors.text(), "");
        }
        // Taken after opening, which reads the level's dynamic objects into the reader through the
        // creator.
        const logic::ObjsDataManager objs = reader->objs_data();
        const auto& places = marking.places();
        EXPECT_GE(places.size(), 25u);
        EXPECT_LE(places.size(), 40u);
        EXPECT_FALSE(marking.play_params().empty());
        EXPECT_GT(marking.prize(), 0);
        EXPECT_GT(marking.result_default(), 0);

        // The box of one position in its plane, kept so that later positions can be tested against
        // it.
        struct Quad {
            int window, plane;
            float x0, y0, x1, y1;
        };
        const std::vector<game_data::ScreenRect> panel =
            game_data::covered_by_interface(KILN_GAME_DATA_DIR, game_data::panel_width, game_data::panel_height);
        // One rectangle is expected, with its top at row 640; the check below holds findable
        // places above it.
        ASSERT_EQ(panel.size(), 1u);
        EXPECT_EQ(panel[0].y0, 640.0f);
        std::vector<Quad> quads;
        for (const logic::Place& place : places) {
            ASSERT_FALSE(place.m_positions.empty());
            // A place without an object name is filled by the random choice and counts as
            // findable. A named object counts when its presentation can be taken.
            bool findable = true;
            if (place.m_obj_name.empty()) {
                // Some object a random choice may take fits the place.
                EXPECT_FALSE(objs.objs_by_keys(place.m_keys, true, true).empty()) << "place " << place.m_id;
            } else {
                ASSERT_TRUE(objs.exist(place.m_obj_name)) << place.m_obj_name;
                findable = objs.presentation(objs.presentation_name(place.m_obj_name))->takeable;
            }
            // Places on a dynamic object hold decoration only.
            if (!place.m_dyn_obj_id.empty()) {
                EXPECT_FALSE(findable) << "place " << place.m_id;
            }
            // Decoration may lie under the panel or overlap other places, so the checks below
            // leave it out.
            if (!findable) continue;
            for (const logic::Position& p : place.m_positions) {
                const auto& c = p.m_params.m_corners;
                // Corners are offsets from the position's point, and 0 and 2 lie opposite each
                // other. A point at (100, 200) with corners (-20, -30) and (20, 30) gives the box
                // from (80, 170) to (120, 230).
                const Quad q{p.m_window, p.m_plane, p.m_point.x + c[0].x, p.m_point.y + c[0].y, p.m_point.x + c[2].x,
                             p.m_point.y + c[2].y};
                // Clear of the play's panel: the planes scroll sideways only,
                // so a place's lowest screen row is its window's top plus
                // its own lowest row.
                const auto& window = marking.windows().at(std::size_t(p.m_window));
                // Equal heights mean that the plane cannot scroll up or down; the sum for the
                // lowest row below is valid only then.
                ASSERT_EQ(marking.planes().at(std::size_t(p.m_plane)).height, window.height);
                // Looks at all four corners because in a turned picture any of them can be the
                // lowest. With the window at 0 and the point at 600, a corner at 30 ends at 630
                // and passes, one at 50 ends at 650 and fails.
                float bottom = 0;
                for (const auto& corner : c) bottom = std::max(bottom, p.m_point.y + corner.y);
                // The panel matters for a window that shares screen columns with it. The whole
                // width of the window is tested, since scrolling can bring a place to any column.
                for (const game_data::ScreenRect& r : panel)
                    if (float(window.x) < r.x1 && r.x0 < float(window.x + window.width)) {
                        EXPECT_LE(float(window.y) + bottom, r.y0) << "place " << place.m_id << " lies under the panel";
                    }
                // Boxes collide when they share window and plane and overlap in both directions;
                // touching edges are allowed. The new box is added after this loop, so it is never
                // compared with itself, but it is compared with other positions of the same place.
                for (const Quad& o : quads)
                    EXPECT_FALSE(o.window == q.window && o.plane == q.plane && q.x0 < o.x1 && o.x0 < q.x1 &&
                                 q.y0 < o.y1 && o.y0 < q.y1)
                        << "place " << place.m_id << " overlaps another findable place";
                quads.push_back(q);
            }
        }

        if (std::string(name) == "level1") {
            ASSERT_EQ(marking.windows().size(), 1u);
            ASSERT_FALSE(marking.planes().empty());
            EXPECT_EQ(marking.planes()[0].width, 1280);
            // The chest is locked and its key is key_gold, so that key must be marked in the level
            // or the play's necessary action could not be done.
            bool key_marked = false;
            for (const logic::Place& place : places) key_marked = key_marked || place.m_obj_name == "key_gold";
            EXPECT_TRUE(key_marked);
            const logic::DynObjDesc* chest = marking.dyn_obj_desc("chest");
            ASSERT_TRUE(chest);
            EXPECT_TRUE(chest->locked);
            EXPECT_EQ(chest->key_name, "key_gold");
            bool separate = false;
            for (const auto& state : chest->states) separate = separate || state.separate_window;
            EXPECT_TRUE(separate);
            EXPECT_EQ(marking.play_params()[0].m_necessary_action.m_dyn_obj_id, "chest");
        }
        // The search for differences shows two windows, and a place for a random object needs one
        // position for each of them.
        if (std::string(name) == "level3") {
            ASSERT_EQ(marking.windows().size(), 2u);
            for (const logic::Place& place : places) {
                if (place.m_obj_name.empty()) {
                    EXPECT_EQ(place.m_positions.size(), 2u);
                }
            }
        }
    }
}

// What a filling must give the player, whatever the play's mode: every
// entry of its tasks list can be answered by the objects placed. Gives a
// description of the first entry that cannot (empty when all can).
std::string unanswerable_entry(const logic::ObjsDataManager& objs, const logic::LevelFilling& filling) {
    // Multisets, because pairs depend on how many objects share a title and not just on whether
    // there is one.
    std::multiset<std::string> titles, looks;
    std::map<std::string, std::vector<int>> windows;  // object placed -> windows
    // Only what the player sees and can take answers an entry.
    std::vector<logic::ObjPlacement> findable;
    for (const logic::ObjPlacement& placement : filling.objs) {
        // An object that is hidden or cannot be taken is on the level but no help to the player,
        // so it must not count as an answer.
        if (placement.m_position.m_visible && objs.presentation(objs.presentation_name(placement.m_obj_name))->takeable)
            findable.push_back(placement);
    }
    for (const logic::ObjPlacement& placement : findable) {
        titles.insert(objs.title_key(placement.m_obj_name));
        looks.insert(objs.presentation_name(placement.m_obj_name));
        windows[placement.m_obj_name].push_back(placement.m_position.m_window);
    }
    // The class of the list decides what counts as an answer. A null list fails every cast below
    // and ends in "no tasks list".
    const logic::TasksList* list = filling.tasks_list.get();
    if (const auto* t = dynamic_cast<const logic::TasksListTitles*>(list)) {
        for (const std::string& title : t->titles())
            if (!titles.count(title)) return "title " + title;
    } else if (const auto* i = dynamic_cast<const logic::TasksListImages*>(list)) {
        for (const logic::TaskImage& image : i->images())
            if (!looks.count(image.presentation_name)) return "image " + image.presentation_name;
    } else if (const auto* g = dynamic_cast<const logic::TasksListGroups*>(list)) {
        for (const auto& [name, group] : g->groups()) {
            // Counts the placed objects that carry the group's keys. A group wanting 3 with 2 such
            // objects is reported, and so is a group that asks for none.
            std::int32_t carrying = 0;
            for (const logic::ObjPlacement& placement : findable)
                carrying += objs.obj_data(placement.m_obj_name)->contain_keys(objs, group.keys) ? 1 : 0;
            if (group.count <= 0 || carrying < group.count) return "group " + name;
        }
    } else if (const auto* p = dynamic_cast<const logic::TasksListPairs*>(list)) {
        if (p->task_mode() == logic::TasksListPairs::mode_titles) {
            // A title may be listed for more than one pair. Listed twice it has n = 2 and needs 4
            // objects; with 3 the second pair could not be completed.
            std::map<std::string, std::size_t> wanted;
            for (const std::string& title : p->titles()) ++wanted[title];
            for (const auto& [title, n] : wanted)
                if (titles.count(title) < 2 * n) return "pair " + title;
        } else {
            // Twins: the same title and the same keys.
            std::map<std::pair<std::string, std::set<std::string>>, int> twins;
            for (const logic::ObjPlacement& placement : findable) {
                const auto presentation = objs.presentation(objs.presentation_name(placement.m_obj_name));
                const auto& keys = presentation->keys.keys();
                // The keys go through a set, so two objects with the same keys in another order
                // still count as twins.
                ++twins[{presentation->title_key, std::set<std::string>(keys.begin(), keys.end())}];
            }
            int pairs = 0;
            // Rounds down within each look: 5 alike give 2 pairs, and the one left over cannot
            // join a single object of another look.
            for (const auto& entry : twins) pairs += entry.second / 2;
            if (pairs < p->pairs_left()) return "pairs " + std::to_string(p->pairs_left());
        }
    } else if (const auto* d = dynamic_cast<const logic::TasksListDifferences*>(list)) {
        // An object placed once stands in one window alone and is a difference; one placed in
        // windows 0 and 1 is not. The number has to match exactly, as an extra one-sided object
        // would be a difference that the task does not count.
        int one_side = 0;
        for (const auto& [name, list_of_windows] : windows) one_side += list_of_windows.size() == 1 ? 1 : 0;
        if (one_side != d->num_left_differences()) return "differences " + std::to_string(one_side);
    } else {
        return "no tasks list";
    }
    return {};
}

// Every play of every level, generated for many seeds: no two objects share
// a position, the task has its number of entries and every entry can be
// answered on the level, a seed always gives the same filling, and the
// marking check agrees.
TEST_F(LoadBack, EveryPlayFillsItsLevelForEverySeed) {
    auto reader = loaded_reader();
    // Gathered over the three levels; the last check wants as many modes as play_mode_size, so a
    // mode that no level offers fails the test.
    std::set<logic::PlayMode> modes;
    for (const char* name : {"level1", "level2", "level3"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("data/logic/levels/") + name;
        reader->read_level_objs(path);
        ReaderCreator creator(*reader, path);
        logic::Game game;
        game.take_creator(creator);
        logic::LevelMarking& marking = game.level_marking();
        // Opened once for a level and then filled again and again, so a filling must not depend on
        // the ones before it.
        marking.open(game, path, true);
        const logic::ObjsDataManager objs = reader->objs_data();
        for (const logic::PlayParams& play : marking.play_params()) {
            SCOPED_TRACE(play.m_play_mode);
            modes.insert(play.m_play_mode);
            ASSERT_TRUE(play.m_necessary_objects);
            // The rule check looks at the marked places alone. The seeds below then test its
            // verdict against real fillings.
            EXPECT_TRUE(play.m_necessary_objects->check_marking(game, marking.places()));
            // Has to come before generating: generate_objs() is given just the game and finds the
            // play there.
            game.set_play_params(play);
            // Seeds the generator right before each filling, so the seed alone decides the random
            // numbers that it draws.
            const auto generate = [&](std::uint32_t seed) {
                platform::crt_srand(seed);
                return marking.generate_objs(game);
            };
            const std::int32_t num = play.m_necessary_objects->m_num;
            for (std::uint32_t seed = 1; seed <= 200; ++seed) {
                // A new capture for each seed, so that a message is reported with the seed that
                // caused it.
                tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
                const logic::LevelFilling filling = generate(seed);
                ASSERT_TRUE(filling.tasks_list);
                EXPECT_EQ(errors.text(), "") << "seed " << seed;
                EXPECT_EQ(filling.tasks_list->necessary_action(), play.m_necessary_action);
                const logic::TasksList& list = *filling.tasks_list;
                // Each kind of list counts its entries in its own way: pairs and differences by
                // what is left to find, the others by size. Groups are not held to the play's
                // number here; unanswerable_entry() checks them by their own counts.
                if (const auto* p = dynamic_cast<const logic::TasksListPairs*>(&list)) {
                    EXPECT_EQ(p->pairs_left(), num) << "seed " << seed;
                } else if (const auto* d = dynamic_cast<const logic::TasksListDifferences*>(&list)) {
                    EXPECT_EQ(d->num_left_differences(), num) << "seed " << seed;
                } else if (!dynamic_cast<const logic::TasksListGroups*>(&list)) {
                    EXPECT_EQ(list.size(), static_cast<unsigned>(num)) << "seed " << seed;
                }
                // Compares each pair of placements once, as j starts after i.
                for (std::size_t i = 0; i < filling.objs.size(); ++i)
                    for (std::size_t j = i + 1; j < filling.objs.size(); ++j)
                        EXPECT_FALSE(filling.objs[i].m_position == filling.objs[j].m_position)
                            << "seed " << seed << ": " << filling.objs[i].m_obj_name;
                EXPECT_EQ(unanswerable_entry(objs, filling), "") << "seed " << seed;
            }
            // The same seed twice in a row, after 200 other fillings. The lists are compared by
            // the bytes they write, which works for whatever class the play produces.
            const logic::LevelFilling a = generate(77), b = generate(77);
            EXPECT_EQ(a.objs, b.objs);
            EXPECT_EQ(logic_test::written(*a.tasks_list), logic_test::written(*b.tasks_list));
        }
    }
    EXPECT_EQ(modes.size(), static_cast<std::size_t>(logic::play_mode_size));
}

// A game started on each level in each of its modes chooses its objects and
// its task: level 1 by titles (with the chest to open) and in pairs, level 2
// by keys and by pictures, level 3 for differences.
TEST_F(LoadBack, AGameChoosesItsObjectsAndTaskInEveryMode) {
    auto reader = loaded_reader();
    // Each row holds a level, the mode to ask for and a test of the resulting list. A list of the
    // wrong class turns into null in the cast, and the && then gives false without touching it.
    const struct {
        const char* level;
        const char* mode;
        std::function<bool(const logic::TasksList&)> task;
    } cases[] = {
        {"level1", "by_title",
         [](const logic::TasksList& list) {
             const auto* titles = dynamic_cast<const logic::TasksListTitles*>(&list);
             // Eight titles with an output group of six: the list is longer than what it shows at
             // once. The chest is part of the task, so the play's necessary action has reached the
             // list as well.
             return titles && titles->titles().size() == 8 && titles->output_group() == 6 &&
                    titles->necessary_action().m_dyn_obj_id == "chest";
         }},
        {"level1", "search_pairs",
         [](const logic::TasksList& list) {
             const auto* pairs = dynamic_cast<const logic::TasksListPairs*>(&list);
             return pairs && pairs->pairs_left() == 5 && pairs->task_mode() == logic::TasksListPairs::mode_titles;
         }},
        {"level2", "by_keys",
         [](const logic::TasksList& list) {
             const auto* groups = dynamic_cast<const logic::TasksListGroups*>(&list);
             return groups && groups->size() == 3 && groups->output_group() == 3;
         }},
        {"level2", "by_image",
         [](const logic::TasksList& list) {
             // The HUD's list shows the pictures side by side, all five
             // at once.
             const auto* images = dynamic_cast<const logic::TasksListImages*>(&list);
             return images && images->size() == 5 && images->output_group() == 5;
         }},
        {"level3", "search_differences",
         [](const logic::TasksList& list) {
             const auto* differences = dynamic_cast<const logic::TasksListDifferences*>(&list);
             return differences && differences->num_left_differences() == 6;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + c.mode);
        const std::string path = std::string("data/logic/levels/") + c.level;
        reader->read_level_objs(path);
        ReaderCreator creator(*reader, path);
        logic::Game game;
        // The wish has to be set before init(), which chooses the play. It is cleared right after,
        // ahead of the fatal check, so a failure cannot leave it set for another test.
        set_config("debug/@play_mode_prefer", c.mode);
        // A fixed seed makes each run choose the same objects, so a failure can be repeated.
        platform::crt_srand(5);
        game.init(creator);
        set_config("debug/@play_mode_prefer", "");
        ASSERT_TRUE(game.tasks_list());
        EXPECT_TRUE(c.task(*game.tasks_list()));
        std::size_t placed = 0;
        for (const auto& obj : game.objs()) {
            // Objects of another class, such as bonuses, become null here and are not counted.
            const auto material = boost::dynamic_pointer_cast<logic::MaterialObj>(obj);
            if (material && material->data().kind() != logic::ObjData::kind_dynamic) ++placed;
        }
        EXPECT_GE(placed, 6u);  // the background and the task's objects at least
    }
}

// Level 3's play offers all three bonuses, and the common skin prices the
// bought tips and refills the tip charge.
TEST_F(LoadBack, TheThirdLevelOffersTheBonusesAndTheSkinPricesTips) {
    auto reader = loaded_reader();
    const std::string path = "data/logic/levels/level3";
    reader->read_level_objs(path);
    ReaderCreator creator(*reader, path);
    logic::Game game;
    platform::crt_srand(5);
    game.init(creator);  // no sender here: the bonuses hear nothing
    game.flush_erased();
    int bonuses = 0;
    for (const auto& obj : game.objs()) {
        // Bonuses sit among the game's objects, so they are told apart by their class.
        if (dynamic_cast<const logic::BonusObj*>(obj.get())) ++bonuses;
    }
    EXPECT_EQ(bonuses, 3);
    const logic::PlayParams& params = game.play_params();
    EXPECT_EQ(params.m_bonus_group_params->m_group_size, 2u);
    EXPECT_EQ(params.m_bonus_good_clicks_params->m_prizes.size(), 3u);
    EXPECT_EQ(params.m_bonus_without_tips_params->m_score_prize, 150);
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        // Three steps of 0.033 seconds, about a tenth of a second of play, give the bonuses time
        // to look for their objects.
        game.set_started(true);
        for (int i = 0; i < 3; ++i) game.update(0.033f);
        // Looks for one message, which begins with the Russian for "not enough"; other messages do
        // not fail the test. The text is converted because the log holds it in code page 1251.
        EXPECT_EQ(errors.text().find("EXPECT: " + platform::utf8_to_cp1251("Не хватает")), std::string::npos)
            << "the task leaves room for the bonus group";
    }

    // Drops the price table first so that the costs come from this skin, and once more after the
    // checks so that later tests do not see them.
    logic::Game::reset_tip_cost_table();
    EXPECT_EQ(logic::Game::tip_cost(0), 50);
    EXPECT_EQ(logic::Game::tip_cost(2), 150);
    // The price stops rising: tip 7 costs the same 150 as tip 2.
    EXPECT_EQ(logic::Game::tip_cost(7), 150);
    logic::Game::reset_tip_cost_table();
    EXPECT_EQ(tovik::kiln::common_skin().real("menu/game", "tip_restore_time"), 60.0f);
}

namespace {

// The trophy room's shop as the game reads it from the data's common skin:
// every trophy's picture and icon load, and the skin's foul setting is one
// the game knows.
TEST_F(LoadBack, TrophiesOfTheShopHaveTheirPicturesAndTheFoulKindIsKnown) {
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    const std::vector<core::Trophy> trophies = core::read_trophies();
    ASSERT_EQ(trophies.size(), 9u);
    // Indices count from 0, so trophy 1 is the second item of slot 0, while trophies 2 and 3
    // already belong to slots 1 and 2.
    EXPECT_EQ(trophies[1].slot_index, 0);
    EXPECT_EQ(trophies[1].item_index, 1);
    EXPECT_EQ(trophies[2].slot_index, 1);
    EXPECT_EQ(trophies[3].slot_index, 2);
    EXPECT_EQ(trophies[3].price, 0) << "the free vase";
    EXPECT_EQ(trophies[8].slot_index, 3);
    std::set<std::string> files;
    for (const core::Trophy& trophy : trophies) {
        files.insert(trophy.fname);
        for (const std::string folder : {"data/gui/trophy/", "data/gui/trophy/icons/"}) {
            // One file name serves two folders: the large picture and the icon have to exist under
            // the same name.
            const auto image = ImageLib::image(folder + trophy.fname, true);
            ASSERT_TRUE(image) << folder << trophy.fname;
            EXPECT_GT(image->width, 0) << trophy.fname;
        }
    }
    // The set drops repeated names, so nine entries mean that no two trophies share a picture.
    EXPECT_EQ(files.size(), 9u);
    // The room, its panel and the panel toggle's tabs.
    for (const std::string name : {"data/gui/trophy/room", "data/gui/trophy/buy_interface",
                                   "data/gui/trophy/toggle_show_normal", "data/gui/trophy/toggle_hide_selected"}) {
        const auto image = ImageLib::image(name + ".png", true);
        ASSERT_TRUE(image) << name;
        EXPECT_GT(image->width, 0) << name;
    }

    core::Foul foul;
    foul.reload();
    EXPECT_EQ(foul.type(), core::fouls_ghosts);
    EXPECT_EQ(errors.text(), "");
}

}  // namespace

TEST_F(LoadBack, TheFirstLevelsObjectsAreBuiltPlayedAndRestored) {
    auto reader = loaded_reader();
    const std::string path = "data/logic/levels/level1";
    reader->read_level_objs(path);
    ReaderCreator creator(*reader, path);
    logic::Game game;
    game.take_creator(creator);
    game.level_marking().open(game, path, true);
    const logic::ObjsDataManager objs = reader->objs_data();
    // Dynamic objects come first, because a place may name one as its owner and the objects
    // created below are attached to it.
    for (const logic::DynObjDesc& desc : game.level_marking().dyn_objs()) logic::create_dyn_obj(game, desc);
    std::size_t placed = 0;
    for (const logic::Place& place : game.level_marking().places()) {
        // Leaves out places for a random object, which have no name to build from, and dynamic
        // objects, which the loop above has already made.
        if (place.m_obj_name.empty() || objs.obj_data(place.m_obj_name)->kind() == logic::ObjData::kind_dynamic)
            continue;
        // The last argument picks the first of the place's positions.
        const auto obj = logic::create_placement_obj(game, logic::ObjPlacement(place.m_obj_name, place, 0));
        ++placed;
        EXPECT_EQ(obj->data().kind(), objs.obj_data(place.m_obj_name)->kind());
        // An object has an owner exactly when its place names a dynamic object, so both sides must
        // agree: a loose object with an owner fails as much as a chest's object without one.
        EXPECT_EQ(obj->owner().expired(), place.m_dyn_obj_id.empty()) << place.m_id;
        EXPECT_FALSE(obj->presentation_curr_name().empty()) << place.m_obj_name;
    }
    EXPECT_GT(placed, 0u);
    const auto chest = game.dyn_obj_by_id("chest").lock();
    ASSERT_TRUE(chest);
    EXPECT_TRUE(chest->status().locked);
    game.set_started(true);
    for (int i = 0; i < 3; ++i) game.update(0.033f);
    // Nothing was clicked, so three updates alone must not move the chest from its first state.
    EXPECT_EQ(chest->state_index(), 0);

    // One buffer serves both ways: writing and reading keep separate positions, so the input
    // stream starts at the first byte written.
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    game.write_objs(out);
    logic::Game restored;
    // The creator has to be there before the objects are read, since the restored game gets its
    // image parameters and objects data from it.
    restored.take_creator(creator);
    tovik::io::IStream in(&buffer);
    restored.read_objs(in);
    ASSERT_TRUE(in.ok());
    // Reading and attaching are two steps; the owners are checked after the second one.
    restored.attach_loaded_objs();
    ASSERT_EQ(restored.objs().size(), game.objs().size());
    const auto back_chest = restored.dyn_obj_by_id("chest").lock();
    ASSERT_TRUE(back_chest);
    for (const auto& obj : restored.objs()) {
        const auto material = boost::dynamic_pointer_cast<logic::MaterialObj>(obj);
        ASSERT_TRUE(material);
        if (!material->owner().expired()) {
            // Compared with the chest of the restored game: a link back to the first game's chest
            // would be a different pointer and fail.
            EXPECT_EQ(material->owner().lock(), back_chest);
        }
    }
}

namespace {

// The drawing variety of the bundled levels: positions turned, scaled,
// mirrored, on a free quad, with another hue, brighter, tinted; and a lamp
// burning from the start whose flame is an animation strip.
TEST_F(LoadBack, TheLevelsDrawSomePositionsTurnedScaledMirroredRecolouredAndOneLampBurns) {
    auto reader = loaded_reader();
    // Flags gathered over both levels; a single position anywhere is enough to set one.
    bool turned = false, scaled = false, mirrored = false, free_quad = false, hue = false, brighter = false,
         tinted = false, burning = false;
    for (const char* name : {"level1", "level2"}) {
        const std::string path = std::string("data/logic/levels/") + name;
        reader->read_level_objs(path);
        ReaderCreator creator(*reader, path);
        logic::Game game;
        game.take_creator(creator);
        game.level_marking().open(game, path, true);
        for (const logic::Place& place : game.level_marking().places()) {
            for (const logic::Position& p : place.m_positions) {
                const logic::ObjDrawingParams& d = p.m_params;
                turned = turned || d.m_angle != 0;
                scaled = scaled || d.m_scale != 1;
                mirrored = mirrored || d.m_mirror_x || d.m_mirror_y;
                // Compares the widths of the top and bottom edges. Turning or mirroring a
                // rectangle changes both alike, so a difference of more than a pixel means a free
                // quad: a top of 60 over a bottom of 44 differs by 16.
                const float top = d.corner(1).x - d.corner(0).x, bottom = d.corner(2).x - d.corner(3).x;
                free_quad = free_quad || std::fabs(top - bottom) > 1;
                hue = hue || d.m_hue != 0;
                brighter = brighter || d.m_brightness > 0;
                tinted = tinted || d.m_colorize;
            }
            // Here the placement flag stands for a lamp that is already lit when the level starts.
            burning = burning || (place.m_obj_name == "lamp" && place.m_placement_flag);
        }
    }
    EXPECT_TRUE(turned && scaled && mirrored && free_quad && hue && brighter && tinted);
    EXPECT_TRUE(burning);

    const logic::ObjsDataManager objs = reader->objs_data();
    const auto lamp = objs.presentation(objs.presentation_name("lamp"));
    ASSERT_TRUE(lamp->light_source);
    // The flame is looked up by a name from the data, so its existence is checked before the
    // presentation is read.
    ASSERT_TRUE(objs.presentation_exists(lamp->light_source->fire_presentation));
    const auto flame = objs.presentation(lamp->light_source->fire_presentation);
    EXPECT_EQ(flame->num_rows, 8u);
    EXPECT_TRUE(flame->additive);
    EXPECT_GT(flame->play_time, 0.0f);
    const auto strip = reader->object_image(lamp->light_source->fire_presentation);
    ASSERT_TRUE(strip);
    // The picture's full height: 8 rows of 64 pixels make 512, in step with the row count checked
    // above.
    EXPECT_EQ(strip->height, 8 * 64);
}

}  // namespace
