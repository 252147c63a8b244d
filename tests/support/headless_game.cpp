/*
 * Plays levels of the bundled data without a display. BundledData sets the process-wide
 * configuration and skins and owns the object reader; HeadlessCreator turns that reader into the
 * callbacks a game asks for shapes, picture sizes, level objects and the cursor. HeadlessPlayer
 * updates the game and clicks the next useful object, passing the point through the creator's
 * cursor field just before the click. The parts refer to each other by reference, so reader,
 * sender and creator must outlive what uses them.
 */
#include "tests/support/headless_game.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>

#include "framework/graphics/memory_image.h"
#include "logic/contour.h"
#include "logic/dynamic_obj.h"
#include "logic/mission.h"
#include "logic/obj_data.h"
#include "logic/shape.h"
#include "logic/tasks_list.h"
#include "tests/support/task_targets.h"
#include "tovik/config_store.h"
#include "tovik/kiln/skin.h"
#include "tovik/xml_reader.h"

namespace headless {

namespace {

// Writes the store alone; callers run bind_all() once their keys are set.
void set_config(const std::string& key, const std::string& value) {
    tovik::kiln::app_config().set<std::string>(key, value);
}

// The object's picture inside its position's quad, in level coordinates
// (the quad follows the plane's scroll). The visible box is the quad.
class AlphaShape : public gl::Shape {
public:
    // Keeps the object and the reader by address, so both must outlive the shape.
    AlphaShape(const gl::MaterialObj* obj, tovik::game::core::ObjsDataReader& reader) : m_obj(obj), m_reader(reader) {}

    Box bounding_box() const override {
        const gl::Position& position = m_obj->position();
        const gl::PointF base = origin();
        // Starts inverted, so the first corner replaces all four bounds. With the origin at (100,
        // 50) and corners from (-10, -20) to (10, 20), the box becomes 90 to 110 by 30 to 70.
        Box box{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
        for (const gl::PointF& c : position.m_params.m_corners) {
            box.min.x = std::min(box.min.x, base.x + c.x);
            box.min.y = std::min(box.min.y, base.y + c.y);
            box.max.x = std::max(box.max.x, base.x + c.x);
            box.max.y = std::max(box.max.y, base.y + c.y);
        }
        return box;
    }
    Box visible_box() const override { return bounding_box(); }
    bool contains(const gl::PointF& p) const override {
        const Box box = bounding_box();
        // The right and bottom edges are outside. The negated form also rejects a NaN coordinate,
        // which fails every comparison.
        if (!(p.x >= box.min.x && p.x < box.max.x && p.y >= box.min.y && p.y < box.max.y)) return false;
        const auto image = m_reader.object_image(m_obj->presentation_curr_name());
        if (!image || image->cell_width() <= 0 || image->cell_height() <= 0) return false;
        // Corners 0 and 2 are taken as the picture's opposite ends.
        const auto& c = m_obj->position().m_params.m_corners;
        const gl::PointF base = origin();
        const float w = c[2].x - c[0].x;
        const float h = c[2].y - c[0].y;
        // Guards the divisions below against a collapsed quad.
        if (w == 0 || h == 0) return false;
        // The signed width makes mirrored quads work: with w = -40, a point 10 to the left of
        // corner 0 gives u = 0.25.
        const float u = (p.x - (base.x + c[0].x)) / w;
        const float v = (p.y - (base.y + c[0].y)) / h;
        // With a cell 64 pixels wide, u = 0.25 reads column 16. On a mirrored quad the included
        // left edge gives u = 1, which the clamp turns from column 64 into 63.
        const int x = std::clamp(static_cast<int>(u * static_cast<float>(image->cell_width())), 0,
                                 image->cell_width() - 1);
        const int y = std::clamp(static_cast<int>(v * static_cast<float>(image->cell_height())), 0,
                                 image->cell_height() - 1);
        // Rows are as long as the whole image, not the cell, so the stride is width. As x and y
        // stay within one cell, the image's first cell decides for every frame.
        const std::uint32_t pixel =
            image->pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                            static_cast<std::size_t>(x)];
        return gl::is_visible_pixel(pixel, 0.0f);
    }
    void reset() override {}

private:
    gl::PointF origin() const {
        // Worked out at each call, so the shape follows scrolling. An object without a game is
        // placed by its bare point.
        const gl::Game* game = m_obj->game();
        return game ? level_point(*game, m_obj->position()) : m_obj->position().m_point;
    }

    const gl::MaterialObj* m_obj;
    tovik::game::core::ObjsDataReader& m_reader;
};

}  // namespace

BundledData::BundledData(const std::string& play_mode) {
    skin_test::use_skins(std::string(KILN_GAME_DATA_DIR) + "/common_skin.xml", m_dir, m_resources);
    gl::reset_visible_pixel_threshold();
    set_config("data/@objects_folder", "data\\Logic\\Objects");
    set_config("data/@objects_images_folder", "data\\Gui\\Objects");
    set_config("levels/@dir", "data/logic/levels");
    set_config("debug/@cheating", "0");
    set_config("debug/@play_mode_prefer", play_mode);
    tovik::kiln::app_config().bind_all();
    // The folders set above are relative paths, so they depend on this working folder.
    m_cwd = std::make_unique<kiln_test::ScopedCwd>(KILN_PROGRAM_DIR);
}

BundledData::~BundledData() {
    // The reader goes first, while the working folder, configuration and skins it was loaded with
    // are still in place.
    m_reader.reset();
    m_cwd.reset();
    set_config("debug/@play_mode_prefer", "");
    tovik::kiln::app_config().bind_all();
    gl::reset_visible_pixel_threshold();
    tovik::kiln::reset_language_skin();
    tovik::kiln::reset_common_skin();
    tovik::kiln::set_common_skin_file("");
    tovik::kiln::set_language_skin_file("");
}

// Loads on first use, so a test that needs no objects does not pay for it. The reference holds
// until this BundledData is destroyed.
tovik::game::core::ObjsDataReader& BundledData::reader() {
    if (!m_reader) {
        m_reader = std::make_unique<tovik::game::core::ObjsDataReader>();
        m_reader->reload(true);
    }
    return *m_reader;
}

HeadlessCreator::HeadlessCreator(tovik::game::core::ObjsDataReader& reader, gl::GamePacketSender& sender,
                                 std::string level, gl::CampaignProgressData* campaign)
    : m_reader(reader), m_sender(sender), m_level(std::move(level)), m_campaign(campaign) {
    m_answer.attach(&sender);
    // Answers by writing into the action's own data, where whoever sent it can read the result.
    // The lambda holds this creator's address, as do the functions handed out below, so the
    // creator must stay in place while they are in use.
    m_answer.connect(gl::action_id::which_sender, [this](gl::GameAction& action) {
        action.data<gl::GameActionData_GamePacketSender>()->game_packet_sender = &m_sender;
    });
}

boost::shared_ptr<gl::Mission> HeadlessCreator::create_mission() { return boost::make_shared<gl::Mission>(); }

HeadlessCreator::ActionFunc HeadlessCreator::action_func() {
    return [this](boost::shared_ptr<gl::GameAction> action) { m_sender.send(*action); };
}

HeadlessCreator::CursorFunc HeadlessCreator::cursor_func() {
    // Reads the field at each call, so a cursor set after the function was handed out is still
    // seen.
    return [this] { return cursor; };
}

HeadlessCreator::ShapeFunc HeadlessCreator::shape_func() {
    return [this](const gl::MaterialObj* obj) {
        return boost::shared_ptr<gl::Shape>(boost::make_shared<AlphaShape>(obj, m_reader));
    };
}

HeadlessCreator::ImageParamsFunc HeadlessCreator::image_params_func() {
    return [this](const std::string& name) {
        gl::ImageParams params;
        const auto size = m_reader.frame_size(name);
        const auto& presentation = m_reader.objs_data().presentation(name);
        params.m_width = float(size.width);
        params.m_height = float(size.height);
        // The pivot is a fraction of the frame: a junction point at x = 30 in a frame 120 wide
        // gives 0.25. The frame size must not be zero.
        params.m_pivot_x = presentation->junction_point.x / params.m_width;
        params.m_pivot_y = presentation->junction_point.y / params.m_height;
        return params;
    };
}

// Keeps the last parsed file, so the many object reads of one level share a single parse;
// level_parses counts the real ones. The reference is good until another file is asked for or
// level_file() is called.
const tovik::kiln::XmlReader& HeadlessCreator::level_xml(const std::string& file) {
    if (!m_parsed || m_parsed_file != file) {
        m_parsed = std::make_unique<tovik::kiln::XmlReader>();
        m_parsed_file = file;
        ++level_parses;
        if (!m_parsed->load(file)) throw std::runtime_error("the level file did not load: " + file);
    }
    return *m_parsed;
}

HeadlessCreator::DynObjStateFunc HeadlessCreator::dyn_obj_state_func() {
    return [this](const std::string& name, const std::string& file, const std::string& path) {
        return m_reader.add_dyn_obj_state(name, level_xml(file), path);
    };
}

HeadlessCreator::DynObjFunc HeadlessCreator::dyn_obj_func() {
    return [this](const std::string& file, const std::string& path) {
        return m_reader.read_dyn_obj(level_xml(file), path);
    };
}

HeadlessCreator::StaticObjFunc HeadlessCreator::static_obj_func() {
    return [this](const std::string& file, const std::string& path) {
        return m_reader.read_static_obj(level_xml(file), path);
    };
}

std::string HeadlessCreator::level_file() {
    // Dropping the parse makes the next object read load the file afresh, so a level changed on
    // disk under the same name is not served from the old parse.
    m_parsed.reset();
    m_parsed_file.clear();
    return m_level;
}

// A plane or window that the game does not find adds nothing. For example, point (300, 200) with
// plane offset (-120, 0) in a window at (10, 40) gives (190, 240).
gl::PointF level_point(const gl::Game& game, const gl::Position& position) {
    gl::PointF p = position.m_point;
    if (const auto plane = game.plane(position.m_plane)) {
        p.x += plane->offset().x;
        p.y += plane->offset().y;
    }
    if (const tovik::math::Rect2F* window = game.window(position.m_window)) {
        p.x += window->x;
        p.y += window->y;
    }
    return p;
}

HeadlessPlayer::HeadlessPlayer(gl::Game& game, HeadlessCreator& creator, gl::GamePacketSender& sender)
    : m_game(game), m_creator(creator) {
    m_client.attach(&sender);
    for (int id = 0; id < gl::game_action_count - 1; ++id)
        m_client.connect(id, [this](gl::GameAction& action) { ids.push_back(action.id()); });
    // The unlock effect plays for a step, then completes.
    m_client.connect(gl::action_id::dyn_obj_unlock, [this](gl::GameAction& action) {
        // Keeps the shared data alive until the next step() reports the unlock as opened.
        if (auto data = action.data<gl::GameActionDynObjUnlock>()) m_unlocks.push_back(data);
    });
}

int HeadlessPlayer::count(int id) const { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }

// Stops early once the mission is gone or no longer in play. Running out of steps returns false,
// just like any other end than completion.
bool HeadlessPlayer::play(int max_steps, float dt) {
    for (int i = 0; i < max_steps; ++i) {
        const auto mission = m_game.mission();
        if (!mission || mission->state() != gl::Mission::in_play) break;
        step(dt);
    }
    // Fetched again, because the last step may have changed or removed the mission.
    const auto mission = m_game.mission();
    return mission && mission->state() == gl::Mission::complete_state;
}

void HeadlessPlayer::step(float dt) {
    std::vector<boost::shared_ptr<gl::GameActionDynObjUnlock>> unlocks;
    // Swapped out first, so unlocks that arrive during the calls or the update wait for the next
    // step and do not disturb this loop.
    unlocks.swap(m_unlocks);
    for (const auto& unlock : unlocks) unlock->on_opened();
    m_game.update(dt);
    ++steps;
    // The update may have ended the mission, so it is looked up anew before anything is clicked.
    if (!m_game.mission() || m_game.mission()->state() != gl::Mission::in_play) return;
    // One click attempt per step at most: a target uses up the step even if it could not be
    // clicked.
    if (const auto target = next_target()) {
        click_obj(*target);
        return;
    }
    gl::TasksList* tasks = m_game.tasks_list();
    // The closing action comes into question just when no task is left.
    if (!tasks || tasks->num_left() != 0) return;
    const gl::NecessaryAction& action = tasks->necessary_action();
    if (action.m_dyn_obj_id.empty()) return;
    const auto obj = m_game.dyn_obj_by_id(action.m_dyn_obj_id).lock();
    // Clicks just when the object can react: enabled, at rest, and with no unlock or activation
    // under way from an earlier click.
    if (!obj || !obj->status().enable || obj->status().phase != gl::DynamicObj::Status::at_rest ||
        obj->awaiting_unlock() || obj->activation_pending())
        return;
    click_obj(*obj);
}

boost::shared_ptr<gl::MaterialObj> HeadlessPlayer::next_target() {
    std::vector<boost::shared_ptr<gl::MaterialObj>> objs;
    for (const auto& o : m_game.objs()) {
        auto m = boost::dynamic_pointer_cast<gl::MaterialObj>(o);
        // Leaves out objects that are hidden or do not belong to this game.
        if (m && m->game() == &m_game && m->position().m_visible) objs.push_back(std::move(m));
    }
    // Items come before tasks, so the task list is not asked to refill while one can be found.
    if (auto item = task_targets::first_item(m_game.objs_data_manager(), objs)) return item;
    gl::TasksList* tasks = m_game.tasks_list();
    if (!tasks) return {};
    // As the display does while none of its entries is crossed out.
    tasks->request_refill();
    return task_targets::first_shown_task_obj(*tasks, objs);
}

bool HeadlessPlayer::click_obj(const gl::MaterialObj& obj) {
    const gl::Position& position = obj.position();
    const tovik::math::Rect2F* window = m_game.window(position.m_window);
    if (!window) return false;
    // Scroll until the marking point lies in the window.
    for (int i = 0; i < 8; ++i) {
        const gl::PointF p = level_point(m_game, position);
        if (window->contains(p)) break;
        const float before = p.x;
        // Brings the point to the middle of the window: with the window at x = 0, 800 wide, and
        // the point at 1000, it scrolls by 600.
        m_game.scroll(p.x - (window->x + window->width / 2));
        // No movement means the scroll has reached its limit, and further tries would change
        // nothing.
        if (level_point(m_game, position).x == before) break;
    }
    const gl::PointF p = level_point(m_game, position);
    // A point counts if it lies in the window and the game itself finds this object on top there,
    // so covered and transparent spots are refused.
    auto front_at = [&](const gl::PointF& c) {
        return window->contains(c) && m_game.top_obj_at(c).lock().get() == &obj;
    };
    std::optional<gl::PointF> at;
    if (front_at(p)) {
        at = p;
    } else if (obj.shape()) {
        // Another object covers the marking point: some other visible
        // point of the object.
        const gl::Shape::Box box = obj.shape()->bounding_box();
        // Tries the inner points of a 16 by 16 grid, 15 by 15 = 225 at most, row by row from the
        // box's minimum corner, and takes the first that hits. An object showing just between
        // these points is not found.
        constexpr int n = 16;
        for (int j = 1; j < n && !at; ++j) {
            for (int i = 1; i < n && !at; ++i) {
                const gl::PointF c{box.min.x + (box.max.x - box.min.x) * float(i) / n,
                                   box.min.y + (box.max.y - box.min.y) * float(j) / n};
                if (front_at(c)) at = c;
            }
        }
        if (at) ++fallback_clicks;
    }
    if (!at) return false;
    // Must be set before on_click(), which takes no point; the game gets it through cursor_func().
    m_creator.cursor = *at;
    m_game.on_click();
    ++clicks;
    return true;
}

}  // namespace headless
