// What the menus ask of the campaign manager (main/ implements it; the
// application makes one through GameAppServices::create_campaign_manager):
// start a campaign level, whose actions then run one after another, and be
// told when the level's actions are exhausted and when a story dialog was
// answered.
#pragma once

#include <functional>

#include "Core/campaign_base.h"

namespace tovik::game::gui {

class CampaignManagerInterface {
public:
    virtual ~CampaignManagerInterface() = default;

    // An empty id does nothing.
    virtual void start_level(const core::LevelId& level_id) = 0;
    virtual void set_on_level_finished(std::function<void()> callback) = 0;
    virtual void set_on_dialog_answer(std::function<void()> callback) = 0;
};

}  // namespace tovik::game::gui
