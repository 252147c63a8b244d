/*
 * Keeps the steps still to do in a list whose front is the next one. A click spends the front
 * step's item from the player's keys, takes over its picture and drops the step, while the update
 * looks at the same item to choose the cursor. The remaining steps and the current picture are
 * saved, so a restored object goes on where it stopped.
 */
#include "logic/compound_obj.h"

#include <boost/make_shared.hpp>

#include "logic/cursor_kinds.h"
#include "logic/game.h"
#include "logic/game_action.h"

namespace tovik::game::logic {

TOVIK_REGISTER_FACTORY(CompoundObj);

void CompoundObj::write(io::OStream& out) const {
    MaterialObj::write(out);
    out.write_byte(std::uint8_t{0});
    io::write_container(out, m_parts, [](io::OStream& o, const CompoundObjData::State& part) {
        o.write_string(part.item_obj_name);
        o.write_string(part.presentation);
    });
    out.write_string(m_presentation);
}

void CompoundObj::read(io::IStream& in) {
    MaterialObj::read(in);
    std::uint8_t version = 0;
    if (!in || !in.read_byte(version)) return;
    io::read_container(
        in, m_parts,
        [](io::IStream& i, CompoundObjData::State& part) {
            return i.read_string(part.item_obj_name) && i.read_string(part.presentation);
        },
        8);
    if (in) in.read_string(m_presentation);
}

void CompoundObj::set_data(const CompoundObjData& data) {
    m_parts = data.states();
    m_presentation = data.presentation();
}

bool CompoundObj::on_click() {
    const bool r = MaterialObj::on_click();
    Game* g = game();
    if (!g || m_parts.empty()) return r;
    // The removal is also the test: without the item, the parts and picture stay as they are. With
    // steps A and B left, a player holding only B changes nothing, since A is in front.
    if (!g->campaign_keys().remove_key(m_parts.front().item_obj_name)) return r;
    // The picture must be copied first, as the erase destroys the front part.
    m_presentation = m_parts.front().presentation;
    m_parts.erase(m_parts.begin());
    g->post_action(boost::make_shared<GameAction>(action_id::compound_obj_changed,
                                                  boost::make_shared<GameActionCompoundObjChanged>(this)));
    return true;
}

void CompoundObj::on_update(float dt) {
    MaterialObj::on_update(dt);
    Game* g = game();
    if (!g || m_parts.empty() || !g->is_in_active_window(this)) return;
    const std::string& item = m_parts.front().item_obj_name;
    if (!g->campaign_keys().contains(item) || !is_first_under_cursor()) return;
    g->set_cursor_kind(item == g->special_obj_names()[0] ? cursor_kind::candle : cursor_kind::attach);
}

}  // namespace tovik::game::logic
