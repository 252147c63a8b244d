/*
 * Makes the cursors, the loading screen's animated strips and its two fonts in the generated data
 * folder. make_interface_art runs the steps in turn. The cursors and strips come from recipes
 * through make_art and are checked against what uses them, the game's cursor names and the skin's
 * animation nodes, so a mismatch stops the generation. The fonts need no recipe and are always
 * written.
 */
#include "tools/make_game_data/interface_art.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "logic/cursor_kinds.h"
#include "tools/make_game_data/art.h"
#include "tools/make_game_data/coin.h"
#include "tools/make_game_data/image_font.h"
#include "tools/make_game_data/source_file.h"

namespace fs = std::filesystem;

namespace game_data {

namespace {

// make_art also makes the folders of shadows and representations, which
// the interface's pictures do not have.
void remove_empty_art_folders(const fs::path& folder) {
    // The order matters: Representations can only be empty once Icons and Parts are gone. Folders
    // that are missing or hold files are left alone, and errors are ignored.
    std::error_code ec;
    for (const char* sub : {"shadows", "Representations/Icons", "Representations/Parts", "Representations"})
        if (fs::is_directory(folder / sub, ec) && fs::is_empty(folder / sub, ec)) fs::remove(folder / sub, ec);
}

void make_cursors(const fs::path& source, const fs::path& out) {
    if (!fs::exists(source / "recipes/cursors.xml")) return;
    const fs::path folder = out / "gui/cursors";
    const ArtOutput art = make_art((source / "recipes/cursors.xml").string(), folder.string());
    remove_empty_art_folders(folder);
    // Every cursor name the game knows needs a picture, and the first one without stops the
    // generation.
    for (const char* name : tovik::game::logic::cursor_kind::names)
        if (!art.pictures.count(std::string(name) + ".png"))
            throw std::runtime_error("recipes/cursors.xml: no picture " + std::string(name) + ".png");
}

// Every animation node of the loading screen names a strip that was made,
// with its number of frames.
void make_loading_animations(const fs::path& source, const fs::path& out) {
    if (!fs::exists(source / "recipes/loading.xml")) return;
    const fs::path folder = out / "gui/screens/loading";
    const ArtOutput art = make_art((source / "recipes/loading.xml").string(), folder.string());
    remove_empty_art_folders(folder);
    const fs::path skin = source / "skin_en.xml";
    if (!fs::exists(skin)) return;
    const Element menu = read_source(skin.string());
    for (const Element& node : menu.children) {
        if (node.name != "TessellonLoading") continue;
        // Counts up from animation0 and ends at the first number without a node, so nodes after a
        // gap are not looked at. With 0, 1 and 3 present, only 0 and 1 are handled.
        for (int i = 0;; ++i) {
            // Only a child with a "position" counts, and of several with the same name the last is
            // taken.
            const Element* animation = nullptr;
            for (const Element& child : node.children)
                if (child.name == "animation" + std::to_string(i) && child.has("position")) animation = &child;
            if (!animation) break;
            const auto made = art.pictures.find("animation" + std::to_string(i) + ".png");
            // fail has to leave the function, because the next line already uses the picture
            // found.
            if (made == art.pictures.end()) animation->fail("recipes/loading.xml makes no picture for it");
            if (animation->integer("num_rows") != made->second.frames)
                animation->fail("\"num_rows\" differs from the strip's " + std::to_string(made->second.frames) +
                                " frames");
            // The screen plays every one, a single frame too.
            write_strip_animation((folder / made->first).string(), made->second.width, made->second.height,
                                  made->second.frames);
        }
    }
}

std::string channel(float value) {
    char text[32];
    // Three decimals, so 0.92 becomes "0.920".
    std::snprintf(text, sizeof text, "%.3f", double(value));
    return text;
}

}  // namespace

// Fills in a look for DejaVu Sans Bold with a tint and a shadow, then hands it to the overload
// that does the work.
void write_image_font(const std::string& folder, const std::string& name, int pixels, float red, float green,
                      float blue) {
    ImageFontLook look;
    look.face = "DejaVu Sans";
    // FreeType sizes are points at 96 dots an inch: 3/4 of the pixels.
    look.points = pixels * 3 / 4;
    look.bold = true;
    look.size = pixels;
    // The atlas is named after the font, so several fonts can share one folder.
    look.atlas_file = name + "_atlas.png";
    look.heading = "Made by make_game_data from DejaVu Sans Bold.";
    look.spacing = 1;
    // The glyphs in the atlas are white, so multiplying them gives exactly the colour asked for.
    // The shadow is a second layer made from Main, black at 0.6 opacity, with its own offset and a
    // base order of -1.
    look.more = "LayerSetColorMult Main (" + channel(red) + " " + channel(green) + " " + channel(blue) + " 1);\n"
                "CreateLayerFrom Shadow Main; LayerSetOffset Shadow (1 2);\n"
                "LayerSetColorMult Shadow (0 0 0 0.6); LayerSetBaseOrder Shadow -1;\n";
    write_image_font(folder, name, look);
}

void make_interface_art(const std::string& source_folder, const std::string& out_folder) {
    const fs::path source(source_folder);
    const fs::path out(out_folder);
    make_cursors(source, out);
    make_loading_animations(source, out);
    // The loading screen's title and percentage: parchment before the sweep,
    // amber behind it.
    write_image_font((out / "fonts").string(), "loading", 28, 0.92f, 0.87f, 0.76f);
    // Same face and size as the font above, so the glyphs have equal widths and the two colours
    // line up letter by letter.
    write_image_font((out / "fonts").string(), "loading_progress", 28, 1.0f, 0.72f, 0.22f);
}

}  // namespace game_data
