// A pipes game file written for a test: the shared catalogue (end,
// straight, elbow, tee) and one game "g" whose board the test gives, read
// through PipeSettings, and a game built on tiny generated pictures.
#pragma once

#include <memory>
#include <string>

#include "framework/graphics/memory_image.h"
#include "pipe/pipe_connection.h"
#include "pipe/pipe_settings.h"
#include "tests/support/test_support.h"
#include "tovik/xml_reader.h"

namespace pipe_test {

inline std::string catalogue(const std::string& attributes = "size=\"10;10\" time_up=\"0.1\" time_down=\"0.1\" "
                                                             "time_activation=\"0.5\"") {
    return "<pipe><elements " + attributes +
           ">"
           "<element0 id=\"end\" rows_in_animations=\"2\" animation_time=\"0.2\" connection0=\"U\"/>"
           "<element1 id=\"straight\" rows_in_animations=\"2\" animation_time=\"0.2\" connection0=\"UD\"/>"
           "<element2 id=\"elbow\" rows_in_animations=\"2\" animation_time=\"0.2\" connection0=\"UR\"/>"
           "<element3 id=\"tee\" rows_in_animations=\"2\" animation_time=\"0.2\" connection0=\"UR\" "
           "connection1=\"RD\" connection2=\"UD\"/>"
           "</elements></pipe>";
}

// The file with the catalogue and game "g" (board attributes and content).
inline std::string game_file(const std::string& board_attributes, const std::string& board,
                             const std::string& pipe = catalogue()) {
    return "<mini_games>" + pipe + "<g><board " + board_attributes + ">" + board + "</board></g></mini_games>";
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

inline std::shared_ptr<Kiln::MemoryImage> picture(int w, int h) {
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    image->allocate(w, h);
    return image;
}

// A game on tiny pictures: resting 10 x 10, lifted 20 x 20 (lift ratio 2),
// strips of 20 x 20 frames; the cursor and the notifications are the
// test's.
struct Game {
    Files files;
    tovik::math::Point2<int> cursor{-1, -1};
    int rotations = 0;
    bool three_d = false;
    std::shared_ptr<tovik::pipe::PipeSettings> settings;
    tovik::pipe::PipeConnection game;

    void build(const std::string& file) {
        settings = std::make_shared<tovik::pipe::PipeSettings>(
            files.load(file), "g", [this] { return cursor; }, [this] { ++rotations; });
        game.set_image_loader([](const std::string& path) {
            if (path.size() > 3 && path.compare(path.size() - 3, 3, "_up") == 0) return picture(20, 20);
            const char last = path.back();
            if (last >= '0' && last <= '3') return picture(20, 40);
            return picture(10, 10);
        });
        game.set_draws_3d([this] { return three_d; });
        game.set_settings(settings);
        game.create();
    }
    tovik::pipe::PipeElement& at(int col, int row) { return *game.element({col, row}); }
    // A press at the centre of the cell.
    void click(int col, int row) { game.on_select_press(col * 10 + 5, row * 10 + 5); }
    void context_click(int col, int row) {
        cursor = {col * 10 + 5, row * 10 + 5};
        game.on_context_press();
    }
    void steps(int n, float dt) {
        for (int i = 0; i < n; ++i) game.calculate(dt);
    }
};

}  // namespace pipe_test
