// What the tests that play the bundled levels on the real game share: the
// play field clicked through the driver where each object is drawn (the
// camera brought to it first), what the player clicks next in each play
// mode, the chest opened with its key, the story dialog answered, and the
// options that make a level start at once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "gui/hud/tasks_list_view.h"
#include "gui/renderers/coin_renderer.h"
#include "gui/renderers/ghost_renderer.h"
#include "gui/renderers/purse_renderer.h"
#include "gui/renderers/star_effects.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/quest_dialog_screen.h"
#include "gui/screens/scenario_action_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/mission.h"
#include "logic/obj.h"
#include "logic/tasks_list.h"
#include "platform/crt_rand.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/layout_check.h"
#include "tests/support/task_targets.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/gui/buttons.h"

namespace level_play {

namespace gui = tovik::game::gui;
namespace core = tovik::game::core;
namespace logic = tovik::game::logic;
using kiln_test::GameDriver;
using kiln_test::click_control;
using kiln_test::top_as;
using Point = tovik::math::Point2<int>;

inline gui::GameScreen* game_screen(GameDriver& driver) {
    for (auto* screen : driver.screens().stack())
        if (auto* game = dynamic_cast<gui::GameScreen*>(screen)) return game;
    return nullptr;
}

inline core::CampaignPlayer& player_of(core::Session& session) {
    return *session.current_profile()->find_property<core::CampaignPlayer>();
}

// The player's progress as the profiles file on disk holds it.
inline boost::shared_ptr<core::CampaignPlayer> player_on_disk(core::Session& session) {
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

    // A point of the field where the object is the first one hit, off the
    // panel and off the scrolling zones, except the zone of a side the
    // camera cannot move further to.
    std::optional<Point> point_of(const logic::MaterialObj& obj) {
        if (!obj.shape()) return std::nullopt;
        const logic::Shape::Box box = obj.shape()->visible_box();
        const gui::Rect field = desktop().visible_field_rect();
        const auto& plane = *game().planes().front();
        const int left = plane.offset().x >= 0.0f ? field.left : field.left + scrolling_zone;
        const int right = plane.offset().x + plane.width() <= float(field.right) ? field.right : field.right - scrolling_zone;
        // (Where the panel's picture is clear, the click reaches the field.)
        for (int y = std::max(int(box.min.y), 2); y < std::min(int(box.max.y), field.bottom - 2); y += 3)
            for (int x = std::max(int(box.min.x), left + 2); x < std::min(int(box.max.x), right - 2); x += 3)
                if (!desktop().interface().panel_hit({x, y}) &&
                    game().top_obj_at({float(x), float(y)}).lock().get() == &obj)
                    return Point{x, y};
        return std::nullopt;
    }
    // The point of the object, the camera brought to it first by holding
    // the mouse in the scrolling zone on its side.
    std::optional<Point> bring_into_view(const logic::MaterialObj& obj) {
        if (auto p = point_of(obj)) return p;
        if (!obj.shape()) return std::nullopt;
        const logic::Shape::Box box = obj.shape()->visible_box();
        const gui::Rect field = desktop().visible_field_rect();
        const int middle = (field.top + field.bottom) / 2;
        m_driver.mouse_move((box.min.x + box.max.x) / 2 < float(field.left + field.right) / 2 ? field.left + 5
                                                                                           : field.right - 5,
                            middle);
        std::optional<Point> p;
        m_driver.step_until([&] { return (p = point_of(obj)).has_value(); }, 60);
        m_driver.mouse_move((field.left + field.right) / 2, middle);
        m_driver.step();
        return point_of(obj);
    }
    // A click on the field; a take the rules hold back (out of the bonus
    // order) is confirmed in the question that comes up.
    void click(const Point& p) {
        m_driver.click(p.x, p.y);
        m_driver.step();
        if (auto* question = top_as<gui::ConfirmTakeObjScreen>(m_driver)) {
            ++confirmations;
            click_control(m_driver, *question->button("ok"));
            m_driver.step();
        }
    }
    int confirmations = 0;
    // The pixel of the last presented frame, HUD included.
    std::uint32_t pixel(const Point& p) {
        const kiln_test::Frame frame = m_driver.frame();
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < frame.width && p.y < frame.height) << frame.width << "x" << frame.height;
        return p.x >= 0 && p.y >= 0 && p.x < frame.width && p.y < frame.height ? frame.at(p.x, p.y) : 0u;
    }
    Point empty_point() { return play_field_test::empty_point(game()); }
    // A foul's ghost flies over the field until it is clicked away; the
    // clicks of the field wait for it. Clicks it where it is drawn until
    // it has gone.
    bool clear_ghosts() {
        for (int i = 0; i < 200 && !desktop().no_ghosts(); ++i) {
            gui::GhostRenderer* ghost = flying_ghost();
            const std::optional<Point> at = ghost && ghost->is_fully_shown() ? ghost_point(*ghost) : std::nullopt;
            if (at) m_driver.click(at->x, at->y);
            m_driver.step();
        }
        return desktop().no_ghosts();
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
    gui::GhostRenderer* flying_ghost() {
        for (const gui::RendererPtr& r : desktop().renderers())
            if (auto* ghost = dynamic_cast<gui::GhostRenderer*>(r.get()); ghost && !ghost->is_finished()) return ghost;
        return nullptr;
    }
    // The point where the ghost is drawn nearest to the middle of them all.
    std::optional<Point> ghost_point(const gui::GhostRenderer& ghost) {
        const gui::Rect field = desktop().visible_field_rect();
        std::vector<Point> hits;
        for (int y = field.top; y < field.bottom; y += 6)
            for (int x = field.left; x < field.right; x += 6)
                if (ghost.hit_test({x, y})) hits.push_back({x, y});
        if (hits.empty()) return std::nullopt;
        long sx = 0, sy = 0;
        for (const Point& p : hits) sx += p.x, sy += p.y;
        const Point middle{int(sx / long(hits.size())), int(sy / long(hits.size()))};
        auto distance = [&](const Point& p) { return (p.x - middle.x) * (p.x - middle.x) + (p.y - middle.y) * (p.y - middle.y); };
        return *std::min_element(hits.begin(), hits.end(),
                                 [&](const Point& a, const Point& b) { return distance(a) < distance(b); });
    }
    // The bundled configuration's scrolling zone width.
    static constexpr int scrolling_zone = 200;
    GameDriver& m_driver;
    gui::GameScreen& m_screen;
};

// What the player clicks next: an item first (the key), then an object of
// an entry the tasks list shows.
inline boost::shared_ptr<logic::MaterialObj> next_target(logic::Game& game) {
    std::vector<boost::shared_ptr<logic::MaterialObj>> objs;
    for (const auto& o : game.objs()) {
        auto m = boost::dynamic_pointer_cast<logic::MaterialObj>(o);
        if (m && m->game() == &game && m->position().m_visible && !boost::dynamic_pointer_cast<logic::DynamicObj>(m))
            objs.push_back(std::move(m));
    }
    if (auto item = task_targets::first_item(game.objs_data_manager(), objs)) return item;
    logic::TasksList* tasks = game.tasks_list();
    if (!tasks) return {};
    return task_targets::first_shown_task_obj(*tasks, objs);
}

inline GameDriver::Options fast_play() {
    GameDriver::Options options;
    options.app_config["debug/@fast_game_loading"] = "true";
    options.app_config["debug/@fast_level_loading"] = "true";
    // The level's objects by title, whatever mode the draw would give.
    options.app_config["debug/@play_mode_prefer"] = "by_title";
    // The camera crosses the hall in a few steps.
    options.app_config["game/@camera_speed"] = "2000";
    return options;
}


// The objects the player clicks next in the level's play mode: an item
// first (a key), then a pair of the pairs mode, a difference, or one object
// of an entry the tasks list shows; none when only the chest is left.
inline std::vector<logic::MaterialObj*> next_click_targets(logic::Game& game) {
    std::vector<boost::shared_ptr<logic::MaterialObj>> objs;
    for (const auto& o : game.objs()) {
        auto m = boost::dynamic_pointer_cast<logic::MaterialObj>(o);
        if (m && m->game() == &game && m->position().m_visible && !boost::dynamic_pointer_cast<logic::DynamicObj>(m))
            objs.push_back(std::move(m));
    }
    std::vector<logic::MaterialObj*> targets;
    logic::TasksList* tasks = game.tasks_list();
    // The hint draws its choice: the look leaves the game's draws as they
    // were (a played-back demo, which does not look, draws the same).
    struct KeepDraws {
        std::uint32_t state = platform::crt_rand_state();
        ~KeepDraws() { platform::crt_srand(state); }
    } keep_draws;
    const logic::PlayMode mode = game.play_params().play_mode();
    if (auto item = task_targets::first_item(game.objs_data_manager(), objs)) {
        targets.push_back(item.get());
    } else if (!tasks) {
    } else if (mode == logic::search_pairs) {
        targets = tasks->hint_objs(game.objs());
    } else if (mode == logic::search_differences) {
        // A difference: an object without its twin in the other picture.
        const auto hints = tasks->hint_objs(game.objs());
        if (!hints.empty()) targets.push_back(hints.front());
    } else if (auto target = task_targets::first_shown_task_obj(*tasks, objs)) {
        targets.push_back(target.get());
    }
    return targets;
}

// With every entry found: the level's chest, opened with the key once it
// rests, clicked; false when it cannot be (the level may have ended
// meanwhile: true).
inline bool click_chest(GameDriver& driver, Field& field) {
    logic::Game& game = field.game();
    logic::TasksList* tasks = game.tasks_list();
    auto in_play = [&] { return game.mission() && game.mission()->state() == logic::Mission::in_play; };
    if (!tasks || tasks->num_left() != 0u) return false;
    const auto chest = game.dyn_obj_by_id(tasks->necessary_action().m_dyn_obj_id).lock();
    if (!chest) return false;
    if (!driver.step_until(
            [&] {
                return !in_play() || (chest->status().enable && chest->status().phase == logic::DynamicObj::Status::at_rest &&
                                      !chest->awaiting_unlock() && !chest->activation_pending());
            },
            600))
        return false;
    if (!in_play()) return true;
    const auto at = field.bring_into_view(*chest);
    if (!at) return false;
    field.click(*at);
    return true;
}

// Whether no take, purse or coin effect runs on the field.
inline bool take_effects_done(gui::GameDesktop& desktop) {
    for (const gui::RendererPtr& r : desktop.renderers())
        if (dynamic_cast<gui::TakeObjRenderer*>(r.get()) || dynamic_cast<gui::PurseRenderer*>(r.get()) ||
            dynamic_cast<gui::CoinRenderer*>(r.get()))
            return false;
    return true;
}

// The running level played by clicks, in whatever mode it was drawn, until
// its mission is complete; false (with a failure) when it could not be.
// `screenshot` names the picture of the level taken after its first find
// (when the driver saves pictures).
inline bool win_level_by_clicks(GameDriver& driver, gui::GameScreen& screen, const std::string& screenshot = {}) {
    Field field(driver, screen);
    logic::Game& game = field.game();
    auto in_play = [&] { return game.mission() && game.mission()->state() == logic::Mission::in_play; };
    for (int round = 0; round < 60 && in_play(); ++round) {
        if (round == 1 && !screenshot.empty()) driver.screenshot(screenshot);
        const std::vector<logic::MaterialObj*> targets = next_click_targets(game);
        if (targets.empty()) {
            if (!click_chest(driver, field)) {
                ADD_FAILURE() << "nothing to click and no chest";
                return false;
            }
            continue;
        }
        for (logic::MaterialObj* obj : targets) {
            const auto at = field.bring_into_view(*obj);
            if (!at) {
                ADD_FAILURE() << obj->name() << " can be clicked";
                return false;
            }
            field.click(*at);
        }
        if (!driver.step_until([&] { return take_effects_done(field.desktop()); }, 900)) {
            ADD_FAILURE() << "the effects end";
            return false;
        }
    }
    const bool won = game.mission() && game.mission()->state() == logic::Mission::complete_state;
    EXPECT_TRUE(won) << "the level is won; mission " << (game.mission() ? game.mission()->state() : -1) << ", left "
                     << (game.tasks_list() ? int(game.tasks_list()->num_left()) : -1);
    return won;
}

// The story dialog on top, read to its end: its fade-in first, then every
// phrase paged on and the first answer of every question taken.
inline bool answer_story_dialog(GameDriver& driver) {
    using tovik::amber_vale::QuestDialogScreen;
    if (!driver.step_until([&] { return top_as<QuestDialogScreen>(driver) != nullptr; }, 10)) return false;
    QuestDialogScreen* dialog = top_as<QuestDialogScreen>(driver);
    driver.steps(40);  // the fade-in
    for (int i = 0; i < 20 && top_as<QuestDialogScreen>(driver) == dialog; ++i) {
        const QuestDialogScreen::DialogPage* page = &dialog->current_page();
        kiln_test::expect_laid_out(driver, "a page of a story dialog");
        // A question's answers, or the OK of the last phrase; else on.
        const auto& buttons = page->buttons();
        const auto shown = std::find_if(buttons.begin(), buttons.end(), [](const auto& b) { return b->visible(); });
        if (shown != buttons.end())
            click_control(driver, **shown);
        else
            click_control(driver, page->next_button());
        driver.steps(2);
    }
    return top_as<QuestDialogScreen>(driver) != dialog;
}

// The scenario page on top, read and closed by its button.
inline bool close_scenario_page(GameDriver& driver) {
    using tovik::amber_vale::ScenarioActionScreen;
    if (!driver.step_until([&] { return top_as<ScenarioActionScreen>(driver) != nullptr; }, 10)) return false;
    ScenarioActionScreen* page = top_as<ScenarioActionScreen>(driver);
    driver.steps(40);
    kiln_test::expect_laid_out(driver, "a scenario page");
    click_control(driver, page->page().next_button());
    return driver.step_until([&] { return top_as<ScenarioActionScreen>(driver) != page; }, 10);
}

// A level with one play setup only, the others renamed out of the level
// file of the data copy: the game can draw no other.
inline void keep_play_setup(const std::string& data, const std::string& level, const std::string& keep) {
    const std::string file = data + "logic/levels/" + level + ".xml";
    std::string text = kiln_test::read_file(file);
    text = std::regex_replace(text, std::regex("<(/?)(play_params[0-9]*)([ >])"), "<$1off_$2$3");
    for (const auto& [from, to] : {std::pair{"<off_" + keep + " ", std::string("<play_params ")},
                                   std::pair{"</off_" + keep + ">", std::string("</play_params>")}}) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    kiln_test::write_file(file, text);
}

}  // namespace level_play
