// The game's tips, bonus objects and the search of a counterpart in the
// other picture of a differences level.
#include <boost/make_shared.hpp>
#include <algorithm>
#include <string>

#include "logic/bonus_objs.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/obj.h"
#include "logic/tasks_list.h"
#include "tovik/config_value.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::logic {

namespace {

kiln::ConfigValueReadOnly<bool> g_tips_infinity("debug/@tips_infinity", false);

const char* const kTipsBuyPath = "menu/game/tips/buy";

// The flag is separate from the costs so that a skin listing no costs also counts as read and is
// not searched again.
struct TipCostTable {
    bool built = false;
    std::vector<int> costs;
};

TipCostTable& tip_cost_table() {
    static TipCostTable table;
    return table;
}

}  // namespace

// Needs a full charge; the exact comparison works because add_tip_charge() caps at exactly 1.0f.
// When there is nothing to hint at, the charge and the count of used tips stay untouched.
std::vector<MaterialObj*> Game::use_tip() {
    if (m_tip_charge != 1.0f) return {};
    flush_erased();
    if (!m_tasks_list) return {};
    std::vector<MaterialObj*> hints = m_tasks_list->hint_objs(m_objs);
    if (hints.empty()) return hints;
    m_tips_used = wrapping_add(m_tips_used, 1);
    // With the infinity setting on, the charge stays full and the next tip is available at once.
    if (!kiln::config_plain_value(g_tips_infinity)) m_tip_charge = 0;
    post_action(boost::make_shared<GameAction>(action_id::tip_used));
    return hints;
}

// Caps the sum: 0.75 plus 0.5 gives 1.0, not 1.25.
void Game::add_tip_charge(float x) {
    m_tip_charge += x;
    if (m_tip_charge > 1.0f) m_tip_charge = 1.0f;
}

int Game::tip_cost(unsigned n) {
    TipCostTable& table = tip_cost_table();
    // Built once a run, from the common skin of the first call that has one.
    if (!table.built && kiln::has_common_skin()) {
        kiln::Skin& skin = kiln::common_skin();
        for (int i = 0;; ++i) {
            const std::string name = "cost" + std::to_string(i);
            // Names run cost0, cost1 and so on; the first gap ends the table, even if higher
            // numbers exist.
            if (!skin.value_exist(kTipsBuyPath, name)) break;
            table.costs.push_back(static_cast<int>(skin.real(kTipsBuyPath, name)));
        }
        table.built = true;
    }
    if (table.costs.empty()) return 0;
    // Past the end the last cost repeats: with costs 5 and 10, n = 7 picks index 1, so 10.
    return table.costs[std::min<std::size_t>(n, table.costs.size() - 1)];
}

// The next tip_cost() call with a common skin present reads the costs again.
void Game::reset_tip_cost_table() { tip_cost_table() = TipCostTable(); }

void Game::create_bonus_objs() {
    add_obj(boost::make_shared<BonusGroup>());
    add_obj(boost::make_shared<BonusGoodClicks>());
    add_obj(boost::make_shared<BonusWithoutTips>());
}

// The window comes from the argument, and the one inside pos is ignored, so a caller can pass an
// object's own position and ask about the other picture. Coordinates must match exactly, with no
// tolerance.
bool Game::has_counterpart(int window, const Position& pos, const std::string& name) const {
    for (const auto& o : m_objs) {
        const auto* obj = dynamic_cast<const MaterialObj*>(o.get());
        if (!obj || obj->name() != name) continue;
        const Position& p = obj->position();
        if (p.m_window == window && p.m_plane == pos.m_plane && p.m_point.x == pos.m_point.x &&
            p.m_point.y == pos.m_point.y)
            return true;
    }
    return false;
}

}  // namespace tovik::game::logic
