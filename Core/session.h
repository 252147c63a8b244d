// The session: what lives for the whole run and belongs to no single screen.
// It points to the application's profiles list and keeps the current
// profile, and owns the campaign, the objects data, the game-action
// dispatcher, the foul settings, the results manager and the play
// statistics; it also names every player's save folders:
//   results file     user data folder + "saves\results.bin"
//   player folder    autosave folder + "/" + the player's id (32 characters,
//                    then "S" in single mode); the autosave folder is the
//                    user data folder + "saves\autosave"
//   level save       player folder + "/level_" + level id
//   restart folder   player folder + "/restart_for_" + level id
// Without a current player, or with an id not of the generated form, the
// path operations give the empty text and nothing is deleted.
//
// Statistics stream form: u8 version 0, the current record, u32 count, then
// per entry in key order the key and the record.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "Core/level_play_stats.h"
#include "Core/results.h"

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::logic {
class GamePacketSender;
}

namespace tovik::game::core {

class Foul;
class ObjsDataReader;
class Profile;
class ProfileList;
class Session_Impl_;

// The key of every best result in the results manager; stored in the results
// file, so it never changes.
inline constexpr const char* best_results_key = "3F9A6C1D-52E7-4B08-9D4A-7E21C5B8F630";
// The skin nodes of the default best results: this and 1, 2, 3, ...
inline constexpr const char* default_best_result_node = "menu/best-results/default/player";

class Session {
public:
    using Statistics = std::map<std::string, LevelPlayStats>;

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    virtual ~Session();

    ProfileList& profiles();
    bool has_current_profile() const;
    boost::shared_ptr<Profile> current_profile() const;
    // Leaving a profile sends game action 41, entering one 40; a profile
    // without a campaign player gets one (and the profiles are saved). The
    // foul settings are reloaded on every call.
    void set_current_profile(const boost::shared_ptr<Profile>& profile);
    // Sends 41 when a profile is current; then none is.
    void log_out();
    // "profiles/@last_logged" of the user configuration.
    std::string last_logged_name() const;

    ObjsDataReader& objects_data();
    logic::GamePacketSender& action_dispatcher();
    // Null (after a soft check) when there is none.
    CampaignBase* campaign();
    ResultsManager& results();
    Foul& foul();

    std::int32_t add_best_result(const ResultEntry& entry);
    std::vector<ResultEntry> best_results(std::int32_t n) const;
    void clear_results();
    // Adds the language skin's default best results, player1, player2, ...
    // up to the first node without a "score".
    void fill_default_best_results();

    bool level_save_exists(const LevelId& level_id) const;
    void remove_level_save(const LevelId& level_id);
    std::string level_save_path(const LevelId& level_id) const;
    std::string player_save_path() const;
    std::string restart_folder(const LevelId& level_id) const;
    // Deletes the current player's folder; false when there is no player
    // folder to delete or it could not be deleted.
    bool remove_player_folder();
    // The same for the folder of any profile's player (a profile being
    // removed, current or not).
    bool remove_player_folder(const Profile& profile);

    void write_statistics(io::OStream& out) const;
    // Stops at the first failure, keeping what was read.
    void read_statistics(io::IStream& in);
    Statistics& statistics();
    LevelPlayStats& current_statistics();

protected:
    explicit Session(Session_Impl_* impl) : m_impl(impl) {}

private:
    // Deletes the folder; false (logged) when it is empty or not deleted.
    static bool remove_folder_of(const std::string& folder);

protected:

    Session_Impl_* m_impl;
};

class SingleSession : public Session {
public:
    // Builds the whole session; the errors of its construction leave it.
    explicit SingleSession(ProfileList& profiles);
    ~SingleSession() override;
};

// The statistics file of the game application ("saves\stats.dat" in the user
// data folder): u8 version 0, then the session's statistics.
std::string statistics_file_name();
// False, with an error line, when the file cannot be written (the old file
// stays).
bool save_statistics_file(const Session& session, const std::string& path);
// No file: false and nothing changes. A damaged file: false, an error line,
// and the statistics keep what was read before the damage.
bool load_statistics_file(Session& session, const std::string& path);

}  // namespace tovik::game::core
