#include "tools/make_game_data/app_look.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/menu_look.h"

namespace fs = std::filesystem;

namespace game_data {

namespace {


// An amber drop with a green leaf, on transparency.
Canvas icon_picture() {
    const int s = icon_size;
    Canvas c(s, s);
    const float mid = s / 2.0f;
    paint_mask(c, disc(s, s, mid, mid + 3, 27.0f), Rgb{0.55f, 0.3f, 0.08f}, Rgb{0.35f, 0.17f, 0.04f});
    paint_mask(c, disc(s, s, mid, mid + 3, 24.0f), Rgb{1.0f, 0.78f, 0.3f}, Rgb{0.85f, 0.45f, 0.1f});
    paint_mask(c, disc(s, s, mid - 8, mid - 5, 7.0f), Rgb{1.0f, 0.97f, 0.85f}, Rgb{1.0f, 0.9f, 0.6f}, 0.7f);
    for (int i = 0; i < 2; ++i) {
        const double a = kPi / 3 + i * kPi / 3;
        paint_mask(c,
                   disc(s, s, mid + float(14 * std::cos(a)), mid - 20 - float(4 * std::sin(a)), 8.0f),
                   Rgb{0.5f, 0.8f, 0.35f}, Rgb{0.2f, 0.45f, 0.15f});
    }
    return c;
}

// The title's band: the rows y0 to y1 (exclusive), `side` pixels in from
// both edges.
Mask band_mask(int w, int h, int side, int y0, int y1) {
    Mask band(w, h);
    for (int y = y0; y < y1; ++y)
        for (int x = side; x < w - side; ++x) band(x, y) = 1.0f;
    return band;
}

// A board of the dialogs' width in a rounded frame, each a vertical
// gradient.
Canvas framed_board(float board_inset, float board_radius, Rgb frame_top, Rgb frame_bottom, Rgb board_top,
                    Rgb board_bottom, int h = dialog_height) {
    const int w = dialog_width;
    Canvas c(w, h);
    paint_mask(c, rounded_rect_mask(w, h, 0.0f, 18.0f), frame_top, frame_bottom);
    paint_mask(c, rounded_rect_mask(w, h, board_inset, board_radius), board_top, board_bottom);
    return c;
}

// Parchment in a wooden frame, a darker band where the title sits.
Canvas dialog_picture() {
    Canvas c = framed_board(6.0f, 13.0f, Rgb{0.5f, 0.3f, 0.13f}, Rgb{0.3f, 0.16f, 0.06f}, Rgb{0.99f, 0.95f, 0.84f},
                            Rgb{0.9f, 0.82f, 0.62f});
    paint_mask(c, band_mask(c.width, c.height, 14, 14, 62), Rgb{0.62f, 0.4f, 0.18f}, Rgb{0.5f, 0.3f, 0.12f}, 0.9f);
    return c;
}

// A scroll of old paper between two wooden rods, the ink a little faded
// toward the edges: the look of the bad-news dialogs.
Canvas scroll_picture() {
    const int w = dialog_width, h = dialog_height;
    Canvas c(w, h);
    const Mask paper = supersampled(w, h, [&](float x, float y) {
        const float wave = 3.0f * std::sin(y * 0.045f);
        return y >= 12.0f && y <= float(h) - 12.0f && x >= 16.0f + wave && x <= float(w) - 16.0f + wave;
    });
    paint_mask(c, paper, Rgb{0.96f, 0.9f, 0.74f}, Rgb{0.86f, 0.74f, 0.52f});
    const Mask edge = supersampled(w, h, [&](float x, float y) {
        const float wave = 3.0f * std::sin(y * 0.045f);
        const float from_side = std::min(x - 16.0f - wave, float(w) - 16.0f + wave - x);
        return y >= 12.0f && y <= float(h) - 12.0f && from_side >= 0.0f && from_side < 10.0f;
    });
    paint_mask(c, blur(edge, 3), Rgb{0.72f, 0.52f, 0.28f}, Rgb{0.62f, 0.42f, 0.2f}, 0.5f);
    for (const float rod_y : {11.0f, float(h) - 11.0f}) {
        paint_mask(c, sampled_ellipse(w, h, float(w) / 2, rod_y, float(w) / 2 - 4.0f, 10.0f), Rgb{0.55f, 0.32f, 0.14f},
                   Rgb{0.3f, 0.15f, 0.05f});
        paint_mask(c, sampled_ellipse(w, h, float(w) / 2, rod_y - 3.0f, float(w) / 2 - 14.0f, 3.0f),
                   Rgb{0.8f, 0.58f, 0.32f}, Rgb{0.7f, 0.48f, 0.24f}, 0.7f);
    }
    // The title's band: a red wax ribbon across the top.
    paint_mask(c, band_mask(w, h, 30, 28, 62), Rgb{0.62f, 0.16f, 0.12f}, Rgb{0.45f, 0.08f, 0.06f}, 0.92f);
    return c;
}

// A night-blue board in a gilt frame with a gold band for the title and
// small gold studs in the corners: the look of scores and records.
Canvas scoreboard_picture(int h = dialog_height) {
    const int w = dialog_width;
    Canvas c = framed_board(5.0f, 14.0f, Rgb{0.95f, 0.78f, 0.35f}, Rgb{0.6f, 0.42f, 0.12f}, Rgb{0.16f, 0.22f, 0.38f},
                            Rgb{0.06f, 0.09f, 0.18f}, h);
    paint_mask(c, blur(band_mask(w, h, 40, 14, 60), 2), Rgb{0.86f, 0.64f, 0.24f}, Rgb{0.6f, 0.4f, 0.1f}, 0.85f);
    for (const float x : {22.0f, float(w) - 22.0f})
        for (const float y : {22.0f, float(h) - 22.0f})
            paint_mask(c, disc(w, h, x, y, 5.0f), Rgb{1.0f, 0.9f, 0.55f}, Rgb{0.7f, 0.5f, 0.15f});
    return c;
}

}  // namespace

void write_app_look(const std::string& data) {
    write_canvas(data + "/icon.png", icon_picture());
    const Canvas question = dialog_picture();
    write_canvas(data + "/gui/menu/dialogs/question.png", question);
    // The players' dialogs and the options draw no title of their own: their
    // panels carry it in the band.
    write_titled_canvas(data + "/gui/menu/dialogs/players.png", question, "Players", 38, 20, 255, 240, 205);
    write_titled_canvas(data + "/gui/menu/dialogs/new_player.png", question, "New player", 38, 20, 255, 240, 205);
    write_titled_canvas(data + "/gui/menu/dialogs/options.png", question, "Options", 38, 20, 255, 240, 205);
    write_canvas(data + "/gui/menu/dialogs/scroll.png", scroll_picture());
    const Canvas board = scoreboard_picture();
    write_canvas(data + "/gui/menu/dialogs/scoreboard.png", board);
    // The two tables' boards, tall enough for ten spaced rows above their
    // buttons, carry their titles in the gold band.
    const Canvas table = scoreboard_picture(table_board_height);
    write_titled_canvas(data + "/gui/menu/dialogs/best_results.png", table, "Best results", 37, 18, 70, 40, 12);
    write_titled_canvas(data + "/gui/menu/dialogs/level_records.png", table, "Level records", 37, 18, 70, 40, 12);
}

}  // namespace game_data
