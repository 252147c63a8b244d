// The campaign manager plays one campaign level as the ordered list of its
// level actions: it shows the screen of the current action (a story dialog,
// a scenario action, a mini-game, a hidden-object game or a comics page);
// each screen reports back through a callback, upon which the action is
// recorded as done in the player's campaign progress and the next one runs.
// When the level's actions are exhausted the level-finished callback runs
// (the campaign-finished one when no level is left open).
//
// The story quests ("levels/@dir" + "/dialogs.xml", quest "q") are loaded by
// the first manager of the process, with the texts of the language's text
// table under "menu/dialogs". When the campaign progress announces the end
// of the campaign (game action 26) the manager adds the running score with
// the profile's name to the best results. For developers, "debug/@cheating"
// with "debug/@start_level_id" jumps the campaign to that level at
// construction, and "debug/@skip_dialogs" marks dialogs done unseen.
//
// The screens are made through ActionScreens, so that each kind has one
// seam: the defaults are the game's own screens (the hidden-object level's
// through gui::create_game_screen).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Core/campaign_base.h"
#include "gui/base/campaign_manager_interface.h"
#include "gui/screens/game_screen_factory.h"
#include "gui/base/level_info.h"
#include "logic/game_packet_sender.h"

namespace tovik::kiln {
class BasicScreen;
namespace quests {
class Quest;
class Quests;
class QuestsEvents;
class SubQuest;
}  // namespace quests
}  // namespace tovik::kiln

namespace tovik::game {

namespace core {
class CampaignPlayer;
class CampaignProgressBase;
}  // namespace core
namespace gui {
class SessionControllerBase;
}

class CampaignManager : public gui::CampaignManagerInterface {
public:
    using ScreenPtr = std::shared_ptr<kiln::BasicScreen>;
    using Callback = std::function<void()>;

    // How the manager makes the screen of each action kind. A mini-game
    // that cannot be made is null (its maker told the player why): the
    // level is left, its step not counted.
    struct ActionScreens {
        std::function<ScreenPtr(const gui::LevelInfoPtr& level, gui::GameScreenCallbacks callbacks)> game;
        std::function<ScreenPtr(kiln::quests::SubQuest& sub_quest, kiln::quests::QuestsEvents& events,
                                std::function<void(const std::string&)> on_answer, Callback on_finished)>
            dialog;
        std::function<ScreenPtr(kiln::quests::SubQuest& sub_quest, kiln::quests::QuestsEvents& events,
                                const std::string& image, Callback on_finished)>
            scenario;
        std::function<ScreenPtr(const std::string& type, const std::string& id, Callback on_complete,
                                Callback on_close)>
            mini_game;
        std::function<ScreenPtr(const std::string& images_folder, const std::string& fragments_skin_path,
                                Callback on_finished)>
            comics;
    };
    // The game's own screens on the controller's screen system.
    static ActionScreens default_screens(gui::SessionControllerBase& controller);

    explicit CampaignManager(gui::SessionControllerBase& controller);
    CampaignManager(gui::SessionControllerBase& controller, ActionScreens screens);
    ~CampaignManager() override;
    CampaignManager(const CampaignManager&) = delete;
    CampaignManager& operator=(const CampaignManager&) = delete;

    void start_level(const core::LevelId& level_id) override;
    // Shows the current action's screen, or reports the level finished.
    void run_next_action();
    // The level's save goes; with `advance` the action is recorded as done;
    // then the next action.
    void action_finished(bool advance);

    void set_on_level_finished(Callback callback) override { m_on_level_finished = std::move(callback); }
    void set_on_dialog_answer(Callback callback) override { m_on_dialog_answer = std::move(callback); }
    void set_on_campaign_finished(Callback callback) { m_on_campaign_finished = std::move(callback); }

    // --- What the screens call back ---
    void on_next_action() { action_finished(false); }
    void on_action_done() { action_finished(true); }
    // The dialog has queued its own pop; with `pop_background` the level
    // behind it goes too.
    void on_dialog_closed(bool pop_background);
    void on_dialog_answer(const std::string& mark);
    void on_level_won();
    void on_level_failed();
    void on_leave_level(bool pop);
    void on_comics_finished();
    // Game action 26: the campaign is finished.
    void on_game_score_result(logic::GameAction& action);

    // --- The story quests of the process ---
    static kiln::quests::Quests& quests();
    // Quest "q", or null.
    static kiln::quests::Quest* main_quest();
    static kiln::quests::QuestsEvents& quests_events();
    // Empties the quests; the next manager loads them again (tests).
    static void forget_quests();

private:
    void cheat_to_start_level(const std::string& start_level_id);
    void run_dialog(const std::string& sub_quest_id, const std::string& background_level);
    void run_scenario_action(const std::string& sub_quest_id, const std::string& image);
    void run_mini_game(const std::string& type, const std::string& id);
    void run_game(const std::string& file_name);
    void run_comics(const std::string& images_folder, const std::string& fragments_skin_path);

    // The current player's campaign data; raises a runtime error naming
    // what is missing.
    core::CampaignPlayer& campaign_player() const;
    core::CampaignProgressBase& progress() const;
    // The sub-quest of quest "q"; raises when either is missing.
    kiln::quests::SubQuest& sub_quest(const std::string& id) const;

    gui::SessionControllerBase& m_controller;
    ActionScreens m_screens;
    logic::GamePacketClient m_client;
    Callback m_on_campaign_finished;
    Callback m_on_level_finished;
    Callback m_on_dialog_answer;
};

}  // namespace tovik::game
