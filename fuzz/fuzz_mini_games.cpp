// "mini_games.xml": the input is the mini-games file as the host reads it
// (its screen skin name for every game found in it), and every game of the
// file with a board goes through PipeSettings, whose refusals (and the
// reader's conversion errors) are the answers to bad data. A game the
// settings accept is built on tiny pictures and played: presses of both
// buttons at cells and points drawn from the input, with and without 3D,
// and a bounded number of steps. Anything else escaping, a step that never
// ends or a sanitizer report is a finding.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "framework/graphics/memory_image.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_seeds.h"
#include "pipe/pipe_connection.h"
#include "pipe/pipe_settings.h"
#include "tovik/xml_reader.h"

namespace {

std::shared_ptr<Kiln::MemoryImage> picture(int w, int h) {
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    image->allocate(w, h);
    return image;
}

// Lifted pictures twice the resting size, strips of two frames.
std::shared_ptr<Kiln::MemoryImage> tiny_picture(const std::string& path) {
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, "_up") == 0) return picture(8, 8);
    const char last = path.empty() ? ' ' : path.back();
    if (last >= '0' && last <= '3') return picture(8, 16);
    return picture(4, 4);
}

void play(tovik::pipe::PipeConnection& game, kiln_fuzz::Choices& choices, tovik::math::Point2<int>& cursor) {
    const tovik::pipe::PipeSettings& s = game.pipe_settings();
    for (int step = 0; step < 120; ++step) {
        const std::uint8_t what = choices.byte();
        cursor = {s.board_position.x + int(choices.byte() % 16) * s.element_size.width + int(what % 7),
                  s.board_position.y + int(choices.byte() % 16) * s.element_size.height - int(what % 5)};
        if (what & 1) game.on_select_press(cursor.x, cursor.y);
        if (what & 2) game.on_context_press();
        game.calculate(float(what % 9) * 0.03f);
        game.is_complete();
        if (choices.empty() && step > 20) break;
    }
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string catalogue =
        "<pipe><elements size=\"96;96\" time_up=\"0.12\" time_down=\"0.12\" time_activation=\"0.4\">"
        "<element0 id=\"end\" rows_in_animations=\"8\" animation_time=\"0.3\" connection0=\"U\"/>"
        "<element1 id=\"straight\" rows_in_animations=\"8\" animation_time=\"0.3\" connection0=\"UD\"/>"
        "<element2 id=\"elbow\" rows_in_animations=\"8\" animation_time=\"0.3\" connection0=\"UR\"/>"
        "<element3 id=\"tee\" rows_in_animations=\"8\" animation_time=\"0.3\" connection0=\"UR\" connection1=\"RD\" "
        "connection2=\"UD\"/></elements></pipe>";
    add_xml_seeds(seeds, "casket",
                  "<mini_games>" + catalogue +
                      "<pipes_casket screen_skin_name=\"pipe_game\"><board pos=\"368;240\" rows_cols=\"3;3\" "
                      "cells_images_dir=\"d\"><need_connect0 cell0=\"0;0\" cell1=\"2;2\"/>"
                      "<cell_0_0 element_id=\"end\" situation=\"2\"/><cell_0_1 element_id=\"elbow\"/>"
                      "<cell_0_2 element_id=\"straight\"/><cell_1_0 element_id=\"elbow\"/>"
                      "<cell_1_1 element_id=\"tee\"/><cell_1_2 element_id=\"elbow\"/>"
                      "<cell_2_0 element_id=\"straight\"/><cell_2_1 element_id=\"elbow\"/>"
                      "<cell_2_2 element_id=\"end\" situation=\"0\"/></board></pipes_casket></mini_games>");
    seeds.add("two_pairs.xml",
              "<mini_games>" + catalogue +
                  "<g><board pos=\"0;0\" rows_cols=\"2;3\"><need_connect0 cell0=\"0;0\" cell1=\"0;2\"/>"
                  "<need_connect1 cell0=\"1;0\" cell1=\"1;2\"/><cell_0_0 element_id=\"end\" situation=\"1\"/>"
                  "<cell_0_2 element_id=\"end\" situation=\"3\"/><cell_1_0 element_id=\"end\" situation=\"1\"/>"
                  "<cell_1_2 element_id=\"end\" situation=\"3\"/></board></g></mini_games>");
    seeds.add("no_pairs.xml", "<mini_games>" + catalogue +
                                  "<g><board pos=\"-5;7\" rows_cols=\"1;4\"/></g></mini_games>");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("mini_games.xml", data, size);
    tovik::kiln::XmlReader reader;
    if (!reader.load(path)) return 0;
    std::set<std::string> games;
    for (const auto& [key, value] : reader.values()) {
        const std::size_t board = key.find("/board/");
        if (board != std::string::npos && games.size() < 4) games.insert(key.substr(0, board));
    }
    kiln_fuzz::Choices choices(data, size);
    for (const std::string& id : games) {
        reader.get_string(id + "/@screen_skin_name");
        tovik::math::Point2<int> cursor{0, 0};
        std::shared_ptr<tovik::pipe::PipeSettings> settings;
        kiln_fuzz::expect_answer([&] {
            settings = std::make_shared<tovik::pipe::PipeSettings>(reader, id, [&cursor] { return cursor; }, [] {});
        });
        if (!settings) continue;
        tovik::pipe::PipeConnection game;
        game.set_image_loader(tiny_picture);
        const bool three_d = (choices.byte() & 1) != 0;
        game.set_draws_3d([three_d] { return three_d; });
        game.set_settings(settings);
        game.create();
        play(game, choices, cursor);
    }
    return 0;
}
