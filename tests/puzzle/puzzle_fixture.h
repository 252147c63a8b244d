// A puzzle file written for a test (game "g") and a game built on an 8 x 6
// picture and mask given in memory; the cursor, the notifications, the
// sounds and the random numbers are the test's.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "puzzle/puzzle.h"
#include "puzzle/puzzle_settings.h"
#include "puzzle/zones.h"
#include "tests/support/test_support.h"
#include "tovik/xml_reader.h"

namespace puzzle_test {

// rand() answers the test scripts; 0 once the script is used up.
inline std::deque<int>& script() {
    static std::deque<int> values;
    return values;
}
inline int scripted_rand() {
    if (script().empty()) return 0;
    const int v = script().front();
    script().pop_front();
    return v;
}
struct ScriptedRand {
    explicit ScriptedRand(std::vector<int> values = {}) {
        script().assign(values.begin(), values.end());
        tovik::puzzle::set_zone_rand(&scripted_rand);
    }
    ~ScriptedRand() {
        tovik::puzzle::set_zone_rand(nullptr);
        script().clear();
    }
};

inline std::string game_file(const std::string& attributes, const std::string& piece = "") {
    return "<mini_games><g image_fname=\"pic\" mask_fname=\"mask\" back_fname=\"frame\" " + attributes + ">" +
           piece + "</g></mini_games>";
}

struct Files {
    kiln_test::TempDir dir;
    tovik::kiln::XmlReader reader;

    const tovik::kiln::XmlReader& load(const std::string& text) {
        const std::string path = dir.file("mini_games.xml");
        kiln_test::write_file(path, text);
        if (!reader.load(path)) throw std::runtime_error("test file did not load");
        return reader;
    }
};

inline std::shared_ptr<Kiln::MemoryImage> image_of(int w, int h, const std::vector<std::uint32_t>& pixels) {
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    image->allocate(w, h);
    std::uint32_t* to = image->pixels();
    std::fill_n(to, image->pixel_count(), 0u);
    for (std::size_t i = 0; i < pixels.size() && i < image->pixel_count(); ++i) to[i] = pixels[i];
    image->bits_changed();
    return image;
}

constexpr std::uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu, K = 0xFF000000u, Z = 0u;

// Three colours, opaque black touching value 0 (one region in place from
// the start), red in three areas, green and blue in two each: eight pieces.
inline std::vector<std::uint32_t> mask_8x6() {
    return {R, R, G, G, B, B, R, R,  //
            R, R, G, G, B, B, R, R,  //
            K, K, K, Z, Z, Z, G, G,  //
            B, B, B, B, B, B, G, G,  //
            B, B, B, B, B, B, G, G,  //
            R, R, R, R, R, R, R, R};
}

// Opaque, every pixel a value of its own: y * 8 + x.
inline std::vector<std::uint32_t> picture_8x6() {
    std::vector<std::uint32_t> p(48);
    for (std::uint32_t i = 0; i < 48; ++i) p[i] = 0xFF000000u | i;
    return p;
}

struct Game {
    Files files;
    tovik::math::Point2<int> cursor{-1, -1};
    int attaches = 0;
    std::vector<std::string> sounds;
    std::map<std::string, std::shared_ptr<Kiln::MemoryImage>> images;
    std::shared_ptr<tovik::puzzle::PuzzleSettings> settings;
    tovik::puzzle::Puzzle game;

    Game() {
        images["pic"] = image_of(8, 6, picture_8x6());
        images["mask"] = image_of(8, 6, mask_8x6());
        images["frame"] = image_of(8, 6, {});
    }

    void build(const std::string& attributes = "screen_size=\"300;300\" image_pos=\"100;100\"",
               const std::string& piece = "<piece><shadow shift=\"3;4\" alpha=\"128\"/>"
                                          "<attach distance=\"5\" initial_speed=\"1\" acceleration=\"2\"/></piece>") {
        settings = std::make_shared<tovik::puzzle::PuzzleSettings>(
            files.load(game_file(attributes, piece)), "g", [this] { return cursor; }, [this] { ++attaches; });
        game.set_image_loader([this](const std::string& path) {
            const auto found = images.find(path);
            return found == images.end() ? nullptr : found->second;
        });
        game.set_sound_player([this](const std::string& path) { sounds.push_back(path); });
        game.set_settings(settings);
        game.create();
    }
    tovik::puzzle::Piece& piece(std::size_t i) { return *game.pieces().at(i); }
    // The piece's home on screen.
    tovik::math::Point2<int> home(std::size_t i) {
        const auto& h = piece(i).home();
        return {settings->image_pos.x + h.x, settings->image_pos.y + h.y};
    }
    // Press at `from`, move the cursor by (dx, dy), one step, release.
    void drag(tovik::math::Point2<int> from, int dx, int dy) {
        cursor = from;
        game.on_select_press(from.x, from.y);
        cursor = {from.x + dx, from.y + dy};
        game.calculate(0.0f);
        game.on_select_release();
    }
};

}  // namespace puzzle_test
