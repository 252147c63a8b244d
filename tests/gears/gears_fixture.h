// A gears file written for a test (game "g") and a game built from it on
// pictures given in memory (none by default: gears are hit on their root
// circle and shadowed by the generated disc); the cursor and the sounds are
// the test's.
//
// Tooth h 10, l0 12, d 8: type 0 has 10 teeth (root radius 31.83, tip
// 41.83), type 1 20 (63.66, 73.66), type 2 30 (95.49, 105.49). Two gears of
// type 0 mesh between 73.66 and 83.66 apart.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "gears/gears.h"
#include "gears/gears_settings.h"
#include "tests/support/mini_game_files.h"

namespace gears_test {

using tovik::gears::Gear;
using tovik::gears::Gears;
using tovik::gears::GearsSettings;
using tovik::gears::PointF;

struct Layout {
    std::vector<std::string> points{"100;100", "178;100", "256;100", "334;100", "412;100"};
    std::string ends = "<start point=\"0\" gear=\"0\" speed=\"1\"/><finish point=\"4\" gear=\"0\"/>";
    std::string types = "<gear0 image=\"small\" n=\"10\" num=\"3\"/>";
    std::string attach =
        "distance=\"30\" initial_speed=\"2\" speed_max=\"4\" acceleration=\"8\" back_acceleration=\"8\"";
    std::string field = "min=\"0;0\" max=\"500;300\"";
    std::string extra;
};

inline std::string game_file(const Layout& l) {
    std::string points;
    for (std::size_t i = 0; i < l.points.size(); ++i)
        points += " point" + std::to_string(i) + "=\"" + l.points[i] + "\"";
    return "<mini_games><g gears_images_dir=\"img\"" + l.extra + "><gears alpha_min=\"55\">"
           "<tooth h=\"10\" l0=\"12\" l1=\"6\" d=\"8\"/>" + l.types + "</gears><points" + points + "/><ends>" +
           l.ends + "</ends><game_field " + l.field + "/><gear_attach " + l.attach +
           "/><gear_shadow_shift free=\"6;8\" attached=\"2;3\"/></g></mini_games>";
}

struct Fixture {
    kiln_test::MiniGameFile file;
    tovik::math::Point2<int> cursor{0, 0};
    std::vector<std::string> sounds;
    std::vector<int> stopped;
    int notifications = 0;
    std::shared_ptr<GearsSettings> settings;
    std::map<std::string, std::shared_ptr<Kiln::MemoryImage>> pictures;
    std::unique_ptr<Gears> game;

    explicit Fixture(const Layout& layout = Layout()) { build(layout); }

    void build(const Layout& layout) {
        game.reset();
        settings = std::make_shared<GearsSettings>(
            file.load(game_file(layout)), "g", [this] { return cursor; }, [this] { ++notifications; });
        make_game();
    }
    void make_game() {
        game = std::make_unique<Gears>();
        game->set_image_loader([this](const std::string& path) -> std::shared_ptr<Kiln::MemoryImage> {
            const auto found = pictures.find(path);
            if (found != pictures.end()) return found->second;
            if (path == "img/axis" || path == "img/axis_busy") return kiln_test::blank_picture(8, 8);
            return nullptr;
        });
        game->set_sound_player(
            [this](const std::string& path, bool) {
                sounds.push_back(path);
                return int(sounds.size());
            },
            [this](int id) { stopped.push_back(id); });
        game->set_shows_mode([] { return false; });
        game->set_settings(settings);
        game->create();
    }

    Gear& gear(std::size_t i) { return *game->gears().at(i); }
    void steps(int n, float dt = 0.033f) {
        for (int i = 0; i < n; ++i) game->calculate(dt);
    }
    // Presses on the gear's centre, moves the cursor to `to`, releases.
    void drag(Gear& g, const PointF& to) {
        cursor = {int(g.position().x), int(g.position().y)};
        game->on_select_press(cursor.x, cursor.y);
        cursor = {int(to.x), int(to.y)};
        steps(1);
        game->on_select_release();
    }
    // Drags the gear onto axis i and steps until it sits there.
    void seat(Gear& g, int axis, int most_steps = 200) {
        drag(g, game->axis_position(axis));
        for (int i = 0; i < most_steps && !g.is_attached(); ++i) steps(1);
    }
    int count(const std::string& sound) const {
        int n = 0;
        for (const std::string& s : sounds) n += s == sound;
        return n;
    }
};

}  // namespace gears_test
