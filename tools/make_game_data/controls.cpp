#include "tools/make_game_data/controls.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"

namespace game_data {

namespace {

// The sizes the skins lay the controls out with.
constexpr int track_w = 36, track_h = 14;   // three 12-pixel slices
constexpr int thumb_w = 22, thumb_h = 30;
constexpr int list_w = 320, list_h = 220;
constexpr int bar_w = 18;                   // the scroll bar is as tall as the list
constexpr int bar_thumb_h = 36;
constexpr int arrow_h = 18;
constexpr int check_size = 24;

constexpr Rgb rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

const Rgb wood_dark = rgb(74, 46, 24);
const Rgb wood = rgb(128, 84, 44);
const Rgb amber = rgb(214, 150, 52);
const Rgb amber_light = rgb(246, 200, 110);
const Rgb parchment = rgb(250, 238, 208);
const Rgb parchment_dark = rgb(226, 204, 160);
const Rgb glow = rgb(255, 226, 150);

// Coverage of a rounded rectangle (x0, y0)-(x1, y1) with corner radius r,
// from the signed distance at each pixel centre.
Mask rounded_box(int w, int h, float x0, float y0, float x1, float y1, float r) {
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float cx = std::clamp(px, x0 + r, x1 - r);
            const float cy = std::clamp(py, y0 + r, y1 - r);
            const float d = std::hypot(px - cx, py - cy) - r;
            m(x, y) = std::clamp(0.5f - d, 0.0f, 1.0f);
        }
    return m;
}

// Coverage of a triangle, by supersampling each pixel 4 x 4.
Mask triangle(int w, int h, float ax, float ay, float bx, float by, float cx, float cy) {
    auto edge = [](float x0, float y0, float x1, float y1, float px, float py) {
        return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    const float area = edge(ax, ay, bx, by, cx, cy);
    return supersampled(w, h, [&](float px, float py) {
        const float e0 = edge(ax, ay, bx, by, px, py) * area;
        const float e1 = edge(bx, by, cx, cy, px, py) * area;
        const float e2 = edge(cx, cy, ax, ay, px, py) * area;
        return e0 >= 0 && e1 >= 0 && e2 >= 0;
    });
}

// The mask laid over the canvas in one flat colour.
void fill_mask(Canvas& c, const Mask& m, const Rgb& colour, float opacity = 1.0f) {
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) c.blend(x, y, colour, m.at(x, y) * opacity);
}

// A purely vertical gradient over the mask's rows (so that columns repeat).
void fill_gradient(Canvas& c, const Mask& m, const Rgb& top, const Rgb& bottom) {
    for (int y = 0; y < m.height; ++y) {
        const Rgb colour = mix(top, bottom, m.height > 1 ? float(y) / float(m.height - 1) : 0.0f);
        for (int x = 0; x < m.width; ++x) c.blend(x, y, colour, m.at(x, y));
    }
}

// A bevelled rounded plate: dark rim, gradient face, a light line along the
// top edge.
Canvas plate(int w, int h, float radius, const Rgb& top, const Rgb& bottom, const Rgb& rim) {
    Canvas c(w, h);
    fill_mask(c, rounded_box(w, h, 0, 0, float(w), float(h), radius), rim);
    const Mask face = rounded_box(w, h, 1.5f, 1.5f, w - 1.5f, h - 1.5f, std::max(radius - 1.5f, 0.5f));
    paint_mask(c, face, top, bottom);
    Mask shine(w, h);
    for (int x = 0; x < w; ++x) shine(x, 2) = face.at(x, 2) * face.at(x, 3);
    fill_mask(c, shine, rgb(255, 255, 255), 0.45f);
    return c;
}

Canvas slider_track() {
    // The groove: a dark rounded bar with a lighter floor; the middle slice
    // is the same in every column, so it repeats without a seam.
    Canvas c(track_w, track_h);
    fill_mask(c, rounded_box(track_w, track_h, 0, 2, float(track_w), float(track_h - 2), 5.0f), wood_dark);
    fill_gradient(c, rounded_box(track_w, track_h, 1.5f, 3.5f, track_w - 1.5f, track_h - 3.5f, 3.5f), rgb(60, 36, 18),
                  rgb(150, 104, 56));
    return c;
}

Canvas slider_thumb() {
    Canvas c = plate(thumb_w, thumb_h, 6.0f, amber_light, amber, wood_dark);
    // Three grip lines across the middle.
    Mask grip(thumb_w, thumb_h);
    for (int line = -1; line <= 1; ++line)
        for (int x = 6; x < thumb_w - 6; ++x) grip(x, thumb_h / 2 + line * 4) = 1.0f;
    fill_mask(c, grip, wood, 0.8f);
    return c;
}

Canvas list_panel() {
    Canvas c(list_w, list_h);
    fill_mask(c, rounded_box(list_w, list_h, 0, 0, float(list_w), float(list_h), 10.0f), wood);
    paint_mask(c, rounded_box(list_w, list_h, 3, 3, list_w - 3.0f, list_h - 3.0f, 8.0f), parchment, parchment_dark);
    // Faint ruled lines, as on a ledger page.
    Mask rules(list_w, list_h);
    for (int y = 24; y < list_h - 8; y += 20)
        for (int x = 12; x < list_w - 12; ++x) rules(x, y) = 1.0f;
    fill_mask(c, rules, wood, 0.12f);
    return c;
}

Canvas bar_track() {
    Canvas c(bar_w, list_h);
    fill_mask(c, rounded_box(bar_w, list_h, 4, arrow_h, bar_w - 4.0f, float(list_h - arrow_h), 5.0f), wood_dark,
              0.55f);
    return c;
}

Canvas bar_thumb(int look) {
    const Rgb top = look == 0 ? amber_light : look == 1 ? glow : amber;
    const Rgb bottom = look == 0 ? amber : look == 1 ? amber_light : wood;
    return plate(bar_w, bar_thumb_h, 6.0f, top, bottom, wood_dark);
}

Canvas arrow(bool up, int look) {
    const Rgb top = look == 0 ? rgb(160, 110, 60) : look == 1 ? amber : wood;
    const Rgb bottom = look == 0 ? wood : look == 1 ? rgb(170, 110, 40) : wood_dark;
    Canvas c = plate(bar_w, arrow_h, 4.0f, top, bottom, wood_dark);
    const float mid = bar_w / 2.0f, shift = look == 2 ? 1.0f : 0.0f;
    const Mask head = up ? triangle(bar_w, arrow_h, mid + shift, 5 + shift, bar_w - 4.5f + shift, 12.5f + shift,
                                    4.5f + shift, 12.5f + shift)
                         : triangle(bar_w, arrow_h, 4.5f + shift, 5.5f + shift, bar_w - 4.5f + shift, 5.5f + shift,
                                    mid + shift, 13 + shift);
    fill_mask(c, head, look == 1 ? rgb(255, 250, 230) : parchment);
    return c;
}

// A check box: a parchment square in a wooden rim, lit when the cursor is
// on it, pressed in when held, faded when disabled; the checked looks add
// an amber tick.
Canvas check_box(int look, bool checked) {
    const int s = check_size;
    const Rgb face_top = look == 1 ? rgb(255, 248, 226) : look == 2 ? parchment_dark : parchment;
    const Rgb face_bottom = look == 2 ? rgb(206, 180, 132) : parchment_dark;
    const Rgb rim = look == 1 ? amber : wood_dark;
    Canvas c = plate(s, s, 4.0f, face_top, face_bottom, rim);
    if (checked) {
        const float shift = look == 2 ? 1.0f : 0.0f;
        Mask tick = supersampled(s, s, [shift](float px, float py) {
            // Two strokes: down to the bottom point, then up to the right.
            auto near_segment = [](float x, float y, float ax, float ay, float bx, float by) {
                const float dx = bx - ax, dy = by - ay;
                const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
                return std::hypot(x - ax - t * dx, y - ay - t * dy) < 2.2f;
            };
            return near_segment(px, py, 6 + shift, 12 + shift, 10 + shift, 17 + shift) ||
                   near_segment(px, py, 10 + shift, 17 + shift, 18 + shift, 6 + shift);
        });
        fill_mask(c, tick, look == 3 ? rgb(170, 150, 120) : rgb(176, 96, 16));
    }
    if (look == 3) {
        Mask veil = rounded_box(s, s, 0, 0, float(s), float(s), 4.0f);
        fill_mask(c, veil, rgb(200, 196, 188), 0.5f);
    }
    return c;
}

struct Maker {
    ControlPicture picture;
    std::function<Canvas()> draw;
};

std::vector<Maker> makers() {
    std::vector<Maker> list = {
        {{"slider_track.png", track_w, track_h}, slider_track},
        {{"slider_thumb.png", thumb_w, thumb_h}, slider_thumb},
        {{"list_background.png", list_w, list_h}, list_panel},
        {{"scrollbar_background.png", bar_w, list_h}, bar_track},
    };
    const char* looks[] = {"normal", "active", "selected"};
    for (int look = 0; look < 3; ++look)
        list.push_back({{std::string("scrollbar_thumb_") + looks[look] + ".png", bar_w, bar_thumb_h},
                        [look] { return bar_thumb(look); }});
    for (int look = 0; look < 3; ++look) {
        list.push_back({{std::string("scrollbar_up_") + looks[look] + ".png", bar_w, arrow_h},
                        [look] { return arrow(true, look); }});
        list.push_back({{std::string("scrollbar_down_") + looks[look] + ".png", bar_w, arrow_h},
                        [look] { return arrow(false, look); }});
    }
    const char* states[] = {"normal", "active", "selected", "disabled"};
    for (int checked = 0; checked < 2; ++checked)
        for (int look = 0; look < 4; ++look)
            list.push_back({{std::string("check_") + (checked ? "checked_" : "") + states[look] + ".png", check_size,
                             check_size},
                            [look, checked] { return check_box(look, checked != 0); }});
    return list;
}

}  // namespace

std::vector<ControlPicture> control_pictures() {
    std::vector<ControlPicture> list;
    for (const Maker& m : makers()) list.push_back(m.picture);
    return list;
}

void make_control_pictures(const std::string& controls_folder) {
    std::error_code ec;
    std::filesystem::create_directories(controls_folder, ec);
    if (ec) throw std::runtime_error("cannot create " + controls_folder + ": " + ec.message());
    for (const Maker& m : makers()) {
        const Canvas c = m.draw();
        write_picture(controls_folder + "/" + m.picture.file, c.width, c.height, c.argb());
    }
}

}  // namespace game_data
