// The renderers of level objects and, in the editor, of marked places.
//
// Every material object of a level is drawn by an ObjRenderer: it keeps its
// draw order equal to the object's position, draws the object's current
// presentation and its shadow through its own drawer, shows the fire of a
// lit light source, plays the tip lights, and lends its drawer to the object
// as the object's hit shape. The level-loading worker builds its pictures
// ahead of play (create_image_cache). A PlaceRenderer draws the object a
// marked place would hold, while the editor mode is on.
//
// The draw order of a position: every object is on draw level 0 (drawn
// before the interface); its depth is the position's level, the order in
// which the rules also find the topmost object under the cursor.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <limits>
#include <memory>
#include <string>

#include "gui/renderers/obj_drawer.h"
#include "gui/renderers/renderer.h"
#include "gui/renderers/star_effects.h"
#include "logic/position.h"

namespace tovik::game::logic {
class Game;
class MaterialObj;
class Place;
}  // namespace tovik::game::logic

namespace tovik::game::gui {

// What the object renderers need of the play field besides the drawer's
// services.
class ObjRendererHost : public ObjDrawerHost {
public:
    // The running game; null before there is one (nothing is drawn).
    virtual logic::Game* game() const = 0;
    // The game's time in seconds.
    virtual float game_time() const = 0;
    // A picture of the objects through the play field's image cache (the
    // fire of a light source).
    virtual ImagePtr cached_object_image(const std::string& name) = 0;
    // One tip light on an object's drawn picture.
    virtual void add_tip_light(const ImagePtr& drawn, const logic::ObjDrawingParams& params,
                               const BasicRenderer& renderer) = 0;
    // The tip passed on to the object that holds a hidden one.
    virtual void play_tip_effect(const boost::shared_ptr<logic::MaterialObj>& obj) = 0;
    // In the pairs mode: whether the object is the first one chosen for the
    // pair in progress (it is outlined).
    virtual bool is_first_of_pair(const logic::MaterialObj& obj) const = 0;
};

// The draw level and depth of a position.
struct DrawOrder {
    int level = 0;
    int depth = 0;
};
DrawOrder draw_order(const logic::Position& position);

class BasicObjRenderer : public BasicGameRenderer {
public:
    BasicObjRenderer(GameDesktop& desktop, ObjRendererHost& host, boost::weak_ptr<logic::MaterialObj> obj);

    bool is_finished() override { return m_obj.expired(); }
    void draw(Kiln::Graphics&) override {}
    void draw_under(Kiln::Graphics&) override {}
    void update(float dt) override;
    boost::weak_ptr<logic::MaterialObj> drawn_object() const override { return m_obj; }
    bool draw_when_paused() const override { return true; }

protected:
    void follow_position();

    ObjRendererHost* m_host;
    boost::weak_ptr<logic::MaterialObj> m_obj;
};

class ObjRenderer : public BasicObjRenderer, public ImageCacheRenderer, public TipTarget {
public:
    ObjRenderer(GameDesktop& desktop, ObjRendererHost& host, boost::weak_ptr<logic::MaterialObj> obj);
    // The renderer keeps the host.
    ObjRenderer(GameDesktop& desktop, std::shared_ptr<ObjRendererHost> host, boost::weak_ptr<logic::MaterialObj> obj);

    void update(float dt) override;
    void draw(Kiln::Graphics& g) override;
    // The shadow.
    void draw_under(Kiln::Graphics& g) override;
    // Its picture, drawn untinted at whole pixels, opaque throughout and
    // reaching over the area (an ObjRenderer itself, not a kind drawing
    // otherwise).
    bool covers(const Kiln::Graphics& g, const Kiln::Rect& area) override;

    // Three tip lights (by default) one second apart, the first at the next
    // update; an object that is not shown passes the tip to its holder.
    void start_tip();
    // On the loading worker: builds the drawer's entries for every
    // presentation of the object in every shown position.
    void create_image_cache() override;
    // A new hit shape on the drawer.
    boost::shared_ptr<logic::Shape> shape();

    ObjDrawer& drawer() { return *m_drawer; }
    // Where the drawer put the picture last (the tip stars follow it).
    PointF drawer_position() const override { return m_drawer->position(); }
    const std::shared_ptr<kiln::AnimationSpot>& fire() const { return m_fire; }
    unsigned tip_lights_left() const { return m_tip_lights_left; }

private:
    std::shared_ptr<ObjRendererHost> m_own_host;
    std::shared_ptr<ObjDrawer> m_drawer;
    std::string m_last_name;
    logic::Position m_last_position;
    bool m_seen = false;
    std::shared_ptr<kiln::AnimationSpot> m_fire;
    ImagePtr m_fire_image;
    unsigned m_tip_lights_left = 0;
    float m_next_tip_light = std::numeric_limits<float>::infinity();
};

class PlaceRenderer : public BasicGameRenderer {
public:
    // The place belongs to the editor's list of places; before the editor
    // erases or replaces a place it detaches the place's renderer.
    PlaceRenderer(GameDesktop& desktop, ObjRendererHost& host, logic::Place* place);
    // The renderer keeps the host.
    PlaceRenderer(GameDesktop& desktop, std::shared_ptr<ObjRendererHost> host, logic::Place* place);

    // Once the game left the editor mode, or without a place.
    bool is_finished() override;
    void draw(Kiln::Graphics& g) override;
    void draw_under(Kiln::Graphics& g) override;
    void update(float dt) override;
    bool draw_when_paused() const override { return true; }

    logic::Place* place() const { return m_place; }
    // Forgets the place: the renderer reads it no more and finishes, so the
    // desktop drops it.
    void detach();
    // Drops the drawn pictures, so that the next drawing builds them anew.
    void reset_cache();
    // Whether the visible pixel of the last drawn picture lies under the
    // screen point (never once detached).
    bool contains(const PointF& point) const;
    ObjDrawer& drawer() { return *m_drawer; }
    boost::shared_ptr<logic::Shape> shape();

private:
    // The place's current position, writable.
    logic::Position* current_position() const;

    std::shared_ptr<ObjRendererHost> m_own_host;
    ObjRendererHost* m_host;
    logic::Place* m_place;
    std::shared_ptr<ObjDrawer> m_drawer;
};

// The play field's object renderers: hosts over the desktop.
//
// Reads the user configuration's "screen/@acceleration_3d" for the frame
// about to be drawn: the drawers of the play field place their pictures at
// sub-pixel positions while it is on. Once per frame, before the renderers
// draw.
void begin_object_drawing_frame();
// A host over the desktop: the session's objects data and pictures, the
// desktop's image cache and game.
std::shared_ptr<ObjRendererHost> make_desktop_renderer_host(GameDesktop& desktop);
// A place renderer of the editor on the desktop.
boost::shared_ptr<PlaceRenderer> create_place_renderer(GameDesktop& desktop, logic::Place* place);

}  // namespace tovik::game::gui
