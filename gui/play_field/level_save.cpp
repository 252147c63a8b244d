#include "gui/play_field/level_save.h"

#include <boost/make_shared.hpp>
#include <cstdio>
#include <set>

#include "Core/profile.h"
#include "Core/results.h"
#include "Core/session.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tovik/directory.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/log.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/skin.h"
#include "tovik/log_path.h"

namespace tovik::game::gui {

namespace {

constexpr const char* player_data_name = "player_data.dat";

std::function<bool(const std::string&, const std::string&, bool)>& copy_hook() {
    static std::function<bool(const std::string&, const std::string&, bool)> hook;
    return hook;
}

bool g_player_data_write_fails = false;

bool copy_file(const std::string& from, const std::string& to, bool overwrite) {
    if (copy_hook()) return copy_hook()(from, to, overwrite);
    return File::copy(from.c_str(), to.c_str(), overwrite ? 1u : 0u);
}

// Renames over an existing file in one step.
bool rename_over(const std::string& from, const std::string& to) {
    return std::rename(platform::resolve_path(from).c_str(), platform::resolve_path(to).c_str()) == 0;
}

// Puts a copy of `from` in the place of `to` through a temporary copy
// beside it: `to` is either the old file or the whole new one.
bool replace_by_copy(const std::string& from, const std::string& to) {
    const std::string temp = to + ".restoring";
    if (File::exists(temp.c_str())) File::remove(temp.c_str());
    if (copy_file(from, temp, false) && rename_over(temp, to)) return true;
    if (File::exists(temp.c_str())) File::remove(temp.c_str());
    return false;
}

std::vector<std::string> file_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : Directory(folder + "/*.*", Directory::files)) names.push_back(entry.name);
    return names;
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

boost::shared_ptr<core::CampaignPlayer> current_player(core::Session& session) {
    boost::shared_ptr<core::CampaignPlayer> player;
    if (auto profile = session.current_profile()) player = profile->find_property<core::CampaignPlayer>();
    expect(static_cast<bool>(player), "player");
    return player;
}

bool refuse_unsafe(const LevelInfo& level) {
    if (is_safe_level_id(level.id().view())) return false;
    unnamed_error_channel().begin() << "level id refused as a file name: \"" << level.id().str() << "\"" << std::endl;
    return true;
}

// The folders and the player a restart copy of the level is made from and
// put back into: the player's save folder, the level's restart folder and the
// player's data file in it.
struct RestartCopy {
    std::string save_folder;
    std::string folder;
    std::string player_data;
    boost::shared_ptr<core::CampaignPlayer> player;
};

// False when the level id is empty or refused or a folder or the player is
// missing.
bool restart_copy_of(core::Session& session, const LevelInfo& level, RestartCopy& copy) {
    // A level without an id has no folder of its own ("restart_for_").
    if (level.id().view().empty() || refuse_unsafe(level)) return false;
    copy.save_folder = session.player_save_path();
    copy.folder = session.restart_folder(level.id());
    copy.player = current_player(session);
    if (copy.save_folder.empty() || copy.folder.empty() || !copy.player) return false;
    copy.player_data = copy.folder + "/" + player_data_name;
    return true;
}

void log_reason(const std::string& file, const std::string& reason) {
    unnamed_error_channel().begin() << "level save \"" << logged_path(file) << "\": " << reason << std::endl;
}

}  // namespace

std::string autosave_folder() { return kiln::PathManager::user_data_path("saves\\autosave"); }

bool ensure_folder(const std::string& folder) { return create_directories_for_file(folder + "/"); }

bool clear_folder_files(const std::string& folder) {
    bool ok = true;
    for (const std::string& name : file_names(folder)) ok = File::remove((folder + "/" + name).c_str()) && ok;
    return ok;
}

bool copy_folder_files(const std::string& from, const std::string& to) {
    bool ok = true;
    for (const std::string& name : file_names(from)) ok = copy_file(from + "/" + name, to + "/" + name, false) && ok;
    return ok;
}

bool is_safe_level_id(std::string_view id) {
    return id.find('/') == std::string_view::npos && id.find('\\') == std::string_view::npos &&
           id.find("..") == std::string_view::npos;
}

// --- the level save -------------------------------------------------------------

bool save_level(core::Session& session, const LevelInfo& level, const GameWriter& write_game) {
    if (refuse_unsafe(level)) return false;
    const std::string f = session.level_save_path(level.id());
    if (f.empty()) return false;
    const std::string t = autosave_folder() + "/temp";
    create_directories_for_file(f);
    try {
        io::OFStream out(t, std::ios_base::out | std::ios_base::trunc);
        out.write_byte(std::uint8_t{0});
        level.write(out);
        write_game(out);
        out.close();
        if (!out.ok()) throw std::runtime_error("the file could not be completed");
        // Over the old save in one step: a failure or a kill leaves the old
        // save or the new one.
        if (!rename_over(t, f)) throw std::runtime_error("cannot rename \"" + t + "\" to \"" + f + "\"");
        return true;
    } catch (const std::exception& e) {
        unnamed_error_channel().begin() << e.what() << std::endl;
    }
    if (File::exists(t.c_str())) File::remove(t.c_str());
    return false;
}

bool load_level(core::Session& session, const LevelInfo& level, LevelInfo& read_into, const GameReader& read_game) {
    if (refuse_unsafe(level)) return false;
    const std::string p = session.level_save_path(level.id());
    if (p.empty() || !File::exists(p.c_str())) return false;
    try {
        io::IFStream in(p, std::ios_base::in);
        std::uint8_t version = 0;
        if (!in.read_byte(version)) throw std::runtime_error("no version");
        LevelInfo saved;
        if (!saved.read(in)) throw std::runtime_error("the level record cannot be read");
        // A save of another level (or one whose id would name other files)
        // is not this level's save.
        if (!(saved.id() == level.id()) || !(saved == level))
            throw std::runtime_error("the save is of the level \"" + saved.path() + "\"");
        read_into = saved;
        read_game(in);
        return true;
    } catch (const std::exception& e) {
        log_reason(p, e.what());
    }
    return false;
}

// --- the restart copy -----------------------------------------------------------

bool store_restart_point(core::Session& session, const LevelInfo& level) {
    RestartCopy paths;
    if (!restart_copy_of(session, level, paths)) return false;
    const std::string& s = paths.save_folder;
    const std::string& r = paths.folder;
    const std::string& d = paths.player_data;
    const auto& player = paths.player;
    remove_directory_tree(r);
    ensure_folder(r);
    // The level saves and the results first, the player's data last: a copy
    // with the player's data is whole. One cut short (by a failed copy, or
    // the game killed meanwhile) has none, and is never put back.
    bool copied = copy_folder_files(s, r);
    core::ResultsManager& results = session.results();
    const std::string b = results.path();
    if (!File::exists(b.c_str())) results.save(b);
    expect(File::exists(b.c_str()), "File::exists(path)");
    const std::string copy = r + "/" + file_name_of(b);
    expect(!File::exists(copy.c_str()), "!File::exists(level_restart_folder + \"/\" + file_name)");
    copied = copy_file(b, copy, false) && copied;
    if (!copied) {
        // No restart copy rather than one that would put back less than
        // there was.
        unnamed_error_channel().begin() << "cannot copy the saves into \"" << r << "\": no restart copy" << std::endl;
        remove_directory_tree(r);
        return false;
    }
    expect(!File::exists(d.c_str()), "!File::exists(player_data_file)");
    try {
        io::OFStream out(d, std::ios_base::out | std::ios_base::trunc);
        player->write(out);
        if (g_player_data_write_fails) out.setstate(io::Stream::badbit);
        out.close();
        if (!out.ok()) throw std::runtime_error("the file could not be completed");
    } catch (const std::exception& e) {
        // No restart copy rather than one without the player's data.
        unnamed_error_channel().begin() << "cannot write \"" << d << "\": " << e.what() << std::endl;
        remove_directory_tree(r);
        return false;
    }
    return true;
}

bool remove_restart_point(core::Session& session, const LevelInfo& level) {
    RestartCopy paths;
    if (!restart_copy_of(session, level, paths) || !File::exists(paths.folder.c_str())) return false;
    return remove_directory_tree(paths.folder);
}

bool restore_for_restart(core::Session& session, const LevelInfo& level) {
    RestartCopy paths;
    if (!restart_copy_of(session, level, paths)) return false;
    const std::string& s = paths.save_folder;
    const std::string& r = paths.folder;
    const std::string& d = paths.player_data;
    const auto& player = paths.player;
    core::ResultsManager& results = session.results();
    const std::string b = results.path();
    const std::string results_name = file_name_of(b);
    const std::string c = r + "/" + results_name;
    if (!File::exists(d.c_str())) return false;

    // The player's data first, into a copy: a damaged file changes nothing.
    core::CampaignPlayer restored(*player);
    try {
        io::IFStream in(d, std::ios_base::in);
        restored.read(in);
        if (!in.ok()) throw std::runtime_error("the player's data cannot be read");
    } catch (const std::exception& e) {
        unnamed_error_channel().begin() << "restart copy \"" << d << "\": " << e.what() << std::endl;
        return false;
    }
    *player = restored;

    bool ok = true;
    if (expect(File::exists(c.c_str()), "File::exists(results_for_restart_path)")) {
        ok = expect(replace_by_copy(c, b), "ok") && ok;
        results.load(b);
    } else {
        ok = false;
    }
    // The level saves as they were: every file of the copy back in place,
    // then the files made since then go.
    std::set<std::string> kept;
    for (const std::string& name : file_names(r)) {
        if (name == player_data_name || name == results_name) continue;
        kept.insert(name);
        ok = replace_by_copy(r + "/" + name, s + "/" + name) && ok;
    }
    if (ok) {
        for (const std::string& name : file_names(s))
            if (!kept.count(name)) ok = File::remove((s + "/" + name).c_str()) && ok;
    }
    if (!ok) {
        unnamed_error_channel().begin() << "restart copy \"" << r << "\" kept: not every file came back" << std::endl;
        return false;
    }
    remove_directory_tree(r);
    return true;
}

void add_default_best_results(core::Session& session, const LevelInfo& level, int result_default, int delta) {
    core::ResultsManager& results = session.results();
    if (!results.score_results(level.id(), 1).empty()) return;
    for (int i = 1; i <= 10; ++i) {
        const std::string name =
            platform::cp1251_encode(kiln::skin().text(std::string(core::default_best_result_node) + std::to_string(i)));
        results.add_result(boost::make_shared<core::ScoreLevelResult>(StrDup(name), level.id(),
                                                                     result_default + delta * (i - 1)));
    }
}

namespace level_save_testing {
void set_copy_file(std::function<bool(const std::string&, const std::string&, bool)> copy) {
    copy_hook() = std::move(copy);
}
void set_player_data_write_fails(bool fails) { g_player_data_write_fails = fails; }
}  // namespace level_save_testing

}  // namespace tovik::game::gui
