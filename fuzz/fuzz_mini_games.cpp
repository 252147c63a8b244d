// "mini_games.xml": the input is the mini-games file as the host reads it
// (its screen skin name for every game found in it), and every game of the
// file with a board goes through PipeSettings and ShifterSettings, whose
// refusals (and the reader's conversion errors) are the answers to bad
// data. A game the settings accept is built on tiny pictures and played:
// pipes by presses of both buttons at cells and points drawn from the
// input, with and without 3D; the shifter (whose board build may give up
// with its error) by drags of rows and columns; each for a bounded number
// of steps. Every game with a mask goes through PuzzleSettings the same
// way; a puzzle the settings accept is cut from a small picture and mask
// generated from the input and played: catches, drags and releases at
// scripted points and a bounded number of steps. Every game with points goes
// through GearsSettings; a gears game the settings accept is built on tiny
// pictures (or none: generated shadows, gears hit on their root circles),
// its gears pressed, dragged towards pins and released at scripted points,
// switched into the edit mode and back, drawn with and without outlines
// into a small picture, for a bounded number of steps. Anything else escaping, a
// step that never ends or a sanitizer report is a finding.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gears/gears.h"
#include "gears/gears_settings.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_seeds.h"
#include "pipe/pipe_connection.h"
#include "pipe/pipe_settings.h"
#include "shifter/shifter.h"
#include "puzzle/puzzle.h"
#include "puzzle/puzzle_settings.h"
#include "tovik/xml_reader.h"

namespace {

// Each call makes a new image, so two loads of one path get separate pixels. The pixels are left
// as allocate() leaves them; a caller that needs set values writes them itself.
std::shared_ptr<Kiln::MemoryImage> picture(int w, int h) {
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    image->allocate(w, h);
    return image;
}

// Lifted pictures twice the resting size, strips of two frames.
std::shared_ptr<Kiln::MemoryImage> tiny_picture(const std::string& path) {
    // The length test has to come first: for a path under three characters path.size() - 3 would
    // wrap round and compare() would throw.
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, "_up") == 0) return picture(8, 8);
    // back() on an empty string is undefined, so an empty path counts as a blank and gets the 4 x
    // 4 picture.
    const char last = path.empty() ? ' ' : path.back();
    // Only the last character decides, so a path ending in "12" is a strip of two 8 x 8 frames,
    // just as one ending in "2" is.
    if (last >= '0' && last <= '3') return picture(8, 16);
    return picture(4, 4);
}

// The cursor is the caller's variable, which the settings' callback reads, so writing it here
// moves the pointer the game sees. A step takes three bytes: the action, the column and the row.
void play(tovik::pipe::PipeConnection& game, kiln_fuzz::Choices& choices, tovik::math::Point2<int>& cursor) {
    const tovik::pipe::PipeSettings& s = game.pipe_settings();
    for (int step = 0; step < 120; ++step) {
        const std::uint8_t what = choices.byte();
        // Sixteen columns and rows are reachable whatever the board's size, so presses also fall
        // outside smaller boards. With the board at 368;240, elements of 96 and the bytes 9, 18,
        // 0, the cursor is at x = 368 + 2 * 96 + 2 = 562 and y = 240 + 0 - 4 = 236, just above the
        // board.
        cursor = {s.board_position.x + int(choices.byte() % 16) * s.element_size.width + int(what % 7),
                  s.board_position.y + int(choices.byte() % 16) * s.element_size.height - int(what % 5)};
        // The two low bits are independent, so one step may press both buttons, either one or
        // none.
        if (what & 1) game.on_select_press(cursor.x, cursor.y);
        // No position is passed here; the cursor set above is what the settings' callback reports.
        if (what & 2) game.on_context_press();
        // Time steps run from 0 to 0.24; a byte divisible by nine gives a step in which no time
        // passes.
        game.calculate(float(what % 9) * 0.03f);
        game.is_complete();
        // Used-up input ends the game only from step 21 on, so even a very short input gets 22
        // steps, and running animations have time to move on.
        if (choices.empty() && step > 20) break;
    }
}

// Drags: a press on the board, moves of the cursor, a release; steps of
// varying length between.
void play_shifter(tovik::shifter::Shifter& game, kiln_fuzz::Choices& choices, tovik::math::Point2<int>& cursor) {
    // The settings supply only the board's position; the cell size comes from the game itself.
    const tovik::shifter::ShifterSettings& s = game.shifter_settings();
    const tovik::math::Dimensions2<int> cell = game.cell_size();
    for (int step = 0; step < 160; ++step) {
        const std::uint8_t what = choices.byte();
        // The two low bits pick one action: 0 presses, 1 moves, 2 releases, and 3 only lets time
        // pass. Nothing pairs them up, so releases without a press and presses during a drag occur
        // as well.
        if ((what & 3) == 0) {
            cursor = {s.board_position.x + int(choices.byte() % 16) * cell.width + int(what % 5),
                      s.board_position.y + int(choices.byte() % 16) * cell.height + int(what % 3)};
            game.on_select_press(cursor.x, cursor.y);
        } else if ((what & 3) == 1) {
            // The cast makes the byte signed, so a move goes either way: 200 becomes -56. Vertical
            // moves are halved, to -28 for the same byte. Moves add up over the steps, and 160 of
            // them are too few to overflow an int.
            cursor.x += int(std::int8_t(choices.byte()));
            cursor.y += int(std::int8_t(choices.byte())) / 2;
        } else if ((what & 3) == 2) {
            game.on_select_release();
        }
        game.calculate(float(what % 9) * 0.03f);
        game.is_complete();
        game.need_shuffle();
        // This exit lets go of a drag still held; the loop's normal end after 160 steps does not,
        // so the code below can also run in the middle of a drag.
        if (choices.empty() && step > 20) {
            game.on_select_release();
            break;
        }
    }
    // A shuffle is made only when the game asks for one, and once at most, after the last step.
    if (game.need_shuffle()) game.shuffle();
}

// A 16 x 12 picture (alpha from the input) and mask (four colours, black
// and value 0 among them); the frame the same size.
struct PuzzleImages {
    // A member named plain "picture" would hide the function these initialisers call.
    std::shared_ptr<Kiln::MemoryImage> picture_image = picture(16, 12);
    std::shared_ptr<Kiln::MemoryImage> mask = picture(16, 12);
    std::shared_ptr<Kiln::MemoryImage> frame = picture(16, 12);

    // Takes 192 bytes from the choices, one for each pixel, before the play gets its first; a
    // short input is therefore largely spent on the images.
    explicit PuzzleImages(kiln_fuzz::Choices& choices) {
        // The first and last colours have a zero top byte, the middle two have 0xFF there, so the
        // mask mixes both kinds of value.
        static constexpr std::uint32_t colours[4] = {0u, 0xFF000000u, 0xFFFF0000u, 0x00123456u};
        std::uint32_t* mask_pixels = mask->pixels();
        std::uint32_t* picture_pixels = picture_image->pixels();
        // The frame is the one image the loop below does not write, so it is cleared here.
        std::fill_n(frame->pixels(), frame->pixel_count(), 0u);
        for (std::size_t i = 0; i < 16 * 12; ++i) {
            const std::uint8_t b = choices.byte();
            // One byte sets both images: the low two bits choose the mask colour, the whole byte
            // is the picture's alpha. 0x82 gives mask colour 2, 0xFFFF0000, and the picture pixel
            // 0x82336699.
            mask_pixels[i] = colours[b & 3];
            picture_pixels[i] = (std::uint32_t(b) << 24) | 0x336699u;
        }
    }
    // The mask's name is tested first, so a file that names the same path for mask and picture
    // gets the mask for both. Any other path gets the frame. Repeated loads return the same image
    // object, not a copy.
    std::shared_ptr<Kiln::MemoryImage> load(const std::string& path, const tovik::puzzle::PuzzleSettings& s) const {
        if (path == s.mask_fname) return mask;
        if (path == s.image_fname) return picture_image;
        return frame;
    }
};

// As with the pipes, the cursor belongs to the caller and is what the settings' callback reports.
// Most steps take three bytes; a catch at a piece takes a fourth, which shifts the meaning of all
// bytes after it.
void play_puzzle(tovik::puzzle::Puzzle& game, kiln_fuzz::Choices& choices, tovik::math::Point2<int>& cursor) {
    const tovik::puzzle::PuzzleSettings& s = game.puzzle_settings();
    for (int step = 0; step < 120; ++step) {
        const std::uint8_t what = choices.byte();
        // The point lies from 12 left to 27 right of image_pos and from 9 above to 20 below it. A
        // first byte of 50 gives 50 % 40 - 12 = -2.
        cursor = {s.image_pos.x + int(choices.byte() % 40) - 12, s.image_pos.y + int(choices.byte() % 30) - 9};
        if (what & 1) {
            // A catch at a piece's own point, sometimes.
            if ((what & 4) && !game.pieces().empty()) {
                // The emptiness test above keeps this remainder from dividing by zero.
                const auto& piece = game.pieces()[choices.byte() % game.pieces().size()];
                cursor = piece->pos();
            }
            game.on_select_press(cursor.x, cursor.y);
        }
        // With both low bits set, the press and the release fall in one step, with no time between
        // them.
        if (what & 2) game.on_select_release();
        game.calculate(float(what % 9) * 0.03f);
        game.is_complete();
        if (choices.empty() && step > 20) break;
    }
}

// Collects the ids of the games that have a mask, then builds and plays each in turn. The choices
// are shared with the caller, so what the earlier games used up is gone for these.
void fuzz_puzzles(const tovik::kiln::XmlReader& reader, kiln_fuzz::Choices& choices) {
    std::set<std::string> games;
    for (const auto& [key, value] : reader.values()) {
        const std::size_t mask = key.find("/@mask_fname");
        // The id is the key up to the match: "a/b/@mask_fname" gives "a/b". At most four games are
        // kept, which bounds the time one input can take.
        if (mask != std::string::npos && games.size() < 4) games.insert(key.substr(0, mask));
    }
    for (const std::string& id : games) {
        // Declared before the settings and the game, because the callback holds a reference to it
        // and they must not outlive it.
        tovik::math::Point2<int> cursor{0, 0};
        std::shared_ptr<tovik::puzzle::PuzzleSettings> settings;
        kiln_fuzz::expect_answer([&] {
            settings = std::make_shared<tovik::puzzle::PuzzleSettings>(reader, id, [&cursor] { return cursor; },
                                                                       [] {});
        });
        // A refusal leaves the constructor before the assignment, so the pointer is still null and
        // the game is skipped.
        if (!settings) continue;
        // The loader below refers to these images, so they are declared before the game and
        // destroyed after it.
        const PuzzleImages images(choices);
        tovik::puzzle::Puzzle game;
        game.set_image_loader([&](const std::string& path) { return images.load(path, *settings); });
        game.set_sound_player([](const std::string&) {});
        game.set_settings(settings);
        // Not wrapped in expect_answer(), unlike the gears and the shifter: once the settings are
        // accepted, an exception from the build escapes and counts as a finding.
        game.create();
        play_puzzle(game, choices, cursor);
    }
}

void play_gears(tovik::gears::Gears& game, kiln_fuzz::Choices& choices, tovik::math::Point2<int>& cursor,
                bool small) {
    // Declared before the graphics, which draws into it through a pointer.
    Kiln::MemoryImage target(nullptr);
    target.allocate(64, 48);
    Kiln::Graphics graphics(&target);
    // Converting a float outside int's range is undefined, so the value is clamped first: 1e9
    // becomes 100000. NaN is the one value that differs from itself, and it becomes 0.
    const auto clamp_point = [](float v) { return v == v ? int(std::clamp(v, -100000.0f, 100000.0f)) : 0; };
    for (int step = 0; step < 120; ++step) {
        const std::uint8_t what = choices.byte();
        // With no gears, action 0 falls through to the free move at the end, as action 1 does with
        // no axes; neither remainder can then divide by zero.
        if ((what & 3) == 0 && !game.gears().empty()) {
            const auto& gear = game.gears()[choices.byte() % game.gears().size()];
            cursor = {clamp_point(gear->position().x), clamp_point(gear->position().y)};
            game.on_select_press(cursor.x, cursor.y);
        } else if ((what & 3) == 1 && !game.axes().empty()) {
            // Dividing a signed byte by 8 leaves -16 to 15, so the cursor lands on the pin or
            // close to it, where a dragged gear may attach.
            const auto& axis = game.axes()[choices.byte() % game.axes().size()];
            cursor = {clamp_point(axis.position.x) + int(std::int8_t(choices.byte())) / 8,
                      clamp_point(axis.position.y) + int(std::int8_t(choices.byte())) / 8};
        } else if ((what & 3) == 2) {
            game.on_select_release();
        } else {
            cursor.x += int(std::int8_t(choices.byte()));
            cursor.y += int(std::int8_t(choices.byte()));
        }
        // Bit 4 decides whether the mode is set, bit 5 to which value. Bit 5 also asks for a
        // drawing below, so 0x30 sets mode 1 and draws in the same step, while 0x10 sets mode 0
        // without drawing.
        if (what & 0x10) game.set_mode((what >> 5) & 1);
        // Needs both top bits, so bytes from 0xC0 up. Large gears are left out because their
        // outline pictures would be huge.
        if ((what & 0xC0) == 0xC0 && small) game.toggle_outlines();
        game.calculate(float(what % 9) * 0.03f);
        game.is_complete();
        if (what & 0x20) game.draw(graphics);
        if (choices.empty() && step > 20) {
            game.on_select_release();
            break;
        }
    }
    game.points_text();
}

// Works like fuzz_puzzles(), with two differences: the input chooses whether gears have pictures,
// and the build itself may refuse.
void fuzz_gears(const tovik::kiln::XmlReader& reader, kiln_fuzz::Choices& choices) {
    std::set<std::string> games;
    for (const auto& [key, value] : reader.values()) {
        // The match stops before the point's number, so point0, point1 and the rest all give the
        // same id, which the set keeps once.
        const std::size_t points = key.find("/points/@point");
        if (points != std::string::npos && games.size() < 4) games.insert(key.substr(0, points));
    }
    for (const std::string& id : games) {
        tovik::math::Point2<int> cursor{0, 0};
        std::shared_ptr<tovik::gears::GearsSettings> settings;
        kiln_fuzz::expect_answer([&] {
            settings = std::make_shared<tovik::gears::GearsSettings>(reader, id, [&cursor] { return cursor; },
                                                                     [] {});
        });
        if (!settings) continue;
        // Generated shadows and outlines only for small gears: a tip radius
        // up to 2048 is valid, and its pictures are 4098 pixels square.
        bool small = true;
        // One gear with a tip radius above 64 makes the whole game count as large; exactly 64 is
        // still small.
        for (unsigned t = 0; t < settings->gear_types.size(); ++t) small = small && settings->tip_radius(t) <= 64.0f;
        // The byte is read before the size is looked at, so the choices advance equally for both
        // kinds of game. Large gears get pictures whatever the byte says.
        const bool pictures = (choices.byte() & 1) != 0 || !small;
        tovik::gears::Gears game;
        game.set_image_loader([pictures](const std::string& path) -> std::shared_ptr<Kiln::MemoryImage> {
            // The pins have pictures even when the gears have none.
            if (path.ends_with("/axis") || path.ends_with("/axis_busy")) return picture(4, 4);
            return pictures ? picture(6, 6) : nullptr;
        });
        game.set_sound_player([](const std::string&, bool) { return 0; }, [](int) {});
        game.set_shows_mode([] { return false; });
        game.set_settings(settings);
        // The game object exists before create() runs, so a flag has to tell a finished build from
        // one given up halfway, which must not be played.
        bool built = false;
        kiln_fuzz::expect_answer([&] {
            game.create();
            built = true;
        });
        if (built) play_gears(game, choices, cursor, small);
    }
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    // Shared by the three pipe seeds; each adds a board of its own.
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
    // Two pairs on one board, with the middle cell of both rows left undescribed.
    seeds.add("two_pairs.xml",
              "<mini_games>" + catalogue +
                  "<g><board pos=\"0;0\" rows_cols=\"2;3\"><need_connect0 cell0=\"0;0\" cell1=\"0;2\"/>"
                  "<need_connect1 cell0=\"1;0\" cell1=\"1;2\"/><cell_0_0 element_id=\"end\" situation=\"1\"/>"
                  "<cell_0_2 element_id=\"end\" situation=\"3\"/><cell_1_0 element_id=\"end\" situation=\"1\"/>"
                  "<cell_1_2 element_id=\"end\" situation=\"3\"/></board></g></mini_games>");
    // Four kinds of element, k0 to k3, each with the same five states.
    std::string kinds;
    for (int i = 0; i < 4; ++i) {
        kinds += "<element" + std::to_string(i) + " id=\"k" + std::to_string(i) + "\"><states>";
        for (const char* state : {"normal0", "normal1", "active", "disappear", "hint"})
            kinds += std::string("<") + state + " rows_in_animation=\"2\" animation_time=\"0.1\"/>";
        kinds += "</states></element" + std::to_string(i) + ">";
    }
    seeds.add("shifter.xml", "<mini_games><shifter_game screen_skin_name=\"shifter_game\" cells_images_dir=\"d\" "
                             "num_consume_for_complete=\"12\"><board pos=\"10;20\" rows_cols=\"5;5\"/>" +
                                 kinds +
                                 "<consume num=\"3\" dist_start=\"2\" dist_finish=\"3\"/><line initial_speed=\"40\" "
                                 "acceleration=\"900\" speed_max=\"300\" back_accel_path=\"10\"/><elements><states>"
                                 "<normal1 time_interval=\"1;2\"/></states></elements></shifter_game></mini_games>");
    add_xml_seeds(seeds, "puzzle",
                  "<mini_games><puzzle_landscape screen_skin_name=\"puzzle_game\" image_fname=\"p\" "
                  "mask_fname=\"m\" back_fname=\"f\" screen_size=\"64;48\" image_pos=\"24;18\"><piece>"
                  "<shadow shift=\"2;3\" alpha=\"96\"/><attach distance=\"6\" initial_speed=\"2\" "
                  "acceleration=\"8\"/></piece></puzzle_landscape></mini_games>");
    // Values at the edges: a negative screen width, an image position beyond the screen and an
    // attach distance of zero.
    seeds.add("puzzle_past_screen.xml",
              "<mini_games><g image_fname=\"p\" mask_fname=\"m\" back_fname=\"f\" screen_size=\"-5;9\" "
              "image_pos=\"30;40\"><piece><attach distance=\"0\"/></piece></g></mini_games>");
    add_xml_seeds(seeds, "gears",
                  "<mini_games><gears_clock screen_skin_name=\"gears_game\" gears_images_dir=\"d\" "
                  "game_field_border=\"b\"><gears alpha_min=\"90\"><tooth h=\"8\" l0=\"8\" l1=\"4\" d=\"8\"/>"
                  "<gear0 image=\"s\" n=\"12\" num=\"1\"/><gear1 image=\"m\" n=\"16\" num=\"0\"/>"
                  "<gear2 image=\"l\" n=\"20\" num=\"1\"/></gears><points point0=\"330;400\" point1=\"510;400\" "
                  "point2=\"420;348\" point3=\"420;480\"/><ends><start point=\"0\" gear=\"1\" speed=\"1.2\"/>"
                  "<finish point=\"1\" gear=\"1\"/></ends><game_field min=\"820;200\" max=\"960;560\"/>"
                  "<gear_attach distance=\"40\" initial_speed=\"1.5\" speed_max=\"4\" acceleration=\"10\" "
                  "back_acceleration=\"12\"/><gear_shadow_shift free=\"8;10\" attached=\"3;4\"/></gears_clock>"
                  "</mini_games>");
    // A gear with no teeth and a tooth with only its height given.
    seeds.add("gears_zero_teeth.xml",
              "<mini_games><g gears_images_dir=\"d\"><gears><tooth h=\"3\"/><gear0 image=\"a\" n=\"0\" "
              "num=\"3\"/></gears><points point0=\"0;0\" point1=\"3;0\" point2=\"1.5;2\"/><ends>"
              "<start point=\"0\" gear=\"0\" speed=\"30\"/><finish point=\"1\" gear=\"0\"/></ends>"
              "<game_field min=\"0;0\" max=\"9;9\"/><gear_attach distance=\"5\" initial_speed=\"1\"/>"
              "</g></mini_games>");
    // A board at a negative position with neither pairs nor cells.
    seeds.add("no_pairs.xml", "<mini_games>" + catalogue +
                                  "<g><board pos=\"-5;7\" rows_cols=\"1;4\"/></g></mini_games>");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("mini_games.xml", data, size);
    tovik::kiln::XmlReader reader;
    if (!reader.load(path)) return 0;
    std::set<std::string> games;
    for (const auto& [key, value] : reader.values()) {
        // A game is found by any key below its board, and the many keys of one board fold into one
        // id.
        const std::size_t board = key.find("/board/");
        if (board != std::string::npos && games.size() < 4) games.insert(key.substr(0, board));
    }
    // The choices are drawn from the same bytes as the XML text, so changing the file also changes
    // the play. One reader of choices runs through all the games below, in order.
    kiln_fuzz::Choices choices(data, size);
    for (const std::string& id : games) {
        // Asked for each game found, with the result dropped, and outside expect_answer().
        reader.get_string(id + "/@screen_skin_name");
        tovik::math::Point2<int> cursor{0, 0};
        std::shared_ptr<tovik::pipe::PipeSettings> settings;
        kiln_fuzz::expect_answer([&] {
            settings = std::make_shared<tovik::pipe::PipeSettings>(reader, id, [&cursor] { return cursor; }, [] {});
        });
        if (!settings) continue;
        tovik::pipe::PipeConnection game;
        game.set_image_loader(tiny_picture);
        // One byte per accepted game settles 3D drawing for its whole play.
        const bool three_d = (choices.byte() & 1) != 0;
        game.set_draws_3d([three_d] { return three_d; });
        game.set_settings(settings);
        game.create();
        play(game, choices, cursor);
    }
    // The same ids are offered again as shifter games, since the pipe settings' refusal says
    // nothing about these settings.
    for (const std::string& id : games) {
        tovik::math::Point2<int> cursor{0, 0};
        std::shared_ptr<tovik::shifter::ShifterSettings> settings;
        kiln_fuzz::expect_answer([&] {
            settings = std::make_shared<tovik::shifter::ShifterSettings>(reader, id, [&cursor] { return cursor; },
                                                                         [] {});
        });
        if (!settings) continue;
        tovik::shifter::Shifter game;
        game.set_image_loader([](const std::string&) { return picture(4, 8); });
        game.set_sound_player([](const std::string&) {});
        game.set_settings(settings);
        bool built = false;
        kiln_fuzz::expect_answer([&] {
            game.create();
            built = true;
        });
        if (built) play_shifter(game, choices, cursor);
    }
    // These two look up their own ids in the reader, so a file without any board still reaches
    // them.
    fuzz_puzzles(reader, choices);
    fuzz_gears(reader, choices);
    return 0;
}
