/*
 * Schedules fairies with one time value that doubles as the state: infinity means no wait is
 * running, and a finite value is the game time at which the next fairy is due. update() draws the
 * wait, lets it run out, then creates the fairy and hands it to the owner.
 */
#include "gui/renderers/fairies_manager.h"

#include <boost/make_shared.hpp>
#include <limits>

#include "gui/base/effect_action_data.h"
#include "gui/renderers/fairy_renderer.h"
#include "platform/crt_rand.h"
#include "tovik/config_value.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

using kiln::config_plain_value;
using kiln::ConfigValueReadOnly;

ConfigValueReadOnly<float> g_appear_min("fairy/@appear_interval_min", 10.0f);
ConfigValueReadOnly<float> g_appear_max("fairy/@appear_interval_max", 15.0f);

constexpr const char* manager_skin_path = "menu/game/fairies-manager";
constexpr float never = std::numeric_limits<float>::infinity();

}  // namespace

FairiesManager::FairiesManager(EffectsHost& owner) : m_owner(&owner), m_next_time(never) {
    kiln::Skin& skin = kiln::common_skin();
    if (skin.value_exist(manager_skin_path, "enable")) m_enabled = skin.boolean(manager_skin_path, "enable");
}

void FairiesManager::update() {
    if (!m_enabled) return;
    // The exact comparison counts on a full charge being precisely 1; at 0.99 fairies still come.
    if (m_owner->tip_charge() == 1.0f) {
        m_next_time = never;
        return;
    }
    const float now = m_owner->game_time();
    if (m_next_time == never) {
        const float low = config_plain_value(g_appear_min);
        const float high = config_plain_value(g_appear_max);
        // With the default interval a draw of 0 gives now + 10 and a draw of 32767 gives now + 15.
        m_next_time = now + low + float(platform::crt_rand()) * (high - low) / 32767.0f;
    }
    if (now < m_next_time) return;
    // Back to idle, so the next update draws a fresh wait.
    m_next_time = never;
    auto fairy = boost::make_shared<FairyRenderer>(*m_owner);
    m_owner->add_renderer(fairy);
    m_owner->play_sound("data//sound//game//fairy_appear");
    logic::GameAction action(logic::action_id::fairy_appeared,
                             boost::make_shared<GameActionData_Fairy>(boost::weak_ptr<FairyRenderer>(fairy)));
    m_owner->on_game_action(action);
}

}  // namespace tovik::game::gui
