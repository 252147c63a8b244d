/*
 * Saves games to a byte string, restores them into new Game objects and checks that the copy
 * matches and behaves like the source. The first fixture works on a small hand-made level and
 * looks at single pieces of state, at damaged input and at refused saves. The second plays a level
 * step by step, saves part way and compares the rest of the play in both games. The source and the
 * restored game share one creator and its sender, so logs kept there must be cleared between the
 * two.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <sstream>

#include "logic/bonus_objs.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/mission.h"
#include "logic/necessary_objects_titles.h"
#include "logic/shape.h"
#include "logic/tasks_list_titles.h"
#include "platform/crt_rand.h"
#include "tests/logic/bundled_objects.h"
#include "tests/logic/level_objs_fixture.h"
#include "tests/logic/tasks_level.h"
#include "tovik/exception.h"

namespace {

using namespace tovik::game::logic;
using logic_test::TasksLevel;

std::string saved(Game& game) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    game.save(out);
    EXPECT_TRUE(out.ok());
    return buffer.str();
}

class GameSaveTest : public ::testing::Test {
protected:
    GameSaveTest() : list(boost::make_shared<TasksListTitles>()), level(make_list(list), names()) {
        level.game.set_mission(boost::make_shared<Mission>());
        // The hand-made filling's kind is no stored class: the play keeps
        // the titles kind the bundled level would have.
        PlayParams params = level.game.play_params();
        params.m_necessary_objects = boost::make_shared<NecessaryObjectsTitles>();
        level.game.set_play_params(params);
        list->output_group_0_cur();  // all three shown
    }
    static const std::vector<std::string>& names() {
        static const std::vector<std::string> n{"anchor_iron", "scissors_gold", "umbrella_red"};
        return n;
    }
    static boost::shared_ptr<TasksList> make_list(const boost::shared_ptr<TasksListTitles>& list) {
        for (const char* title : {"title_anchor", "title_scissors", "title_umbrella"}) list->add_title(title);
        list->set_output_group(3);
        return list;
    }
    // A new game restored from the bytes, over the same creator.
    std::unique_ptr<Game> restore(const std::string& bytes) {
        // The buffer and the stream die when this function returns while the game lives on, so
        // init has to read everything it needs before it comes back.
        auto game = std::make_unique<Game>();
        game->reset();
        std::stringbuf buffer(bytes);
        tovik::io::IStream in(&buffer);
        game->init(level.creator, &in);
        return game;
    }
    // Lists only the material objects, in the game's own order; other kinds, such as the bonuses,
    // are passed over.
    std::vector<std::string> obj_names(const Game& game) const {
        std::vector<std::string> result;
        for (const auto& o : game.objs()) {
            if (const auto* m = dynamic_cast<const MaterialObj*>(o.get())) result.push_back(m->name());
        }
        return result;
    }

    // Must stay declared before level: members are built in declaration order, and the initialiser
    // of level fills this list through make_list.
    boost::shared_ptr<TasksListTitles> list;
    TasksLevel level;
};

// The first update falls into the pause, so the time is 0.5 and not 1.0. Of three titles only the
// anchor was found by a take, which leaves 2; the umbrella is erased without one, so its object
// must be gone after the restore while its title still counts as open.
TEST_F(GameSaveTest, ARestoredGameHoldsWhatWasSavedAndSavesTheSameBytes) {
    level.game.pause();
    level.game.set_started(true);
    level.game.update(0.5f);  // paused: nothing moves
    level.game.resume();
    level.game.update(0.5f);
    level.take("anchor_iron");
    level.game.erase_obj(&level.obj("umbrella_red"));  // taken in this step, not flushed yet
    level.game.pause();
    const std::string bytes = saved(level.game);
    EXPECT_EQ(obj_names(level.game), (std::vector<std::string>{"chest", "scissors_gold"}));

    // Cleared so that the ids compared below are just those sent by the restore itself.
    level.creator.ids.clear();
    const auto restored = restore(bytes);
    EXPECT_TRUE(restored->started());
    EXPECT_FALSE(restored->paused()) << "a restore starts unpaused";
    EXPECT_EQ(restored->time(), 0.5f);
    EXPECT_EQ(obj_names(*restored), (std::vector<std::string>{"chest", "scissors_gold"}));
    EXPECT_EQ(restored->mission()->game(), restored.get());
    for (const auto& o : restored->objs()) EXPECT_EQ(o->game(), restored.get());
    const auto* tasks = dynamic_cast<TasksListTitles*>(restored->tasks_list());
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->num_left(), 2u);
    EXPECT_EQ(tasks->client().sender(), &level.creator.sender) << "the list hears takes again";
    EXPECT_EQ(restored->play_params().m_play_mode, by_title);
    EXPECT_EQ(restored->planes().size(), 2u);
    EXPECT_EQ(level.creator.ids, (std::vector<int>{action_id::which_sender, action_id::objs_created}));
    // The source was paused when saved and the copy is not, so equal bytes also show that the
    // pause leaves no trace in a save.
    EXPECT_EQ(saved(*restored), bytes);
}

// Compares pointers, not names: the window must refer to the very object in the restored game's
// list, neither to a second copy of it nor to the chest of the game that was saved.
TEST_F(GameSaveTest, TheSeparateWindowObjectIsTheRestoredObject) {
    const auto chest = level.game.dyn_obj_by_id("chest").lock();
    level.game.set_dyn_obj_in_separate_window(chest);
    const std::string bytes = saved(level.game);
    const auto restored = restore(bytes);
    const auto open = restored->dyn_obj_in_separate_window().lock();
    ASSERT_TRUE(open);
    EXPECT_EQ(open, restored->dyn_obj_by_id("chest").lock());
    EXPECT_NE(open, chest);
}

TEST_F(GameSaveTest, TheEditingModeAndTheLostLifeMarkSurvive) {
    level.game.set_life_lost(true);
    level.game.set_mode(Game::mode_edit);
    const std::string bytes = saved(level.game);
    level.creator.ids.clear();
    const auto restored = restore(bytes);
    EXPECT_EQ(restored->mode(), Game::mode_edit);
    EXPECT_TRUE(restored->life_lost());
    EXPECT_EQ(obj_names(*restored), std::vector<std::string>{"chest"});
    EXPECT_EQ(level.creator.ids,
              (std::vector<int>{action_id::which_sender, action_id::show_lost_life_again, action_id::objs_created}));
}

// One bad click is sent before the save and one after the restore, so the count must be 1 + 1 = 2,
// and the single tip must give 1. A restored bonus connected twice would count the later actions
// double, and one not connected would miss them.
TEST_F(GameSaveTest, RestoredBonusesCountEachTipAndBadClickOnce) {
    PlayParams params = level.game.play_params();
    params.m_bonus_without_tips_params = boost::make_shared<BonusWithoutTipsParams>();
    params.m_bonus_without_tips_params->m_present = true;
    params.m_bonus_good_clicks_params = boost::make_shared<BonusGoodClicksParams>();
    params.m_bonus_good_clicks_params->m_present = true;
    params.m_bonus_good_clicks_params->m_prizes = {{5, 100}};
    level.game.set_play_params(params);
    level.game.create_bonus_objs();
    level.game.flush_erased();
    GameAction bad(action_id::bad_click, boost::make_shared<GameActionData_BadClick>());
    level.creator.sender.send(bad);
    const std::string bytes = saved(level.game);
    level.game.reset();
    level.game.set_mode(Game::mode_edit);  // the first game's bonuses leave

    const auto restored = restore(bytes);
    GameAction tip(action_id::tip_used);
    level.creator.sender.send(tip);
    level.creator.sender.send(bad);
    const BonusWithoutTips* tips = nullptr;
    const BonusGoodClicks* clicks = nullptr;
    for (const auto& o : restored->objs()) {
        if (!tips) tips = dynamic_cast<const BonusWithoutTips*>(o.get());
        if (!clicks) clicks = dynamic_cast<const BonusGoodClicks*>(o.get());
    }
    ASSERT_TRUE(tips && clicks);
    EXPECT_EQ(tips->tips(), 1);
    EXPECT_EQ(clicks->bad_click_count(), 2);
}

// The cuts range from no bytes at all to a save that lacks only its last byte. A failed init must
// leave nothing half restored, and the mode has to be back at play although the bytes said edit,
// because the same Game object is then started without a save and must get its tasks list.
TEST_F(GameSaveTest, ACutOrDamagedSaveFailsAndTheLevelStartsAfresh) {
    // Saved in the editing mode: the cut at the end has read that mode.
    level.game.set_mode(Game::mode_edit);
    const std::string bytes = saved(level.game);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
        Game game;
        game.reset();
        std::stringbuf buffer(bytes.substr(0, cut));
        tovik::io::IStream in(&buffer);
        EXPECT_THROW(game.init(level.creator, &in), tovik::io::Failure) << cut;
        EXPECT_FALSE(game.started());
        EXPECT_TRUE(game.objs().empty());
        EXPECT_FALSE(game.mission());
        EXPECT_EQ(game.tasks_list(), nullptr);
        EXPECT_EQ(game.mode(), Game::mode_play) << cut;
        // The caller starts the level afresh, in play: with its tasks.
        game.reset();
        game.init(level.creator);
        EXPECT_TRUE(game.started());
        EXPECT_NE(game.tasks_list(), nullptr) << cut;
    }
}

TEST_F(GameSaveTest, ASaveWithoutMissionOrTasksListIsRefused) {
    level.game.set_mission(nullptr);
    const std::string without_mission = saved(level.game);
    // The mission is put back before the list is taken away, so each byte string lacks exactly one
    // of the two.
    level.game.set_mission(boost::make_shared<Mission>());
    level.game.set_tasks_list(nullptr);
    const std::string without_list = saved(level.game);
    for (const std::string& bytes : {without_mission, without_list}) {
        Game game;
        std::stringbuf buffer(bytes);
        tovik::io::IStream in(&buffer);
        EXPECT_THROW(game.init(level.creator, &in), tovik::io::Failure);
        EXPECT_FALSE(game.started());
        EXPECT_TRUE(game.objs().empty());
    }
}

}  // namespace

namespace {

using tovik::game::logic::Game;

// The bundled first level with the game's own static objects, eight of them
// placed by hand for a titles task of which two entries show at a time; a
// "player" that, each step, clicks the first object the tasks list wants and,
// once every entry is found, opens the chest.
class SavedPlay : public ::testing::Test {
protected:
    class Creator : public logic_test::ActionCreator {
    public:
        Creator() {
            sender.connect(action_id::which_sender, [this](GameAction& action) {
                action.data<GameActionData_GamePacketSender>()->game_packet_sender = &sender;
            });
            sender.connect(action_id::take_obj, [this](GameAction& action) {
                taken.push_back(action.data<GameActionTakeObj>()->obj->name());
            });
        }
        boost::shared_ptr<Mission> create_mission() override { return boost::make_shared<Mission>(); }
        ShapeFunc shape_func() override {
            return [](const MaterialObj* obj) {
                return boost::shared_ptr<Shape>(boost::make_shared<logic_test::BoxShape>(obj, 12.0f));
            };
        }
        CursorFunc cursor_func() override {
            // Reads the member at the time of the call, so a step can set the cursor and click
            // straight afterwards.
            return [this] { return cursor; };
        }
        PointF cursor;
        std::vector<std::string> taken;
    };

    SavedPlay() {
        creator.objs = logic_test::bundled_static_objects(logic_test::source_data_dir());
        logic_test::add_level1_chest(creator.objs);
        creator.level = logic_test::source_data_dir() + "logic/levels/level1";
        const char* const names[] = {"umbrella_red", "anchor_iron", "scissors_gold", "cup_tea",
                                     "note_pair",    "star_gold",   "gear_brass",    "heart_red"};
        const char* const titles[] = {"title_umbrella", "title_anchor", "title_scissors", "title_cup",
                                      "title_note",     "title_star",   "title_gear",     "title_heart"};
        for (int i = 0; i < 8; ++i) {
            const Position position(0, 0, {100.0f + 50.0f * static_cast<float>(i), 200.0f}, i, true);
            kind->filling.objs.emplace_back(names[i], "", PointF{}, position, "", std::vector<Position>{position},
                                            false, 0);
        }
        // The array of titles is captured by copy because start calls this after the constructor
        // has returned; a reference to the local array would dangle by then.
        kind->make_list = [titles] {
            auto list = boost::make_shared<TasksListTitles>();
            for (const char* title : titles) list->add_title(title);
            list->set_output_group(2);
            list->set_necessary_action({"task_open_chest", "chest"});
            return list;
        };
    }

    // A new game started on the level (a new tasks list each time).
    void start(Game& game) {
        // Set before init, which builds the game from this filling. A fresh list for each start
        // keeps entries found in one play out of the next.
        kind->filling.tasks_list = kind->make_list();
        game.init(creator);
        // Connects the list so that it hears the takes. The test does this only for a newly
        // started game; a restored one gets no such call and must come out of init already
        // connected.
        game.tasks_list()->connect_actions(game);
        PlayParams params = game.play_params();
        params.m_necessary_objects = boost::make_shared<NecessaryObjectsTitles>();
        game.set_play_params(params);
    }

    // One step: the update, then the player's click. False once the mission
    // is decided.
    bool step(Game& game) {
        game.update(0.033f);
        if (game.mission()->state() != Mission::in_play) return false;
        TasksList* tasks = game.tasks_list();
        // The task display asks for new entries once the shown ones are found.
        if (tasks->output_group_0_cur().empty()) {
            // The refill is only requested here; the call after it is made for its effect, and its
            // result is dropped.
            tasks->request_refill();
            tasks->output_group_0_cur();
        }
        if (tasks->num_left() == 0) {
            // The opening is reported to the list directly, without a click. True is returned
            // because the mission's state is looked at again only after the update of the next
            // step.
            tasks->on_dyn_obj_opened(std::string("chest"));
            return true;
        }
        for (const auto& o : game.objs()) {
            const auto* obj = dynamic_cast<const MaterialObj*>(o.get());
            if (!obj || !tasks->is_task_obj(*obj)) continue;
            creator.cursor = obj->position().m_point;
            game.on_click();
            // One click per step. Leaving the loop at once also avoids walking on through a list
            // that the click may have changed.
            break;
        }
        return true;
    }
    // Plays on to the end; gives the steps it took.
    int play_on(Game& game) {
        // The step that finds the mission decided is not counted. The limit of 1000 turns a play
        // that never ends into a failed check on the mission's state instead of a hang.
        int steps = 0;
        while (step(game) && steps < 1000) ++steps;
        return steps;
    }

    class Kind : public logic_test::HandKind {
    public:
        std::function<boost::shared_ptr<TasksList>()> make_list;
    };

    Creator creator;
    boost::shared_ptr<Kind> kind = boost::make_shared<Kind>();
    // Declared after creator and kind, which its initialiser uses, and therefore also destroyed
    // before them.
    logic_test::ScopedKind scoped{creator, by_title, kind};
    // Level 1 has plays of other modes too.
    logic_test::ScopedConfig prefer{"debug/@play_mode_prefer", "by_title", ""};
};

// A step makes at most one click, so even after 5 steps some of the eight entries are still open
// and the save falls in the middle of the play.
TEST_F(SavedPlay, ALevelSavedMidPlayRestoresAndPlaysOnToTheSameEnd) {
    for (const int save_step : {0, 2, 5}) {
        SCOPED_TRACE(save_step);
        platform::crt_srand(11);
        Game played;
        start(played);
        for (int i = 0; i < save_step; ++i) step(played);
        if (save_step == 2) played.set_dyn_obj_in_separate_window(played.dyn_obj_by_id("chest").lock());
        const std::string bytes = saved(played);
        // The window is open only while the bytes are written. It is cleared here and again in the
        // restored game, so that both play on from the same state.
        if (save_step == 2) played.clear_dyn_obj_in_separate_window(played.dyn_obj_by_id("chest").lock().get());

        creator.taken.clear();
        // The same seed is set again before the restored game plays on. Both then draw the same
        // random numbers, without which the steps and the order of takes could not be compared.
        platform::crt_srand(99);
        const int steps = play_on(played);
        const std::vector<std::string> taken = creator.taken;
        EXPECT_EQ(played.mission()->state(), Mission::complete_state);

        Game restored;
        restored.reset();
        {
            std::stringbuf buffer(bytes);
            tovik::io::IStream in(&buffer);
            restored.init(creator, &in);
        }
        EXPECT_EQ(saved(restored), bytes) << "the same objects, positions, tasks list, meter, charge and window";
        if (save_step == 2) {
            EXPECT_EQ(restored.dyn_obj_in_separate_window().lock(), restored.dyn_obj_by_id("chest").lock());
            restored.clear_dyn_obj_in_separate_window(restored.dyn_obj_by_id("chest").lock().get());
        }
        creator.taken.clear();
        platform::crt_srand(99);
        EXPECT_EQ(play_on(restored), steps);
        EXPECT_EQ(creator.taken, taken);
        EXPECT_EQ(restored.mission()->state(), Mission::complete_state);
        EXPECT_EQ(restored.tasks_list()->num_left(), 0u);
        // Guards the comparison above, which two empty lists would pass as well.
        EXPECT_FALSE(taken.empty());
    }
}

}  // namespace
