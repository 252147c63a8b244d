#include "tools/make_game_data/trophies.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/menu_look.h"
#include "tools/make_game_data/source_file.h"

namespace fs = std::filesystem;

namespace game_data {

namespace {

// A straight-alpha picture as a canvas.
Canvas canvas_of(const PictureInfo& picture) {
    Canvas c(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t p = picture.first_frame[std::size_t(y) * picture.width + x];
            const float a = float(p >> 24) / 255.0f;
            float* px = c.at(x, y);
            px[0] = float((p >> 16) & 0xFF) / 255.0f * a;
            px[1] = float((p >> 8) & 0xFF) / 255.0f * a;
            px[2] = float(p & 0xFF) / 255.0f * a;
            px[3] = a;
        }
    return c;
}

const Element* child(const Element& e, const std::string& name) {
    for (const Element& c : e.children)
        if (c.name == name) return &c;
    return nullptr;
}

// Every trophy node of the common skin's trophy room names a drawn picture.
void check_skin_trophies(const fs::path& skin_file, const ArtOutput& art) {
    const Element menu = read_source(skin_file.string());
    const Element* room = child(menu, "trophy-room");
    const Element* items = room ? child(*room, "items_sell") : nullptr;
    if (!items) return;
    for (int slot = 0;; ++slot) {
        const Element* s = child(*items, "slot" + std::to_string(slot));
        if (!s || !s->has("pos") || !s->has("size")) break;
        for (int item = 0;; ++item) {
            const Element* t = child(*s, "trophy" + std::to_string(item));
            if (!t || !t->has("fname") || !t->has("price") || !t->has("pos")) break;
            if (!art.pictures.count(t->text("fname")))
                t->fail("no trophy picture " + t->text("fname") + " is made by recipes/trophies.xml");
        }
    }
}

// A mask of the rectangle (x0, y0)-(x1, y1) in a w x h picture.
Mask room_box(int w, int h, int x0, int y0, int x1, int y1) {
    Mask m(w, h);
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) m(x, y) = 1.0f;
    return m;
}

// The room: a warm panelled wall, a window of evening light, an upper
// shelf (its top at y 476) along the right two thirds and a long sideboard
// below (its top at y 668), where the trophies stand.
Canvas room_picture() {
    const int w = 1024, h = 768;
    Canvas c(w, h);
    paint_mask(c, room_box(w, h, 0, 0, w, h), Rgb{0.36f, 0.2f, 0.14f}, Rgb{0.2f, 0.1f, 0.07f});
    // Wall panels.
    for (int i = 0; i < 6; ++i) {
        const int x0 = 170 + i * 142;
        paint_mask(c, room_box(w, h, x0, 90, x0 + 124, 420), Rgb{0.44f, 0.26f, 0.17f}, Rgb{0.3f, 0.16f, 0.1f}, 0.8f);
    }
    // The window with its glow.
    paint_mask(c, blur(room_box(w, h, 560, 60, 760, 300), 18), Rgb{1.0f, 0.8f, 0.5f}, Rgb{0.9f, 0.5f, 0.3f}, 0.45f);
    paint_mask(c, room_box(w, h, 580, 80, 740, 280), Rgb{0.98f, 0.78f, 0.5f}, Rgb{0.86f, 0.48f, 0.34f});
    paint_mask(c, room_box(w, h, 656, 80, 664, 280), Rgb{0.3f, 0.16f, 0.1f}, Rgb{0.3f, 0.16f, 0.1f});
    paint_mask(c, room_box(w, h, 580, 176, 740, 184), Rgb{0.3f, 0.16f, 0.1f}, Rgb{0.3f, 0.16f, 0.1f});
    // The shelf with its shadow and brackets.
    paint_mask(c, blur(room_box(w, h, 250, 482, 960, 500), 6), Rgb{0, 0, 0}, Rgb{0, 0, 0}, 0.5f);
    paint_mask(c, room_box(w, h, 240, 476, 960, 492), Rgb{0.62f, 0.4f, 0.22f}, Rgb{0.4f, 0.24f, 0.12f});
    for (int x : {300, 600, 900})
        paint_mask(c, room_box(w, h, x, 492, x + 14, 540), Rgb{0.4f, 0.24f, 0.12f}, Rgb{0.26f, 0.14f, 0.07f});
    // The sideboard.
    paint_mask(c, room_box(w, h, 200, 668, 1000, 768), Rgb{0.5f, 0.3f, 0.16f}, Rgb{0.26f, 0.14f, 0.07f});
    paint_mask(c, room_box(w, h, 190, 660, 1010, 672), Rgb{0.7f, 0.46f, 0.26f}, Rgb{0.5f, 0.3f, 0.16f});
    return c;
}

// The shop panel: a dark wooden board with a gilt edge at the right.
Canvas panel_picture() {
    const int w = 144, h = 620;
    Canvas c(w, h);
    paint_mask(c, rounded_rect_mask(w, h, 0.0f, 10.0f), Rgb{0.32f, 0.18f, 0.1f}, Rgb{0.18f, 0.09f, 0.05f});
    paint_mask(c, room_box(w, h, w - 6, 0, w, h), Rgb{0.96f, 0.8f, 0.4f}, Rgb{0.7f, 0.5f, 0.2f});
    for (int slot = 0; slot < 4; ++slot) {
        const int y0 = 124 + slot * 120;
        paint_mask(c, rounded_rect_mask(112, 108, 0.0f, 8.0f), Rgb{0.44f, 0.28f, 0.16f}, Rgb{0.3f, 0.18f, 0.1f},
                   0.9f, 16, y0);
    }
    return c;
}

// The toggle's tab: an arrow pointing out of the panel (show) or back
// into it (hide), lighter when hovered or pressed.
Canvas toggle_picture(bool show, int state) {
    const int w = 32, h = 96;
    Canvas c(w, h);
    const float light = state == 0 ? 1.0f : (state == 1 ? 1.25f : 0.85f);
    paint_mask(c, rounded_rect_mask(w, h, 0.0f, 8.0f), shade_of(Rgb{0.46f, 0.28f, 0.14f}, light),
               shade_of(Rgb{0.28f, 0.16f, 0.08f}, light));
    const Mask arrow = supersampled(w, h, [&](float px, float py) {
        const float x = show ? px : float(w) - px;
        const float t = (x - 9.0f) / 14.0f;
        return t >= 0.0f && t <= 1.0f && std::fabs(py - float(h) / 2.0f) <= (1.0f - t) * 14.0f;
    });
    paint_mask(c, arrow, shade_of(Rgb{1.0f, 0.86f, 0.45f}, light), shade_of(Rgb{0.76f, 0.54f, 0.22f}, light));
    return c;
}

void room_write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The room's pictures and sounds (without the trophies).
void write_room_look(const fs::path& data) {
    const fs::path folder = data / "gui" / "trophy";
    const fs::path sounds = data / "sound" / "game" / "TrophyScreen";
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::create_directories(sounds, ec);
    if (ec) throw std::runtime_error("cannot create " + sounds.string() + ": " + ec.message());
    const Canvas room = room_picture();
    write_picture((folder / "room.png").string(), room.width, room.height, room.argb());
    const Canvas panel = panel_picture();
    write_picture((folder / "buy_interface.png").string(), panel.width, panel.height, panel.argb());
    const char* const states[] = {"normal", "active", "selected"};
    for (int state = 0; state < 3; ++state)
        for (const bool show : {true, false}) {
            const Canvas tab = toggle_picture(show, state);
            const std::string file = std::string(show ? "toggle_show_" : "toggle_hide_") + states[state] + ".png";
            write_picture((folder / file).string(), tab.width, tab.height, tab.argb());
        }
    // A rising chime over a trophy, a sparkling arpeggio as one appears,
    // a wooden slide out and back.
    room_write_bytes(sounds / "trophy_by_cursor.wav", wave_of(blip(1175, 1568, 0.12, 0.22)));
    std::vector<std::int16_t> sparkle;
    for (const double f : {1047.0, 1319.0, 1568.0, 2093.0}) {
        const std::vector<std::int16_t> note = blip(f, f, 0.14, 0.3);
        sparkle.insert(sparkle.end(), note.begin(), note.end());
    }
    room_write_bytes(sounds / "trophy_appear_effect.wav", wave_of(sparkle));
    room_write_bytes(sounds / "BuyInterface_start_appear.wav", wave_of(blip(220, 330, 0.3, 0.3)));
    room_write_bytes(sounds / "BuyInterface_start_disappear.wav", wave_of(blip(330, 220, 0.3, 0.3)));
}

}  // namespace

void make_trophies(const std::string& source_folder, const std::string& out_folder) {
    const fs::path source(source_folder);
    const fs::path folder = fs::path(out_folder) / "gui" / "trophy";
    const fs::path recipe = source / "recipes" / "trophies.xml";
    write_room_look(out_folder);
    if (!fs::exists(recipe)) {
        // No trophies to draw: the skin may not sell any.
        check_skin_trophies(source / "common_skin.xml", ArtOutput());
        return;
    }
    const ArtOutput art = make_art(recipe.string(), folder.string());
    // The art step makes the folders of object pictures; trophies have none.
    std::error_code ec;
    for (const char* empty : {"shadows", "Representations/Icons", "Representations/Parts", "Representations"})
        fs::remove(folder / empty, ec);
    fs::create_directories(folder / "icons", ec);
    if (ec) throw std::runtime_error("cannot create " + (folder / "icons").string() + ": " + ec.message());
    for (const auto& [file, picture] : art.pictures) {
        const Canvas icon = fit(canvas_of(picture), 64, 64, 3);
        write_picture((folder / "icons" / file).string(), icon.width, icon.height, icon.argb());
    }
    check_skin_trophies(source / "common_skin.xml", art);
}

}  // namespace game_data
