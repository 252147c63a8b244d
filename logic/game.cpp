#include "logic/game.h"

#include "logic/campaign_progress_data.h"
#include "logic/game_action.h"
#include "logic/mission.h"
#include "logic/tasks_list.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"

namespace tovik::game::logic {

namespace {

kiln::ConfigValueReadOnly<int> g_num_lifes("game/@num_lifes", 3);

}  // namespace

Game::Game() : m_campaign_keys(*this), m_lifes(g_num_lifes.value()) {}

void Game::take_callbacks(GameCreator& creator) {
    m_obj_added_func = creator.obj_added_func();
    m_obj_removed_func = creator.obj_removed_func();
    m_obj_detached_func = creator.obj_detached_func();
    m_action_func = creator.action_func();
    m_cursor_func = creator.cursor_func();
    m_shape_func = creator.shape_func();
    m_dyn_obj_func = creator.dyn_obj_func();
    m_dyn_obj_state_func = creator.dyn_obj_state_func();
    m_image_params_func = creator.image_params_func();
    m_static_obj_func = creator.static_obj_func();
    m_objs_data_manager = creator.objs_data_manager();
}

void Game::take_creator(GameCreator& creator) {
    take_callbacks(creator);
    m_level_file = creator.level_file();
    m_campaign_data = creator.campaign_data();
}

void Game::init(GameCreator& creator) {
    take_callbacks(creator);
    m_level_file = creator.level_file();
    m_level_marking.open(*this, m_level_file, true);
    m_campaign_data = creator.campaign_data();
    m_play_params = m_level_marking.play_params_rand();
}

ImageParams Game::image_params(const std::string& presentation_name) const {
    TOVIK_EXPECT(m_image_params_func);
    return m_image_params_func(presentation_name);
}

std::string Game::dyn_obj_state(const std::string& obj_name, const std::string& level_file,
                                const std::string& path) const {
    return m_dyn_obj_state_func(obj_name, level_file, path);
}

std::string Game::dyn_obj(const std::string& level_file, const std::string& path) const {
    return m_dyn_obj_func(level_file, path);
}

void Game::post_action(const boost::shared_ptr<GameAction>& action) const {
    if (m_action_func) m_action_func(action);
}

int Game::fouls_left() const {
    // Without campaign data no foul may be committed: the mission fails at
    // its first check.
    if (!TOVIK_EXPECT(m_campaign_data)) return 0;
    return m_campaign_data->fouls_left(0);
}

void Game::set_mission(boost::shared_ptr<Mission> mission) {
    m_mission = std::move(mission);
    if (m_mission) m_mission->set_game(this);
}

void Game::create_planes(const std::vector<std::pair<float, float>>& sizes) {
    m_planes.clear();
    const int lx = kiln::config_plain_value(kiln::screen_lx);
    const int ly = kiln::config_plain_value(kiln::screen_ly);
    for (const auto& [w, h] : sizes) m_planes.push_back(make_centred_plane(w, h, lx, ly));
}

boost::shared_ptr<Plane> Game::plane(int index) const {
    if (static_cast<unsigned>(index) >= m_planes.size()) return {};
    return m_planes[static_cast<std::size_t>(index)];
}

void Game::scroll(float dx) {
    scroll_planes(m_planes, dx, static_cast<float>(kiln::config_plain_value(kiln::screen_lx)));
}

int Game::dyn_obj_state_index(const std::string&) const {
    // The game builds no dynamic objects yet.
    return -1;
}

}  // namespace tovik::game::logic
