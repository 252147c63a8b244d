/*
 * Turns a level's marking source into its binary marking file, refusing places that clash, leave
 * their plane or can hide behind the panel. read_level reduces the level file to window
 * rectangles, plane sizes and dynamic object states; make_marking then builds a drawing quad per
 * position with set_picture and apply_drawing and tests it against that shape. The tests share
 * state as they go: used ids, used levels per plane and the boxes of findable positions accepted
 * so far. ObjectsInfo and ArtOutput must be filled beforehand, since picture sizes and pivots come
 * from them. The output is opened after the checks have passed.
 */
#include "tools/make_game_data/marking.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "logic/level_marking.h"
#include "tovik/file_stream.h"

namespace game_data {

namespace logic = tovik::game::logic;

namespace {

// What the checks need from a level file. Window and plane numbers in a marking index window_rects
// and planes directly, so both lists keep the file's numbering from 0.
struct LevelShape {
    int windows = 0;
    // Screen rectangle of each window: x, y, width, height.
    std::vector<std::array<float, 4>> window_rects;
    std::vector<std::pair<float, float>> planes;
    // Dynamic object id -> number of states.
    std::map<std::string, int> dyn_states;
    // (plane, level) of every dynamic object state, as the loading numbers
    // them: all states by their level, from 0.
    std::vector<std::pair<int, int>> dyn_levels;
};

// Asks for numbered children (window0, window1, ...) until one is missing, so a gap ends the list:
// with window0 and window2 present, the count is 1. Planes, dynamic objects and their states are
// read the same way.
LevelShape read_level(const std::string& path) {
    const Element root = read_source(path);
    const Element* level = child(root, "level");
    // The code below dereferences level, so it relies on fail not returning.
    if (!level) root.fail("no <level>");
    LevelShape shape;
    while (const Element* w = child(*level, "window" + std::to_string(shape.windows))) {
        if (!w->has("position") || !w->has("dimensions")) w->fail("a window needs position and dimensions");
        std::array<float, 4> r{};
        w->pair("position", r[0], r[1]);
        w->pair("dimensions", r[2], r[3]);
        shape.window_rects.push_back(r);
        ++shape.windows;
    }
    for (int n = 0;; ++n) {
        const Element* p = child(*level, "plane" + std::to_string(n));
        if (!p) break;
        float w = 0, h = 0;
        p->pair("dimensions", w, h);
        shape.planes.emplace_back(w, h);
    }
    std::vector<std::pair<int, int>> levels;  // (level, plane) in file order
    for (int n = 0;; ++n) {
        const Element* d = child(*level, "dyn_obj" + std::to_string(n));
        if (!d) break;
        int states = 0;
        while (const Element* s = child(*d, "state" + std::to_string(states))) {
            levels.emplace_back(s->integer("level"), s->integer("plane_index"));
            ++states;
        }
        shape.dyn_states[d->text("id")] = states;
    }
    for (int w = 0; w < std::max(shape.windows, 0); ++w) {
        // Sorts indices so that a state's new number can still be paired with its plane. Equal
        // levels keep their file order: levels 5, 2, 5 are numbered 1, 0, 2. The numbering runs
        // across planes instead of restarting on each.
        std::vector<std::size_t> order(levels.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return levels[a].first < levels[b].first; });
        for (std::size_t i = 0; i < order.size() && w == 0; ++i)
            shape.dyn_levels.emplace_back(levels[order[i]].second, int(i));
    }
    return shape;
}

// The bounding box of an accepted findable position in plane pixels, kept for overlap tests
// against later ones; line is quoted in the error message.
struct Quad {
    int window, plane;
    float x0, y0, x1, y1;
    int line;
};

// Lays an upright picture around its pivot, px and py being fractions of the size. Corners are
// offsets from the pivot, clockwise from the top left: 100 by 40 with pivot 0.5, 0.25 gives (-50,
// -10), (50, -10), (50, 30), (-50, 30). It must run before apply_drawing, whose changes it would
// otherwise overwrite.
void set_picture(logic::ObjDrawingParams& params, float w, float h, float px, float py) {
    params.reset();
    params.m_size = {w, h};
    params.m_pivot = {px, py};
    params.m_corners[0] = {-px * w, -py * h};
    params.m_corners[1] = {(1 - px) * w, -py * h};
    params.m_corners[2] = {(1 - px) * w, (1 - py) * h};
    params.m_corners[3] = {-px * w, (1 - py) * h};
}

// The drawing attributes of a position (or, for all its positions, of its
// place): "angle" (degrees) and "scale" turn and size the quad about the
// pivot, "corners" gives a free quad ("x;y x;y x;y x;y" from the point,
// top-left first, clockwise), "mirror" ("x", "y" or "xy"), "hue",
// "brightness", and "tint" ("r;g;b") colourises the picture.
void apply_drawing(const Element& place, const Element& source, logic::ObjDrawingParams& params) {
    // An attribute on the position wins over the same one on its place; null means neither has it,
    // and the value already in params stays.
    auto find = [&](const char* name) -> const Element* {
        if (source.has(name)) return &source;
        if (place.has(name)) return &place;
        return nullptr;
    };
    if (const Element* e = find("corners")) {
        std::istringstream in(e->text("corners"));
        std::string item;
        int i = 0;
        // The count is tested before reading, so after four pairs a fifth one is still in the
        // stream for the check below to reject.
        for (; i < 4 && (in >> item); ++i) {
            const std::size_t semi = item.find(';');
            if (semi == std::string::npos) e->fail("\"corners\" takes four x;y pairs");
            params.m_corners[std::size_t(i)] = {std::stof(item.substr(0, semi)), std::stof(item.substr(semi + 1))};
        }
        if (i != 4 || (in >> item)) e->fail("\"corners\" takes four x;y pairs");
    }
    if (const Element* e = find("angle"))
        if (!params.set_angle(e->number("angle") * 3.14159265f / 180.0f)) e->fail("the quad cannot turn so");
    if (const Element* e = find("scale"))
        if (!params.set_scale(e->number("scale"))) e->fail("the quad cannot be scaled so");
    if (const Element* e = find("mirror")) {
        const std::string m = e->text("mirror");
        if (m != "x" && m != "y" && m != "xy") e->fail("\"mirror\" is x, y or xy");
        params.m_mirror_x = m.find('x') != std::string::npos;
        params.m_mirror_y = m.find('y') != std::string::npos;
    }
    if (const Element* e = find("hue")) params.m_hue = e->number("hue");
    if (const Element* e = find("brightness")) params.m_brightness = e->number("brightness");
    if (const Element* e = find("tint")) {
        std::istringstream in(e->text("tint"));
        std::string part;
        int i = 0;
        for (; i < 3 && std::getline(in, part, ';'); ++i) params.m_tint[std::size_t(i)] = float(std::stoi(part));
        if (i != 3) e->fail("\"tint\" is r;g;b");
        params.m_colorize = true;
    }
}

// Splits at whitespace. Repeated keys collapse and empty text gives an empty set: "b a b" yields a
// and b.
std::set<std::string> split_keys(const std::string& text) {
    std::set<std::string> keys;
    std::istringstream in(text);
    for (std::string k; in >> k;) keys.insert(k);
    return keys;
}

}  // namespace

// Gathers one rectangle per positioned interface node across the skins, so that a place must avoid
// the panel wherever a language puts it.
std::vector<ScreenRect> covered_by_interface(const std::string& data_folder, int panel_width, int panel_height) {
    std::vector<ScreenRect> covered;
    std::vector<std::filesystem::path> skins;
    for (const auto& entry : std::filesystem::directory_iterator(data_folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("skin_", 0) == 0 && entry.path().extension() == ".xml") skins.push_back(entry.path());
    }
    // Directory iteration has no fixed order; sorting keeps the rectangles, and so the first clash
    // reported, the same from run to run.
    std::sort(skins.begin(), skins.end());
    for (const auto& file : skins) {
        // A skin may give one node in several pieces.
        const Element top = read_source(file.string());
        for (const Element& game : top.children) {
            const Element* interface = game.name == "game" ? child(game, "interface") : nullptr;
            if (!interface || !interface->has("position")) continue;
            ScreenRect r;
            interface->pair("position", r.x0, r.y0);
            r.x1 = r.x0 + float(panel_width);
            r.y1 = r.y0 + float(panel_height);
            covered.push_back(r);
        }
    }
    return covered;
}

// Scrolling moves the plane left and up, so the place sweeps from its fully scrolled to its
// unscrolled position. That sweep is clipped to the window and compared with the covered
// rectangle. With a window at 0, 800 wide, over a plane 1000 wide, a place from 900 to 950 sweeps
// 700 to 950, clipped to 700 to 800. Merely touching the panel's edge does not count.
bool can_lie_under(const ScreenRect& place, float window_x, float window_y, float window_w, float window_h,
                   float plane_w, float plane_h, const ScreenRect& covered) {
    // A plane wider (taller) than its window scrolls by 0 to the difference.
    const float scroll_x = std::max(0.0f, plane_w - window_w), scroll_y = std::max(0.0f, plane_h - window_h);
    const float x0 = std::max(window_x, window_x + place.x0 - scroll_x), x1 = std::min(window_x + window_w, window_x + place.x1);
    const float y0 = std::max(window_y, window_y + place.y0 - scroll_y), y1 = std::min(window_y + window_h, window_y + place.y1);
    return x0 < x1 && y0 < y1 && x0 < covered.x1 && covered.x0 < x1 && y0 < covered.y1 && covered.y0 < y1;
}

// Works through the places in source order and stops at the first broken rule. levels and quads
// outlive the loop over places, so clashes between two places are found as well as those within
// one.
void make_marking(const std::string& marking_source, const std::string& level_path, const std::string& out_level_path,
                  const ObjectsInfo& objects, const ArtOutput& art, const std::vector<ScreenRect>& covered) {
    const LevelShape shape = read_level(level_path + ".xml");
    const Element top = read_source(marking_source);
    if (top.name != "marking") top.fail("the marking's top element is <marking>");

    std::vector<logic::Place> places;
    std::set<int> ids;
    std::map<std::pair<int, int>, int> levels;  // (plane, level) -> line
    for (const auto& pl : shape.dyn_levels) levels[pl] = 0;
    std::vector<Quad> quads;

    for (const Element& e : top.children) {
        if (e.name != "place") e.fail("unknown element");
        e.allow({"id", "object", "keys", "dyn_obj", "shadow", "shadow_offset", "light", "score_group", "window", "plane",
                 "point", "level", "visible", "angle", "scale", "corners", "mirror", "hue", "brightness", "tint"});
        logic::Place place;
        place.m_id = e.integer("id");
        if (place.m_id < 0 || !ids.insert(place.m_id).second) e.fail("the place id is negative or used twice");
        place.m_obj_name = e.text("object", "");
        place.m_dyn_obj_id = e.text("dyn_obj", "");
        place.m_placement_flag = e.flag("light", false);
        place.m_placement_value = e.integer("score_group", 0);
        place.m_shadow_name = e.text("shadow", "");
        if (!place.m_shadow_name.empty()) {
            if (!art.shadows.count(place.m_shadow_name)) e.fail("no shadow " + place.m_shadow_name);
            e.pair("shadow_offset", place.m_shadow_offset.x, place.m_shadow_offset.y);
        }
        const std::set<std::string> keys = split_keys(e.text("keys", ""));
        for (const std::string& k : keys) place.m_keys.add(k);

        // The picture the place is drawn for and whether it can be found.
        float w = free_place_size, h = free_place_size, px = 0.5f, py = 0.5f;
        bool findable = true;
        // A named object fixes the picture: its first presentation gives the size, and its pivot
        // in pixels becomes a fraction, so 30 of a width of 120 is 0.25. A free place keeps the
        // default square with a centred pivot, and its keys must fit a randomable object.
        if (!place.m_obj_name.empty()) {
            auto it = objects.objects.find(place.m_obj_name);
            if (it == objects.objects.end()) e.fail("no object " + place.m_obj_name);
            const PresentationInfo& p = objects.presentations.at(it->second.presentations.front());
            const PictureInfo& picture = art.pictures.at(p.file);
            w = float(picture.width);
            h = float(picture.height);
            px = p.jx / w;
            py = p.jy / h;
            findable = p.takeable;
            if (!keys.empty()) e.fail("a pre-marked place takes no keys");
        } else if (!objects.keys_fit(keys)) {
            e.fail("no randomable object carries the keys \"" + e.text("keys", "") + "\"");
        }

        // Positions: the place's own attributes, or one <position> each.
        std::vector<const Element*> sources;
        if (e.has("point")) sources.push_back(&e);
        for (const Element& c : e.children) {
            if (c.name != "position") c.fail("unknown element");
            c.allow({"window", "plane", "point", "level", "visible", "angle", "scale", "corners", "mirror", "hue",
                     "brightness", "tint"});
            sources.push_back(&c);
        }
        if (sources.empty()) e.fail("the place has no position");
        if (!place.m_dyn_obj_id.empty()) {
            auto d = shape.dyn_states.find(place.m_dyn_obj_id);
            if (d == shape.dyn_states.end()) e.fail("the level has no dynamic object " + place.m_dyn_obj_id);
            if (int(sources.size()) != d->second) e.fail("a place on a dynamic object has one position per state");
            if (place.m_obj_name.empty() || findable)
                e.fail("a place on a dynamic object holds decoration: a pre-marked object that cannot be taken");
        }
        for (const Element* s : sources) {
            logic::Position pos;
            pos.m_window = s->integer("window", 0);
            // An omitted plane falls back to the place's own and then to 0, whereas an omitted
            // window means 0.
            pos.m_plane = s->integer("plane", e.integer("plane", 0));
            s->pair("point", pos.m_point.x, pos.m_point.y);
            pos.m_level = s->integer("level");
            pos.m_visible = s->flag("visible", true);
            if (pos.m_window < 0 || pos.m_window >= shape.windows) s->fail("no such window");
            if (pos.m_plane < 0 || pos.m_plane >= int(shape.planes.size())) s->fail("no such plane");
            // The map spans windows, so a (plane, level) pair can be used once in the whole level.
            // emplace leaves an existing entry alone and returns false in second, which marks the
            // clash.
            if (!levels.emplace(std::make_pair(pos.m_plane, pos.m_level), s->line).second)
                s->fail("the level " + std::to_string(pos.m_level) + " is used twice on plane " +
                        std::to_string(pos.m_plane));
            set_picture(pos.m_params, w, h, px, py);
            apply_drawing(e, *s, pos.m_params);
            // Hidden positions and decoration skip this block and never enter quads, so they
            // neither fail these tests nor stand in the way of later places.
            if (findable && pos.m_visible) {
                const auto& c = pos.m_params.m_corners;
                // A turned or free quad has no fixed extreme corner, so the box is taken over the
                // four of them. Adding the point gives plane pixels: point 100 with offsets -56 to
                // 56 covers 44 to 156.
                const float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
                const float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
                const Quad q{pos.m_window, pos.m_plane, pos.m_point.x + x0, pos.m_point.y + y0,
                             pos.m_point.x + x1, pos.m_point.y + y1, s->line};
                const auto& [pw, ph] = shape.planes[std::size_t(pos.m_plane)];
                if (q.x0 < 0 || q.y0 < 0 || q.x1 > pw || q.y1 > ph) s->fail("the place reaches out of its plane");
                // A free place takes any randomable object carrying its keys:
                // the largest of them must stay inside the plane too.
                if (place.m_obj_name.empty()) {
                    // The four values are used as distances left, above, right and below the
                    // pivot. With 30, 10, 50, 40 the picture becomes 80 by 50 with pivot 0.375,
                    // 0.2, which gives back offsets of -30 to 50 and -10 to 40. The max with 1
                    // avoids a division by zero.
                    const std::array<float, 4> r = objects.reach(keys, [&art](const std::string& file) {
                        const PictureInfo& picture = art.pictures.at(file);
                        return std::make_pair(float(picture.width), float(picture.height));
                    });
                    logic::ObjDrawingParams widest;
                    set_picture(widest, r[0] + r[2], r[1] + r[3], r[0] / std::max(r[0] + r[2], 1.0f),
                                r[1] / std::max(r[1] + r[3], 1.0f));
                    apply_drawing(e, *s, widest);
                    const auto& wc = widest.m_corners;
                    const float top = pos.m_point.y + std::min({wc[0].y, wc[1].y, wc[2].y, wc[3].y});
                    const float bottom = pos.m_point.y + std::max({wc[0].y, wc[1].y, wc[2].y, wc[3].y});
                    const float left = pos.m_point.x + std::min({wc[0].x, wc[1].x, wc[2].x, wc[3].x});
                    const float right = pos.m_point.x + std::max({wc[0].x, wc[1].x, wc[2].x, wc[3].x});
                    if (left < 0 || top < 0 || right > pw || bottom > ph)
                        s->fail("a randomable object the place takes reaches out of its plane (by " +
                                std::to_string(int(std::ceil(std::max({-left, -top, right - pw, bottom - ph})))) +
                                " pixels)");
                }
                const auto& wr = shape.window_rects[std::size_t(pos.m_window)];
                for (const ScreenRect& c : covered)
                    if (can_lie_under({q.x0, q.y0, q.x1, q.y1}, wr[0], wr[1], wr[2], wr[3], pw, ph, c))
                        s->fail("the findable place can lie under the play's panel (from y " +
                                std::to_string(int(c.y0)) + " of the screen)");
                // Boxes are compared, not the exact quads, and just within one window and plane;
                // touching edges pass. Earlier positions of the same place are in quads too, so
                // they may not overlap either.
                for (const Quad& o : quads)
                    if (o.window == q.window && o.plane == q.plane && q.x0 < o.x1 && o.x0 < q.x1 && q.y0 < o.y1 &&
                        o.y0 < q.y1)
                        s->fail("the place overlaps the findable place of line " + std::to_string(o.line));
                quads.push_back(q);
            }
            place.m_positions.push_back(pos);
        }
        places.push_back(place);
    }
    // Passing this also means that ids is not empty, which rbegin below needs.
    if (places.size() < 25 || places.size() > 40) top.fail("a level has 25 to 40 places");

    // The id counter is moved on until it exceeds the highest id used, so that with 31 as the
    // highest a new place would not repeat a source id.
    logic::LevelMarking marking;
    marking.set_places(places);
    while (marking.next_place_id() <= *ids.rbegin()) marking.new_place_id();
    tovik::io::OFStream out;
    tovik::io::open_creating_directories(out, out_level_path + ".dat");
    if (!out.is_open()) throw std::runtime_error("cannot write " + out_level_path + ".dat");
    marking.write_marking(out);
    // The state is tested again after closing, so an error met while closing is caught too.
    out.close();
    if (out.fail()) throw std::runtime_error("cannot write " + out_level_path + ".dat");
}

}  // namespace game_data
