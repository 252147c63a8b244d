/*
 * Ties the profiles, the campaign, the results and the play statistics together for one running
 * session. Session forwards nearly everything to the Session_Impl_ it owns, which SingleSession
 * creates and the base destructor deletes. Players are bound by raw pointers to the campaign and
 * the packet sender inside that object, so its destructor has to undo the bindings. Save paths
 * come from the current player's id, and an empty path stands for no folder in every method that
 * uses one. Statistics are written and read separately, by two free functions around the session's
 * stream methods.
 */
#include "Core/session.h"

#include <boost/make_shared.hpp>
#include <exception>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session_impl.h"
#include "logic/game_action.h"
#include "platform/text.h"
#include "tovik/config_store.h"
#include "tovik/directory.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"
#include "tovik/log_path.h"
#include "tovik/xml_reader.h"

namespace tovik::game::core {

namespace {

LogChannel g_session_log("Core.Session_Impl_", log_info);

constexpr int action_profile_entered = 40;
constexpr int action_profile_left = 41;
constexpr const char* last_logged_key = "profiles/@last_logged";

// The action is a local object and ends when send() returns.
void send_action(logic::GamePacketSender& sender, int id) {
    logic::GameAction action(id);
    sender.send(action);
}

// Whether the text is a player id of the generated form, with the "S" of
// the single mode or without it.
bool generated_player_id(const std::string& id) {
    // Dropping the closing "S" lets valid_id() judge both forms by the same rule; an id one
    // character longer with any other ending is refused.
    if (CampaignPlayer::valid_id(id)) return true;
    return id.size() == CampaignPlayer::id_length + 1 && id.back() == 'S' &&
           CampaignPlayer::valid_id(id.substr(0, CampaignPlayer::id_length));
}

}  // namespace

// --- Session_Impl_ ---

std::string Session_Impl_::autosave_folder() { return kiln::PathManager::user_data_path("saves\\autosave"); }

std::string Session_Impl_::results_file_name() { return kiln::PathManager::user_data_path("saves\\results.bin"); }

// The results file is loaded while the members are set up, with at most 10 entries per key. An
// unknown campaign type throws, so a finished object always has a campaign.
Session_Impl_::Session_Impl_(Session* session, ProfileList* profiles)
    : m_session(session), m_profiles(profiles), m_results(results_file_name(), 10) {
    const std::string type = campaign_xml().get_string("campaign/@type");
    switch (campaign_type_from_str(type)) {
        case campaign_graph:
            m_campaign = std::make_unique<CampaignGraph>();
            break;
        case campaign_random_level:
            m_campaign = std::make_unique<CampaignRandomLevel>();
            break;
        default:
            throw_runtime_error(
                SourceLocation{"Core/Session_Impl_", __LINE__, "tovik::game::core::Session_Impl_::Session_Impl_"},
                "campaign_empty");
    }
    // Runs after the campaign exists, because bind() gets its raw pointer. Profiles without a
    // CampaignPlayer are passed over here and get one in set_current_profile().
    for (std::size_t i = 0; i < m_profiles->size(); ++i)
        if (auto player = m_profiles->at(i)->find_property<CampaignPlayer>())
            player->bind(m_campaign.get(), &m_packets_sender);
}

Session_Impl_::~Session_Impl_() {
    // The players' progress must not keep pointers to the campaign and the
    // dispatcher that go with this session.
    for (std::size_t i = 0; i < m_profiles->size(); ++i)
        if (auto player = m_profiles->at(i)->find_property<CampaignPlayer>()) unbind(*player);
    // The current profile is held by a shared pointer and need not be in the list any more, so its
    // player is handled separately. The campaign goes last, when these players have let go of it.
    if (auto player = current_player()) unbind(*player);
    m_campaign.reset();
}

// A player bound to another campaign and another sender is left alone, so ending this session does
// not cut a binding made elsewhere.
void Session_Impl_::unbind(CampaignPlayer& player) {
    if (player.campaign() == m_campaign.get() || player.packets_sender() == &m_packets_sender)
        player.bind(nullptr, nullptr);
}

boost::shared_ptr<CampaignPlayer> Session_Impl_::current_player() const {
    // Null both without a profile and for a profile that has no CampaignPlayer yet.
    return m_profile ? m_profile->find_property<CampaignPlayer>() : boost::shared_ptr<CampaignPlayer>();
}

std::string Session_Impl_::player_save_path() const { return player_save_path(current_player().get()); }

std::string Session_Impl_::player_save_path(CampaignPlayer* player) {
    if (!player) return std::string();
    const std::string id = player->id();
    // The id becomes part of a path whose whole tree remove_folder_of() deletes, so text of any
    // other form must not get into it.
    if (!generated_player_id(id)) {
        unnamed_error_channel().begin() << "The player id '" << id << "' is not one the game makes: no save folder"
                                        << std::endl;
        return std::string();
    }
    return autosave_folder() + "/" + id;
}

// --- Session ---

Session::~Session() { delete m_impl; }

ProfileList& Session::profiles() { return *m_impl->m_profiles; }

bool Session::has_current_profile() const { return static_cast<bool>(m_impl->m_profile); }

boost::shared_ptr<Profile> Session::current_profile() const { return m_impl->m_profile; }

// Leaving is announced while the old profile is still current, entering once the new one is in
// place and has a player. A null profile only leaves: the remembered name stays and nothing is
// entered. Setting the same profile again sends no actions but still reloads the foul data.
void Session::set_current_profile(const boost::shared_ptr<Profile>& profile) {
    Session_Impl_& s = *m_impl;
    if (profile != s.m_profile) {
        if (s.m_profile) send_action(s.m_packets_sender, action_profile_left);
        s.m_profile = profile;
        if (profile) {
            // Kept in the user configuration, where last_logged_name() finds it, also after
            // log_out().
            kiln::user_config().set_string(last_logged_key, profile->name());
            if (!profile->has_property<CampaignPlayer>()) {
                auto player = boost::make_shared<CampaignPlayer>();
                // The new player is bound to this session before it gets its campaign and before
                // the profile holds it, so the profile does not receive an unbound one.
                player->bind(s.m_campaign.get(), &s.m_packets_sender);
                player->set_campaign(campaign());
                profile->set_property(player);
                try {
                    // The list is saved only when a player was just created. A failure is logged
                    // and the profile still becomes current.
                    s.m_profiles->save();
                } catch (const Exception& e) {
                    // The list saves itself again when the application ends.
                    unnamed_error_channel().begin() << "The profiles could not be saved: " << e.what() << std::endl;
                }
            }
        }
        if (s.m_profile) send_action(s.m_packets_sender, action_profile_entered);
    }
    s.m_foul.reload();
}

void Session::log_out() {
    // Sent before the reset, so receivers can still ask the session for the profile that is
    // leaving.
    if (m_impl->m_profile) send_action(m_impl->m_packets_sender, action_profile_left);
    m_impl->m_profile.reset();
}

std::string Session::last_logged_name() const { return kiln::user_config().get_string(last_logged_key); }

ObjsDataReader& Session::objects_data() { return m_impl->m_objs_data; }

logic::GamePacketSender& Session::action_dispatcher() { return m_impl->m_packets_sender; }

CampaignBase* Session::campaign() {
    TOVIK_EXPECT(m_impl->m_campaign);
    return m_impl->m_campaign.get();
}

ResultsManager& Session::results() { return m_impl->m_results; }

Foul& Session::foul() { return m_impl->m_foul; }

std::int32_t Session::add_best_result(const ResultEntry& entry) {
    // Every best result of the session goes under this one key, the same that best_results()
    // reads.
    return m_impl->m_results.add_entry(best_results_key, entry);
}

std::vector<ResultEntry> Session::best_results(std::int32_t n) const {
    return m_impl->m_results.best_entries(best_results_key, n);
}

void Session::clear_results() { m_impl->m_results.clear_and_save(); }

// Adds the numbered entries of the skin through add_best_result(), so each one is ranked against
// those already listed and saved at once. Existing results are not cleared first.
void Session::fill_default_best_results() {
    kiln::Skin& language = kiln::skin();
    for (int i = 1;; ++i) {
        const std::string node = default_best_result_node + std::to_string(i);
        // The numbers have to run without a gap: with nodes 1, 2 and 4, the loop stops at 3 and
        // adds two entries.
        if (!language.value_exist(node, "score")) break;
        const std::int32_t score = language.integer(node, "score");
        const std::string name = platform::cp1251_encode(language.text(node));
        add_best_result(ResultEntry(name, boost::make_shared<GameScoreResult>(score)));
    }
}

bool Session::level_save_exists(const LevelId& level_id) const {
    const std::string path = level_save_path(level_id);
    // The path is empty when there is no player with a usable id; then no save exists.
    return !path.empty() && File::exists(path.c_str());
}

void Session::remove_level_save(const LevelId& level_id) {
    const std::string path = level_save_path(level_id);
    if (!path.empty() && File::exists(path.c_str())) File::remove(path.c_str());
}

std::string Session::level_save_path(const LevelId& level_id) const {
    const std::string folder = player_save_path();
    // An empty folder is passed on as it is. Appending to it would give "/level_...", a path
    // outside the player's folder.
    return folder.empty() ? folder : folder + "/level_" + level_id.str();
}

std::string Session::player_save_path() const { return m_impl->player_save_path(); }

std::string Session::restart_folder(const LevelId& level_id) const {
    const std::string folder = player_save_path();
    return folder.empty() ? folder : folder + "/restart_for_" + level_id.str();
}

bool Session::remove_player_folder() { return remove_folder_of(m_impl->player_save_path()); }

// Works for a profile that is not current, since the path is built from the given player alone.
bool Session::remove_player_folder(const Profile& profile) {
    const auto player = profile.find_property<CampaignPlayer>();
    return remove_folder_of(Session_Impl_::player_save_path(player.get()));
}

bool Session::remove_folder_of(const std::string& folder) {
    // An empty path means no player or a refused id, and must not reach the call that deletes a
    // tree.
    if (folder.empty()) {
        unnamed_error_channel().begin() << "No player folder to delete" << std::endl;
        return false;
    }
    return remove_directory_tree(folder);
}

// Order in the stream: a version byte, the current statistics, the count, then key and statistics
// per entry. The loop stops at the first failure, for streams that do not throw.
void Session::write_statistics(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    m_impl->m_current_statistics.write(out);
    out.write_count(m_impl->m_statistics.size());
    for (const auto& [key, stats] : m_impl->m_statistics) {
        if (!out.good()) break;
        out.write_string(key);
        stats.write(out);
    }
}

void Session::read_statistics(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    // Read into a local first, so a failure up to here leaves the session's old statistics
    // untouched.
    LevelPlayStats current;
    if (!current.read(in) || !in.ok()) return;
    m_impl->m_current_statistics = current;
    // From here on the old entries are gone, and each entry is stored as soon as it is complete. A
    // failure in the third entry leaves the first two in the map.
    m_impl->m_statistics.clear();
    std::uint32_t count = 0;
    if (!in.read_dword(count)) return;
    // Entries are taken one by one as they come: a count beyond the data
    // ends at the first failure, with nothing allocated for it.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        LevelPlayStats stats;
        if (!in.read_string(key) || !stats.read(in) || !in.ok()) return;
        m_impl->m_statistics[key] = std::move(stats);
    }
}

Session::Statistics& Session::statistics() { return m_impl->m_statistics; }

LevelPlayStats& Session::current_statistics() { return m_impl->m_current_statistics; }

// --- SingleSession ---

SingleSession::SingleSession(ProfileList& profiles) : Session(nullptr) {
    // The base is built with a null pointer first. If this constructor throws, the base destructor
    // deletes null, which does nothing.
    m_impl = new SingleSession_Impl_(this, &profiles);
}

SingleSession::~SingleSession() = default;

// --- the statistics file ---

std::string statistics_file_name() { return kiln::PathManager::user_data_path("saves\\stats.dat"); }

bool save_statistics_file(const Session& session, const std::string& path) {
    try {
        io::OFStream out;
        io::open_creating_directories(out, path);
        if (!out.is_open()) {
            unnamed_error_channel().begin() << "The statistics could not be saved: the folder of '" << logged_path(path)
                                            << "' cannot be created" << std::endl;
            return false;
        }
        // The file's own version byte; write_statistics() puts a second one at the start of its
        // part.
        out.write_byte(std::uint8_t{0});
        session.write_statistics(out);
        // Closing comes before good(), so a failure while finishing the file turns the answer into
        // false.
        out.close();
        return out.good();
    } catch (const std::exception& e) {
        unnamed_error_channel().begin() << "The statistics could not be saved to '" << logged_path(path) << "': " << e.what()
                                        << std::endl;
        return false;
    }
}

// A missing file gives false and changes nothing. Damage also gives false, but read_statistics()
// may have replaced some of the session's statistics by then, so false does not mean that they are
// as before.
bool load_statistics_file(Session& session, const std::string& path) {
    if (!File::exists(path.c_str())) return false;
    try {
        io::IFStream in(path);
        std::uint8_t version = 0;
        // Skips the byte that save_statistics_file() puts in front; its value is not looked at.
        in.read_byte(version);
        session.read_statistics(in);
        return true;
    } catch (const std::exception& e) {
        unnamed_error_channel().begin() << "The statistics file '" << logged_path(path) << "' is damaged (" << e.what()
                                        << "); the statistics read before the damage are kept" << std::endl;
        return false;
    }
}

}  // namespace tovik::game::core
