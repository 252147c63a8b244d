// The one game creator: what the rules of a level ask of the interface side,
// answered by the play field and the session. It carries the lives and
// points of a won level over into the next one.
#pragma once

#include "logic/game_creator.h"

namespace tovik::io {
class IStream;
}

namespace tovik::game::core {
class CampaignPlayer;
class CampaignProgressBase;
}

namespace tovik::game::gui {

class GameDesktop;

class SimpleGameCreator : public logic::GameCreator {
public:
    // The desktop must outlive the creator's game.
    explicit SimpleGameCreator(GameDesktop& desktop);
    ~SimpleGameCreator() override;

    boost::shared_ptr<logic::Mission> create_mission() override;
    ObjAddedFunc obj_added_func() override;
    ObjRemovedFunc obj_removed_func() override;
    ObjDetachedFunc obj_detached_func() override;
    ActionFunc action_func() override;
    CursorFunc cursor_func() override;
    ShapeFunc shape_func() override;
    ImageParamsFunc image_params_func() override;
    DynObjStateFunc dyn_obj_state_func() override;
    DynObjFunc dyn_obj_func() override;
    StaticObjFunc static_obj_func() override;
    logic::ObjsDataManager objs_data_manager() override;
    // The current player's campaign progress; null without one. The creator
    // keeps the progress it hands out alive: putting a restart copy back
    // gives the player a new progress while the lost game is still shown.
    logic::CampaignProgressData* campaign_data() override;
    // The desktop level's path.
    std::string level_file() override;

    // A new game on the desktop: init, the carry-over of a won level's lives
    // and points (campaign mode only), then the player's play statistics of
    // the current mode reset to the game's points and time.
    void start_game();
    // Restores the saved game (init with the stream); its errors leave.
    void restore_game(io::IStream& saved);
    // The current player, unchecked (empty without one).
    boost::shared_ptr<core::CampaignPlayer> campaign_player();

private:
    struct DesktopHolder {
        GameDesktop* desktop;
    };
    DesktopHolder* m_desktop;
    boost::shared_ptr<core::CampaignProgressBase> m_progress_in_use;
};

}  // namespace tovik::game::gui
