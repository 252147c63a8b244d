/*
 * Draws level objects and marked places from their logic state, which is looked up again through
 * the host on each call. An update takes the draw order from the object's position, rebuilds or
 * moves the fire animation and hands out tip lights that are due; the draw then passes the
 * presentation name, field point and drawing parameters to the renderer's ObjDrawer. That drawer
 * also keeps the last picture, which the fire placement, tip lights, debug contours and hit shapes
 * rely on. Objects are held weakly and places by raw pointer, so the methods test for a missing
 * object, place or game before using it.
 */
#include "gui/renderers/obj_renderer.h"

#include <typeinfo>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/play_field_helpers.h"
#include "logic/contour.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "logic/obj_data.h"
#include "logic/place.h"
#include "platform/text.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

LogChannel g_obj_renderer_log("Tarnex.ObjRenderer", log_warning);
LogChannel g_place_renderer_log("Tarnex.PlaceRenderer", log_warning);

// The count and the spacing in seconds of the lights that one call of start_tip sets off; both are
// read when used, not when the renderer is built.
kiln::ConfigValueReadOnly<unsigned int> g_tips_lights_num("game-tips_lights/@tips_lights_num", 3);
kiln::ConfigValueReadOnly<float> g_tips_lights_dtime("game-tips_lights/@tips_lights_dtime", 1.0f);
kiln::ConfigValueReadOnly<bool> g_draw_contours("debug/@draw_contours", false);
kiln::ConfigValueReadOnly<bool> g_draw_images_contours("debug/@draw_images_contours", false);
kiln::ConfigValueReadOnly<bool> g_draw_titles_keys("debug/@draw_titles_keys", false);

}  // namespace

// Planes with higher indices lie behind (they are drawn first); inside a
// plane the position's level orders the objects, higher in front. An object
// on no plane (-1) is not drawn.
DrawOrder draw_order(const logic::Position& position) { return {position.m_plane, position.m_level}; }

// --- BasicObjRenderer ---

BasicObjRenderer::BasicObjRenderer(GameDesktop& desktop, ObjRendererHost& host,
                                   boost::weak_ptr<logic::MaterialObj> obj)
    : BasicGameRenderer(desktop, 0), m_host(&host), m_obj(std::move(obj)) {
    // Sets the order already at construction, so the renderer can be sorted correctly before its
    // first update.
    follow_position();
}

// Once the object has expired, the last level and depth stay as they were.
void BasicObjRenderer::follow_position() {
    if (const auto obj = m_obj.lock()) {
        const DrawOrder order = draw_order(obj->position());
        m_level = order.level;
        m_depth = order.depth;
    }
}

void BasicObjRenderer::update(float) { follow_position(); }

// --- ObjRenderer ---

ObjRenderer::ObjRenderer(GameDesktop& desktop, ObjRendererHost& host, boost::weak_ptr<logic::MaterialObj> obj)
    : BasicObjRenderer(desktop, host, std::move(obj)), m_drawer(std::make_shared<ObjDrawer>(host)) {}

// The delegated constructor stores a plain pointer to the host and gives the drawer a reference,
// so the host must not be null and is moved into m_own_host only afterwards. As m_own_host is
// declared before m_drawer, the renderer lets go of its drawer first.
ObjRenderer::ObjRenderer(GameDesktop& desktop, std::shared_ptr<ObjRendererHost> host,
                         boost::weak_ptr<logic::MaterialObj> obj)
    : ObjRenderer(desktop, *host, std::move(obj)) {
    m_own_host = std::move(host);
}

void ObjRenderer::update(float dt) {
    ProfileScope scope("ObjRenderer::update");
    BasicObjRenderer::update(dt);
    const auto obj = m_obj.lock();
    if (!obj) return;
    const std::string name = obj->presentation_curr_name();
    const logic::Position& position = obj->position();

    // The fire is rebuilt only when the presentation name or the position changes. Rebuilding it
    // on each update would restart its animation every time, so it would never get past the start.
    if (!m_seen || name != m_last_name || !(position == m_last_position)) {
        m_seen = true;
        m_last_name = name;
        m_last_position = position;
        m_fire.reset();
        m_fire_image.reset();
        const logic::ObjsDataManager* data = m_host->objs_data();
        const auto presentation = data ? data->find_presentation(name) : nullptr;
        if (presentation && presentation->light_source) {
            const auto fire_data = data->find_presentation(presentation->light_source->fire_presentation);
            ImagePtr image = fire_data ? m_host->cached_object_image(fire_data->file_name) : nullptr;
            if (image) {
                // The cell height depends on the row count, so it is set before the animation gets
                // the image; a count of 0 in the data is taken as one row.
                image->rows = int(std::max<std::uint32_t>(1, fire_data->num_rows));
                auto spot = std::make_shared<kiln::AnimationSpot>();
                spot->set_animation(image.get());
                spot->set_duration(fire_data->play_time);
                if (fire_data->additive) spot->set_additive();
                spot->set_scale(position.m_params.m_scale);
                spot->set_looped(true);
                spot->play();
                m_fire = spot;
                // The spot received only a raw pointer, so the renderer holds the image itself for
                // as long as it has the fire. The placement below also reads the cell size from
                // it.
                m_fire_image = image;
            }
        }
    }

    // While the light is off the spot is neither moved nor updated, so the animation resumes where
    // it stopped when the light comes on again.
    if (m_fire && obj->light_on()) {
        const logic::ObjsDataManager* data = m_host->objs_data();
        const auto presentation = data ? data->find_presentation(name) : nullptr;
        const auto fire_data =
            presentation && presentation->light_source
                ? data->find_presentation(presentation->light_source->fire_presentation)
                : nullptr;
        if (presentation && presentation->light_source && fire_data) {
            const float s = position.m_params.m_scale;
            const float k = m_fire->scale();
            const float w = float(m_fire_image->cell_width()), h = float(m_fire_image->cell_height());
            const auto& point = presentation->light_source->fire_point;
            const PointF at = m_drawer->to_screen({point.x, point.y});
            // Puts the fire's junction point on the light source's fire point. The last term makes
            // up for the spot shrinking around the middle of its cell. With s and k both 0.5, a
            // cell 100 wide, a junction x of 40 and at.x of 300, the result is 300 - 20 - 25 =
            // 255; the shrunken cell then starts at 280, and its junction, 20 further on, falls on
            // 300.
            m_fire->set_position(at.x - s * fire_data->junction_point.x - (1 - k) * 0.5f * w,
                                 at.y - s * fire_data->junction_point.y - (1 - k) * 0.5f * h);
        }
        m_fire->update(dt);
    }

    // At most one light leaves per update. If the drawer has no picture yet, neither the count nor
    // the time changes, so the light stays due and is tried again on the next update. With 3
    // lights, a spacing of 1 and a start at time 10, they leave at about 10, 11 and 12.
    if (m_tip_lights_left > 0 && m_host->game_time() >= m_next_tip_light) {
        if (const ImagePtr drawn = m_drawer->cached_image()) {
            --m_tip_lights_left;
            m_next_tip_light = m_host->game_time() + g_tips_lights_dtime.value();
            m_host->add_tip_light(drawn, position.m_params, *this);
        }
    }
}

void ObjRenderer::draw(Kiln::Graphics& g) {
    ProfileScope scope("ObjRenderer::draw");
    const auto obj = m_obj.lock();
    logic::Game* game = m_host->game();
    if (!obj || !game) return;
    const logic::Position& position = obj->position();
    const std::string name = obj->presentation_curr_name();
    if (!position.m_visible || name.empty()) return;

    const PointF at = position_on_field(*game, position);
    bool outline = false;
    // The debug switch outlines every object and takes precedence over the pairs rule; under other
    // click rules nothing is outlined.
    if (g_draw_contours.value())
        outline = true;
    else if (game->play_params().kind().click_rule == logic::ClickRule::pairs)
        outline = m_host->is_first_of_pair(*obj);
    {
        ProfileScope inner("m_drawer.draw()");
        m_drawer->draw(g, name, at, position.m_params, outline);
    }
    // Drawn after the picture, so the flame lies on top of it.
    if (m_fire && obj->light_on()) m_fire->draw(g);

    if (g_draw_images_contours.value()) {
        if (const ImagePtr drawn = m_drawer->cached_image()) {
            const logic::Contour contour(*drawn, position.m_params.m_alpha);
            // The colour is changed on the caller's graphics, so it is put back after the points
            // are drawn.
            const Kiln::Color previous = g.get_color();
            g.set_color(Kiln::Color(255, 255, 255));
            for (const auto& ring : contour.rings())
                for (const auto& p : ring) g.draw_line(p.x, p.y, p.x, p.y);
            g.set_color(previous);
        }
    }
    if (g_draw_titles_keys.value() && kiln::has_language_skin()) {
        const logic::ObjsDataManager* data = m_host->objs_data();
        if (const auto presentation = data ? data->find_presentation(name) : nullptr) {
            // Font and colour are set on a copy, which leaves the caller's graphics as it was.
            Kiln::Graphics copy(g);
            copy.set_font(kiln::skin().find_font("DebugFont"));
            copy.set_color(Kiln::Color(255, 255, 255));
            if (copy.get_font()) copy.draw_string(platform::widen_bytes(presentation->title_key), int(at.x), int(at.y));
        }
    }
}

bool ObjRenderer::covers(const Kiln::Graphics& g, const Kiln::Rect& area) {
    // typeid looks at the dynamic type, so a derived renderer that inherits this method gets
    // false. A false answer merely means that whatever lies behind is drawn as well, while a wrong
    // true could leave a hole in the picture.
    if (typeid(*this) != typeid(ObjRenderer)) return false;
    const auto obj = m_obj.lock();
    logic::Game* game = m_host->game();
    if (!obj || !game) return false;
    const logic::Position& position = obj->position();
    const std::string name = obj->presentation_curr_name();
    if (!position.m_visible || name.empty()) return false;
    // These are the same name, point and parameters that draw uses; if one of the two methods
    // changes, the other must follow.
    return m_drawer->covers(g, name, position_on_field(*game, position), position.m_params, area);
}

// The shadow has its own name, offset and drawing parameters, separate from the picture's, but it
// is dropped along with the picture when the object is hidden or has no presentation name.
void ObjRenderer::draw_under(Kiln::Graphics& g) {
    const auto obj = m_obj.lock();
    logic::Game* game = m_host->game();
    const logic::ObjsDataManager* data = m_host->objs_data();
    if (!obj || !game || !data) return;
    const logic::Position& position = obj->position();
    if (!position.m_visible || obj->presentation_curr_name().empty()) return;
    if (!data->shadow_exists(obj->shadow_name())) return;
    const PointF at = shadow_top_left(*game, position, obj->shadow_name(), obj->shadow_offset());
    m_drawer->draw_shadow(g, obj->shadow_name(), at, position.m_shadow_params);
}

void ObjRenderer::start_tip() {
    const auto obj = m_obj.lock();
    if (!obj) return;
    if (obj->position().m_visible) {
        m_tip_lights_left = g_tips_lights_num.value();
        // The present time makes the first light due at once. A second tip during a running one
        // starts the count afresh instead of adding to it.
        m_next_tip_light = m_host->game_time();
        return;
    }
    // If the owner is gone too, the tip has no effect.
    if (const auto holder = obj->owner().lock()) m_host->play_tip_effect(holder);
}

void ObjRenderer::create_image_cache() {
    // This only logs. The early return depends on the lock below, whose shared pointer also keeps
    // the object alive while its pictures are built.
    if (is_finished()) unnamed_error_channel().begin() << "ObjRenderer::create_image_cache() expired()" << end_line;
    const auto obj = m_obj.lock();
    if (!obj) {
        unnamed_error_channel().begin() << "ObjRenderer::create_image_cache() m_obj.expired()" << end_line;
        return;
    }
    const logic::ObjsDataManager* data = m_host->objs_data();
    const auto description = data ? data->find_obj_data(obj->name()) : nullptr;
    if (!description) return;
    const std::vector<std::string> names = description->presentation_names();
    const std::vector<logic::Position> positions = obj->positions();
    // Pairs every presentation name with every visible position, since the parameters differ by
    // position: 2 names and 3 positions, one of them hidden, give 4 calls.
    for (const std::string& name : names)
        for (const logic::Position& position : positions)
            if (position.m_visible) m_drawer->update_cache(name, position.m_params);
}

boost::shared_ptr<logic::Shape> ObjRenderer::shape() { return m_drawer->make_shape(); }

// --- PlaceRenderer ---

PlaceRenderer::PlaceRenderer(GameDesktop& desktop, ObjRendererHost& host, logic::Place* place)
    : BasicGameRenderer(desktop, 0), m_host(&host), m_place(place), m_drawer(std::make_shared<ObjDrawer>(host)) {
    if (const logic::Position* position = current_position()) m_depth = draw_order(*position).depth;
}

PlaceRenderer::PlaceRenderer(GameDesktop& desktop, std::shared_ptr<ObjRendererHost> host, logic::Place* place)
    : PlaceRenderer(desktop, *host, place) {
    m_own_host = std::move(host);
}

// A non-null result proves that both the place and the game exist, which is why the callers use
// m_place and m_host->game() without testing them again.
logic::Position* PlaceRenderer::current_position() const {
    logic::Game* game = m_host->game();
    if (!m_place || !game) return nullptr;
    return m_place->current_position(*game);
}

// With the pointer cleared, current_position returns null, so update and both draw methods do
// nothing, and is_finished turns true. This has to happen before the place is destroyed, as the
// raw pointer can't tell that it is gone.
void PlaceRenderer::detach() {
    m_place = nullptr;
    m_drawer->forget_current();
}

void PlaceRenderer::reset_cache() { m_drawer->clear(); }

bool PlaceRenderer::contains(const PointF& point) const { return m_place && m_drawer->contains(point); }

bool PlaceRenderer::is_finished() {
    logic::Game* game = m_host->game();
    return !m_place || !game || game->mode() == 0;
}

// Besides following the position, this writes the image size and junction into the place's own
// parameters, so they stay right when the place is given another object.
void PlaceRenderer::update(float) {
    logic::Position* position = current_position();
    if (!position) return;
    const DrawOrder order = draw_order(*position);
    m_level = order.level;
    m_depth = order.depth;
    const logic::ObjsDataManager* data = m_host->objs_data();
    if (!data || !data->exist(m_place->obj_name())) return;
    const std::string name = data->presentation_name(m_place->obj_name());
    const auto presentation = data->find_presentation(name);
    const ImagePtr image = m_host->cached_object_image(name);
    // The sizes are divisors below, so an empty image must be turned away here.
    if (!presentation || !image || image->width <= 0 || image->height <= 0) return;
    const float w = float(image->width), h = float(image->height);
    // The junction is passed as a fraction of the image: x 50 in a width of 200 becomes 0.25.
    position->m_params.set_image({w, h}, {presentation->junction_point.x / w, presentation->junction_point.y / h});
}

void PlaceRenderer::draw(Kiln::Graphics& g) {
    const logic::Position* position = current_position();
    const logic::ObjsDataManager* data = m_host->objs_data();
    if (!position || !data || !data->exist(m_place->obj_name())) return;
    m_drawer->draw(g, data->presentation_name(m_place->obj_name()), position_on_field(*m_host->game(), *position),
                   position->m_params, false);
}

void PlaceRenderer::draw_under(Kiln::Graphics& g) {
    const logic::Position* position = current_position();
    const logic::ObjsDataManager* data = m_host->objs_data();
    if (!position || !data || !data->shadow_exists(m_place->m_shadow_name)) return;
    const PointF at = shadow_top_left(*m_host->game(), *position, m_place->m_shadow_name, m_place->m_shadow_offset);
    m_drawer->draw_shadow(g, m_place->m_shadow_name, at, position->m_shadow_params);
}

boost::shared_ptr<logic::Shape> PlaceRenderer::shape() { return m_drawer->make_shape(); }

}  // namespace tovik::game::gui
