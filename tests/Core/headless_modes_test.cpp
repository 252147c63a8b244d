// The bundled pairs and differences plays won without a screen: every find
// is a click at the marking position of an object, through the game's own
// click handlers of the two modes, and no click is a bad one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "Core/campaign_base.h"
#include "Core/campaign_progress.h"
#include "logic/game.h"
#include "logic/level_marking.h"
#include "logic/mission.h"
#include "logic/necessary_objects_pairs.h"
#include "logic/tasks_list_pairs.h"
#include "logic/tasks_list_titles.h"
#include "platform/clock.h"
#include "tests/support/headless_game.h"

namespace {

namespace gl = tovik::game::logic;
namespace core = tovik::game::core;
namespace ac = gl::action_id;

using ObjPtr = boost::shared_ptr<gl::MaterialObj>;

// The objects of the level a player sees and may take, in the game's order.
std::vector<ObjPtr> takeable_objs(gl::Game& game) {
    // Asks the game afresh on each call, because every find changes what is left. An object must
    // pass all the filters below; the order of the game's list is kept, so the same state gives
    // the same choice.
    const gl::ObjsDataManager& objs_data = game.objs_data_manager();
    std::vector<ObjPtr> result;
    for (const auto& o : game.objs()) {
        auto m = boost::dynamic_pointer_cast<gl::MaterialObj>(o);
        // An object already taken no longer names this game as its own, so it drops out here along
        // with the invisible ones.
        if (!m || m->game() != &game || !m->position().m_visible) continue;
        const auto data = objs_data.find_obj_data(m->name());
        // Items and dynamic objects are left out even when visible: they are not finds of these
        // two modes.
        if (!data || data->item() || data->kind() == gl::ObjData::kind_dynamic) continue;
        const auto presentation = objs_data.find_presentation(m->presentation_curr_name());
        if (presentation && presentation->takeable) result.push_back(std::move(m));
    }
    return result;
}

// Two objects of the level that make a pair the task asks for.
std::pair<ObjPtr, ObjPtr> next_pair(gl::Game& game) {
    // Gives two null pointers when the tasks list is of another kind or when no two objects match;
    // the caller tests both.
    auto* pairs = dynamic_cast<gl::TasksListPairs*>(game.tasks_list());
    if (!pairs) return {};
    // As the display does: the entries it shows are the task.
    pairs->request_refill();
    pairs->output_group_0_cur();
    const gl::ObjsDataManager& objs_data = game.objs_data_manager();
    const std::vector<ObjPtr> objs = takeable_objs(game);
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (!pairs->is_task_obj(*objs[i])) continue;
        const auto a = objs_data.find_presentation(objs[i]->presentation_curr_name());
        // Starting at i + 1 tries each two objects once and never an object with itself. With
        // three objects the order is 0-1, 0-2, 1-2.
        for (std::size_t j = i + 1; j < objs.size(); ++j) {
            if (!pairs->is_task_obj(*objs[j])) continue;
            const auto b = objs_data.find_presentation(objs[j]->presentation_curr_name());
            // Both presentations can be dereferenced unchecked, since takeable_objs kept only
            // objects whose presentation was found.
            if (pairs->is_pair(*a, *b)) return {objs[i], objs[j]};
        }
    }
    return {};
}

// An object that stands on one picture only.
ObjPtr next_difference(gl::Game& game) {
    // Gives null when every object left has its counterpart.
    for (const ObjPtr& obj : takeable_objs(game)) {
        const gl::Position& position = obj->position();
        if (position.m_window != 0 && position.m_window != 1) continue;
        // The pictures are windows 0 and 1, so 1 - m_window names the other one: 0 gives 1 and 1
        // gives 0. Objects in any other window were skipped above, as this would give them no
        // valid picture.
        if (!game.has_counterpart(1 - position.m_window, position, obj->name())) return obj;
    }
    return {};
}

bool in_play(const gl::Game& game) { return game.mission() && game.mission()->state() == gl::Mission::in_play; }

// A level of the campaign started headless in the preferred play mode, with
// a player that hears every action.
struct Level {
    // The order matters: the level's objects are read and the progress is bound to the campaign
    // and set to level 0;0 before the creator gets them, and the player is made before init so
    // that it is there for the first actions. The fouls left are noted before any click, for
    // expect_won_cleanly to compare with.
    Level(headless::BundledData& data, const std::string& name, std::uint64_t seed)
        : level(headless::BundledData::level_path(name)), clock(seed) {
        data.reader().read_level_objs(level);
        progress.attach(&campaign, &sender);
        progress.bind(&campaign);
        progress.set_level_curr(core::make_level_id(0, 0));
        fouls = progress.fouls_left(0);
        creator = std::make_unique<headless::HeadlessCreator>(data.reader(), sender, level, &progress);
        player = std::make_unique<headless::HeadlessPlayer>(game, *creator, sender);
        game.reset();
        game.init(*creator);
    }
    // Plays the level again on another of its plays.
    void switch_play(const gl::PlayParams& play) {
        // The play is set first, because the objects are then created for it.
        game.set_play_params(play);
        game.create_level_objs();
    }
    void update() { game.update(0.033f); }

    // The order of the members counts. The clock is installed before the game is constructed, and
    // destruction runs backwards: the player goes before the game it refers to, and the game
    // before the creator, the progress and the sender.
    std::string level;
    platform::ManualClock clock;
    platform::ScopedClock scoped{clock};
    core::CampaignGraph campaign;
    gl::GamePacketSender sender;
    core::CampaignGraphProgress progress;
    std::int32_t fouls = 0;
    std::unique_ptr<headless::HeadlessCreator> creator;
    gl::Game game;
    std::unique_ptr<headless::HeadlessPlayer> player;
};

// For a finished level: completed exactly once, no bad click, no foul spent since the start and no
// task left.
void expect_won_cleanly(Level& l) {
    EXPECT_EQ(l.game.mission()->state(), gl::Mission::complete_state);
    EXPECT_EQ(l.player->count(ac::mission_complete), 1);
    EXPECT_EQ(l.player->count(ac::bad_click), 0);
    EXPECT_EQ(l.player->count(ac::foul), 0);
    EXPECT_EQ(l.progress.fouls_left(0), l.fouls);
    EXPECT_EQ(l.game.tasks_list()->num_left(), 0u);
}

TEST(HeadlessModesTest, TheFirstLevelsPairsPlaysAreWonPairByPair) {
    headless::BundledData data("search_pairs");
    core::forget_campaign_xml();
    for (const bool by_number : {false, true}) {
        for (std::uint64_t seed : {1u, 2u, 77u}) {
            SCOPED_TRACE(std::to_string(seed) + (by_number ? " num" : " titles"));
            Level l(data, "level1", seed);
            if (by_number) {
                // The level starts on its preferred play, so the play by number is looked up among
                // the level's plays and switched to.
                const auto& plays = l.game.level_marking().play_params();
                const auto num = std::find_if(plays.begin(), plays.end(), [](const gl::PlayParams& p) {
                    const auto* kind = dynamic_cast<const gl::NecessaryObjectsPairs*>(p.m_necessary_objects.get());
                    return kind && kind->task_mode == gl::TaskMode::t_num;
                });
                ASSERT_NE(num, plays.end());
                l.switch_play(*num);
            }
            ASSERT_TRUE(l.game.started());
            ASSERT_EQ(l.game.play_params().m_play_mode, gl::search_pairs);
            // Fetched after the switch, so that it is the list of the play in progress.
            auto* pairs = dynamic_cast<gl::TasksListPairs*>(l.game.tasks_list());
            ASSERT_TRUE(pairs);
            const std::int32_t to_find = pairs->pairs_left();
            EXPECT_EQ(to_find, by_number ? 6 : 5);
            int found = 0;
            // The limit of 200 steps ends a play that never gets won; the counts after the loop
            // then fail instead of the test hanging.
            for (int step = 0; step < 200 && in_play(l.game); ++step) {
                l.update();
                // The update itself can end the mission, and then there would be no pair to look
                // for.
                if (!in_play(l.game)) break;
                const auto [a, b] = next_pair(l.game);
                ASSERT_TRUE(a && b) << "no pair left after " << found;
                // The first click selects, the second takes both.
                ASSERT_TRUE(l.player->click_obj(*a));
                EXPECT_EQ(l.game.pairs_clicks().selected().lock(), a);
                l.update();
                ASSERT_TRUE(l.player->click_obj(*b));
                l.update();
                // The shared pointers keep both objects alive after the game lets them go, so they
                // can still be asked for their game.
                EXPECT_NE(a->game(), &l.game);
                EXPECT_NE(b->game(), &l.game);
                ++found;
            }
            EXPECT_EQ(found, to_find);
            EXPECT_EQ(pairs->pairs_left(), 0);
            // Each pair takes two objects: 5 pairs by title make 10 actions, 6 by number make 12.
            EXPECT_EQ(l.player->count(ac::take_obj), 2 * to_find);
            expect_won_cleanly(l);
        }
    }
    core::forget_campaign_xml();
}

TEST(HeadlessModesTest, TheThirdLevelsDifferencesAreWonOneByOne) {
    headless::BundledData data("search_differences");
    core::forget_campaign_xml();
    for (std::uint64_t seed : {1u, 2u, 77u}) {
        SCOPED_TRACE(seed);
        Level l(data, "level3", seed);
        ASSERT_TRUE(l.game.started());
        ASSERT_EQ(l.game.play_params().m_play_mode, gl::search_differences);
        const auto* differences = dynamic_cast<const gl::TasksListDifferences*>(l.game.tasks_list());
        ASSERT_TRUE(differences);
        EXPECT_EQ(differences->num_left_differences(), 6);
        int found = 0;
        // Here one click makes a find, with no selection before it, so 6 differences give 6 take
        // actions.
        for (int step = 0; step < 200 && in_play(l.game); ++step) {
            l.update();
            if (!in_play(l.game)) break;
            const ObjPtr difference = next_difference(l.game);
            ASSERT_TRUE(difference) << "no difference left after " << found;
            ASSERT_TRUE(l.player->click_obj(*difference));
            l.update();
            EXPECT_NE(difference->game(), &l.game);
            ++found;
        }
        EXPECT_EQ(found, 6);
        EXPECT_EQ(l.player->count(ac::take_obj), 6);
        expect_won_cleanly(l);
    }
    core::forget_campaign_xml();
}

}  // namespace
