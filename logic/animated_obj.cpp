/*
 * Steps an object through a list of states by clicks. A click posts the current state's animation
 * and blanks the shown presentation; the first update at or after the stored end time may make the
 * state's new object, then moves the index on and shows the next presentation. m_states and
 * m_new_objs run in parallel, one entry per state, and one index serves both, so read fails the
 * stream when they disagree.
 */
#include "logic/animated_obj.h"

#include <boost/make_shared.hpp>

#include "logic/cursor_kinds.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "tovik/boost_io.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(AnimatedObj);

// read takes the fields in exactly this order, so the two must change together. A running
// animation is saved with its end time, which lets on_update finish it after a load.
void AnimatedObj::write(io::OStream& out) const {
    MaterialObj::write(out);
    out.write_byte(std::uint8_t{0});
    out.write_string(m_presentation);
    write_state_list(out, m_states);
    io::write_container(out, m_new_objs, [](io::OStream& o, const NewObj& n) {
        io::write_weak(o, n.obj);
        o.write_int(n.count);
    });
    out.write_bool(m_animating);
    out.write_dword(m_animation_end);
    out.write_int(m_limitation);
}

void AnimatedObj::read(io::IStream& in) {
    MaterialObj::read(in);
    std::uint8_t version = 0;
    if (!in || !in.read_byte(version) || !in.read_string(m_presentation)) return;
    read_state_list(in, m_states);
    if (!in) return;
    io::read_container(in, m_new_objs, [](io::IStream& i, NewObj& n) {
        io::read_weak(i, n.obj);
        return i.ok() && i.read_int32(n.count);
    });
    std::int32_t limitation = 0;
    if (!in || !in.read_bool(m_animating) || !in.read_dword(m_animation_end) || !in.read_int32(limitation)) return;
    m_limitation = static_cast<AnimatedObjData::Limitation>(limitation);
    // The states, the current index and the made objects go together.
    const std::size_t states = m_states.states.size();
    // Without states the index is a new object's -1 or a read description's 0.
    const bool index_ok = states == 0 ? m_states.current_index == -1 || m_states.current_index == 0
                                      : m_states.current_index >= 0 &&
                                            static_cast<std::size_t>(m_states.current_index) < states;
    // With three states, an index of 3 or a list of two made objects fails here.
    if (!index_ok || m_new_objs.size() != states) in.setstate(io::Stream::failbit);
}

void AnimatedObj::set_data(const AnimatedObjData::StateList& states) {
    m_states = states;
    // Fresh entries have count 0, so every state may make its object again.
    m_new_objs.assign(m_states.states.size(), NewObj());
}

const AnimatedObjData::State* AnimatedObj::current() const {
    const std::int32_t i = m_states.current_index;
    // The sign is tested first: cast to size_t, -1 would become a huge number.
    if (i < 0 || static_cast<std::size_t>(i) >= m_states.states.size()) return nullptr;
    return &m_states.states[static_cast<std::size_t>(i)];
}

void AnimatedObj::init() {
    MaterialObj::init();
    const AnimatedObjData::State* s = current();
    m_presentation = s ? s->presentation : std::string();
}

bool AnimatedObj::can_play() const {
    const AnimatedObjData::State* s = current();
    if (!s) return false;
    // The states count as a ring here: with three of them, the one before index 0 is index 2. A
    // previous state that never made anything holds an empty weak pointer, which is expired as
    // well and so does not block the click.
    if (m_limitation == AnimatedObjData::limitation_disable_parent) {
        const std::size_t n = m_states.states.size();
        const std::size_t i = static_cast<std::size_t>(m_states.current_index);
        const std::size_t previous = i == 0 ? n - 1 : i - 1;
        if (previous < m_new_objs.size() && !m_new_objs[previous].obj.expired()) return false;
    }
    return !s->animation.empty();
}

bool AnimatedObj::on_click() {
    const bool r = MaterialObj::on_click();
    Game* g = game();
    if (!g || !can_play()) return r;
    const AnimatedObjData::State& s = *current();
    // Stays empty until on_update ends the animation and sets the next state's name.
    m_presentation.clear();
    g->post_action(boost::make_shared<GameAction>(
        action_id::animation, boost::make_shared<GameActionAnimation>(s.animation, m_position, s.animation_time)));
    m_animating = true;
    m_animation_end = g->time() + s.animation_time;
    return true;
}

void AnimatedObj::on_update(float dt) {
    MaterialObj::on_update(dt);
    Game* g = game();
    if (!g) return;
    if (m_animating && g->time() >= m_animation_end && current()) {
        m_animating = false;
        // A copy, because the state is still read after create_placement_obj has run handlers. The
        // count test below lets a state make its object once only, even if that object is gone
        // when the state comes round again.
        const AnimatedObjData::State s = *current();
        const std::size_t i = static_cast<std::size_t>(m_states.current_index);
        // (A name nothing describes was reported as the level loaded.)
        if (!s.obj_new_name.empty() && i < m_new_objs.size() && m_new_objs[i].count == 0 &&
            makes_placement_obj(*g, s.obj_new_name)) {
            Position position = m_position;
            position.m_point = position.m_point + s.obj_new_position_delta;
            position.m_level += 1;
            const boost::shared_ptr<DynamicObj> owner = this->owner().lock();
            const ObjPlacement placement(s.obj_new_name, shadow_name(), shadow_offset(), position,
                                         owner ? owner->id() : std::string(), owner_positions(), false, -1);
            // Handlers of the new object may drop this one: it lives to the end.
            const boost::shared_ptr<Obj> keep = g->shared_obj(this);
            m_new_objs[i].obj = create_placement_obj(*g, placement);
            m_new_objs[i].count += 1;
            // Takes effect for the state that follows: under the disable-parent limitation
            // can_play refuses it while the object just made exists.
            m_limitation = s.obj_new_limitation;
        }
        m_states.advance();
        const AnimatedObjData::State* next = current();
        m_presentation = next ? next->presentation : std::string();
    }
    // Handlers run above may have taken this object out of its game, so the game is asked for
    // again before the cursor is changed.
    if (game() == g && can_play() && is_first_under_cursor()) g->set_cursor_kind(cursor_kind::lock_open);
}

}  // namespace tovik::game::logic
