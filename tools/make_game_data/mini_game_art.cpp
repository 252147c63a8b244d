/*
 * Draws the pipe puzzle's pictures, synthesises its two sounds and writes them all under the data
 * folder. The pipe pictures rest on one geometric test that tells whether a point lies in a pipe
 * at a given angle; masks sampled from it are painted onto canvases in layers, back to front.
 * Lengths in that test are fractions of a cell, so one shape serves the resting, lifted, lit and
 * turning pictures. The writer loops over the type table, so a new entry there gets its full set.
 */
#include "tools/make_game_data/mini_game_art.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/menu_look.h"

namespace game_data {

namespace {

constexpr float kPiF = 3.14159265358979f;


// Inside the pipe of `type` at (u, v) from the picture's centre, in units of
// the cell, turned clockwise by `angle`; `half` is the pipe's half width.
bool inside_pipe(const PipeArtType& type, float u, float v, float angle, float half, float cap) {
    // Back into the type's own orientation.
    const float c = std::cos(angle), s = std::sin(angle);
    // The point is turned back rather than the shape, which keeps the tests below axis-aligned.
    // With y pointing down and a quarter turn (c = 0, s = 1), the point (0.4, 0) becomes (0, -0.4)
    // and falls in the upward arm: the pipe's top now points right.
    const float x = u * c + v * s, y = -u * s + v * c;
    if (type.end && x * x + y * y <= cap * cap) return true;
    // The round hub fills the outer corner where two arms meet; without it an elbow would show a
    // square notch.
    if (x * x + y * y <= half * half) return true;
    for (int side : type.openings) {
        switch (side) {
        // Arms stop at 0.5, the cell's edge, where the neighbouring cell's pipe takes over.
        case 0: if (std::fabs(x) <= half && y <= 0.0f && y >= -0.5f) return true; break;
        case 1: if (std::fabs(y) <= half && x >= 0.0f && x <= 0.5f) return true; break;
        case 2: if (std::fabs(x) <= half && y >= 0.0f && y <= 0.5f) return true; break;
        default: if (std::fabs(y) <= half && x <= 0.0f && x >= -0.5f) return true; break;
        }
    }
    return false;
}

// The pipe of `type` in a size x size mask, one cell spanning `cell` pixels
// about the mask's centre.
Mask pipe_mask(const PipeArtType& type, int size, float cell, float angle, float half, float cap) {
    const float centre = float(size) / 2.0f;
    return supersampled(size, size, [&](float px, float py) {
        return inside_pipe(type, (px - centre) / cell, (py - centre) / cell, angle, half, cap);
    });
}

// A copper pipe with a dark rim and a lighter bore line.
void paint_pipe(Canvas& c, const PipeArtType& type, float cell, float angle, int ox = 0, int oy = 0) {
    const int size = c.width;
    // The wide dark shape must go first: the copper above it is 0.04 of a cell narrower on each
    // side, about 3.8 pixels at a cell of 96, and what stays uncovered is the rim.
    paint_mask(c, pipe_mask(type, size, cell, angle, 0.17f, 0.27f), Rgb{0.3f, 0.16f, 0.08f}, Rgb{0.2f, 0.1f, 0.05f},
               1.0f, ox, oy);
    paint_mask(c, pipe_mask(type, size, cell, angle, 0.13f, 0.23f), Rgb{0.93f, 0.62f, 0.36f}, Rgb{0.62f, 0.34f, 0.16f},
               1.0f, ox, oy);
    // With no openings and a half width of 0, the cap test alone shapes this mask: a red disc of
    // radius 0.12.
    if (type.end)
        paint_mask(c, pipe_mask(PipeArtType{type.id, {}, true}, size, cell, angle, 0.0f, 0.12f),
                   Rgb{0.75f, 0.2f, 0.15f}, Rgb{0.5f, 0.1f, 0.08f}, 1.0f, ox, oy);
}

// The socket a resting element sits in.
Canvas socket(int size) {
    Canvas c(size, size);
    paint_mask(c, rounded_rect_mask(size, size, 2.5f, 10.0f), Rgb{0.24f, 0.27f, 0.3f}, Rgb{0.15f, 0.17f, 0.2f}, 0.95f);
    paint_mask(c, rounded_rect_mask(size, size, 6.5f, 7.0f), Rgb{0.33f, 0.37f, 0.4f}, Rgb{0.22f, 0.25f, 0.28f}, 0.95f);
    return c;
}

Canvas resting(const PipeArtType& type) {
    Canvas c = socket(pipe_cell);
    paint_pipe(c, type, float(pipe_cell), 0.0f);
    return c;
}

// The lifted pipe over its soft shadow, turned clockwise by `angle`.
Canvas lifted(const PipeArtType& type, float angle) {
    const int size = pipe_lifted;
    Canvas c(size, size);
    paint_mask(c, blur(pipe_mask(type, size, float(pipe_cell), angle, 0.17f, 0.27f), 3), Rgb{0, 0, 0}, Rgb{0, 0, 0},
               0.45f, 4, 5);
    // The cell becomes 96 * 108 / 100 = 103.68 pixels, so an upright arm reaches 51.84 from the
    // centre and stays within the 54 available.
    paint_pipe(c, type, float(pipe_cell) * float(pipe_lifted) / float(pipe_cell + 4), angle);
    return c;
}

// Uses the resting picture's size, cell and angle so that the two line up when overlaid; the half
// width of 0.07 keeps the light inside the 0.13 copper.
Canvas activation(const PipeArtType& type) {
    Canvas c(pipe_cell, pipe_cell);
    paint_mask(c, pipe_mask(type, pipe_cell, float(pipe_cell), 0.0f, 0.07f, type.end ? 0.16f : 0.0f),
               Rgb{0.55f, 0.95f, 1.0f}, Rgb{0.15f, 0.55f, 0.95f}, 0.95f);
    return c;
}

// Strip k: the quarter turn from rotation k to k + 1, one frame a row.
Canvas turning_strip(const PipeArtType& type, int k) {
    Canvas strip(pipe_lifted, pipe_lifted * pipe_turn_frames);
    for (int i = 0; i < pipe_turn_frames; ++i) {
        // Dividing by 7 rather than 8 puts the last frame on the full quarter turn: frame 7 of
        // strip 1 has the same angle as frame 0 of strip 2, so the strips join without a jump.
        const float t = float(i) / float(pipe_turn_frames - 1);
        strip.draw(lifted(type, (float(k) + t) * kPiF / 2.0f), 0, i * pipe_lifted);
    }
    return strip;
}

// The pipes screen: a dark workshop wall with a board of riveted plates.
Canvas background() {
    const int w = 1024, h = 768;
    Canvas c(w, h);
    c.fill(Rgb{0.16f, 0.18f, 0.2f});
    Mask wall(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wall(x, y) = 1.0f;
    paint_mask(c, wall, Rgb{0.26f, 0.3f, 0.33f}, Rgb{0.1f, 0.11f, 0.13f});
    Canvas board(640, 520);
    paint_mask(board, rounded_rect_mask(640, 520, 0.5f, 24.0f), Rgb{0.42f, 0.3f, 0.18f}, Rgb{0.26f, 0.17f, 0.09f});
    paint_mask(board, rounded_rect_mask(640, 520, 10.5f, 16.0f), Rgb{0.5f, 0.55f, 0.58f}, Rgb{0.32f, 0.36f, 0.4f});
    for (int x : {24, 616})
        for (int y : {24, 496})
            paint_mask(board, disc(640, 520, float(x), float(y), 6.0f), Rgb{0.95f, 0.85f, 0.55f},
                       Rgb{0.55f, 0.42f, 0.2f});
    // Centred: (1024 - 640) / 2 = 192 and (768 - 520) / 2 = 124.
    c.draw(board, 192, 124);
    return c;
}

}  // namespace


const std::vector<PipeArtType>& pipe_art_types() {
    static const std::vector<PipeArtType> types{
        {"end", {0}, true},
        {"straight", {0, 2}, false},
        {"elbow", {0, 1}, false},
        {"tee", {0, 1, 2}, false},
    };
    return types;
}

void write_mini_game_art(const std::string& data) {
    const std::string d = data + "/";
    const std::string pipes = d + "gui/mini_games/pipe/";
    std::filesystem::create_directories(pipes);
    for (const PipeArtType& type : pipe_art_types()) {
        write_canvas(pipes + type.id + "_down.png", resting(type));
        write_canvas(pipes + type.id + "_up.png", lifted(type, 0.0f));
        write_canvas(pipes + type.id + "_activation.png", activation(type));
        for (int k = 0; k < 4; ++k) write_canvas(pipes + type.id + "_" + std::to_string(k) + ".png", turning_strip(type, k));
    }
    write_canvas(d + "gui/mini_games/pipe_background.png", background());
    write_sound(d + "sound/game/pipe/rotation.wav",
                wave_of([] {
                    std::vector<std::int16_t> out = blip(330, 250, 0.08, 0.3);
                    const std::vector<std::int16_t> tail = blip(660, 520, 0.1, 0.18);
                    out.insert(out.end(), tail.begin(), tail.end());
                    return out;
                }()));
    // Four rising notes, C5, E5, G5 and C6, laid end to end: three of 0.12 s and a held one of 0.4
    // s, 0.76 s in all.
    std::vector<std::int16_t> fanfare;
    for (const auto& part : {blip(523, 523, 0.12, 0.3), blip(659, 659, 0.12, 0.3), blip(784, 784, 0.12, 0.3),
                             blip(1047, 1047, 0.4, 0.32)})
        fanfare.insert(fanfare.end(), part.begin(), part.end());
    write_sound(d + "sound/game/mini_game_complete.wav", wave_of(fanfare));
}

}  // namespace game_data
