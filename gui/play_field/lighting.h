// The darkness of a dark level. A darkness picture covers the scene; light
// sources (lit objects whose presentation names a light image), free light
// points (the tutor's) and, for a player who holds the "torch" key, a light
// that follows the mouse let the scene show through.
//
// Two ways to draw it, after the user setting screen/@acceleration_3d:
//   software (setting off)  the software darkness picture, translucent; a
//                           light clears the alpha of every darkness pixel
//                           under a light pixel that is bright enough;
//   hardware (setting on)   the level's darkness picture; lights are added
//                           into it, and it is drawn with draw mode 2, so
//                           that the dark parts darken the scene and the
//                           lit parts let it show.
// Both pictures must have one size; when the software picture is missing or
// of another size, the software path works from the hardware picture.
//
// The working picture is rebuilt only when the lights, the path or a light
// source's place change; the torch is applied on a copy at each drawing.
#pragma once

#include <boost/weak_ptr.hpp>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/rect.h"
#include "tovik/geometry.h"

namespace Kiln {
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::game::logic {
class Game;
class MaterialObj;
class PresentationData;
}  // namespace tovik::game::logic

namespace tovik::game::gui {

using LightingImage = std::shared_ptr<Kiln::MemoryImage>;

// What the lighting needs of the play field.
class LightingHost {
public:
    virtual ~LightingHost() = default;
    // The running game (null while there is none).
    virtual logic::Game* game() const = 0;
    virtual math::Point2<int> mouse_position() const = 0;
    virtual bool game_paused() const = 0;
    // Whether the player's keys hold one of that name.
    virtual bool holds_key(const std::string& key) const = 0;
    // A picture by file name (no extension needed), empty when it does not
    // load. Darkness pictures are read once per set-up; light images are
    // asked for at each rebuild (the host caches them).
    virtual LightingImage picture(const std::string& name) = 0;
    // Where a point of the object's current picture (its pixels) lies on
    // the play field; (0, 0) while the object has not been drawn.
    virtual math::Point2<float> object_point_on_screen(const logic::MaterialObj& obj,
                                                      const math::Point2<float>& point) const = 0;
    // Whether the user asks for the software path now.
    virtual bool software_path() const = 0;
};

// The part of a (w, h) light image at (x, y) that lies on an image of
// `image_size`, in the light image's coordinates.
Kiln::Rect clip_to_image(const math::Point2<int>& at, const math::Dimensions2<int>& size,
                         const math::Dimensions2<int>& image_size);

// Clears the alpha of every pixel of `darkness` under a pixel of `light`
// (placed with its top-left at `at`) whose channel average reaches the
// software threshold (Lighting/@software_lighting_color_threshold).
void apply_torch_to_alpha(Kiln::MemoryImage& darkness, Kiln::MemoryImage& light, const math::Point2<int>& at);

class Lighting {
public:
    static constexpr const char* software_darkness_file = "data//Gui//Images//darkening_software";
    static constexpr const char* light_source_image = "gui//images//LightSource";
    static constexpr const char* torch_key = "torch";

    explicit Lighting(std::unique_ptr<LightingHost> host);
    ~Lighting();
    Lighting(const Lighting&) = delete;
    Lighting& operator=(const Lighting&) = delete;

    // The level's darkness picture; an empty or unloadable name leaves the
    // level lit.
    void set_up(const std::string& darkening_file);
    bool is_dark() const { return m_hardware != nullptr; }

    // The level's objects were created or restored: gathers the sources.
    void on_init_game_objs();
    // A light source changed (lit or put out).
    void add_light_source(const boost::weak_ptr<logic::MaterialObj>& obj);
    void add_light_point(const math::Point2<int>& point);
    void remove_light_point(const math::Point2<int>& point);
    void rebuild();
    bool light_sources_moved();
    void draw(Kiln::Graphics& g);

    bool software() const { return m_software; }
    const LightingImage& work() const { return m_work; }
    const LightingImage& work_torch() const { return m_work_torch; }
    // The darkness picture a rebuild starts from on the current path.
    Kiln::MemoryImage* base_darkness() const;
    std::size_t source_count() const { return m_sources.size(); }
    const std::list<math::Point2<int>>& points() const { return m_points; }

private:
    struct Source {
        boost::weak_ptr<logic::MaterialObj> obj;
        int x = 0, y = 0;
    };

    // The object's presentation when it is alive, lit and has one.
    boost::shared_ptr<const logic::PresentationData> lit_presentation(const logic::MaterialObj& obj) const;
    LightingImage light_image(const logic::MaterialObj& obj, const logic::PresentationData& p);
    math::Point2<int> light_source_position(const logic::MaterialObj& obj, const logic::PresentationData& p);
    math::Point2<float> object_light_point(const logic::MaterialObj& obj, const logic::PresentationData& p);
    void apply_light(Kiln::MemoryImage& target, Kiln::MemoryImage* light, math::Point2<int> at);
    void apply_centred(Kiln::MemoryImage& target, const math::Point2<int>& centre);

    std::unique_ptr<LightingHost> m_host;
    bool m_software = true;
    LightingImage m_hardware;
    LightingImage m_software_picture;
    LightingImage m_work;
    LightingImage m_work_torch;
    std::vector<Source> m_sources;
    std::list<math::Point2<int>> m_points;
};

class GameDesktop;
// The play field as the lighting's host: the user's setting, the skin's
// pictures (light images cached for the lighting's life), the objects'
// hit shapes.
std::unique_ptr<LightingHost> make_desktop_lighting_host(GameDesktop& desktop);

}  // namespace tovik::game::gui
