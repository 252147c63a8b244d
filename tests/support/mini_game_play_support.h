// What the end-to-end mini-game tests share: a new player "Ann" listened to
// for game actions, a level object's mini-game opened by a click on the
// object, the mini-game lesson's tooltip closed by its OK button, the
// completion dialog confirmed, and each of the four games played by the
// mouse from its own state: the pipes' way through turned, gears dragged
// onto pins, the shifter's hinted moves dragged, puzzle pieces dragged
// home.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include "framework/graphics/memory_image.h"

#include "Core/profile.h"
#include "Core/session.h"
#include "gears/gears.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/screen_system.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/shape.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "pipe/pipe_connection.h"
#include "puzzle/puzzle.h"
#include "shifter/shifter.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/layout_check.h"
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
// interface's panel); false when it has none.
inline bool click_object(kiln_test::GameDriver& driver, tovik::game::logic::Game& game,
                         const boost::shared_ptr<tovik::game::logic::DynamicObj>& obj) {
    std::optional<tovik::math::Point2<int>> at;
    const tovik::game::logic::Shape::Box box = obj->shape()->visible_box();
    for (int y = int(box.min.y) + 2; y < std::min(int(box.max.y), 630) && !at; y += 3)
        for (int x = int(box.min.x) + 2; x < int(box.max.x) && !at; x += 3)
            if (game.top_obj_at({float(x), float(y)}).lock() == obj) at = tovik::math::Point2<int>{x, y};
    if (!at) {
        ADD_FAILURE() << "the object can be clicked";
        return false;
    }
    driver.click(at->x, at->y);
    return true;
}

// Clicks the level's dynamic object and steps until its mini-game's host
// is on top.
inline tovik::game::gui::MiniGameScreen* open_object_game(kiln_test::GameDriver& driver,
                                                          tovik::game::logic::Game& game,
                                                          const boost::shared_ptr<tovik::game::logic::DynamicObj>& obj) {
    if (!click_object(driver, game, obj)) return nullptr;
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
inline bool confirm_completion(kiln_test::GameDriver& driver, int most_steps = 20,
                               std::pair<std::wstring, std::wstring>* shown = nullptr) {
    using tovik::game::gui::MiniGameCompleteScreen;
    if (!driver.step_until([&] { return kiln_test::top_as<MiniGameCompleteScreen>(driver) != nullptr; },
                           most_steps))
        return false;
    auto* dialog = kiln_test::top_as<MiniGameCompleteScreen>(driver);
    if (!driver.step_past_push_effect(*dialog)) return false;
    kiln_test::expect_laid_out(driver, "a mini-game's completion");
    if (shown) *shown = {dialog->title().text(), dialog->text().text()};
    kiln_test::click_control(driver, dialog->continue_button());
    return true;
}


// The rotation every element on one path from the pair's start to its
// target needs (a depth-first search over the board; fixed elements keep
// theirs).
struct PathSolver {
    const tovik::pipe::PipeConnection& game;
    const tovik::pipe::NeedConnect& pair;
    std::vector<std::pair<tovik::pipe::Cell, int>> path;
    std::vector<bool> visited;

    bool solve() {
        const tovik::pipe::PipeSettings& s = game.pipe_settings();
        visited.assign(std::size_t(s.rows * s.cols), false);
        const tovik::pipe::PipeElement& start = *game.element(pair.cell0);
        visited[index(pair.cell0)] = true;
        for (int e : start.type().ends)
            if (enter(tovik::pipe::neighbour_cell(pair.cell0, tovik::pipe::rotate_side(e, start.rotation())),
                      tovik::pipe::opposite_side(tovik::pipe::rotate_side(e, start.rotation()))))
                return true;
        return false;
    }
    std::size_t index(const tovik::pipe::Cell& c) const { return std::size_t(c.x + c.y * game.pipe_settings().cols); }
    bool enter(const tovik::pipe::Cell& cell, int entry) {
        const tovik::pipe::PipeElement* e = game.element(cell);
        if (!e || visited[index(cell)]) return false;
        if (cell == pair.cell1) return e->has_end(entry);
        visited[index(cell)] = true;
        for (int r = 0; r < 4; ++r) {
            if (!e->rotatable() && r != e->rotation()) continue;
            for (const auto& [a, b] : e->type().passages) {
                const int a_world = tovik::pipe::rotate_side(a, r), b_world = tovik::pipe::rotate_side(b, r);
                const int exit = a_world == entry ? b_world : b_world == entry ? a_world : -1;
                if (exit < 0) continue;
                path.emplace_back(cell, r);
                if (enter(tovik::pipe::neighbour_cell(cell, exit), tovik::pipe::opposite_side(exit))) return true;
                path.pop_back();
            }
        }
        visited[index(cell)] = false;
        return false;
    }
};

// Turns the elements of a way through until the game is complete and its
// dialog is on top; gives the number of clicks.
inline int solve_by_clicks(kiln_test::GameDriver& driver, tovik::pipe::PipeConnection& game) {
    const tovik::pipe::PipeSettings& s = game.pipe_settings();
    EXPECT_EQ(s.need_connect.size(), 1u);
    PathSolver solver{game, s.need_connect[0], {}, {}};
    EXPECT_TRUE(solver.solve()) << "the board has a way through";
    int clicks = 0;
    for (const auto& [cell, rotation] : solver.path) {
        tovik::pipe::PipeElement& e = *game.element(cell);
        const int x = s.board_position.x + cell.x * s.element_size.width + s.element_size.width / 2;
        const int y = s.board_position.y + cell.y * s.element_size.height + s.element_size.height / 2;
        // Another way through may open before the whole path is turned.
        for (int turns = 0; turns < 4 && e.rotation() != rotation && !game.is_complete(); ++turns) {
            driver.click(x, y);
            ++clicks;
            EXPECT_TRUE(driver.step_until([&] { return e.state() != tovik::pipe::PipeElement::resting; }, 5));
            EXPECT_TRUE(driver.step_until([&] { return e.state() == tovik::pipe::PipeElement::resting; }, 100));
        }
    }
    EXPECT_TRUE(driver.step_until(
        [&] { return kiln_test::top_as<tovik::game::gui::MiniGameCompleteScreen>(driver) != nullptr; }, 10));
    return clicks;
}

// Drags a loose gear of the type onto pin `axis` with the mouse; it slides
// there.
inline void drag_onto(kiln_test::GameDriver& driver, tovik::gears::Gears& game, unsigned type, int axis) {
    tovik::gears::Gear* loose = nullptr;
    for (const auto& g : game.gears())
        if (g->is_free() && g->type() == type && !loose) loose = g.get();
    ASSERT_NE(loose, nullptr) << "a loose gear of type " << type;
    const int x = int(loose->position().x), y = int(loose->position().y);
    driver.mouse_move(x, y);
    driver.step();
    EXPECT_EQ(game.result(), 1u) << "the hand over a loose gear";
    driver.mouse_button(x, y, SDL_BUTTON_LEFT, true);
    driver.step();
    ASSERT_TRUE(loose->is_grabbed());
    const tovik::gears::PointF to = game.axis_position(axis);
    driver.mouse_move(int(to.x), int(to.y));
    driver.step();
    EXPECT_EQ(game.result(), 2u) << "dragging";
    EXPECT_EQ(game.attachable_axis(*loose), axis) << "the pin lights up";
    driver.mouse_button(int(to.x), int(to.y), SDL_BUTTON_LEFT, false);
    driver.step();
    EXPECT_TRUE(loose->is_on_axis());
    EXPECT_EQ(game.axis_of(*loose), axis);
}

// Waits until nothing of the shifter moves; answers a shuffle notice with
// OK.
inline bool settle_shifter(kiln_test::GameDriver& driver, tovik::shifter::Shifter& game,
                       tovik::game::gui::MiniGameScreen& host) {
    for (int i = 0; i < 3000; ++i) {
        if (auto* notice = kiln_test::top_as<tovik::game::gui::ShifterNeedShuffleScreen>(driver)) {
            driver.step_past_push_effect(*notice);
            kiln_test::click_control(driver, *notice->button("ok"));
        }
        if (game.is_complete() || (driver.screens().top_screen() == &host && !game.paused() &&
                                   game.lines().empty() && !game.disappearing()))
            return true;
        driver.step();
    }
    return false;
}

// Drags the line of the move the hint would show (the shorter way round);
// whether the match showed before the release.
inline bool play_shifter_move(kiln_test::GameDriver& driver, tovik::shifter::Shifter& game) {
    const std::vector<tovik::shifter::Cell> move = game.find_move();
    if (move.size() < 3) return false;
    const tovik::shifter::ShifterSettings& s = game.shifter_settings();
    const tovik::shifter::Cell e = move[0];
    const bool row_move = move[1].x == move[2].x;  // the run lies in a column
    int cells = row_move ? move[1].x - e.x : move[1].y - e.y;
    const int length = row_move ? s.cols : s.rows;
    cells = ((cells % length) + length) % length;
    if (cells > length / 2) cells -= length;
    const tovik::math::Dimensions2<int> size = game.cell_size();
    const tovik::math::Point2<int> at = game.cell_position(e);
    const int x = at.x + size.width / 2, y = at.y + size.height / 2;
    const int dx = row_move ? cells * size.width : 0, dy = row_move ? 0 : cells * size.height;
    driver.mouse_button(x, y, SDL_BUTTON_LEFT, true);
    driver.step();
    for (int k = 1; k <= 4; ++k) {
        driver.mouse_move(x + dx * k / 4, y + dy * k / 4);
        driver.step();
    }
    const bool shown = !game.match().empty();
    driver.mouse_button(x + dx, y + dy, SDL_BUTTON_LEFT, false);
    driver.step();
    return shown;
}
struct PuzzleRect {
    int x0, y0, x1, y1;
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A point where the piece is the one caught (its own visible pixel, no
// loose piece above it) and no other control takes the click.
inline std::optional<tovik::math::Point2<int>> grab_point(const tovik::puzzle::Puzzle& game, const tovik::puzzle::Piece& piece, const PuzzleRect& avoid) {
    const Kiln::MemoryImage& image = *piece.image();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const tovik::math::Point2<int> at{piece.pos().x + x, piece.pos().y + y};
            if (at.x < 0 || at.y < 0 || at.x >= 1024 || at.y >= 768 || avoid.holds(at.x, at.y)) continue;
            if (game.piece_at(at) == &piece) return at;
        }
    return std::nullopt;
}

// Every loose piece of the puzzle caught where it shows and dragged home
// with the mouse (the close button's neighbourhood left alone), as a player
// does: a piece that others hide wholly waits until they are home. The
// number of drags.
inline int drag_pieces_home(kiln_test::GameDriver& driver, tovik::game::gui::MiniGameScreen& host,
                            tovik::puzzle::Puzzle& game) {
    const tovik::puzzle::PuzzleSettings& s = game.puzzle_settings();
    const auto close_at = host.close_button().absolute_position();
    const auto close_size = host.close_button().dimensions();
    const PuzzleRect avoid{close_at.x - 4, close_at.y - 4, close_at.x + close_size.width + 4,
                     close_at.y + close_size.height + 4};
    int drags = 0;
    for (;;) {
        tovik::puzzle::Piece* next = nullptr;
        std::optional<tovik::math::Point2<int>> at;
        bool loose = false;
        for (const auto& candidate : game.pieces()) {
            if (candidate->attached()) continue;
            loose = true;
            at = grab_point(game, *candidate, avoid);
            if (at) {
                next = candidate.get();
                break;
            }
        }
        if (!loose) return drags;
        if (!next) {
            ADD_FAILURE() << "a loose piece can be caught";
            return drags;
        }
        tovik::puzzle::Piece* piece = next;
        const tovik::math::Point2<int> to{at->x + s.image_pos.x + piece->home().x - piece->pos().x,
                             at->y + s.image_pos.y + piece->home().y - piece->pos().y};
        driver.mouse_button(at->x, at->y, SDL_BUTTON_LEFT, true);
        driver.step();
        if (!piece->caught()) {
            ADD_FAILURE() << "the piece is caught";
            return drags;
        }
        EXPECT_EQ(game.result(), 2u) << "dragging";
        driver.mouse_move(to.x, to.y);
        driver.step();
        EXPECT_EQ(host.cursor_position().x, to.x);
        EXPECT_EQ(game.result(), 3u) << "the attach cursor near home";
        EXPECT_EQ(driver.screens().cursor_manager().current_kind(), 6) << "the host shows \"attach\"";
        driver.mouse_button(to.x, to.y, SDL_BUTTON_LEFT, false);
        driver.step();
        if (!piece->attached()) {
            ADD_FAILURE() << "the piece is home";
            return drags;
        }
        ++drags;
    }
    return drags;
}

}  // namespace mini_game_play
