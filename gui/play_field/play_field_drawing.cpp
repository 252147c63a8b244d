/*
 * Draws the play field for a frame or into a picture. draw_renderers updates the shared renderer
 * list, drops finished entries, sorts the rest by level and depth and draws them in groups: levels
 * of zero and above, then the lighting, then the interface, then negative levels on top. An object
 * shown in a separate window pulls the lighting forward, so that the object itself is drawn
 * undarkened above it. draw adds the editor, the cursor and the debug output, and stores the game
 * time from which the next update step is counted.
 */
#include "gui/play_field/play_field_drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/renderers/obj_renderer.h"
#include "logic/dynamic_obj.h"
#include "logic/place.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "logic/objs_data_manager.h"
#include "logic/shape.h"
#include "platform/text.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/kiln/skin.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

kiln::ConfigValueReadOnly<int> g_dark_alpha("draw/@dyn_obj_in_separate_window__dark_alpha", 150);
kiln::ConfigValueReadOnly<bool> g_draw_stats("debug/@draw_stats", false);
kiln::ConfigValueReadOnly<bool> g_draw_shapes("debug/@draw_shapes", false);
kiln::ConfigValueReadOnly<bool> g_draw_shapes_rects("debug/@draw_shapes_rects", false);
kiln::ConfigValueReadOnly<bool> g_draw_level_name("debug/@draw_level_name", false);

using Entry = RendererOrderEntry;

Kiln::Font* debug_font() { return kiln::has_language_skin() ? kiln::skin().find_font("DebugFont") : nullptr; }

// A float of a hit shape's box as whole pixels, kept inside the int range.
int to_pixel(float v) {
    // The tests are negated so that NaN, which fails each comparison, gets the lower limit;
    // converting it, or a float outside the int range, is undefined. The limits also keep the
    // difference of two results, at most 2000000000, inside int, which draw_shapes needs for its
    // widths.
    if (!(v > -1e9f)) return -1000000000;
    if (!(v < 1e9f)) return 1000000000;
    return int(v);
}

}  // namespace

void PlayFieldDrawing::draw(Kiln::Graphics& g) {
    ProfileScope scope("GameDesktop::Impl_::draw()");
    logic::Game* game = m_hooks->game();
    // The field is cleared first: in the edit mode grey; in play black, so
    // that what no level picture covers (a level drawn in one of its two
    // windows) never keeps an earlier screen's picture.
    const Kiln::Color clear = game && game->mode() == 1 ? Kiln::Color(200, 200, 200) : Kiln::Color(0, 0, 0);
    draw_renderers(g, true, game ? &clear : nullptr);
    if (m_hooks->has_editor()) m_hooks->draw_editor(g);
    m_hooks->draw_differences_cursor(g);
    if (g_draw_stats.value()) draw_stats(g);
    if (g_draw_shapes_rects.value() || g_draw_shapes.value()) draw_shapes(g);
    if (g_draw_level_name.value()) {
        if (Kiln::Font* font = debug_font()) {
            Kiln::Graphics copy(g);
            copy.set_font(font);
            copy.set_color(Kiln::Color(255, 255, 255));
            copy.draw_string(platform::widen_bytes(m_hooks->level_path()), 0, 20);
        }
    }
    // Stored after the drawing, because draw_renderers takes its step as the time since this
    // value; stored earlier, the step would be zero.
    if (game) *m_last_draw_time = game->time();
}

void PlayFieldDrawing::draw_renderers(Kiln::Graphics& g, bool with_interface, const Kiln::Color* clear) {
    logic::Game* game = m_hooks->game();
    const float dt = game ? game->time() - *m_last_draw_time : 0.0f;
    const float frame_dt = m_hooks->frame_seconds();
    const bool paused = game && game->paused();
    const bool editing = game && game->mode() != 0;
    const bool editor = m_hooks->has_editor();
    const unsigned threshold = m_hooks->editor_level_threshold();

    // Updating may finish renderers (released at once) and destructors may
    // add renderers to the list: walk with iterators that stay valid.
    std::vector<Entry> entries;
    std::vector<RendererPtr> kept;  // alive for the frame
    for (auto it = m_renderers->begin(); it != m_renderers->end();) {
        // Held by a copy so that erasing the list entry does not destroy the renderer: its
        // destructor may add renderers, and can run at the reset below, once the erase is
        // complete.
        RendererPtr renderer = *it;
        if (!renderer->is_finished()) {
            renderer->update(dt);
            if (!renderer->is_finished()) {
                ++it;
                auto* game_renderer = dynamic_cast<BasicGameRenderer*>(renderer.get());
                if (paused && game_renderer && !game_renderer->draw_when_paused()) continue;
                // In the edit mode no renderer is drawn without an editor. The cast turns a
                // negative level into a huge number, -1 into 4294967295, so level -1 passes any
                // threshold.
                if (editing && !(editor && unsigned(renderer->level()) >= threshold)) continue;
                entries.push_back({renderer->level(), renderer->depth(), renderer.get()});
                kept.push_back(renderer);
                continue;
            }
        }
        it = m_renderers->erase(it);
        renderer.reset();
    }
    // The groups below need equal level and depth side by side and negative levels at the end. The
    // stable sort keeps the list order among equals.
    std::stable_sort(entries.begin(), entries.end(), renderer_order_less);
    // The clear is left out when the first picture drawn (a level's
    // background) covers the whole field opaquely.
    if (clear) {
        const int lx = kiln::screen_lx.value(), ly = kiln::screen_ly.value();
        // With a translation of a million pixels or more, or NaN, no field rectangle is worked out
        // and the field is cleared regardless.
        const bool placed = std::fabs(g.trans_x) < 1.0e6f && std::fabs(g.trans_y) < 1.0e6f;
        const Kiln::Rect field =
            placed ? Kiln::Rect(int(g.trans_x), int(g.trans_y), std::max(0, lx), std::max(0, ly)) : Kiln::Rect();
        if (!placed || entries.empty() || !entries.front().renderer->covers(g, field.intersect(g.clip))) {
            const Kiln::Color previous = g.get_color();
            g.set_color(*clear);
            g.fill_rect(0, 0, lx, ly);
            g.set_color(previous);
        }
    }

    const boost::shared_ptr<logic::DynamicObj> window_obj =
        game ? game->dyn_obj_in_separate_window().lock() : boost::shared_ptr<logic::DynamicObj>();
    bool lighting_drawn = false;
    std::size_t i = 0;
    // Draws the run of entries that share the level and depth of entry i and moves i past it: if
    // only the first two of three match, the first call draws 0 and 1 and leaves i at 2. The
    // draw_under calls of a run come before its draw calls, so what one renderer puts underneath
    // cannot cover its neighbour.
    auto draw_group = [&](bool darkening) {
        const std::size_t first = i;
        std::size_t end = i;
        while (end < entries.size() && entries[end].level == entries[first].level &&
               entries[end].depth == entries[first].depth)
            ++end;
        for (std::size_t k = first; k < end; ++k) entries[k].renderer->draw_under(g);
        for (std::size_t k = first; k < end; ++k) {
            BasicRenderer* renderer = entries[k].renderer;
            if (darkening && window_obj) {
                auto* game_renderer = dynamic_cast<BasicGameRenderer*>(renderer);
                const auto drawn = game_renderer ? game_renderer->drawn_object().lock()
                                                 : boost::shared_ptr<logic::MaterialObj>();
                if (drawn && drawn.get() == static_cast<logic::MaterialObj*>(window_obj.get())) {
                    // The lighting and the dark layer go on just before the windowed object, so
                    // what was drawn earlier is dimmed and the object is not. The flag keeps the
                    // lighting from being laid over it again afterwards.
                    m_hooks->draw_lighting(g);
                    const Kiln::Color previous = g.get_color();
                    g.set_color(Kiln::Color(0, 0, 0, g_dark_alpha.value()));
                    g.fill_rect(0, 0, m_hooks->width(), m_hooks->height());
                    g.set_color(previous);
                    lighting_drawn = true;
                }
            }
            renderer->draw(g);
        }
        i = end;
    };

    if (entries.empty()) {
        m_hooks->draw_lighting(g);
    } else {
        while (i < entries.size() && entries[i].level >= 0) draw_group(true);
        if (!lighting_drawn) m_hooks->draw_lighting(g);
    }
    // Drawn after the lighting, so the interface stays undarkened; the negative levels follow and
    // lie over it, and they are drawn even when the interface is left out.
    if (with_interface) m_hooks->draw_interface(g, dt, frame_dt);
    while (i < entries.size()) draw_group(false);
}

// The image is cleared here because draw_renderers gets no clear colour. It runs the same pass as
// a frame, so renderers are updated and finished ones leave the list.
std::shared_ptr<Kiln::MemoryImage> PlayFieldDrawing::snapshot() {
    auto image = std::make_shared<Kiln::MemoryImage>();
    image->allocate(std::max(0, m_hooks->width()), std::max(0, m_hooks->height()));
    image->clear();
    Kiln::Graphics g(image.get());
    draw_renderers(g, false);
    return image;
}

void PlayFieldDrawing::draw_stats(Kiln::Graphics& g) {
    logic::Game* game = m_hooks->game();
    Kiln::Font* font = debug_font();
    if (!game || !font) return;
    Kiln::Graphics copy(g);
    copy.set_font(font);
    copy.set_color(Kiln::Color(255, 255, 255));
    copy.draw_string(L"Lifes: " + std::to_wstring(game->lifes()), 30, 100);
    copy.draw_string(L"Points: " + std::to_wstring(game->points()), 30, 120);
}

void PlayFieldDrawing::draw_shapes(Kiln::Graphics& g) {
    logic::Game* game = m_hooks->game();
    if (!game) return;
    const logic::ObjsDataManager& objs = game->objs_data_manager();
    const Kiln::Color previous = g.get_color();
    g.set_color(Kiln::Color(0, 0, 0));
    for (const RendererPtr& renderer : *m_renderers) {
        std::string name;
        boost::shared_ptr<logic::Shape> shape;
        auto* game_renderer = dynamic_cast<BasicGameRenderer*>(renderer.get());
        if (const auto obj = game_renderer ? game_renderer->drawn_object().lock() : nullptr) {
            name = obj->name();
            shape = obj->shape();
        } else if (auto* place = dynamic_cast<PlaceRenderer*>(renderer.get()); place && place->place()) {
            name = place->place()->obj_name();
            shape = place->shape();
        }
        if (!shape) continue;
        const logic::Shape::Box box = shape->bounding_box();
        // Fills the true hit area, point by point, for takeable objects; the rectangle further
        // down is drawn for any shape.
        if (g_draw_shapes.value() && objs.exist(name)) {
            const auto presentation = objs.find_presentation(objs.presentation_name(name));
            if (presentation && presentation->takeable) {
                // The far edge is left out: a box from 10.7 to 14.2 gives columns 10 to 13.
                const int x0 = to_pixel(box.min.x), x1 = to_pixel(box.max.x);
                const int y0 = to_pixel(box.min.y), y1 = to_pixel(box.max.y);
                // A box far larger than any picture is not walked.
                if (std::int64_t(x1) - x0 <= 4096 && std::int64_t(y1) - y0 <= 4096)
                    for (int x = x0; x < x1; ++x)
                        for (int y = y0; y < y1; ++y)
                            if (shape->contains({float(x), float(y)})) g.draw_line(x, y, x, y);
            }
        }
        if (g_draw_shapes_rects.value())
            g.draw_rect(to_pixel(box.min.x), to_pixel(box.min.y), to_pixel(box.max.x) - to_pixel(box.min.x),
                        to_pixel(box.max.y) - to_pixel(box.min.y));
    }
    g.set_color(previous);
}

}  // namespace tovik::game::gui
