// The bundled levels played to their end without a screen, through the real
// objects data reader, campaign progress and packet sender.
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/campaign_base.h"
#include "Core/campaign_progress.h"
#include "logic/game.h"
#include "logic/mission.h"
#include "platform/clock.h"
#include "tests/support/headless_game.h"

namespace {

namespace gl = tovik::game::logic;
namespace core = tovik::game::core;
namespace ac = gl::action_id;

// Whether `ids` holds the ids of `part` one right after the other.
bool holds_run(const std::vector<int>& ids, const std::vector<int>& part) {
    return std::search(ids.begin(), ids.end(), part.begin(), part.end()) != ids.end();
}

TEST(HeadlessPlayTest, LevelOneByTitleIsWonWithoutABadClickForEverySeed) {
    headless::BundledData data("by_title");
    core::ObjsDataReader& reader = data.reader();
    const std::string level = headless::BundledData::level_path("level1");
    reader.read_level_objs(level);
    core::forget_campaign_xml();
    core::CampaignGraph campaign;
    for (std::uint64_t seed : {1u, 2u, 77u}) {
        SCOPED_TRACE(seed);
        gl::GamePacketSender sender;
        core::CampaignGraphProgress progress;
        progress.attach(&campaign, &sender);
        progress.bind(&campaign);
        progress.set_level_curr(core::make_level_id(0, 0));
        const std::int32_t fouls = progress.fouls_left(0);
        ASSERT_GT(fouls, 0);
        headless::HeadlessCreator creator(reader, sender, level, &progress);
        // The counter the game seeds itself from.
        platform::ManualClock clock(seed);
        platform::ScopedClock scoped(clock);
        gl::Game game;
        headless::HeadlessPlayer player(game, creator, sender);
        game.reset();
        game.init(creator);
        ASSERT_TRUE(game.started());
        EXPECT_EQ(game.play_params().m_play_mode, gl::by_title);
        EXPECT_EQ(creator.level_parses, 1);
        ASSERT_TRUE(game.tasks_list());
        ASSERT_FALSE(game.tasks_list()->necessary_action().m_dyn_obj_id.empty());

        EXPECT_TRUE(player.play());
        // The golden key went into the chest's lock.
        for (const auto& record : progress.key_records(0)) EXPECT_NE(record.key, "key_gold");
        EXPECT_EQ(game.mission()->state(), gl::Mission::complete_state);
        EXPECT_EQ(player.count(ac::mission_complete), 1);
        EXPECT_EQ(player.count(ac::bad_click), 0);
        EXPECT_EQ(player.count(ac::foul), 0);
        EXPECT_EQ(progress.fouls_left(0), fouls);
        EXPECT_EQ(game.tasks_list()->num_left(), 0u);
        // Every find: asked, taken, crossed out.
        EXPECT_TRUE(holds_run(player.ids, {ac::before_take_obj, ac::take_obj, ac::erase_from_task}));
        EXPECT_EQ(player.count(ac::erase_from_task), static_cast<int>(game.tasks_list()->size()));
        EXPECT_EQ(player.count(ac::dyn_obj_necessary_action), 1);
        // The items (the golden key, the spare torch), one per find, and a
        // few on the chest.
        EXPECT_LE(player.clicks, static_cast<int>(game.tasks_list()->size()) + 4);
    }
    core::forget_campaign_xml();
}

}  // namespace
