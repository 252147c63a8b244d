/*
 * Paints the story's pictures in code and writes them below gui/quests in the data folder.
 * write_story_art drives it: each painter starts from an empty Canvas, lays masks on it with
 * paint_mask from back to front and returns it for saving. Later layers cover earlier ones, so the
 * order of the calls is part of the picture. The table of talkers feeds both the portraits and
 * story_talkers, which keeps names and files in step.
 */
#include "tools/make_game_data/story_art.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"

namespace fs = std::filesystem;

namespace game_data {

namespace {

// One row per talker; name is both the entry in story_talkers and the stem of the portrait's file.
struct TalkerLook {
    const char* name;
    Rgb backdrop;  // the portrait's background, top
    Rgb skin;
    Rgb hair;
    Rgb coat;
    bool long_hair;
};

const TalkerLook talker_looks[] = {
    {"anna", {0.55f, 0.72f, 0.86f}, {0.96f, 0.8f, 0.66f}, {0.72f, 0.38f, 0.12f}, {0.3f, 0.55f, 0.32f}, true},
    {"elder", {0.82f, 0.7f, 0.5f}, {0.9f, 0.74f, 0.6f}, {0.88f, 0.88f, 0.86f}, {0.45f, 0.22f, 0.35f}, false},
};


// An ellipse centred at (cx, cy) with radii rx, ry.
Mask ellipse(int w, int h, float cx, float cy, float rx, float ry) {
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Samples at the pixel's centre. Dividing by the radii maps the outline to a circle of
            // radius 1, so neither radius may be 0.
            const float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
            // Turns the scaled radius into rough pixels, negative inside. On the outline d is 0
            // and the mask 0.5; half a pixel off along the shorter axis it is already 1 or 0,
            // which gives a smooth edge.
            const float d = (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(rx, ry);
            m(x, y) = std::clamp(0.5f - d, 0.0f, 1.0f);
        }
    return m;
}

// The coordinates below are fixed for a 200 x 260 picture with the face's axis at x = 100, so a
// new portrait size needs new ones.
Canvas portrait(const TalkerLook& look) {
    const int w = portrait_width, h = portrait_height;
    Canvas c(w, h);
    paint_mask(c, rounded_rect_mask(w, h, 0.0f, 14.0f), Rgb{0.45f, 0.27f, 0.12f}, Rgb{0.28f, 0.15f, 0.06f});
    paint_mask(c, rounded_rect_mask(w, h, 6.0f, 10.0f), look.backdrop, shade_of(look.backdrop, 0.6f));
    // Lies behind the face: a half width of 62 against the face's 46 leaves 16 pixels of hair on
    // each side.
    if (look.long_hair) paint_mask(c, ellipse(w, h, 100, 128, 62, 84), look.hair, shade_of(look.hair, 0.7f));
    // The ellipse reaches down to y = 320, past the picture's foot, so only the shoulders show.
    // The neck is painted over the coat and the face over the neck, hiding the joints.
    paint_mask(c, ellipse(w, h, 100, 250, 82, 70), look.coat, shade_of(look.coat, 0.6f));
    paint_mask(c, ellipse(w, h, 100, 172, 16, 22), look.skin, shade_of(look.skin, 0.85f));
    paint_mask(c, ellipse(w, h, 100, 118, 46, 56), look.skin, shade_of(look.skin, 0.88f));
    // Spans y 48 to 100 and is painted after the face, whose top is at 62, so it covers the upper
    // forehead.
    paint_mask(c, ellipse(w, h, 100, 74, 48, 26), look.hair, shade_of(look.hair, 0.8f));
    // side is -1, then 1, which puts the eyes at x = 83 and 117.
    for (int side = -1; side <= 1; side += 2) {
        paint_mask(c, ellipse(w, h, 100.0f + side * 17.0f, 114, 6, 7), Rgb{1, 1, 1}, Rgb{0.9f, 0.9f, 0.9f});
        paint_mask(c, ellipse(w, h, 100.0f + side * 17.0f, 115, 3.5f, 4.5f), Rgb{0.2f, 0.25f, 0.35f},
                   Rgb{0.1f, 0.1f, 0.2f});
    }
    paint_mask(c, ellipse(w, h, 100, 146, 14, 4), Rgb{0.75f, 0.35f, 0.32f}, Rgb{0.6f, 0.25f, 0.22f});
    return c;
}

Canvas quest_panel() {
    const int w = quest_panel_width, h = quest_panel_height;
    Canvas c(w, h);
    paint_mask(c, rounded_rect_mask(w, h, 0.0f, 22.0f), Rgb{0.5f, 0.3f, 0.13f}, Rgb{0.3f, 0.16f, 0.06f});
    paint_mask(c, rounded_rect_mask(w, h, 8.0f, 16.0f), Rgb{0.99f, 0.95f, 0.84f}, Rgb{0.9f, 0.82f, 0.62f});
    return c;
}

// An arrow pointing right (or left) on a round-cornered button.
Canvas arrow(bool right, const std::string& state) {
    const int w = arrow_width, h = arrow_height;
    Canvas c(w, h);
    Rgb top{0.62f, 0.4f, 0.18f}, bottom{0.42f, 0.24f, 0.08f};
    // "normal", or a state not named here, keeps both base colours. "disabled" sets the two alike,
    // which makes the button a flat grey.
    if (state == "active") top = {0.78f, 0.52f, 0.24f};
    if (state == "selected") bottom = {0.3f, 0.16f, 0.05f};
    if (state == "disabled") top = bottom = {0.6f, 0.58f, 0.55f};
    // The rim is derived from bottom, so it follows the state as well.
    paint_mask(c, rounded_rect_mask(w, h, 0.0f, 12.0f), shade_of(bottom, 0.7f), shade_of(bottom, 0.5f));
    paint_mask(c, rounded_rect_mask(w, h, 2.5f, 10.0f), top, bottom);
    Mask tip(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The left arrow mirrors the column: x = 0 gives 63.5, the centre of the last one, so
            // one triangle serves both directions.
            const float px = right ? float(x) + 0.5f : float(w - x) - 0.5f, py = float(y) + 0.5f;
            // At px = 33 the triangle allows (44 - 33) * 14 / 22 = 7 pixels above and below the
            // middle. The factor 0.84 is about 22 / sqrt(22 * 22 + 14 * 14) and turns the vertical
            // gap into the distance from the slanted side.
            const float dy = std::abs(py - h / 2.0f);
            // A triangle: its base at x 22, 28 high; its tip at x 44.
            const float inside = std::min(px - 22.0f, ((44.0f - px) * 14.0f / 22.0f - dy) * 0.84f);
            tip(x, y) = std::clamp(inside + 0.5f, 0.0f, 1.0f);
        }
    paint_mask(c, tip, Rgb{1.0f, 0.95f, 0.82f}, Rgb{0.95f, 0.85f, 0.6f});
    return c;
}

// A letter with a wax seal on a wooden table in lamplight.
Canvas letter_picture() {
    const int w = 1024, h = 768;
    Canvas c(w, h);
    Mask all(w, h);
    std::fill(all.a.begin(), all.a.end(), 1.0f);
    paint_mask(c, all, Rgb{0.42f, 0.25f, 0.12f}, Rgb{0.2f, 0.1f, 0.04f});
    for (int i = 0; i < 9; ++i) {
        Mask grain(w, h);
        const float y0 = 40.0f + i * 80.0f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The lines start 80 pixels apart, from 40 to 680; adding i to the phase keeps
                // neighbours from waving in step.
                const float line = y0 + 6.0f * std::sin(x * 0.01f + i);
                grain(x, y) = std::clamp(1.5f - std::abs(float(y) - line), 0.0f, 1.0f);
            }
        paint_mask(c, grain, Rgb{0.18f, 0.09f, 0.03f}, Rgb{0.18f, 0.09f, 0.03f}, 0.5f);
    }
    // Comes before the paper, so the lamplight tints the table alone.
    paint_mask(c, ellipse(w, h, 512, 300, 420, 300), Rgb{1.0f, 0.85f, 0.5f}, Rgb{1.0f, 0.7f, 0.3f}, 0.18f);
    Mask paper(w, h);
    const float angle = -0.08f, cx = 512, cy = 270;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float px = float(x) + 0.5f - cx, py = float(y) + 0.5f - cy;
            // Rotates the pixel into the sheet's own axes, where the sheet is a plain box of 520 x
            // 380. As y runs downwards, the angle of -0.08 lifts the right edge by about 260 *
            // 0.08 = 21 pixels.
            const float u = px * std::cos(angle) + py * std::sin(angle), v = -px * std::sin(angle) + py * std::cos(angle);
            paper(x, y) = std::clamp(std::min(260.0f - std::abs(u), 190.0f - std::abs(v)) + 0.5f, 0.0f, 1.0f);
        }
    // Not shifted, so once the sheet is painted over it just the blurred rim remains as a shadow.
    paint_mask(c, blur(paper, 6), Rgb{0, 0, 0}, Rgb{0, 0, 0}, 0.45f, 0, 0);
    paint_mask(c, paper, Rgb{0.99f, 0.95f, 0.84f}, Rgb{0.88f, 0.8f, 0.62f});
    for (int line = 0; line < 8; ++line) {
        Mask ink(w, h);
        // Lines of writing from -130 to -130 + 7 * 32 = 94, inside the sheet's 190 either way; the
        // last is half as long as the others.
        const float v0 = -130.0f + line * 32.0f;
        const float len = line == 7 ? 200.0f : 400.0f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float px = float(x) + 0.5f - cx, py = float(y) + 0.5f - cy;
                // Must be the same rotation as the paper's, or the writing would not follow the
                // sheet's tilt.
                const float u = px * std::cos(angle) + py * std::sin(angle),
                            v = -px * std::sin(angle) + py * std::cos(angle);
                const float wave = 2.0f * std::sin(u * 0.15f);
                ink(x, y) = (u > -200.0f && u < -200.0f + len)
                                ? std::clamp(1.6f - std::abs(v - v0 - wave), 0.0f, 1.0f)
                                : 0.0f;
            }
        paint_mask(c, ink, Rgb{0.22f, 0.16f, 0.3f}, Rgb{0.22f, 0.16f, 0.3f}, 0.85f);
    }
    paint_mask(c, ellipse(w, h, 700, 420, 34, 32), Rgb{0.8f, 0.12f, 0.1f}, Rgb{0.5f, 0.05f, 0.04f});
    // The gradient runs from dark to light, against the outer disc's light to dark, so the middle
    // looks pressed in.
    paint_mask(c, ellipse(w, h, 700, 420, 20, 19), Rgb{0.6f, 0.08f, 0.06f}, Rgb{0.85f, 0.2f, 0.15f});
    // The band where the text stands.
    Mask band(w, h);
    // Starts below the tilted sheet, whose lowest corner is near y = 480.
    for (int y = 560; y < 740; ++y)
        for (int x = 40; x < w - 40; ++x) band(x, y) = 1.0f;
    paint_mask(c, band, Rgb{0.99f, 0.95f, 0.84f}, Rgb{0.92f, 0.85f, 0.66f}, 0.92f);
    return c;
}

}  // namespace

// Built once from the table, in its order, so the returned reference stays valid.
const std::vector<std::string>& story_talkers() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const TalkerLook& look : talker_looks) list.push_back(look.name);
        return list;
    }();
    return names;
}

// Writes twelve pictures: two portraits, the panel, both arrows in four states and the letter.
// When one fails, those written before it remain.
void write_story_art(const std::string& data) {
    for (const TalkerLook& look : talker_looks)
        write_canvas(data + "/gui/quests/talkers/" + look.name + ".png", portrait(look));
    write_canvas(data + "/gui/quests/panel.png", quest_panel());
    for (const char* state : {"normal", "active", "selected", "disabled"}) {
        write_canvas(data + "/gui/quests/next_" + state + ".png", arrow(true, state));
        write_canvas(data + "/gui/quests/prev_" + state + ".png", arrow(false, state));
    }
    write_canvas(data + "/gui/quests/letter.png", letter_picture());
}

}  // namespace game_data
