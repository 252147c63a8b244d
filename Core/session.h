// The game session as far as the application and its screens use it so far:
// the objects data, the dispatcher of game actions, the profiles list, the
// play statistics of the session and the best results. Player log-in, the
// campaign and the results file come with the session's own rules; until
// then there is no current player and no campaign.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Core/level_play_stats.h"
#include "Core/objs_data_reader.h"
#include "logic/game_packet_sender.h"

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::core {

class CampaignBase;
class Profile;
class ProfileList;

// One line of the best results.
struct BestResult {
    std::string name;
    std::int32_t score = 0;
};

class Session {
public:
    explicit Session(ProfileList& profiles);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ObjsDataReader& objects_data() { return m_objects_data; }
    logic::GamePacketSender& action_dispatcher() { return m_dispatcher; }
    ProfileList& profiles() const { return m_profiles; }
    // Empty while no player is logged in.
    boost::shared_ptr<Profile> current_profile() const { return m_current_profile; }
    // Null, with the soft check "m_campaign", while there is none.
    CampaignBase* campaign() const;

    // The first n best results.
    std::vector<BestResult> best_results(std::size_t n) const;
    // The default entries when the list is empty.
    void fill_default_best_results();

    // The play statistics of the whole session and of each level.
    LevelPlayStats& statistics() { return m_statistics; }
    LevelPlayStats& level_statistics(const std::string& level) { return m_level_statistics[level]; }
    const std::map<std::string, LevelPlayStats>& all_level_statistics() const { return m_level_statistics; }
    // One byte 0, the session's statistics, the number of levels (u32), then
    // each level's name and statistics.
    void write_statistics(io::OStream& out) const;
    // Reads the same form; a damaged or short stream keeps what was read
    // before the damage and gives false.
    bool read_statistics(io::IStream& in);

private:
    ProfileList& m_profiles;
    ObjsDataReader m_objects_data;
    logic::GamePacketSender m_dispatcher;
    boost::shared_ptr<Profile> m_current_profile;
    std::vector<BestResult> m_best_results;
    LevelPlayStats m_statistics;
    std::map<std::string, LevelPlayStats> m_level_statistics;
};

// The session of a single player at one computer.
class SingleSession : public Session {
public:
    using Session::Session;
};

}  // namespace tovik::game::core
