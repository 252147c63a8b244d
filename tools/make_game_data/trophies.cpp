#include "tools/make_game_data/trophies.h"

#include <filesystem>
#include <stdexcept>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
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

}  // namespace

void make_trophies(const std::string& source_folder, const std::string& out_folder) {
    const fs::path source(source_folder);
    const fs::path folder = fs::path(out_folder) / "gui" / "trophy";
    const fs::path recipe = source / "recipes" / "trophies.xml";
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
