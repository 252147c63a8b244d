// A shifter game file written for a test (game "g": a board, kinds and
// speeds the test can replace) and a game built on tiny generated pictures
// (cells of 10 x 10, every animation two frames), with the cursor and the
// sounds the test's.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "shifter/shifter.h"
#include "tests/support/mini_game_files.h"
#include "tovik/xml_reader.h"

namespace shifter_test {

inline std::string kind(int i, const std::string& id, const std::string& rows = "2", const std::string& time = "0.2") {
    std::string out = "<element" + std::to_string(i) + " id=\"" + id + "\"><states>";
    for (const char* state : {"normal0", "normal1", "active", "disappear", "hint"})
        out += std::string("<") + state + " rows_in_animation=\"" + rows + "\" animation_time=\"" + time + "\"/>";
    return out + "</states></element" + std::to_string(i) + ">";
}

inline std::string kinds(int n) {
    static const char* const ids[] = {"red", "green", "blue", "gold", "violet"};
    std::string out;
    for (int i = 0; i < n; ++i) out += kind(i, ids[i]);
    return out;
}

// Game "g" with the attributes and children given (or the defaults).
inline std::string game_file(const std::string& game_attributes = "cells_images_dir=\"img\" num_consume_for_complete=\"9\"",
                             const std::string& board = "<board pos=\"0;0\" rows_cols=\"4;4\"/>",
                             const std::string& elements = kinds(3),
                             const std::string& rest = "<consume num=\"3\" dist_start=\"2\" dist_finish=\"4\"/>"
                                                       "<line initial_speed=\"100\" acceleration=\"1000\" "
                                                       "speed_max=\"400\" back_accel_path=\"20\"/>"
                                                       "<elements><states><normal1 time_interval=\"5;10\"/>"
                                                       "</states></elements>") {
    return "<mini_games><g " + game_attributes + ">" + board + elements + rest + "</g></mini_games>";
}

using Files = kiln_test::MiniGameFile;

inline std::shared_ptr<Kiln::MemoryImage> picture(int w, int h) { return kiln_test::blank_picture(w, h); }

struct Game {
    Files files;
    tovik::math::Point2<int> cursor{-1, -1};
    int consumes = 0;
    std::vector<std::string> sounds;
    std::shared_ptr<tovik::shifter::ShifterSettings> settings;
    tovik::shifter::Shifter game;

    void build(const std::string& file = game_file()) {
        settings = std::make_shared<tovik::shifter::ShifterSettings>(
            files.load(file), "g", [this] { return cursor; }, [this] { ++consumes; });
        game.set_image_loader([](const std::string&) { return picture(10, 20); });
        game.set_sound_player([this](const std::string& path) { sounds.push_back(path); });
        game.set_settings(settings);
        game.create();
    }
    int kind_at(int x, int y) const {
        const tovik::shifter::ShifterElement* e = game.element({x, y});
        return e ? e->kind() : -1;
    }
    void steps(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) game.calculate(dt);
    }
    // Presses at the point, moves the cursor by (dx, dy) and steps once.
    void drag(int x, int y, int dx, int dy) {
        cursor = {x, y};
        game.on_select_press(x, y);
        game.calculate(0.02f);
        cursor = {x + dx, y + dy};
        game.calculate(0.02f);
    }
    // Steps until nothing moves or disappears (at most n steps).
    void settle(int n = 2000) {
        for (int i = 0; i < n && (!game.lines().empty() || game.disappearing()); ++i) game.calculate(0.02f);
    }
    bool heard(const std::string& name) const {
        for (const std::string& s : sounds)
            if (s == "data//sound//game//shifter//" + name) return true;
        return false;
    }
};

}  // namespace shifter_test
