/*
 * Makes the pictures and sounds of a jigsaw: the scene, the empty board, and a mask whose colours
 * tell which piece each pixel belongs to. The three pictures share one size and one pixel grid, so
 * a place in the mask is the same place in the scene. puzzle_mask blackens the border and, for the
 * rest, asks cell_of for the piece and cell_colour for its colour. The tabs exist in the mask
 * alone; the scene is painted whole, without regard to the pieces. Nothing here draws on a random
 * source that changes between runs.
 */
#include "tools/make_game_data/puzzle_art.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/menu_look.h"
#include "tools/make_game_data/mini_game_art.h"

namespace game_data {

namespace {

// With its centre 8 past the edge, a tab of radius 10 reaches 18 into the neighbour. At the edge
// itself it is 6 either side (the root of 100 - 64), so its neck is 12 wide against 20 at the
// widest, which gives the jigsaw shape.
constexpr float tab_radius = 10.0f;
constexpr float tab_reach = 8.0f;  // the tab's centre past the cell's edge

// A fixed hash of the edge: which side its tab sticks out to.
bool tab_forward(int a, int b, int c) { return ((a * 73856093) ^ (b * 19349663) ^ (c * 83492791)) & 4; }

// The cell (col, row) the pixel belongs to, tabs included.
void cell_of(int x, int y, int& col, int& row) {
    // The plain grid cell is the answer unless a tab below claims the pixel.
    col = x / puzzle_cell;
    row = y / puzzle_cell;
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    // Vertical edges at x = k * cell between columns k - 1 and k.
    for (int k = 1; k < puzzle_cols; ++k) {
        const float ex = float(k * puzzle_cell);
        if (std::fabs(px - ex) > tab_reach + tab_radius) continue;
        // Just the tab in the pixel's own row is tried. The tab sits at the middle of that row, so
        // a cell must be at least 20 high to hold it whole.
        const int r = y / puzzle_cell;
        const bool forward = tab_forward(k, r, 1);  // the tab of column k - 1 reaches into k
        const float cx = forward ? ex + tab_reach : ex - tab_reach;
        const float cy = float(r * puzzle_cell + puzzle_cell / 2);
        if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= tab_radius * tab_radius) {
            // A pixel inside the disc goes to the piece the tab grows from: the left one when it
            // points right, otherwise the right one.
            col = forward ? k - 1 : k;
            row = r;
        }
    }
    // The same for the horizontal edges. The column is taken afresh from x, not from col, which
    // the first loop may have changed; where discs of both kinds met, this later loop would win.
    // The 2 in place of 1 gives these edges hash values of their own.
    for (int k = 1; k < puzzle_rows; ++k) {
        const float ey = float(k * puzzle_cell);
        if (std::fabs(py - ey) > tab_reach + tab_radius) continue;
        const int c = x / puzzle_cell;
        const bool forward = tab_forward(c, k, 2);
        const float cy = forward ? ey + tab_reach : ey - tab_reach;
        const float cx = float(c * puzzle_cell + puzzle_cell / 2);
        if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= tab_radius * tab_radius) {
            col = c;
            row = forward ? k - 1 : k;
        }
    }
}

std::uint32_t cell_colour(int col, int row) {
    // Distinct, never black: a step through the colour cube.
    const std::uint32_t i = std::uint32_t(row * puzzle_cols + col + 1);
    // The first cell has i = 1 and gets (37, 131, 133); the second gets (74, 222, 186), which the
    // final OR turns into (75, 223, 187). That OR sets the lowest bit of each channel, so no piece
    // can share the border's black.
    const std::uint32_t r = (i * 37u) & 0xFFu, g = (i * 91u + 40u) & 0xFFu, b = (i * 53u + 80u) & 0xFFu;
    return 0xFF000000u | (r << 16) | (g << 8) | b | 0x010101u;
}


// Smooth value noise in 0..1 along x (hills' outline).
float hill_noise(float x, int seed) {
    // Three layers of noise with steps of 96, 48 and 24 pixels and weights of 0.5, 0.25 and 0.125,
    // so the sum does not pass 0.875.
    float v = 0.0f, amplitude = 0.5f, frequency = 1.0f / 96.0f;
    for (int octave = 0; octave < 3; ++octave) {
        const float t = x * frequency + float(seed * 17 + octave * 5);
        const int i = int(std::floor(t));
        const float f = t - float(i);
        // A repeatable value from 0 to 1 for each whole number, so neighbouring stretches agree on
        // the point they share.
        auto rnd = [](int n) {
            const std::uint32_t u = std::uint32_t(n) * 1103515245u + 12345u;
            return float((u >> 8) & 0xFFFFu) / 65535.0f;
        };
        // This blend is flat at both ends, which keeps the outline free of kinks where stretches
        // meet.
        const float s = f * f * (3.0f - 2.0f * f);
        v += amplitude * (rnd(i) * (1.0f - s) + rnd(i + 1) * s);
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return v;
}

Canvas puzzle_picture() {
    const int w = puzzle_width, h = puzzle_height;
    Canvas c(w, h);
    Mask sky(w, h);
    for (float& a : sky.a) a = 1.0f;
    paint_mask(c, sky, Rgb{0.35f, 0.6f, 0.95f}, Rgb{0.95f, 0.85f, 0.7f});
    // The blurred, larger disc is the glow and has to come before the sharp sun that covers its
    // middle.
    paint_mask(c, blur(disc(w, h, 400.0f, 80.0f, 40.0f), 6), Rgb{1.0f, 0.95f, 0.6f}, Rgb{1.0f, 0.8f, 0.4f}, 0.6f);
    paint_mask(c, disc(w, h, 400.0f, 80.0f, 28.0f), Rgb{1.0f, 0.97f, 0.7f}, Rgb{1.0f, 0.85f, 0.45f});
    const Rgb hills[2][2] = {{Rgb{0.45f, 0.65f, 0.35f}, Rgb{0.3f, 0.5f, 0.25f}},
                             {Rgb{0.3f, 0.55f, 0.22f}, Rgb{0.16f, 0.36f, 0.12f}}};
    for (int layer = 0; layer < 2; ++layer) {
        // The far ridge lies between y = 141 and 220 and the near one between about 219 and 280,
        // as the noise ends at 0.875. The near layer is painted second and covers the far one.
        const float base = layer == 0 ? 220.0f : 280.0f, height = layer == 0 ? 90.0f : 70.0f;
        paint_mask(c, supersampled(w, h, [&](float x, float y) { return y > base - height * hill_noise(x, layer); }),
                   hills[layer][0], hills[layer][1]);
    }
    // Houses: a wall and a roof each, with a lit window.
    const int houses[][2] = {{70, 270}, {160, 290}, {300, 262}, {420, 300}};
    for (int i = 0; i < 4; ++i) {
        // (x0, y0) is the wall's top left corner, and the roof stands on it. The loop's 4 is the
        // number of rows in the table above.
        const float x0 = float(houses[i][0]), y0 = float(houses[i][1]), hw = 40.0f, hh = 34.0f;
        paint_mask(c, supersampled(w, h, [&](float x, float y) { return x >= x0 && x < x0 + hw && y >= y0 && y < y0 + hh; }),
                   Rgb{0.92f, 0.86f, 0.72f}, Rgb{0.75f, 0.66f, 0.5f});
        paint_mask(c, supersampled(w, h, [&](float x, float y) {
                       const float cx = x0 + hw / 2.0f;
                       // From its peak 22 above the wall the roof spreads to about 24 either side,
                       // some 4 more than the half wall of 20.
                       return y < y0 && y >= y0 - 22.0f && std::fabs(x - cx) <= (y - (y0 - 22.0f)) * 1.1f;
                   }),
                   Rgb{0.75f, 0.25f, 0.18f}, Rgb{0.55f, 0.15f, 0.1f});
        paint_mask(c, supersampled(w, h, [&](float x, float y) {
                       return x >= x0 + 8.0f && x < x0 + 18.0f && y >= y0 + 8.0f && y < y0 + 18.0f;
                   }),
                   Rgb{1.0f, 0.9f, 0.4f}, Rgb{0.95f, 0.75f, 0.3f});
        paint_mask(c, supersampled(w, h, [&](float x, float y) {
                       return x >= x0 + 24.0f && x < x0 + 34.0f && y >= y0 + 14.0f && y < y0 + hh;
                   }),
                   Rgb{0.45f, 0.28f, 0.15f}, Rgb{0.35f, 0.2f, 0.1f});
    }
    return c;
}

// The empty board: a dark inset with a faint grid where the cells go and a
// wooden rim.
Canvas puzzle_board() {
    const int w = puzzle_width, h = puzzle_height;
    Canvas c(w, h);
    // The wood fills everything first; the dark inset then leaves it showing as a rim of
    // puzzle_border pixels.
    c.fill(Rgb{0.3f, 0.2f, 0.12f});
    paint_mask(c, rounded_rect_mask(w, h, float(puzzle_border), 4.0f), Rgb{0.2f, 0.17f, 0.14f},
               Rgb{0.12f, 0.1f, 0.08f});
    Mask grid(w, h);
    // The lines are counted from the picture's corner, not from the rim's inner side, as in
    // cell_of, so they fall on the edges of the mask's cells.
    for (int y = puzzle_border; y < h - puzzle_border; ++y)
        for (int x = puzzle_border; x < w - puzzle_border; ++x)
            if (x % puzzle_cell == 0 || y % puzzle_cell == 0) grid(x, y) = 1.0f;
    paint_mask(c, grid, Rgb{0.3f, 0.26f, 0.2f}, Rgb{0.3f, 0.26f, 0.2f}, 0.6f);
    return c;
}

}  // namespace

std::vector<std::uint32_t> puzzle_mask() {
    const int w = puzzle_width, h = puzzle_height;
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t& p = out[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            // The border belongs to no piece, so the outer pieces lose the strip of their cells
            // that lies under the rim. puzzle_board uses the same width for its rim.
            if (x < puzzle_border || y < puzzle_border || x >= w - puzzle_border || y >= h - puzzle_border) {
                p = 0xFF000000u;
                continue;
            }
            int col = 0, row = 0;
            cell_of(x, y, col, row);
            p = cell_colour(col, row);
        }
    return out;
}

void write_puzzle_art(const std::string& data) {
    const std::string d = data + "/gui/mini_games/puzzle/";
    std::filesystem::create_directories(d);
    write_canvas(d + "picture.png", puzzle_picture());
    write_picture(d + "mask.png", puzzle_width, puzzle_height, puzzle_mask());
    write_canvas(d + "frame.png", puzzle_board());
    const std::string s = data + "/sound/game/puzzle/";
    write_sound(s + "element_catch.wav", wave_of(blip(520, 700, 0.06, 0.25)));
    // Two tones one after the other, the second higher, set this apart from the single falling one
    // for a wrong place.
    write_sound(s + "element_release_correct.wav", wave_of([] {
                       std::vector<std::int16_t> out = blip(660, 660, 0.07, 0.28);
                       const std::vector<std::int16_t> up = blip(990, 990, 0.12, 0.26);
                       out.insert(out.end(), up.begin(), up.end());
                       return out;
                   }()));
    write_sound(s + "element_release_wrong.wav", wave_of(blip(300, 200, 0.12, 0.25)));
}

}  // namespace game_data
