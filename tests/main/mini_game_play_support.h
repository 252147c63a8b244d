// What the end-to-end mini-game tests share: a new player "Ann" listened to
// for game actions, a level object's mini-game opened by a click on the
// object, the mini-game lesson's tooltip closed by its OK button, and the
// completion dialog confirmed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "Core/profile.h"
#include "Core/session.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/screen_system.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor_tooltip.h"

namespace mini_game_play {

// "Ann", new and current; the listeners hear the actions until it goes.
struct NewPlayer {
    NewPlayer(tovik::game::core::Session& s, const std::vector<std::pair<int, std::function<void()>>>& listeners)
        : session(s), profile(boost::make_shared<tovik::game::core::Profile>("Ann")) {
        session.profiles().add(profile);
        session.set_current_profile(profile);
        for (const auto& [id, heard] : listeners)
            connections.push_back(session.action_dispatcher().connect(
                id, [heard = heard](tovik::game::logic::GameAction&) { heard(); }));
    }
    ~NewPlayer() {
        for (const auto& c : connections) session.action_dispatcher().disconnect(c);
    }
    tovik::game::core::CampaignPlayer& player() const {
        return *profile->find_property<tovik::game::core::CampaignPlayer>();
    }

    tovik::game::core::Session& session;
    boost::shared_ptr<tovik::game::core::Profile> profile;
    std::vector<tovik::game::logic::GamePacketSender::ConnectionHandle> connections;
};

// Clicks a visible point of the level's dynamic object (above the
// interface's panel) and steps until its mini-game's host is on top.
inline tovik::game::gui::MiniGameScreen* open_object_game(kiln_test::GameDriver& driver,
                                                          tovik::game::logic::Game& game,
                                                          const boost::shared_ptr<tovik::game::logic::DynamicObj>& obj) {
    std::optional<tovik::math::Point2<int>> at;
    const tovik::game::logic::Shape::Box box = obj->shape()->visible_box();
    for (int y = int(box.min.y) + 2; y < std::min(int(box.max.y), 630) && !at; y += 3)
        for (int x = int(box.min.x) + 2; x < int(box.max.x) && !at; x += 3)
            if (game.top_obj_at({float(x), float(y)}).lock() == obj) at = tovik::math::Point2<int>{x, y};
    if (!at) {
        ADD_FAILURE() << "the object can be clicked";
        return nullptr;
    }
    driver.click(at->x, at->y);
    if (!driver.step_until([&] { return kiln_test::top_as<tovik::game::gui::MiniGameScreen>(driver) != nullptr; },
                           20))
        return nullptr;
    return kiln_test::top_as<tovik::game::gui::MiniGameScreen>(driver);
}

// The lesson a new player first gets over the host, closed by its OK.
inline bool close_lesson(kiln_test::GameDriver& driver, tovik::game::gui::MiniGameScreen* host) {
    if (!driver.step_until([&] { return kiln_test::top_as<tovik::game::gui::EmptyScreen>(driver) != nullptr; }, 5))
        return false;
    tovik::game::gui::EmptyScreen* lesson = kiln_test::top_as<tovik::game::gui::EmptyScreen>(driver);
    if (lesson->tooltips().size() != 1u) return false;
    kiln_test::click_control(driver, lesson->tooltips()[0]->ok_button());
    return driver.step_until([&] { return driver.screens().top_screen() == host; }, 10);
}

// Steps until the completion dialog is on top and confirms it.
inline bool confirm_completion(kiln_test::GameDriver& driver, int most_steps = 20) {
    using tovik::game::gui::MiniGameCompleteScreen;
    if (!driver.step_until([&] { return kiln_test::top_as<MiniGameCompleteScreen>(driver) != nullptr; },
                           most_steps))
        return false;
    auto* dialog = kiln_test::top_as<MiniGameCompleteScreen>(driver);
    if (!driver.step_past_push_effect(*dialog)) return false;
    kiln_test::click_control(driver, dialog->continue_button());
    return true;
}

}  // namespace mini_game_play
