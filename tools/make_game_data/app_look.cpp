#include "tools/make_game_data/app_look.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"

namespace fs = std::filesystem;

namespace game_data {

namespace {

constexpr double kPi = 3.14159265358979323846;

void write_canvas_file(const std::string& file, const Canvas& c) {
    fs::create_directories(fs::path(file).parent_path());
    write_picture(file, c.width, c.height, c.argb());
}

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

// Parchment in a wooden frame, a darker band where the title sits.
Canvas dialog_picture() {
    const int w = dialog_width, h = dialog_height;
    Canvas c(w, h);
    paint_mask(c, rounded_rect_mask(w, h, 0.0f, 18.0f), Rgb{0.5f, 0.3f, 0.13f}, Rgb{0.3f, 0.16f, 0.06f});
    paint_mask(c, rounded_rect_mask(w, h, 6.0f, 13.0f), Rgb{0.99f, 0.95f, 0.84f}, Rgb{0.9f, 0.82f, 0.62f});
    Mask band(w, h);
    for (int y = 14; y < 62; ++y)
        for (int x = 14; x < w - 14; ++x) band(x, y) = 1.0f;
    paint_mask(c, band, Rgb{0.62f, 0.4f, 0.18f}, Rgb{0.5f, 0.3f, 0.12f}, 0.9f);
    return c;
}

}  // namespace

void write_app_look(const std::string& data) {
    write_canvas_file(data + "/icon.png", icon_picture());
    write_canvas_file(data + "/gui/menu/dialogs/question.png", dialog_picture());
}

}  // namespace game_data
