// The renderer family: everything on the play field that is updated and
// drawn once per drawing and says by itself when it is done.
//
// BasicRenderer orders itself by a draw level (levels drawn in descending
// order, -1 unless a renderer says otherwise) and a depth inside a level
// (ascending). BasicGameRenderer lives on a play field and may name the
// level object it draws; EffectRenderer marks the star effects, and
// EffectRendererSimple is an effect made of timed children. TimedRenderers
// is that list of children: a child starts once the record's elapsed time
// reaches its start. SpotRenderer is one particle (a star).
//
// Renderers are always held by boost::shared_ptr; a renderer is released
// at the owner's next drawing after it answered finished, and several do
// their final work in their destructors.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "framework/graphics/image.h"
#include "framework/graphics/rect.h"
#include "tovik/geometry.h"
#include "tovik/kiln/gui/animation_spot.h"

namespace Kiln {
class Graphics;
class Image;
}  // namespace Kiln

namespace tovik::game {

namespace logic {
class GameAction;
class MaterialObj;
}  // namespace logic

namespace gui {

class GameDesktop;

// The stars of one walk gathered into a run of matrix draws
// (Graphics::draw_image_matrix_run): a renderer that draws in some other way
// has the run drawn first, so that everything lands in the walk's order. On
// a target that does not gain by runs the stars draw one by one.
class StarRun {
public:
    // `draws`: the room the run gathers in (emptied first).
    StarRun(Kiln::Graphics& g, std::vector<Kiln::MatrixDraw>& draws);
    StarRun(const StarRun&) = delete;
    StarRun& operator=(const StarRun&) = delete;

    bool gathers() const { return m_gathers; }
    // Whether the display draws through 3D, asked once for the walk.
    bool three_d() const { return m_three_d; }
    // The next draw of the run, to be filled where it lies; drop_last()
    // takes it back when it is not drawn after all.
    Kiln::MatrixDraw& add_new() { return m_draws.emplace_back(); }
    void drop_last() { m_draws.pop_back(); }
    // Draws what was gathered; the walk's owner calls it at the end.
    void flush();

private:
    Kiln::Graphics& m_g;
    std::vector<Kiln::MatrixDraw>& m_draws;
    bool m_gathers;
    bool m_three_d;
};

class BasicRenderer {
public:
    explicit BasicRenderer(int depth) : m_depth(depth) {}
    BasicRenderer(const BasicRenderer&) = delete;
    BasicRenderer& operator=(const BasicRenderer&) = delete;
    virtual ~BasicRenderer() = default;

    virtual bool is_finished() = 0;
    virtual void draw(Kiln::Graphics& g) = 0;
    // draw(g) as one renderer of a walk that gathers stars into `run`: here,
    // the run drawn and then draw(g).
    virtual void draw_in_run(Kiln::Graphics& g, StarRun& run) {
        run.flush();
        draw(g);
    }
    virtual void draw_under(Kiln::Graphics& g) = 0;
    // True when the next draw(g) (after this frame's update) paints every
    // pixel of `area` (target pixels, translation applied) opaquely,
    // whatever lay there: what was drawn there before is hidden. False
    // when the renderer cannot tell.
    virtual bool covers(const Kiln::Graphics& g, const Kiln::Rect& area) {
        (void)g;
        (void)area;
        return false;
    }
    // dt: seconds of game time since the previous drawing.
    virtual void update(float dt) = 0;

    int depth() const { return m_depth; }
    int level() const { return m_level; }

protected:
    int m_depth;
    int m_level = -1;
};

using RendererPtr = boost::shared_ptr<BasicRenderer>;
using RendererList = std::list<RendererPtr>;

class BasicGameRenderer : public BasicRenderer {
public:
    BasicGameRenderer(GameDesktop& desktop, int depth) : BasicRenderer(depth), m_desktop(&desktop) {}
    // For renderers built through an effects host, which may have no
    // desktop (then desktop() must not be called).
    BasicGameRenderer(GameDesktop* desktop, int depth) : BasicRenderer(depth), m_desktop(desktop) {}

    // The level object this renderer draws; empty by default.
    virtual boost::weak_ptr<logic::MaterialObj> drawn_object() const { return {}; }
    virtual bool draw_when_paused() const = 0;

    GameDesktop& desktop() const { return *m_desktop; }

protected:
    GameDesktop* m_desktop;
};

// A renderer whose pictures the level loading builds ahead, on its worker
// thread, while the play field is not stepped (the object renderers).
class ImageCacheRenderer {
public:
    virtual ~ImageCacheRenderer() = default;
    // Must touch nothing that the main thread uses meanwhile.
    virtual void create_image_cache() = 0;
};

// The star effects.
class EffectRenderer : public BasicGameRenderer {
public:
    using BasicGameRenderer::BasicGameRenderer;
};

// Children that start at their own times, updated and drawn in insertion
// order; a child that finishes in an update is dropped at once. The entries
// lie side by side (the walks over hundreds of stars read them in order);
// children may be appended during a walk, which reaches them.
struct TimedRenderers {
    struct Entry {
        float start = 0.0f;
        RendererPtr renderer;
    };
    using Entries = std::vector<Entry>;

    Entries entries;
    float elapsed = 0.0f;

    TimedRenderers() = default;
    explicit TimedRenderers(Entries children) : entries(std::move(children)) {}

    void update(float dt);
    // The same walk, with `each(child)` called on every child still listed
    // (started or not) as the walk passes it: an effect that moves its stars
    // after updating them touches each star once.
    template <class Each>
    void update_each(float dt, Each&& each) {
        walk<BasicRenderer>(dt, [dt](BasicRenderer& child) { child.update(dt); }, each);
    }
    // The walk itself, for children known to be of type Child (the calls
    // then need no virtual dispatch): `update(child)` updates a started
    // child, then `each(child)` as above.
    template <class Child, class Update, class Each>
    void walk(float dt, Update&& update, Each&& each);
    void draw(Kiln::Graphics& g);
    bool empty() const { return entries.empty(); }

private:
    // The walks over hundreds of stars wait on memory rather than on their
    // arithmetic: each asks for the first lines of the child `walk_ahead`
    // places on while it handles the current one.
    static constexpr std::size_t walk_ahead = 6;
    static void fetch_ahead(const BasicRenderer* child) {
        const char* at = reinterpret_cast<const char*>(child);
        for (std::size_t line = 0; line < 4; ++line) __builtin_prefetch(at + line * 64);
    }
};

template <class Child, class Update, class Each>
void TimedRenderers::walk(float dt, Update&& update, Each&& each) {
    elapsed += dt;
    // The children kept move down over the dropped ones as the walk goes:
    // `kept` entries lie before `next`, in their order. Indexes, not
    // iterators, so that a child appended meanwhile is reached.
    std::size_t kept = 0;
    for (std::size_t next = 0; next < entries.size(); ++next) {
        if (next + walk_ahead < entries.size()) fetch_ahead(entries[next + walk_ahead].renderer.get());
        Child& child = static_cast<Child&>(*entries[next].renderer);
        if (elapsed >= entries[next].start) {
            update(child);
            if (child.is_finished()) {
                // Released at once (its destructor runs now), as erasing
                // the entry would.
                entries[next].renderer.reset();
                continue;
            }
        }
        each(child);
        if (kept != next) entries[kept] = std::move(entries[next]);
        ++kept;
    }
    entries.resize(kept);
}

class EffectRendererSimple : public EffectRenderer {
public:
    EffectRendererSimple(GameDesktop& desktop, TimedRenderers::Entries children, int depth)
        : EffectRenderer(desktop, depth), m_children(std::move(children)) {}
    EffectRendererSimple(GameDesktop* desktop, TimedRenderers::Entries children, int depth)
        : EffectRenderer(desktop, depth), m_children(std::move(children)) {}

    bool is_finished() override { return m_children.empty(); }
    void draw(Kiln::Graphics& g) override { m_children.draw(g); }
    void draw_under(Kiln::Graphics&) override {}
    void update(float dt) override { m_children.update(dt); }
    bool draw_when_paused() const override { return false; }

    const TimedRenderers& children() const { return m_children; }

protected:
    TimedRenderers m_children;
};

// One particle. Its picture's cell is centred on the position, placed at
// whole pixels truncated toward zero; it moves by semi-implicit Euler steps
// and lives for end - start seconds (a looped one until it is dropped).
class SpotRenderer final : public BasicRenderer {
public:
    SpotRenderer(Kiln::Image* image, const math::Point2<float>& position, float rotation,
                 const math::Vector2<float>& velocity, const math::Vector2<float>& acceleration, float start_time,
                 float end_time, float animation_duration, bool additive, int depth, bool looped, bool always_drawn);
    // The same with the picture's animation data given
    // (kiln::AnimationSpot::animation_data(image)).
    SpotRenderer(kiln::AnimationDataPtr data, Kiln::Image* image, const math::Point2<float>& position,
                 float rotation, const math::Vector2<float>& velocity, const math::Vector2<float>& acceleration,
                 float start_time, float end_time, float animation_duration, bool additive, int depth, bool looped,
                 bool always_drawn);

    bool is_finished() override { return m_life <= 0.0f; }
    // Only when always drawn or while the display draws through 3D.
    void draw(Kiln::Graphics& g) override;
    // The star's matrix draw goes into the run (where the run gathers).
    void draw_in_run(Kiln::Graphics& g, StarRun& run) override;
    void draw_under(Kiln::Graphics&) override {}
    void update(float dt) override;
    // update() without placing the picture: for a star that is moved (and
    // so placed) right after its update.
    void advance(float dt);

    void move_by(const math::Vector2<float>& offset);
    void set_scale(float scale) { m_spot.set_scale(scale); }

    const math::Point2<float>& position() const { return m_position; }
    const math::Vector2<float>& velocity() const { return m_velocity; }
    float life() const { return m_life; }
    const kiln::AnimationSpot& spot() const { return m_spot; }

private:
    void place_spot();

    // The motion first: with the vtable pointer it fills the object's first
    // cache line, which every frame's update and draw touch anyway.
    math::Point2<float> m_position;
    math::Vector2<float> m_half_size{0.0f, 0.0f};
    math::Vector2<float> m_velocity;
    math::Vector2<float> m_acceleration;
    float m_life;
    bool m_always_drawn;
    // Whether the last update put the picture on other pixels.
    bool m_moved = false;
    kiln::AnimationSpot m_spot;
};

// The maker of an effect's stars: stars made of the picture of the star made
// before share its animation data, found once.
class StarStore {
public:
    // A SpotRenderer made with these arguments (the picture first).
    template <class... Args>
    boost::shared_ptr<SpotRenderer> make(Kiln::Image* image, Args&&... args) {
        if (!m_data_of_image || image != m_image) {
            m_data = kiln::AnimationSpot::animation_data(image);
            m_image = image;
            m_data_of_image = true;
        }
        return boost::make_shared<SpotRenderer>(m_data, image, std::forward<Args>(args)...);
    }

private:
    Kiln::Image* m_image = nullptr;
    kiln::AnimationDataPtr m_data;
    bool m_data_of_image = false;
};

// The handler of game action 27 for renderers that must end before a won
// level is scored: it tells the sender that an effect still runs.
void on_effects_query(logic::GameAction& action);

// What the play field does with its list at every drawing, before it
// draws: finished renderers are released; the others are updated with dt
// and released at once when that finished them. Renderers added to the end
// of the list meanwhile (by a destructor, say) are handled in the same walk.
void update_renderer_list(RendererList& renderers, float dt);

// What a drawing caller gathers for each renderer it is about to draw: the
// renderer's level (its second ordering key, -1 unless set), its depth (the
// layer) and the renderer itself (borrowed, never compared).
struct RendererOrderEntry {
    std::int32_t level = -1;
    std::int32_t depth = 0;
    BasicRenderer* renderer = nullptr;
};

// Whether a is drawn before b: the higher level first, then within one
// level the lower depth. Entries equal in both compare false both ways, so
// a stable sort keeps them in the order gathered (and a level of -1 comes
// after every level of 0 or more).
bool renderer_order_less(const RendererOrderEntry& a, const RendererOrderEntry& b);

// The renderers to draw, in drawing order (a stable sort by
// renderer_order_less).
std::vector<BasicRenderer*> drawing_order(const std::vector<BasicRenderer*>& renderers);

// Releases every renderer of the list. Destructors that add renderers to the
// list while it is released add to an emptied list, whose additions are
// dropped too; the list is empty afterwards.
void release_renderers(RendererList& renderers);

// A picture with its top-left corner at a float position, as the play field
// places its pictures: a position on whole pixels (within 1/256 of them)
// takes the plain blit; only a true sub-pixel position takes the filtered
// float draw (as does any position in a scaled context or under a
// translation with fractions of its own, where the two draws differ).
void draw_image_placed(Kiln::Graphics& g, Kiln::Image* image, float x, float y);

}  // namespace gui
}  // namespace tovik::game
