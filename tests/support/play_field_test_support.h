// What the play-field tests on the real game share: a level started on the
// driver for a new player, and a ghost figure that flies, fully shown, until
// the test lets it go.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/renderers/ghost_renderer.h"
#include "gui/screens/menu_screens.h"
#include "gui/renderers/obj_drawer.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "logic/obj.h"
#include "logic/tasks_list.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"

namespace play_field_test {

namespace gui = tovik::game::gui;
namespace core = tovik::game::core;
using kiln_test::GameDriver;

// Replaces the first `from` in the file by `to` (a data copy's edit); a
// text not found fails the test.
inline void edit_text_file(const std::string& path, const std::string& from, const std::string& to) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "not in " << path << ": " << from;
        return;
    }
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary) << text;
}

// Every lesson kind (but `kept`) taught to the current player: the tutor
// stays silent (but for that lesson).
inline void teach_every_lesson(core::Session& session, std::optional<std::size_t> kept = std::nullopt) {
    auto player = session.current_profile()->find_property<core::CampaignPlayer>();
    for (std::size_t kind = 0; kind < 24; ++kind)
        if (kind != kept) player->mark_lesson_taught(kind);
}

// From now on every player who enters (action 40), and the current one, has
// been taught every lesson (but `kept`): no tutor overlay covers the levels
// of a test about something else.
inline void silence_tutor(GameDriver& driver, std::optional<std::size_t> kept = std::nullopt) {
    gui::SessionControllerBase* controller = driver.screens().session_controller();
    core::Session* session = controller ? controller->session() : nullptr;
    if (!session) {
        ADD_FAILURE() << "no session to silence the tutor of";
        return;
    }
    if (session->current_profile()) teach_every_lesson(*session, kept);
    session->action_dispatcher().connect(tovik::game::logic::action_id::profile_entered,
                                         [session, kept](tovik::game::logic::GameAction&) {
                                             if (session->current_profile()) teach_every_lesson(*session, kept);
                                         });
}

// The driver past the logos with a current player, and the level's screen
// pushed and stepped until the level runs. Unless `lessons` is set the
// player has been taught every lesson, so that no tutor overlay covers the
// level.
inline gui::GameScreen* start_level(std::optional<GameDriver>& driver, GameDriver::Options options, const char* id,
                             const char* name, const std::function<void(core::Session&)>& before_push = {},
                             bool lessons = false) {
    options.app_config["debug/@fast_game_loading"] = "true";
    options.app_config["debug/@fast_level_loading"] = "true";
    driver.emplace(options);
    driver->start();
    if (!driver->step_until([&] { return driver->screens().top_screen() != nullptr; }, 3)) return nullptr;
    driver->click(500, 400);  // past the logos
    // The main menu asks for the first player: "Ann".
    if (!kiln_test::name_first_player(*driver, "Ann")) return nullptr;
    gui::SessionControllerBase& controller = *driver->screens().session_controller();
    core::Session& session = *controller.session();
    if (!lessons) teach_every_lesson(session);
    if (before_push) before_push(session);
    auto level = std::make_shared<gui::LevelInfo>(tovik::StrDup(std::string(id)), name);
    auto screen = std::make_shared<gui::GameScreen>(driver->screens(), level);
    gui::GameScreen* game = screen.get();
    controller.push_screen(screen);
    screen.reset();
    if (!driver->step_until([&] { return game->started() && game->desktop().enabled(); }, 400)) return nullptr;
    return game;
}

// A point of the field whose top object is the scenery: no task, nothing
// that opens.
inline tovik::math::Point2<int> empty_point(tovik::game::logic::Game& game) {
    namespace logic = tovik::game::logic;
    logic::TasksList* tasks = game.tasks_list();
    for (int y = 40; y < 600; y += 7)
        for (int x = 240; x < 780; x += 7) {
            const auto top = game.top_obj_at({float(x), float(y)}).lock();
            if (!top || boost::dynamic_pointer_cast<logic::DynamicObj>(top)) continue;
            if (tasks && tasks->is_task_obj(*top)) continue;
            if (top->data().kind() != logic::ObjData::kind_static) continue;
            return {x, y};
        }
    ADD_FAILURE() << "no scenery on the field";
    return {0, 0};
}

class StillGhost : public gui::GhostFigure {
public:
    void set_image(const std::shared_ptr<Kiln::MemoryImage>&, float, float, float, float) override {}
    void set_wave(bool) override {}
    void set_num_points(int) override {}
    void set_speed(float) override {}
    void update(float) override {}
    void draw(Kiln::Graphics&) override {}
    bool is_finished() const override { return finished; }
    float appearance() const override { return 1.0f; }
    void start_dying() override {}
    gui::PointF centre() const override { return {-500.0f, -500.0f}; }
    Kiln::MemoryImage* image() const override { return nullptr; }
    bool finished = false;
};

}  // namespace play_field_test
