// The two copies a hidden-object level keeps per player under the autosave
// folder ("saves\autosave" in the user data folder):
//   the level save     player folder + "/level_" + level id: the running
//                      level, an object stream of u8 version 0, the
//                      LevelInfo, then the game's state;
//   the restart copy   player folder + "/restart_for_" + level id: a copy of
//                      every file of the player folder (its level saves),
//                      "player_data.dat" (the CampaignPlayer as it writes
//                      itself) and a copy of the best-results file under its
//                      own name.
// A level save is written to the folder's "temp" file and renamed over the
// old save, so a failure (or a kill) leaves the old or the new save, never a
// part of one. A save is read only when the level it names is the level
// being started (id and path). Putting the restart copy back replaces each
// file through a temporary copy renamed over it, and the restart folder goes
// only when every file came back.
//
// Level ids become file names: an id with "/", "\" or ".." is refused by
// every operation here (nothing is written, read, copied or deleted).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "gui/base/level_info.h"

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::core {
class Session;
}

namespace tovik::game::gui {

// "saves\autosave" in the user data folder.
std::string autosave_folder();
// Creates every missing folder of the path.
bool ensure_folder(const std::string& folder);
// Deletes every file of the folder (its sub-folders stay); false when one
// could not be deleted.
bool clear_folder_files(const std::string& folder);
// Copies every file of the source folder into the target folder, never
// overwriting a file there; false when one could not be copied.
bool copy_folder_files(const std::string& from, const std::string& to);
// Whether a level id may name files: no "/", "\" nor "..".
bool is_safe_level_id(std::string_view id);

using GameWriter = std::function<void(io::OStream& out)>;
using GameReader = std::function<void(io::IStream& in)>;

// Writes the current player's level save of the level; false (logged; the
// old save kept, no temporary file left) when anything fails.
bool save_level(core::Session& session, const LevelInfo& level, const GameWriter& write_game);
// Reads the current player's level save of `level` into `read_into` and the
// game. False when there is none or it cannot be read: a broken stream, a
// record of another level, or any error of the game's reader (logged with
// the file and the reason).
bool load_level(core::Session& session, const LevelInfo& level, LevelInfo& read_into, const GameReader& read_game);

// Builds the restart folder of the level from the current player's data. A
// failed write of the player's data is logged and drops the folder: there
// is then no restart copy. False when no copy was made.
bool store_restart_point(core::Session& session, const LevelInfo& level);
// Puts the restart copy back and removes it; nothing when it has no
// player data. A player data file that cannot be read is reported and
// changes nothing. False when the copy is kept (nothing or not all of it
// came back).
bool restore_for_restart(core::Session& session, const LevelInfo& level);
// Removes the level's restart folder (a won level is not played again from
// it). False when there was none or it could not be removed.
bool remove_restart_point(core::Session& session, const LevelInfo& level);

// Ten default best results for a level that has no score result yet: the
// players of the language skin's texts "menu/best-results/default/player1"
// to "…player10", scores result_default + delta * (i - 1).
void add_default_best_results(core::Session& session, const LevelInfo& level, int result_default, int delta);

namespace level_save_testing {
// Replaces the copying of one file (tests inject failures); empty: the
// real copy.
void set_copy_file(std::function<bool(const std::string& from, const std::string& to, bool overwrite)> copy);
// Makes the write of the restart copy's player data fail.
void set_player_data_write_fails(bool fails);
}  // namespace level_save_testing

}  // namespace tovik::game::gui
