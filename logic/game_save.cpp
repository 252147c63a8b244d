// The rules' part of a saved level in progress: the game's members one by
// one, the level's objects, mission, planes and tasks list as one object
// graph with shared identity.
#include <boost/make_shared.hpp>

#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/mission.h"
#include "logic/obj.h"
#include "logic/tasks_list.h"
#include "tovik/boost_io.h"
#include "tovik/exception.h"

namespace tovik::game::logic {

namespace {

// A version byte, then the container, where each window has its own version byte and four 4-byte
// fields: 1 + 4 * 4 = 17 bytes, the size read_windows() passes on.
void write_windows(io::OStream& out, const std::vector<math::Rect2F>& windows) {
    out.write_byte(std::uint8_t{0});
    io::write_container(out, windows, [](io::OStream& o, const math::Rect2F& w) {
        o.write_byte(std::uint8_t{0});
        o.write_dword(w.x);
        o.write_dword(w.y);
        o.write_dword(w.width);
        o.write_dword(w.height);
    });
}

// The list is emptied first, so a failed version read leaves no windows rather than the old ones.
void read_windows(io::IStream& in, std::vector<math::Rect2F>& windows) {
    windows.clear();
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    io::read_container(
        in, windows,
        [](io::IStream& i, math::Rect2F& w) {
            std::uint8_t v = 0;
            return i.read_byte(v) && i.read_dword(w.x) && i.read_dword(w.y) && i.read_dword(w.width) &&
                   i.read_dword(w.height);
        },
        17);
}

}  // namespace

// Fields carry no tags, so load() must read them in exactly this order and width; a change to one
// side needs the same change in the other.
void Game::save(io::OStream& out) {
    // Pending erasures are not part of the saved data, so they are settled before the objects are
    // written.
    flush_erased();
    out.write_byte(std::uint8_t{0});
    out.write_bool(m_started);
    out.write_dword(m_time);
    out.write_dword(m_reserved_value);
    out.write_bool(m_life_lost);
    out.write_int(m_lifes);
    out.write_int(m_points);
    io::write_shared(out, m_mission);
    io::write_container(out, m_objs, [](io::OStream& o, const boost::shared_ptr<Obj>& obj) { io::write_shared(o, obj); });
    m_objs_index.write(out);
    write_windows(out, m_windows);
    write_planes(out, m_planes);
    out.write_int(m_mode);
    // The player's keys live in the campaign data.
    out.write_byte(std::uint8_t{0});
    io::write_shared(out, m_tasks_list);
    m_pairs_clicks.write(out);
    m_bad_clicks.write(out);
    out.write_int(m_cursor_kind);
    io::write_weak(out, m_dyn_obj_in_separate_window);
    out.write_dword(m_tip_charge);
    out.write_int(m_tips_used);
    m_play_params.write(out);
}

// Undoes a failed load(). Objects and the mission are released from this game only if they point
// back to it, and before the references to them are dropped, so another holder is not left with a
// pointer to this game.
void Game::drop_loaded() {
    for (const auto& obj : m_objs) {
        if (obj && obj->game() == this) obj->detach();
    }
    m_objs.clear();
    m_objs_to_erase.clear();
    if (m_mission && m_mission->game() == this) m_mission->set_game(nullptr);
    m_mission.reset();
    m_tasks_list.reset();
    m_objs_index.clear();
    m_planes.clear();
    m_windows.clear();
    m_dyn_obj_in_separate_window.reset();
    m_pairs_clicks.clear();
    // The level starts afresh for play, whatever mode the damaged save held.
    m_mode = mode_play;
    m_started = false;
}

// Works in two phases: everything is read inside the try block, and only a complete result is
// attached to the game and announced. If reading fails, drop_loaded() empties the game and the
// exception goes on to the caller.
void Game::load(io::IStream& in) {
    // The pause count and the necessary-objects flag are not saved, so they restart at 0 and
    // false.
    m_pause_count = 0;
    m_objs_index.clear();
    m_objs.clear();
    m_objs_to_erase.clear();
    m_dyn_obj_in_separate_window.reset();
    m_necessary_enabled = false;
    try {
        std::uint8_t version = 0;
        in.read_byte(version);
        in.read_bool(m_started);
        in.read_dword(m_time);
        in.read_dword(m_reserved_value);
        in.read_bool(m_life_lost);
        in.read_int32(m_lifes);
        in.read_int32(m_points);
        boost::shared_ptr<Mission> mission;
        io::read_shared(in, mission);
        m_mission = mission;
        // The object list is read only from a stream that is still good.
        if (in.ok()) {
            io::read_container(in, m_objs, [](io::IStream& i, boost::shared_ptr<Obj>& obj) {
                io::read_shared(i, obj);
                // A missing object is a damaged save.
                if (i.ok() && !obj) i.setstate(io::Stream::failbit);
                return i.ok();
            });
        }
        m_objs_index.read(in);
        read_windows(in, m_windows);
        read_planes(in, m_planes);
        std::int32_t mode = m_mode;
        // Read through a local, so a failed read leaves m_mode as it was.
        if (in.read_int32(mode)) m_mode = mode;
        std::uint8_t keys_version = 0;
        // Steps over the byte save() writes in place of the player's keys; without it all later
        // fields would shift by one byte.
        in.read_byte(keys_version);
        boost::shared_ptr<TasksList> tasks_list;
        io::read_shared(in, tasks_list);
        m_tasks_list = tasks_list;
        m_pairs_clicks.read(in);
        m_bad_clicks.read(in);
        in.read_int32(m_cursor_kind);
        boost::shared_ptr<DynamicObj> window_obj;
        io::read_shared(in, window_obj);
        // window_obj is a local that ends with the try block, so the stream is handed a reference
        // as well.
        if (in.ok() && window_obj) io::keep_alive_insert(in, window_obj);
        m_dyn_obj_in_separate_window = window_obj;
        in.read_dword(m_tip_charge);
        in.read_int32(m_tips_used);
        m_play_params.read(in);
        // A save without a mission or a tasks list cannot be played on.
        if (in.ok() && (!m_mission || !m_tasks_list)) {
            in.setstate(io::Stream::failbit);
            if (in.ok()) in.throw_failure_();
        }
        // Most reads above are not checked one by one; a stream that only records its failure is
        // turned into an exception here.
        if (!in.ok()) in.throw_failure_();
    } catch (...) {
        drop_loaded();
        throw;
    }

    // Both pointers are known to be set from here on, since the check above rejects a save lacking
    // either. The mission and the tasks list are connected before any object is attached or any
    // action posted.
    m_mission->set_game(this);
    m_tasks_list->connect_actions(*this);
    // Iterates over a copy, so objects added to or removed from m_objs by the calls below cannot
    // invalidate the loop.
    const ObjList objs = m_objs;
    for (const auto& obj : objs) {
        obj->attach_loaded(*this);
        // The callback runs between the two attach steps: it receives an object that has been
        // through attach_loaded() but not yet attach_and_init().
        if (m_obj_added_func) m_obj_added_func(obj);
        obj->attach_and_init(*this);
    }
    // Posted ahead of objs_created when the game was saved with a life lost.
    if (m_life_lost) post_action(boost::make_shared<GameAction>(action_id::show_lost_life_again));
    post_action(boost::make_shared<GameAction>(action_id::objs_created, boost::make_shared<GameActionData>()));
}

// Without a saved stream this is a plain fresh start; with one, load() supplies the state the
// creator does not.
void Game::init(GameCreator& creator, io::IStream* saved) {
    if (!saved) {
        init(creator);
        return;
    }
    m_started = false;
    // Must come before load(), which calls m_obj_added_func for each restored object.
    take_callbacks(creator);
    m_level_file = creator.level_file();
    m_level_marking.open(*this, m_level_file, true);
    m_campaign_data = creator.campaign_data();
    load(*saved);
    // Set only after load() returns, replacing the saved flag; if load() throws, the game stays
    // not started.
    m_started = true;
}

}  // namespace tovik::game::logic
