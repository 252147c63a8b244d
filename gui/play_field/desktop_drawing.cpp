// The play field's object renderers and drawing over the desktop itself: the
// hosts through which the renderers and the drawing reach the level, the
// session's pictures and the desktop's image cache.
#include <boost/make_shared.hpp>

#include "Core/objs_data_reader.h"
#include "Core/session.h"
#include "gui/base/cursor_manager.h"
#include "gui/play_field/interface.h"
#include "gui/play_field/desktop_effects_host.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/differences_cursor.h"
#include "gui/editor/editor_interface.h"
#include "gui/base/image_cache.h"
#include "gui/play_field/lighting.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/play_field/play_field_drawing.h"
#include "gui/renderers/star_effects.h"
#include "gui/screens/screen_system.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "logic/place.h"
#include "logic/play_mode_clicks.h"
#include "tovik/config_store.h"

namespace tovik::game::gui {

namespace {

// The user's 3D setting for the frame being drawn (main thread only).
bool g_frame_at_float = false;

// Keeps only a reference to the desktop, so the desktop must outlive every renderer that holds one
// of these hosts. Nearly every answer is fetched from the desktop at the time of the call, so a
// change of session or game is seen without rebuilding the host.
class DesktopRendererHost : public ObjRendererHost {
public:
    explicit DesktopRendererHost(GameDesktop& desktop) : m_desktop(desktop) {}

    const logic::ObjsDataManager* objs_data() const override { return &m_desktop.game().objs_data_manager(); }
    ImagePtr presentation_image(const std::string& name) override {
        core::Session* session = m_desktop.session();
        // Without a session there are no object data to ask, so the caller gets a null picture and
        // must cope with it.
        return session ? session->objects_data().object_image(name) : nullptr;
    }
    ImagePtr shadow_image(const std::string& name) override { return m_desktop.image_cache().shadow_image(name); }
    // Shared by all hosts and changed only by begin_object_drawing_frame, so objects drawn between
    // two calls of it agree on the mode.
    bool draw_at_float() const override { return g_frame_at_float; }
    logic::Game* game() const override { return &m_desktop.game(); }
    float game_time() const override { return m_desktop.game_time(); }
    ImagePtr cached_object_image(const std::string& name) override {
        return m_desktop.image_cache().object_image(name);
    }
    // One sparkle of tip stars on the object's drawn picture, following
    // its renderer.
    void add_tip_light(const ImagePtr& drawn, const logic::ObjDrawingParams& params,
                       const BasicRenderer& renderer) override {
        // The caller passes a plain reference, while the effect needs shared ownership of its
        // target, so the desktop is asked for the shared pointer to the same renderer. If it has
        // none, or the renderer isn't a TipTarget, the cast gives null and no sparkle is added.
        const auto target = boost::dynamic_pointer_cast<TipTarget>(m_desktop.shared_renderer(&renderer));
        if (target) m_desktop.add_renderer(create_tip_effect(m_desktop.effects_host(), drawn, params, target));
    }
    void play_tip_effect(const boost::shared_ptr<logic::MaterialObj>& obj) override {
        m_desktop.play_tip_effect({obj.get()});
    }
    bool is_first_of_pair(const logic::MaterialObj& obj) const override {
        // Compares addresses, not contents. With nothing selected, or the selected object already
        // destroyed, lock() gives null, which can't equal the address of obj, so the answer is
        // false.
        return m_desktop.game().pairs_clicks().selected().lock().get() == &obj;
    }

private:
    GameDesktop& m_desktop;
};

// Gives the play field's drawing code its sizes, frame time and layers from the desktop. Like the
// renderer host it holds just a reference, so it must not be used after the desktop is gone.
class DesktopDrawHooks : public PlayFieldDrawHooks {
public:
    explicit DesktopDrawHooks(GameDesktop& desktop) : m_desktop(desktop) {}

    logic::Game* game() const override { return &m_desktop.game(); }
    int width() const override { return m_desktop.dimensions().width; }
    int height() const override { return m_desktop.dimensions().height; }
    // Turns the screen system's frame time from milliseconds into seconds: 16 becomes 0.016.
    float frame_seconds() const override { return float(m_desktop.screen_system().frame_time()) * 0.001f; }
    std::string level_path() const override { return m_desktop.level_info().path(); }
    void draw_interface(Kiln::Graphics& g, float dt, float frame_dt) override {
        m_desktop.interface().draw(g, dt, frame_dt);
    }
    void draw_lighting(Kiln::Graphics& g) override { m_desktop.lighting().draw(g); }
    bool has_editor() const override { return m_desktop.editor() != nullptr; }
    void draw_editor(Kiln::Graphics& g) override {
        // The editor is optional, so the pointer is tested here too and the call is harmless
        // without a preceding has_editor().
        if (EditorInterface* editor = m_desktop.editor()) editor->draw_overlay(g);
    }
    // The twin goes with the cursor: hidden (a foul) while it is hidden.
    void draw_differences_cursor(Kiln::Graphics& g) override {
        if (m_desktop.screen_system().cursor_manager().is_system_cursor_shown()) m_desktop.differences_cursor().draw(g);
    }

private:
    GameDesktop& m_desktop;
};

}  // namespace

// Call this before drawing the objects of a frame. It reads the setting once for all renderers, so
// a change made while drawing waits for the next call. Until the first call, and when the setting
// is absent, the flag is false.
void begin_object_drawing_frame() { g_frame_at_float = kiln::user_config().get<bool>("screen/@acceleration_3d", false); }

std::shared_ptr<ObjRendererHost> make_desktop_renderer_host(GameDesktop& desktop) {
    // Each call makes a new host; that costs little, since a host carries no state beyond the
    // desktop reference.
    return std::make_shared<DesktopRendererHost>(desktop);
}

RendererPtr create_obj_renderer(GameDesktop& desktop, const boost::shared_ptr<logic::MaterialObj>& obj) {
    // A null object yields an empty renderer, so callers must test the result before using it.
    if (!obj) return {};
    return boost::make_shared<ObjRenderer>(desktop, make_desktop_renderer_host(desktop), obj);
}

boost::shared_ptr<PlaceRenderer> create_place_renderer(GameDesktop& desktop, logic::Place* place) {
    return boost::make_shared<PlaceRenderer>(desktop, make_desktop_renderer_host(desktop), place);
}

// The cast accepts an empty pointer and gives null for it, so both an empty renderer and one that
// isn't an ObjRenderer end up without a shape.
boost::shared_ptr<logic::Shape> shape_of_renderer(const RendererPtr& renderer) {
    auto* obj_renderer = dynamic_cast<ObjRenderer*>(renderer.get());
    return obj_renderer ? obj_renderer->shape() : nullptr;
}

std::unique_ptr<PlayFieldDrawHooks> make_desktop_draw_hooks(GameDesktop& desktop) {
    // The caller owns the hooks and must drop them before the desktop goes.
    return std::make_unique<DesktopDrawHooks>(desktop);
}

}  // namespace tovik::game::gui
