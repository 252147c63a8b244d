// The first level of the campaign played through as a player does it: Play
// in the main menu, the story dialog and the letter, then every task object
// clicked at the place where it is drawn, through the window's input queue,
// until the level is won; and a level lost by bad clicks.
// Both are still being finished: they do not pass yet and stay disabled.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <optional>
#include <set>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/results.h"
#include "Core/session.h"
#include "gui/desktop_effects_host.h"
#include "gui/game_desktop.h"
#include "gui/game_screen.h"
#include "gui/interface.h"
#include "gui/level_complete_screen.h"
#include "gui/menu_screens.h"
#include "gui/screen_system.h"
#include "gui/session_controller.h"
#include "gui/tasks_list_view.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/mission.h"
#include "logic/obj.h"
#include "logic/tasks_list.h"
#include "main/campaign_manager.h"
#include "gui/quest_dialog_screen.h"
#include "gui/scenario_action_screen.h"
#include "gui/star_effects.h"
#include "Core/campaign_base.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tests/main/play_field_test_support.h"
#include "tests/support/game_driver.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using Point = tovik::math::Point2<int>;

template <class T>
T* top_as(GameDriver& driver) {
    return dynamic_cast<T*>(driver.screens().top_screen());
}

void click_control(GameDriver& driver, const tovik::kiln::Control& control) {
    const Point at = control.absolute_position();
    const auto size = control.dimensions();
    driver.click(at.x + size.width / 2, at.y + size.height / 2);
}

gui::GameScreen* game_screen(GameDriver& driver) {
    for (auto* screen : driver.screens().stack())
        if (auto* game = dynamic_cast<gui::GameScreen*>(screen)) return game;
    return nullptr;
}

core::CampaignPlayer& player_of(core::Session& session) {
    return *session.current_profile()->find_property<core::CampaignPlayer>();
}

// The player's progress as the profiles file on disk holds it.
boost::shared_ptr<core::CampaignPlayer> player_on_disk(core::Session& session) {
    core::ProfileList disk;
    disk.open(session.profiles().file_name());
    const auto profile = disk.find(session.current_profile()->name());
    return profile ? profile->find_property<core::CampaignPlayer>() : nullptr;
}

// The play field of a running level, clicked through the driver.
class Field {
public:
    Field(GameDriver& driver, gui::GameScreen& screen) : m_driver(driver), m_screen(screen) {}
    logic::Game& game() { return m_screen.desktop().game(); }
    gui::GameDesktop& desktop() { return m_screen.desktop(); }

    // A point of the field, off the scrolling zones and the panel, where
    // the object is the first one hit.
    std::optional<Point> point_of(const logic::MaterialObj& obj) {
        if (!obj.shape()) return std::nullopt;
        const logic::Shape::Box box = obj.shape()->visible_box();
        for (int y = int(box.min.y); y < int(box.max.y); y += 3)
            for (int x = int(box.min.x); x < int(box.max.x); x += 3) {
                if (x < 200 || x >= 824 || y < 10 || y >= 630) continue;
                if (game().top_obj_at({float(x), float(y)}).lock().get() == &obj) return Point{x, y};
            }
        return std::nullopt;
    }
    // The point of the object, the camera brought to it first by holding
    // the mouse in the scrolling zone on its side.
    std::optional<Point> bring_into_view(const logic::MaterialObj& obj) {
        if (auto p = point_of(obj)) return p;
        if (!obj.shape()) return std::nullopt;
        const logic::Shape::Box box = obj.shape()->visible_box();
        m_driver.mouse_move((box.min.x + box.max.x) / 2 < 512 ? 5 : 1018, 300);
        std::optional<Point> p;
        m_driver.step_until([&] { return (p = point_of(obj)).has_value(); }, 400);
        m_driver.mouse_move(512, 300);
        m_driver.step();
        return point_of(obj);
    }
    void click(const Point& p) {
        m_driver.click(p.x, p.y);
        m_driver.step();
    }
    // The pixel of the last presented frame, else of the play field drawn
    // anew (a display without a readable screen).
    std::uint32_t pixel(const Point& p) {
        const kiln_test::Frame frame = m_driver.frame();
        if (p.x < frame.width && p.y < frame.height) return frame.at(p.x, p.y);
        const auto picture = desktop().snapshot();
        return picture->pixels()[std::size_t(p.y) * std::size_t(picture->width) + std::size_t(p.x)];
    }
    // A point whose top object is the scenery.
    Point empty_point() {
        logic::TasksList* tasks = game().tasks_list();
        for (int y = 40; y < 600; y += 7)
            for (int x = 240; x < 780; x += 7) {
                const auto top = game().top_obj_at({float(x), float(y)}).lock();
                if (!top || boost::dynamic_pointer_cast<logic::DynamicObj>(top)) continue;
                if (tasks && tasks->is_task_obj(*top)) continue;
                if (top->data().kind() != logic::ObjData::kind_static) continue;
                return {x, y};
            }
        ADD_FAILURE() << "no scenery on the field";
        return {0, 0};
    }
    bool shows_element(int key) {
        const gui::TasksListView* view = desktop().interface().tasks_list_view();
        if (!view) return false;
        for (int i = 0; i < view->element_count(); ++i)
            if (view->element(i).key() == key) return true;
        return false;
    }
    std::size_t take_effects() {
        std::size_t n = 0;
        for (const gui::RendererPtr& r : desktop().renderers()) n += dynamic_cast<gui::TakeObjRenderer*>(r.get()) ? 1 : 0;
        return n;
    }

private:
    GameDriver& m_driver;
    gui::GameScreen& m_screen;
};

// What the player clicks next: an item first (the key), then an object of
// an entry the tasks list shows.
boost::shared_ptr<logic::MaterialObj> next_target(logic::Game& game) {
    std::vector<boost::shared_ptr<logic::MaterialObj>> objs;
    for (const auto& o : game.objs()) {
        auto m = boost::dynamic_pointer_cast<logic::MaterialObj>(o);
        if (m && m->game() == &game && m->position().m_visible && !boost::dynamic_pointer_cast<logic::DynamicObj>(m))
            objs.push_back(std::move(m));
    }
    for (const auto& m : objs) {
        const auto data = game.objs_data_manager().find_obj_data(m->name());
        if (data && data->item()) return m;
    }
    logic::TasksList* tasks = game.tasks_list();
    if (!tasks) return {};
    const logic::TasksList::IndexSet& shown = tasks->output_group_0_cur();
    for (const auto& m : objs) {
        if (!tasks->is_task_obj(*m)) continue;
        const int index = tasks->index_of(*m);
        if (index >= 0 && shown.count(static_cast<std::uint32_t>(index))) return m;
    }
    return {};
}

GameDriver::Options fast() {
    GameDriver::Options options;
    options.app_config["debug/@fast_game_loading"] = "true";
    options.app_config["debug/@fast_level_loading"] = "true";
    return options;
}

TEST(LevelPlay, DISABLED_TheFirstLevelPlayedByClicksIsWonAndRecorded) {
    CampaignManager::forget_quests();
    core::forget_campaign_xml();
    GameDriver driver(fast());
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return driver.screens().top_screen() != nullptr; }, 3));
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::MainMenuScreen>(driver) != nullptr; }, 400));
    click_control(driver, top_as<gui::MainMenuScreen>(driver)->play_button());
    ASSERT_TRUE(driver.step_until([&] { return top_as<tovik::amber_vale::QuestDialogScreen>(driver) != nullptr; }, 10));
    tovik::amber_vale::QuestDialogScreen& dialog = *top_as<tovik::amber_vale::QuestDialogScreen>(driver);
    driver.steps(40);  // the fade-in
    for (int page = 0; page < 2; ++page) {
        click_control(driver, dialog.root_page().next_button());
        driver.steps(2);
    }
    ASSERT_FALSE(dialog.root_page().buttons().empty());
    click_control(driver, *dialog.root_page().buttons()[0]);
    ASSERT_TRUE(driver.step_until([&] { return top_as<tovik::amber_vale::ScenarioActionScreen>(driver) != nullptr; }, 10));
    driver.steps(40);
    click_control(driver, top_as<tovik::amber_vale::ScenarioActionScreen>(driver)->page().next_button());
    ASSERT_TRUE(driver.step_until(
        [&] { return top_as<gui::GameScreen>(driver) && top_as<gui::GameScreen>(driver)->desktop().enabled(); }, 400));
    gui::GameScreen& screen = *top_as<gui::GameScreen>(driver);
    core::Session& session = *driver.screens().session_controller()->session();
    const core::LevelId level_id = core::make_level_id(0, 0);
    core::CampaignProgressBase& progress = *player_of(session).progress();
    ASSERT_EQ(progress.level_action_index(level_id), 2);
    const std::int32_t score_before = progress.score(1);
    const tovik::StrDup level_key = screen.desktop().level_info().id();
    driver.mouse_move(512, 300);
    driver.step();

    Field field(driver, screen);
    logic::Game& game = field.game();
    logic::TasksList* tasks = game.tasks_list();
    ASSERT_NE(tasks, nullptr);
    int taken = 0, won = 0;
    screen.set_on_level_won([&] { ++won; });
    auto in_play = [&] { return game.mission() && game.mission()->state() == logic::Mission::in_play; };
    for (int round = 0; round < 40 && in_play(); ++round) {
        if (auto target = next_target(game)) {
            const auto at = field.bring_into_view(*target);
            ASSERT_TRUE(at) << target->name() << " can be clicked: box " << target->shape()->visible_box().min.x << ","
                            << target->shape()->visible_box().min.y << " " << target->shape()->visible_box().max.x
                            << "," << target->shape()->visible_box().max.y;
            const int key = tasks->is_task_obj(*target) ? tasks->index_of(*target) : -1;
            if (key >= 0) ASSERT_TRUE(field.shows_element(key)) << target->name();
            const std::uint32_t before = field.pixel(*at);
            logic::MaterialObj* obj = target.get();
            target.reset();
            field.click(*at);
            EXPECT_EQ(field.desktop().renderer_of_obj(obj), nullptr) << "taken";
            ++taken;
            // The effect ends; the object is gone from the picture and its
            // entry from the list.
            ASSERT_TRUE(driver.step_until([&] { return field.take_effects() == 0; }, 600));
            if (!in_play()) break;
            driver.step();
            EXPECT_NE(field.pixel(*at), before) << "the taken object is no longer drawn";
            if (key >= 0)
                EXPECT_TRUE(driver.step_until([&] { return !field.shows_element(key); }, 200))
                    << "its task element is removed";
            continue;
        }
        // No entry left: the chest, opened with the key, until it is done.
        ASSERT_EQ(tasks->num_left(), 0u);
        const auto chest = game.dyn_obj_by_id(tasks->necessary_action().m_dyn_obj_id).lock();
        ASSERT_TRUE(chest);
        ASSERT_TRUE(driver.step_until(
            [&] {
                return !in_play() || (chest->status().enable && chest->status().phase == logic::DynamicObj::Status::at_rest &&
                                      !chest->awaiting_unlock() && !chest->activation_pending());
            },
            600));
        if (!in_play()) break;
        const auto at = field.bring_into_view(*chest);
        ASSERT_TRUE(at) << "the chest can be clicked";
        field.click(*at);
    }
    ASSERT_EQ(game.mission()->state(), logic::Mission::complete_state);
    EXPECT_GE(taken, 9) << "the objects and the key";

    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LevelCompleteScreen>(driver) != nullptr; }, 600));
    EXPECT_EQ(won, 1);
    gui::LevelCompleteScreen& complete = *top_as<gui::LevelCompleteScreen>(driver);
    EXPECT_GT(complete.score(), 0);
    EXPECT_GT(progress.score(1), score_before);
    bool recorded = false;
    for (const auto& r : session.results().score_results(level_key, 20)) {
        const auto* score = dynamic_cast<const core::ScoreLevelResult*>(r.get());
        recorded = recorded || (score && score->score() == complete.score());
    }
    EXPECT_TRUE(recorded) << "the results file holds the win";
    const auto saved = player_on_disk(session);
    ASSERT_TRUE(saved && saved->progress());
    EXPECT_EQ(saved->progress()->score(1), progress.score(1)) << "the saved profile holds the earnings";

    complete.continue_game();
    driver.steps(3);
    EXPECT_GT(progress.level_action_index(level_id), 2) << "the campaign went on";
}

TEST(LevelPlay, DISABLED_ALevelLostByBadClicksPutsTheProfileAndResultsBack) {
    std::optional<GameDriver> driver;
    gui::GameScreen* screen = play_field_test::start_level(driver, fast(), "0_0", "level1", [](core::Session& session) {
        player_of(session).progress()->set_level_curr(tovik::StrDup(std::string("0_0")));
    });
    ASSERT_NE(screen, nullptr);
    int failed = 0;
    screen->set_on_level_failed([&] { ++failed; });
    driver->step();  // the loading screen's pop
    core::Session& session = *driver->screens().session_controller()->session();
    core::CampaignProgressBase& progress = *player_of(session).progress();
    const std::int32_t score_before = progress.score(1);
    const auto disk_before = player_on_disk(session);
    const std::int32_t disk_score_before = disk_before && disk_before->progress() ? disk_before->progress()->score(1) : -1;
    const tovik::StrDup level_key = screen->desktop().level_info().id();
    const std::size_t results_before = session.results().score_results(level_key, 20).size();
    driver->mouse_move(512, 300);
    driver->step();

    Field field(*driver, *screen);
    logic::Game& game = field.game();
    // One object taken first: its prize is lost with the level.
    if (auto target = next_target(game))
        if (auto at = field.bring_into_view(*target)) field.click(*at);
    const Point miss = field.empty_point();
    auto in_play = [&] { return game.mission() && game.mission()->state() == logic::Mission::in_play; };
    for (int i = 0; i < 60 && in_play(); ++i) {
        field.click(miss);
        // A foul's ghost flies to its place first; clicks wait for it.
        driver->step_until([&] { return field.desktop().no_ghosts(); }, 600);
    }
    ASSERT_EQ(game.mission()->state(), logic::Mission::failed)
        << "the fouls end the level; fouls left " << progress.fouls_left(0) << ", meter " << game.bad_clicks().value();
    ASSERT_TRUE(driver->step_until([&] { return failed == 1; }, 600));
    driver->steps(2);
    EXPECT_NE(top_as<gui::DialogScreen>(*driver), nullptr) << "the failure dialog";
    EXPECT_EQ(progress.score(1), score_before) << "the restart copy is back";
    const auto saved = player_on_disk(session);
    ASSERT_TRUE(saved && saved->progress());
    EXPECT_EQ(saved->progress()->score(1), disk_score_before < 0 ? score_before : disk_score_before);
    EXPECT_EQ(session.results().score_results(level_key, 20).size(), results_before) << "no result recorded";
}

}  // namespace
