// A bundled level saved to a file in the middle of its play, restored by a
// new game and played on to its end, through the real objects data reader,
// campaign progress and packet sender.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Core/campaign_base.h"
#include "Core/campaign_progress.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/mission.h"
#include "platform/clock.h"
#include "tests/support/headless_game.h"
#include "tovik/exception.h"
#include "tovik/file_stream.h"

namespace {

namespace gl = tovik::game::logic;
namespace core = tovik::game::core;
namespace ac = gl::action_id;

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rules' part of the level as the play field stores it.
void save_to(gl::Game& game, const std::string& path) {
    tovik::io::OFStream out(path);
    game.save(out);
    out.close();
    ASSERT_TRUE(out.ok());
}

// One player of level 1: its own sender, campaign progress and creator.
struct Seat {
    Seat(core::ObjsDataReader& reader, core::CampaignGraph& campaign, const std::string& level) {
        progress.attach(&campaign, &sender);
        progress.bind(&campaign);
        progress.set_level_curr(core::make_level_id(0, 0));
        creator = std::make_unique<headless::HeadlessCreator>(reader, sender, level, &progress);
    }
    gl::GamePacketSender sender;
    core::CampaignGraphProgress progress;
    std::unique_ptr<headless::HeadlessCreator> creator;
};

class LevelSavePlay : public ::testing::Test {
protected:
    LevelSavePlay() : level(headless::BundledData::level_path("level1")) {
        data.reader().read_level_objs(level);
        core::forget_campaign_xml();
    }
    ~LevelSavePlay() override { core::forget_campaign_xml(); }

    headless::BundledData data{"by_title"};
    std::string level;
    core::CampaignGraph campaign;
    kiln_test::TempDir dir;
};

TEST_F(LevelSavePlay, ALevelSavedMidPlayRestoresTheSameAndPlaysOnToItsEnd) {
    // The steps of a whole play with the same seed.
    int total = 0;
    {
        platform::ManualClock clock(7);
        platform::ScopedClock scoped(clock);
        Seat seat(data.reader(), campaign, level);
        gl::Game game;
        headless::HeadlessPlayer player(game, *seat.creator, seat.sender);
        game.reset();
        game.init(*seat.creator);
        ASSERT_TRUE(player.play());
        total = player.steps;
    }
    ASSERT_GT(total, 4);
    // At the start, half-way, and while the chest is being opened.
    bool unlocking_seen = false;
    for (const int save_steps : {1, total / 2, total - 3, total - 2, total - 1}) {
        SCOPED_TRACE(save_steps);
        platform::ManualClock clock(7);
        platform::ScopedClock scoped(clock);
        Seat first(data.reader(), campaign, level);
        gl::Game played;
        headless::HeadlessPlayer player(played, *first.creator, first.sender);
        played.reset();
        played.init(*first.creator);
        player.play(save_steps);
        ASSERT_EQ(played.mission()->state(), gl::Mission::in_play);
        const bool window_open = !played.dyn_obj_in_separate_window().expired();
        unlocking_seen = unlocking_seen || played.dyn_obj_by_id("chest").lock()->awaiting_unlock();
        const std::string file = dir.file("level" + std::to_string(save_steps) + ".sav");
        save_to(played, file);
        const std::string bytes = file_bytes(file);

        // The player's keys live in the campaign progress, which the play
        // field saves beside the level: the second seat gets a copy.
        Seat second(data.reader(), campaign, level);
        for (const auto& record : first.progress.key_records(0))
            for (int i = 0; i < record.count; ++i) second.progress.add_key(0, record.key);
        gl::Game restored;
        headless::HeadlessPlayer restored_player(restored, *second.creator, second.sender);
        restored.reset();
        {
            tovik::io::IFStream in(file);
            restored.init(*second.creator, &in);
        }
        ASSERT_TRUE(restored.started());
        const std::string again = dir.file("again" + std::to_string(save_steps) + ".sav");
        save_to(restored, again);
        const std::string bytes_again = file_bytes(again);
        // A chest saved while its unlock effect runs comes back unlocked (the
        // effect is taken as done), so its saved state differs by that.
        const bool unlocking = played.dyn_obj_by_id("chest").lock()->awaiting_unlock();
        const auto differ = std::mismatch(bytes.begin(), bytes.end(), bytes_again.begin(), bytes_again.end());
        if (!unlocking) {
            EXPECT_TRUE(bytes_again == bytes) << "the same objects, positions, tasks list, meter, tip charge and window; "
                                          << bytes.size() << " bytes saved, " << bytes_again.size()
                                          << " again, first difference at " << (differ.first - bytes.begin());
        }
        EXPECT_EQ(restored.tip_charge(), played.tip_charge());
        EXPECT_EQ(restored.bad_clicks().value(), played.bad_clicks().value());
        EXPECT_EQ(restored.objs().size(), played.objs().size());
        if (window_open) {
            EXPECT_EQ(restored.dyn_obj_in_separate_window().lock(), restored.dyn_obj_by_id("chest").lock());
        }

        EXPECT_TRUE(player.play());
        EXPECT_TRUE(restored_player.play());
        EXPECT_EQ(restored.mission()->state(), gl::Mission::complete_state);
        EXPECT_EQ(restored.tasks_list()->num_left(), 0u);
        EXPECT_EQ(restored_player.count(ac::bad_click), 0);
        EXPECT_EQ(restored_player.count(ac::mission_complete), 1);
    }
    EXPECT_TRUE(unlocking_seen) << "one save was made while the chest was being unlocked";
}

TEST_F(LevelSavePlay, ACutSaveFailsCleanlyAndTheLevelStartsAfresh) {
    platform::ManualClock clock(3);
    platform::ScopedClock scoped(clock);
    Seat seat(data.reader(), campaign, level);
    gl::Game played;
    headless::HeadlessPlayer player(played, *seat.creator, seat.sender);
    played.reset();
    played.init(*seat.creator);
    player.play(20);
    const std::string file = dir.file("level.sav");
    save_to(played, file);
    const std::string bytes = file_bytes(file);
    kiln_test::write_file(file, bytes.substr(0, bytes.size() * 2 / 3));

    gl::Game restored;
    headless::HeadlessPlayer restored_player(restored, *seat.creator, seat.sender);
    restored.reset();
    {
        tovik::io::IFStream in(file);
        EXPECT_THROW(restored.init(*seat.creator, &in), tovik::io::Failure);
    }
    EXPECT_FALSE(restored.started());
    EXPECT_TRUE(restored.objs().empty());
    restored.reset();
    restored.init(*seat.creator);
    ASSERT_TRUE(restored.started());
    EXPECT_TRUE(restored_player.play());
}

}  // namespace
