// A hidden-object level of the bundled data played without a screen, the way
// the play field and the HUD will drive it.
//
// BundledData makes the build's data the program's: its folder the working
// folder, its common skin (and a bare language skin), the game's folder
// settings, and the objects data read through the real reader.
//
// HeadlessCreator is a rules-only game creator: objects data from that
// reader, hit shapes from each picture's alpha inside its position's quad
// (axis-aligned, is_visible_pixel), a cursor the test sets, and every action
// sent through a real packet sender that answers "which sender" (32). The
// level file is parsed once per load for the dynamic objects' descriptions.
//
// HeadlessPlayer plays a started level to its end as a player would: it
// takes the level's items first (the key of the chest), then, step by step,
// an object answering one of the entries the tasks list shows, scrolling the
// planes until the object lies in its window; with no entry left it opens
// the necessary action's object, completing every unlock effect.
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/objs_data_reader.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/game_creator.h"
#include "logic/game_packet_sender.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/xml_reader.h"

namespace headless {

namespace gl = tovik::game::logic;

// The game data of the build as the program's own, for the object's life.
// The levels folder is the data's; `play_mode` (when not empty) is the
// preferred play mode.
class BundledData {
public:
    explicit BundledData(const std::string& play_mode = "by_title");
    ~BundledData();
    BundledData(const BundledData&) = delete;
    BundledData& operator=(const BundledData&) = delete;

    // The objects data of the start-up, read once.
    tovik::game::core::ObjsDataReader& reader();
    // A level's path without extension, relative to the program folder.
    static std::string level_path(const std::string& name) { return "data/logic/levels/" + name; }

private:
    kiln_test::TempDir m_dir;
    skin_test::ScopedPropertyManagers m_managers;
    Kiln::StandaloneResourceHost m_host;
    Kiln::ResourceLoader m_resources{&m_host};
    std::unique_ptr<kiln_test::ScopedCwd> m_cwd;
    std::unique_ptr<tovik::game::core::ObjsDataReader> m_reader;
};

class HeadlessCreator : public gl::GameCreator {
public:
    // The reader may be another than the bundled data's (a session's).
    HeadlessCreator(tovik::game::core::ObjsDataReader& reader, gl::GamePacketSender& sender, std::string level,
                    gl::CampaignProgressData* campaign);

    boost::shared_ptr<gl::Mission> create_mission() override;
    ObjAddedFunc obj_added_func() override { return {}; }
    ObjRemovedFunc obj_removed_func() override { return {}; }
    ObjDetachedFunc obj_detached_func() override { return {}; }
    ActionFunc action_func() override;
    CursorFunc cursor_func() override;
    ShapeFunc shape_func() override;
    ImageParamsFunc image_params_func() override;
    DynObjStateFunc dyn_obj_state_func() override;
    DynObjFunc dyn_obj_func() override;
    StaticObjFunc static_obj_func() override;
    gl::ObjsDataManager objs_data_manager() override { return m_reader.objs_data(); }
    gl::CampaignProgressData* campaign_data() override { return m_campaign; }
    // Also forgets the level file parsed for the previous load.
    std::string level_file() override;

    gl::PointF cursor{-1, -1};
    // How often a level file was parsed.
    int level_parses = 0;

private:
    const tovik::kiln::XmlReader& level_xml(const std::string& file);

    tovik::game::core::ObjsDataReader& m_reader;
    gl::GamePacketSender& m_sender;
    gl::GamePacketClient m_answer;
    std::string m_level;
    gl::CampaignProgressData* m_campaign;
    std::string m_parsed_file;
    std::unique_ptr<tovik::kiln::XmlReader> m_parsed;
};

// The level point of a position: its point moved by its plane's offset and
// its window's origin.
gl::PointF level_point(const gl::Game& game, const gl::Position& position);

class HeadlessPlayer {
public:
    // Hears every action of the sender from now on.
    HeadlessPlayer(gl::Game& game, HeadlessCreator& creator, gl::GamePacketSender& sender);

    // Steps of `dt` seconds until the mission is no longer in play (or
    // `max_steps` have passed); true when it was won.
    bool play(int max_steps = 5000, float dt = 0.033f);

    // Every action id heard, in order.
    std::vector<int> ids;
    // The ids counted by kind.
    int count(int id) const;
    int steps = 0;
    // Clicks made, and those that fell back from the marking point to
    // another visible point of the object.
    int clicks = 0;
    int fallback_clicks = 0;

    // Scrolls the object into its window, then clicks a point of it where
    // it is the front object; false when no such point was found.
    bool click_obj(const gl::MaterialObj& obj);

private:
    void step(float dt);
    // The first object of the level that is an item, or that answers an
    // entry the tasks list shows.
    boost::shared_ptr<gl::MaterialObj> next_target();

    gl::Game& m_game;
    HeadlessCreator& m_creator;
    gl::GamePacketClient m_client;
    std::vector<boost::shared_ptr<gl::GameActionDynObjUnlock>> m_unlocks;
};

}  // namespace headless
