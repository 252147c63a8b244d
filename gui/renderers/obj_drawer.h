// Drawing one level object (or one marked place in the editor) from its
// presentation and its drawing parameters.
//
// The drawer turns the presentation's picture into a drawn picture that
// already carries the colour adjustments, the mirroring, the rotation and the
// free-form quad of the parameters, keeps it per presentation, blits it at
// the object's position, draws the highlight outline around it and the
// object's shadow, and answers the geometric questions of the object's hit
// shape for the last drawing.
//
// Drawn pictures are built in software: a rectangle drawn at its own size is
// used as it stands; any other quad is covered by a mesh of cells (one cell
// for rotated or scaled rectangles, up to 512 perspective-correct cells for a
// free quad), each drawn as two triangles by the exact coverage fill.
//
// A build has a work area of its own, so the level-loading worker may build
// the entries of one drawer while the main thread builds those of another.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <array>

#include "logic/obj_drawing_params.h"
#include "logic/objs_data_manager.h"
#include "logic/shape.h"
#include "tovik/interned_string.h"
#include "tovik/kiln/gui/animation_spot.h"

namespace Kiln {
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::game::gui {

using PointF = math::Point2<float>;
using ImagePtr = std::shared_ptr<Kiln::MemoryImage>;

// What a drawer needs of the play field: the objects data and the pictures.
class ObjDrawerHost {
public:
    virtual ~ObjDrawerHost() = default;
    // The session's objects data; null when there is none (nothing is drawn).
    virtual const logic::ObjsDataManager* objs_data() const = 0;
    // The picture of a presentation (its name is the picture's name). Also
    // called from the level-loading worker.
    virtual ImagePtr presentation_image(const std::string& name) = 0;
    // The picture of a shadow.
    virtual ImagePtr shadow_image(const std::string& name) = 0;
    // Whether drawn pictures are placed at sub-pixel positions (the display
    // draws through 3D). The play field reads the setting once per frame.
    virtual bool draw_at_float() const = 0;
};

// Left, top, right, bottom.
struct FloatRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    friend bool operator==(const FloatRect&, const FloatRect&) = default;
};

// The colour pass of the drawer: `target` (the size of `source`) gets, for
// each pixel of the area (clamped to the picture; the whole picture when
// null), the adjusted, mirrored source pixel. Contrast is taken about the
// mean grey of the whole source.
void adjust_colours(Kiln::MemoryImage& source, Kiln::MemoryImage& target, const logic::ObjDrawingParams& params,
                    const logic::PresentationData::Area* area);

// The cells (four corners each, round the cell) that a drawn picture of the
// parameters is built from: one cell for a rectangle, more for a free quad.
std::vector<std::array<PointF, 4>> obj_drawer_mesh(const logic::ObjDrawingParams& params);

class ObjShape;

class ObjDrawer : public std::enable_shared_from_this<ObjDrawer> {
public:
    // The largest drawn picture; a bigger one is not built (and logged).
    static constexpr int max_drawn_size = 4096;
    static constexpr int max_cells = 512;
    static constexpr float max_cell_length = 20.0f;
    static constexpr int max_split_steps = 1000000;

    struct PresentationCache {
        BasicStrDup<char> m_name;
        logic::ObjDrawingParams m_params;
        // The cell size of the colour-adjusted source (before any scaling
        // down).
        float m_width = 0;
        float m_height = 0;
        ImagePtr m_source;
        ImagePtr m_drawn;
        // The point of m_drawn placed on the object's position.
        PointF m_anchor;
        ImagePtr m_outline;
        int m_generation = 0;
    };
    using CachePtr = boost::shared_ptr<PresentationCache>;

    explicit ObjDrawer(ObjDrawerHost& host);
    ObjDrawer(const ObjDrawer&) = delete;
    ObjDrawer& operator=(const ObjDrawer&) = delete;
    ~ObjDrawer();

    // The entry of the presentation, built or rebuilt for the parameters;
    // empty when the objects data have no such presentation.
    CachePtr update_cache(const std::string& name, const logic::ObjDrawingParams& params);

    // `position`: the object's field position.
    void draw(Kiln::Graphics& g, const std::string& name, const PointF& position,
              const logic::ObjDrawingParams& params, bool outline);
    void draw_shadow(Kiln::Graphics& g, const std::string& shadow_name, const PointF& position,
                     const logic::ObjDrawingParams& params);
    // Whether draw(g, name, position, params, ...) paints every pixel of
    // `area` (target pixels) opaquely: the picture drawn with the plain
    // blit (whole pixels, an unscaled context, no tint, the normal mode),
    // without a clear or translucent pixel, reaching over the area.
    bool covers(const Kiln::Graphics& g, const std::string& name, const PointF& position,
                const logic::ObjDrawingParams& params, const Kiln::Rect& area);

    // --- The last drawing ---
    ImagePtr cached_image() const;
    const PointF& position() const { return m_position; }
    bool has_image() const;
    FloatRect bounds() const;
    FloatRect visible_box();
    bool contains(const PointF& point) const;
    // A point of the source picture (its pixels) on the screen.
    PointF to_screen(const PointF& point) const;
    void forget_current() { m_current = nullptr; }
    // A hit shape on this drawer; it answers invalid once the drawer is
    // gone (the drawer must be held by a shared pointer for the shape to
    // see it at all).
    boost::shared_ptr<ObjShape> make_shape();

    // Forgets every entry and the shadow (the editor forces new builds).
    void clear();

    const PresentationCache* current() const { return m_current; }
    std::size_t cache_size() const { return m_cache.size(); }

private:
    struct Trims {
        const PresentationCache* entry = nullptr;
        int generation = -1;
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    ObjDrawerHost* m_host;
    std::map<BasicStrDup<char>, CachePtr> m_cache;
    PresentationCache* m_current = nullptr;
    bool m_drawn_flag = false;
    PointF m_position;

    std::string m_shadow_name;
    logic::ObjDrawingParams m_shadow_params;
    ImagePtr m_shadow_image;
    kiln::AnimationSpot m_shadow_spot;

    Trims m_trims;
};

// An object's hit shape: the drawer's answers for its last drawing. It holds
// the drawer weakly: once the object's renderer (and so its drawer) is gone
// or replaced, the shape answers invalid, empty and false.
class ObjShape : public logic::Shape {
public:
    explicit ObjShape(std::weak_ptr<ObjDrawer> drawer) : m_drawer(std::move(drawer)) {}

    bool is_valid() const;
    Box bounding_box() const override;
    Box visible_box() const override;
    bool contains(const PointF& point) const override;
    PointF to_screen(const PointF& point) const;
    void reset() override;

private:
    std::weak_ptr<ObjDrawer> m_drawer;
};

}  // namespace tovik::game::gui
