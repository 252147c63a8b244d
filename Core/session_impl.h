// The state behind the session facade (Core/session.h).
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>

#include "Core/campaign_base.h"
#include "Core/foul.h"
#include "Core/level_play_stats.h"
#include "Core/objs_data_reader.h"
#include "Core/results.h"
#include "Core/session.h"
#include "logic/game_packet_sender.h"

namespace tovik::game::core {

class CampaignPlayer;

class Session_Impl_ {
public:
    // Loads the results file, then makes the campaign of campaign.xml's
    // kind ("campaign_empty" is thrown for the empty kind and for an unknown
    // or missing one) and binds every player of the list to it.
    Session_Impl_(Session* session, ProfileList* profiles);
    Session_Impl_(const Session_Impl_&) = delete;
    Session_Impl_& operator=(const Session_Impl_&) = delete;
    // Unbinds every player bound to this session (the profiles outlive it),
    // then deletes the campaign.
    virtual ~Session_Impl_();

    // The current player; null without one.
    boost::shared_ptr<CampaignPlayer> current_player() const;
    // The current player's folder; empty without a player or when its id is
    // not of the generated form.
    std::string player_save_path() const;
    // The folder of the player; empty without one or when its id is not of
    // the generated form.
    static std::string player_save_path(CampaignPlayer* player);
    // "saves\autosave" in the user data folder.
    static std::string autosave_folder();
    // "saves\results.bin" in the user data folder.
    static std::string results_file_name();

    Session* m_session;
    ProfileList* m_profiles;
    boost::shared_ptr<Profile> m_profile;
    std::unique_ptr<CampaignBase> m_campaign;
    Session::Statistics m_statistics;
    LevelPlayStats m_current_statistics;
    ObjsDataReader m_objs_data;
    logic::GamePacketSender m_packets_sender;
    Foul m_foul;
    ResultsManager m_results;

private:
    void unbind(CampaignPlayer& player);
};

class SingleSession_Impl_ : public Session_Impl_ {
public:
    using Session_Impl_::Session_Impl_;
};

}  // namespace tovik::game::core
