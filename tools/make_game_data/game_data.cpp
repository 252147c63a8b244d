/*
 * Builds the game's data folder from a source folder of text files and recipes. generate empties
 * the output, copies the text files, makes the object pictures, and then uses the picture details
 * it got back to check the object files and to make the masks and level markings; the remaining
 * art and music follow. The order matters, as later steps read what earlier ones returned or
 * wrote. Problems are reported by exceptions, which can leave a partly filled output. A marker
 * file in the output lets the next run empty it, and guards other folders from being emptied.
 */
#include "tools/make_game_data/game_data.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "tools/make_game_data/app_look.h"
#include "tools/make_game_data/art.h"
#include "tools/make_game_data/coin.h"
#include "tools/make_game_data/effects_art.h"
#include "tools/make_game_data/hud_art.h"
#include "tools/make_game_data/lighting_art.h"
#include "tools/make_game_data/interface_art.h"
#include "tools/make_game_data/controls.h"
#include "tools/make_game_data/marking.h"
#include "tools/make_game_data/story_art.h"
#include "tools/make_game_data/masks.h"
#include "tools/make_game_data/campaign_art.h"
#include "tools/make_game_data/menu_look.h"
#include "tools/make_game_data/painter_art.h"
#include "tools/make_game_data/mini_game_art.h"
#include "tools/make_game_data/shifter_art.h"
#include "tools/make_game_data/gears_art.h"
#include "tools/make_game_data/puzzle_art.h"
#include "tools/make_game_data/play_field_look.h"
#include "tools/make_game_data/music.h"
#include "tools/make_game_data/objects_info.h"
#include "tools/make_game_data/source_file.h"
#include "tools/make_game_data/trophies.h"

namespace fs = std::filesystem;

namespace game_data {

namespace {

// The marker that tells a folder made by this tool, which it may empty.
constexpr const char* marker_name = ".made_by_make_game_data";

// Leaves an existing folder empty but for the marker, or makes a new one. Anything else at that
// path is refused: a folder with contents but no marker, or a plain file, which does not count as
// empty. If looking for the marker or for contents fails, the answer is taken as no, which also
// leads to refusal.
void prepare_output(const std::string& out) {
    std::error_code ec;
    if (fs::exists(out, ec)) {
        const bool ours = fs::exists(fs::path(out) / marker_name, ec);
        const bool empty = fs::is_directory(out, ec) && fs::is_empty(out, ec);
        if (!ours && !empty) throw std::runtime_error(out + " exists and was not made by make_game_data");
        fs::remove_all(out, ec);
        if (ec) throw std::runtime_error("cannot empty " + out + ": " + ec.message());
    }
    fs::create_directories(out, ec);
    if (ec) throw std::runtime_error("cannot create " + out + ": " + ec.message());
    // Written before any content, so that a run that stops halfway leaves a folder the next run
    // may still empty.
    std::ofstream(fs::path(out) / marker_name, std::ios::binary) << "";
}

// Every file below `source` except the recipes and the configuration files
// (which go beside the program, not into its data folder), in name order.
std::vector<fs::path> text_files(const fs::path& source) {
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), source);
        // Only the first part of the relative path is compared, so "config/a.xml" is skipped while
        // "logic/config/a.xml" is kept.
        if (*rel.begin() == "recipes" || *rel.begin() == "config") {
            // Without this the iterator would still descend into the skipped folder and visit
            // everything in it.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files.push_back(rel);
    }
    // Directory iteration has no fixed order; sorting makes the copying, and the first error met,
    // the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

void copy_text_files(const fs::path& source, const fs::path& out) {
    for (const fs::path& rel : text_files(source)) {
        const std::string ext = rel.extension().string();
        for (const char* binary : {".png", ".jpg", ".jpeg", ".dat", ".wav", ".ogg", ".pak", ".tga", ".gif"})
            if (ext == binary)
                throw std::runtime_error((source / rel).string() + ": binary files are generated, not kept in data/");
        // The list holds files only, so their folders have to be made here.
        fs::create_directories((out / rel).parent_path());
        fs::copy_file(source / rel, out / rel, fs::copy_options::overwrite_existing);
    }
}

// Visits an element before its children, at any depth.
void walk(const Element& e, const std::function<void(const Element&)>& visit) {
    visit(e);
    for (const Element& child : e.children) walk(child, visit);
}

// The common skin's visibility threshold of object pictures.
float visible_alpha(const fs::path& source) {
    const Element menu = read_source((source / "common_skin.xml").string());
    // A value outside the valid range stands for not found, so a wrong root element, a missing
    // attribute and a bad number all end in the one check below. If several game elements carry
    // the attribute, the last one counts.
    float threshold = -1;
    if (menu.name == "menu")
        for (const Element& game : menu.children)
            if (game.name == "game" && game.has("visible_pixel_alpha")) threshold = game.number("visible_pixel_alpha");
    if (threshold < 0 || threshold > 255) menu.fail("no menu/game@visible_pixel_alpha between 0 and 255");
    return threshold;
}

// The object files name only pictures that exist, with their frame counts,
// and place each junction point on a visible pixel.
void check_presentations(const std::vector<fs::path>& files, const ArtOutput& art, float threshold,
                         const std::map<std::string, float>& scalings) {
    std::string faults;  // every fault at once, one per line
    for (const fs::path& file : files) {
        // An object file that does not exist is passed over, not reported.
        if (!fs::exists(file)) continue;
        // Reading happens outside the try block below, so a SourceError thrown here is not
        // collected but ends the whole check at once.
        const Element top = read_source(file.string());
        walk(top, [&](const Element& e) {
          // Caught for each element, so a fault skips only the rest of that element's checks; the
          // walk goes on with its children and the following elements.
          try {
            // A dark level's darkness picture is the lighting art's, not an
            // object picture.
            if (!e.has("file_name") || e.name == "darkening") return;
            const std::string name = e.text("file_name");
            // Shadows have their own table of pictures, and only their existence is checked, not
            // frame counts or junction points.
            const bool shadow = file.filename() == "shadows.xml";
            const auto& table = shadow ? art.shadows : art.pictures;
            auto it = table.find(name);
            if (it == table.end()) e.fail("no picture " + name + " is made by the art recipe");
            const PictureInfo& p = it->second;
            // An element without the attribute counts as having one row, so a picture with several
            // frames must state its number.
            if (!shadow && e.integer("num_rows", 1) != p.frames)
                e.fail("\"num_rows\" differs from the picture's " + std::to_string(p.frames) + " frames");
            if (shadow || !e.has("junction_point")) return;
            float x = 0, y = 0;
            e.pair("junction_point", x, y);
            // The scaled point is the one tested. With a scale of 0.5, the point (31, 20) becomes
            // (15.5, 10) and lands on pixel (15, 10).
            if (auto s = scalings.find(name); s != scalings.end()) {
                x *= s->second;
                y *= s->second;
            }
            const int ix = int(x), iy = int(y);
            // This has to come before the pixel lookup, which would otherwise index outside the
            // frame.
            if (ix < 0 || iy < 0 || ix >= p.width || iy >= p.height)
                e.fail("the junction point lies outside the picture");
            // The frame is stored row by row with alpha in the top 8 bits. In a picture 40 wide,
            // pixel (15, 10) is entry 415, and a value of 0xC0FF8040 has alpha 192. An alpha equal
            // to the threshold still counts as visible.
            const std::uint32_t alpha = p.first_frame[std::size_t(iy) * p.width + ix] >> 24;
            if (float(alpha) < threshold) e.fail("the junction point lies on an invisible pixel of " + name);
          } catch (const SourceError& fault) {
            faults += std::string(faults.empty() ? "" : "\n") + fault.what();
          }
        });
    }
    if (!faults.empty()) throw std::runtime_error(faults);
}

}  // namespace

// Replaces the folder `copy` with a copy of a generated folder. The marker in `out` is checked
// first, so a wrong `out` is refused before anything in `copy` is removed.
void copy_generated(const std::string& out, const std::string& copy) {
    if (!fs::exists(fs::path(out) / marker_name)) throw std::runtime_error(out + " was not made by make_game_data");
    prepare_output(copy);
    std::error_code ec;
    // Overwriting must be allowed because prepare_output has just put a marker into `copy`, and
    // `out` brings its own. The copy therefore carries the marker too and can be replaced again
    // later.
    fs::copy(out, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) throw std::runtime_error("cannot copy " + out + " to " + copy + ": " + ec.message());
}

void generate(const std::string& source_folder, const std::string& out_folder) {
    const fs::path source(source_folder);
    const fs::path out(out_folder);
    // Checked before the output is emptied, so a mistyped source folder does not cost the previous
    // result.
    if (!fs::is_directory(source)) throw std::runtime_error(source_folder + " is not a folder");
    prepare_output(out_folder);
    copy_text_files(source, out);

    const ArtOutput art = make_art((source / "recipes/art.xml").string(), (out / "gui/objects").string());

    std::vector<fs::path> object_files{source / "logic/objects/Static.xml", source / "logic/objects/Animated.xml",
                                       source / "logic/objects/Compound.xml",
                                       source / "gui/objects/shadows/shadows.xml"};
    if (fs::is_directory(source / "logic/levels"))
        for (const auto& entry : fs::directory_iterator(source / "logic/levels"))
            if (entry.path().extension() == ".xml") object_files.push_back(entry.path());
    // Gives the collected faults a fixed order, whatever order the level files were listed in.
    std::sort(object_files.begin(), object_files.end());
    const std::map<std::string, float> scalings =
        make_scalings((source / "recipes/scalings.xml").string(), (out / "logic/objects/scalings.dat").string(), art);
    // The same threshold goes to the junction point check and to the masks, so both agree on which
    // pixels are visible.
    const float threshold = visible_alpha(source);
    check_presentations(object_files, art, threshold, scalings);
    make_masks((source / "recipes/masks.xml").string(), (out / "logic/objects/mask_data.dat").string(), art,
               threshold);

    // The markings, one per marking source, checked against the objects.
    ObjectsInfo objects;
    // The objects shared by all levels are read once here; each level adds its own to a copy
    // below.
    objects.read_object_files((source / "logic/objects").string());
    // No findable place lies under the play's panel, as the skins written
    // above place it.
    const std::vector<ScreenRect> covered = covered_by_interface(out.string(), panel_width, panel_height);
    // The levels behind story dialogs have theirs in recipes/dialogs.
    std::vector<fs::path> markings;
    for (const fs::path& folder : {source / "recipes", source / "recipes/dialogs"}) {
        // Either folder may be missing; it then adds no markings.
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const std::string suffix = "_marking.xml";
            // The name must be longer than the suffix, so a file called just "_marking.xml", which
            // would give an empty level name, is not taken.
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                markings.push_back(entry.path());
        }
    }
    std::sort(markings.begin(), markings.end());
    for (const fs::path& marking : markings) {
        const std::string file = marking.filename().string();
        // Keeps the dialogs folder in the level's path: recipes/dialogs/intro_marking.xml belongs
        // to the level dialogs/intro, and recipes/intro_marking.xml to the level intro.
        const std::string subfolder = marking.parent_path().filename() == "dialogs" ? "dialogs/" : "";
        const std::string level =
            subfolder + file.substr(0, file.size() - std::string("_marking.xml").size());
        // A fresh copy for each level keeps one level's objects out of the next. It also means
        // junction points are scaled once: on a shared set, a scale of 0.5 would have become 0.25
        // by the second level.
        ObjectsInfo level_objects = objects;
        level_objects.read_level_objects((source / "logic/levels" / level).string());
        for (auto& [name, p] : level_objects.presentations)
            if (auto s = scalings.find(name); s != scalings.end()) {
                p.jx *= s->second;
                p.jy *= s->second;
            }
        make_marking(marking.string(), (source / "logic/levels" / level).string(),
                     (out / "logic/levels" / level).string(), level_objects, art, covered);
    }
    // The art the other recipes describe comes after the objects' checks,
    // which need only the objects' pictures.
    make_interface_art(source_folder, out_folder);
    make_trophies(source_folder, out_folder);

    // The art that no source file describes comes last: a malformed source
    // stops the step before any of it is made.
    write_music_tracks((out / "music").string());
    write_coin((out / "gui/images").string());
    write_menu_look(out.string());
    write_campaign_art(out.string());
    write_app_look(out.string());
    write_story_art(out.string());
    make_control_pictures((out / "gui/controls").string());
    write_effects_art(out.string());
    write_play_field_look(out.string());
    write_hud_art(out.string());
    write_lighting_art(out.string());
    write_mini_game_art(out.string());
    write_shifter_art(out.string());
    write_puzzle_art(out.string());
    write_painter_art(out.string());
    write_gears_art(out.string());
}

}  // namespace game_data
