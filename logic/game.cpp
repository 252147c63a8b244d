#include "logic/game.h"

#include "tovik/exception.h"

namespace tovik::game::logic {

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

int Game::dyn_obj_state_index(const std::string&) const {
    // The game builds no dynamic objects yet.
    return -1;
}

}  // namespace tovik::game::logic
