/*
 * Judges clicks in the modes where one object is weighed against another. Both handlers work
 * through the Game they were given: they ask it for the objects at a point, look for items and for
 * a pair or a difference, and otherwise let objects react to the click themselves. PairsClicks
 * carries its selection from one click to the next and can save it; DifferencesClicks keeps
 * nothing between clicks and works everything out from the current windows and objects.
 */
#include "logic/play_mode_clicks.h"

#include "logic/game.h"
#include "logic/material_objs_index.h"
#include "logic/obj.h"
#include "logic/obj_data.h"
#include "logic/presentation_data.h"
#include "logic/tasks_list_pairs.h"
#include "tovik/boost_io.h"
#include "tovik/exception.h"

namespace tovik::game::logic {

namespace {

// Looks the data up by the object's name; the result can be null, so callers test it first.
ObjsDataManager::ObjDataPtr description(const Game& game, const MaterialObj& obj) {
    return game.objs_data_manager().find_obj_data(obj.name());
}

bool is_item(const Game& game, const MaterialObj& obj) {
    const ObjsDataManager::ObjDataPtr data = description(game, obj);
    return data && data->item();
}

// Takes an item; Game::take_obj adds its name to the player's keys when the
// take happens (a take held back gives no key), once.
void take_item(Game& game, MaterialObj& obj) { game.try_take_obj(&obj); }

}  // namespace

// Two passes: the loop ends at the first hit that is an item or the partner of the selection;
// failing that, just the front hit can become the selection or react.
bool PairsClicks::click(const PointF& p) {
    Game& game = *m_game;
    const Game::MaterialObjs hits = game.objs_at(p);
    const auto* pairs = dynamic_cast<const TasksListPairs*>(game.tasks_list());
    if (!expect(pairs != nullptr, "tasks_list")) return false;
    const ObjsDataManager& objs_data = game.objs_data_manager();
    for (const auto& weak : hits) {
        const boost::shared_ptr<MaterialObj> e = weak.lock();
        if (!e || !game.is_in_active_window(e.get())) continue;
        const ObjsDataManager::ObjDataPtr data = description(game, *e);
        if (data && data->item()) {
            take_item(game, *e);
            return true;
        }
        const boost::shared_ptr<MaterialObj> selected = m_selected.lock();
        // Without a living selection, or on the selected object itself, there is nothing to pair;
        // the loop goes on because a later hit may still be an item.
        if (!selected || selected == e) continue;
        const ObjsDataManager::PresentationPtr a = objs_data.find_presentation(selected->presentation_curr_name());
        const ObjsDataManager::PresentationPtr b = objs_data.find_presentation(e->presentation_curr_name());
        if (!a || !b) continue;
        const bool dynamic = data && data->kind() == ObjData::kind_dynamic;
        if (!dynamic && b->takeable && pairs->is_task_obj(*e) && pairs->is_pair(*a, *b)) {
            game.try_take_obj(selected.get());
            game.try_take_obj(e.get());
            return true;
        }
    }
    bool result = false;
    if (!hits.empty()) {
        const boost::shared_ptr<MaterialObj> f = hits.front().lock();
        if (f && game.is_in_active_window(f.get())) {
            const ObjsDataManager::ObjDataPtr data = description(game, *f);
            const ObjsDataManager::PresentationPtr presentation = objs_data.find_presentation(f->presentation_curr_name());
            const bool dynamic = data && data->kind() == ObjData::kind_dynamic;
            if (!dynamic && presentation && presentation->takeable && m_selected.lock() != f) {
                m_selected = f;
                result = true;
            }
            // on_click stands first so that it runs even when the object has just been selected;
            // the other way round, || would skip it.
            result = f->on_click() || result;
        }
    }
    return result;
}

void PairsClicks::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    io::write_weak(out, m_selected);
}

void PairsClicks::read(io::IStream& in) {
    // Reset first, so a failing stream leaves no selection rather than the old one.
    m_selected.reset();
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    boost::shared_ptr<MaterialObj> selected;
    io::read_shared(in, selected);
    if (!in.ok()) return;
    // m_selected is weak and the local pointer ends with this method, so the stream is given the
    // object to hold; without another owner the selection would expire at once.
    if (selected) io::keep_alive_insert(in, selected);
    m_selected = selected;
}

bool DifferencesClicks::click(const PointF& p) {
    Game& game = *m_game;
    const float size = kiln::config_plain_value(game_objs_box_search_size);
    static constexpr float offsets[] = {-0.5f, 0.0f, 0.5f};
    const std::vector<math::Rect2F>& windows = game.windows();
    bool found_window = false;
    for (const float dx : offsets) {
        for (const float dy : offsets) {
            // With size 10 and p at (100, 50) the points run from (95, 45) to (105, 55) in steps
            // of 5; the centre comes fifth.
            const PointF q(p.x + dx * size, p.y + dy * size);
            // Only the two pictures take part: a point in neither is skipped.
            int w = -1;
            for (int i = 0; i < 2 && i < static_cast<int>(windows.size()); ++i) {
                if (windows[static_cast<std::size_t>(i)].contains(q)) {
                    w = i;
                    break;
                }
            }
            // Swaps 0 and 1; a w of -1 is dropped by the test below before o is used as an index.
            const int o = 1 - w;
            // Without the other picture the point is skipped.
            if (w < 0 || o >= static_cast<int>(windows.size())) continue;
            found_window = true;
            const math::Rect2F& from = windows[static_cast<std::size_t>(w)];
            const math::Rect2F& to = windows[static_cast<std::size_t>(o)];
            // Keeps the offset within the window: with from.x 0 and to.x 500, a q.x of 120 becomes
            // 620.
            const PointF q2(q.x - from.x + to.x, q.y - from.y + to.y);
            const boost::shared_ptr<MaterialObj> a = game.top_obj_at(q).lock();
            const boost::shared_ptr<MaterialObj> b = game.top_obj_at(q2).lock();

            // One click can take an item from each picture, so the return for a's item waits until
            // b has been looked at.
            const bool a_item = a && is_item(game, *a);
            if (a_item) take_item(game, *a);
            if (b && is_item(game, *b)) {
                take_item(game, *b);
                return true;
            }
            if (a_item) return true;

            bool taken_a = false;
            bool taken_b = false;
            bool same = false;
            if (a) {
                same = b && a->name() == b->name() && a->position().m_plane == b->position().m_plane &&
                       a->position().m_point == b->position().m_point;
                // Equal name, plane and point mean no difference here: nothing is taken, but both
                // objects can still react below.
                if (same) {
                } else if (!game.has_counterpart(o, a->position(), a->name())) {
                    game.try_take_obj(a.get());
                    taken_a = true;
                } else if (b && game.has_counterpart(w, b->position(), b->name())) {
                    expect(false, "difference_found");
                } else if (b) {
                    game.try_take_obj(b.get());
                    taken_b = true;
                }
            } else if (b) {
                game.try_take_obj(b.get());
                taken_b = true;
            }
            // Separate statements, so b gets its click even when a has used it; an object just
            // passed to try_take_obj gets none.
            const bool clicked_a = a && !taken_a && a->on_click();
            const bool clicked_b = b && !taken_b && b->on_click();
            if (taken_a || taken_b || clicked_a || clicked_b) return true;
        }
    }
    return !found_window;
}

}  // namespace tovik::game::logic
