// The files of a level save and of a restart copy, from bytes, through the
// play field's readers: byte 0 even puts the rest in the place of the
// player's level save of the bundled first level and reads it as the level
// start does (the level record, then the game onto the level); odd puts the
// rest in the place of a restart copy's "player_data.dat" and puts the copy
// back. A save that does not read must leave nothing behind; a restart copy
// whose player data does not read must change nothing of the player.
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/score_skin.h"
#include "gui/play_field/level_save.h"
#include "logic/game.h"
#include "logic/mission.h"
#include "platform/paths.h"
#include "tests/logic/bundled_objects.h"
#include "tests/logic/game_test_support.h"
#include "tovik/config_store.h"
#include "tovik/directory.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/stream.h"

namespace {

using namespace tovik::game;

class Creator : public logic_test::ActionCreator {
public:
    boost::shared_ptr<logic::Mission> create_mission() override { return boost::make_shared<logic::Mission>(); }
};

struct Fixture {
    Fixture() {
        kiln_fuzz::make_common_skin();
        ::setenv("XDG_DATA_HOME", kiln_fuzz::work_dir().c_str(), 1);
        tovik::kiln::PathManager::set_postfix("Kavrosta17/AmberVale");
        const std::string data = std::string(KILN_TEST_DATA_DIR) + "/../../data/";
        auto& config = tovik::kiln::app_config();
        config.set<std::string>("levels/@dir", data + "logic/levels");
        config.bind_all();
        session = std::make_unique<core::SingleSession>(profiles);
        auto profile = boost::make_shared<core::Profile>("Ann");
        profiles.add(profile);
        session->set_current_profile(profile);
        player = profile->find_property<core::CampaignPlayer>();

        creator.objs = logic_test::bundled_static_objects(data);
        logic_test::add_level1_chest(creator.objs);
        creator.level = data + "logic/levels/level1";
        logic::Game reader;
        reader.take_creator(creator);
        marking.open(reader, creator.level, true);
        level = gui::LevelInfo(tovik::StrDup(std::string("0;0")), "level1");
    }

    // The game as the level start restores it.
    void restore(logic::Game& game, tovik::io::IStream& in) {
        game.take_creator(creator);
        game.level_marking() = marking;
        game.load(in);
        game.set_started(true);
    }

    core::ProfileList profiles;
    std::unique_ptr<core::SingleSession> session;
    boost::shared_ptr<core::CampaignPlayer> player;
    Creator creator;
    logic::LevelMarking marking;
    gui::LevelInfo level;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void put(const std::string& path, const std::string& bytes) {
    tovik::create_directories_for_file(path);
    std::ofstream(platform::resolve_path(path), std::ios::binary | std::ios::trunc) << bytes;
}

std::string player_bytes(const core::CampaignPlayer& player) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    player.write(out);
    return buffer.str();
}

void level_save(const std::string& bytes) {
    Fixture& f = fixture();
    put(f.session->level_save_path(f.level.id()), bytes);
    logic::Game game;
    game.reset();
    gui::LevelInfo read;
    const bool ok = gui::load_level(*f.session, f.level, read, [&](tovik::io::IStream& in) { f.restore(game, in); });
    if (!ok) return;
    if (!(read == f.level)) std::abort();  // only this level's save reads
    kiln_fuzz::expect_answer([&] {
        if (!gui::save_level(*f.session, f.level, [&](tovik::io::OStream& out) { game.save(out); })) std::abort();
    });
}

void restart_copy(const std::string& bytes) {
    Fixture& f = fixture();
    if (!gui::store_restart_point(*f.session, f.level)) std::abort();
    put(f.session->restart_folder(f.level.id()) + "/player_data.dat", bytes);
    const std::string before = player_bytes(*f.player);
    if (!gui::restore_for_restart(*f.session, f.level) && player_bytes(*f.player) != before) std::abort();
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    Fixture& f = fixture();
    logic::Game game;
    game.init(f.creator);
    gui::save_level(*f.session, f.level, [&](tovik::io::OStream& out) { game.save(out); });
    seeds.add("level_save", std::string(1, '\0') +
                                kiln_fuzz::read_whole(platform::resolve_path(f.session->level_save_path(f.level.id()))));
    gui::store_restart_point(*f.session, f.level);
    seeds.add("player_data", std::string(1, '\1') + kiln_fuzz::read_whole(platform::resolve_path(
                                                        f.session->restart_folder(f.level.id()) + "/player_data.dat")));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fixture().creator.ids.clear();
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        level_save(bytes);
    else
        restart_copy(bytes);
    return 0;
}
