/*
 * Paints the in-game interface's pictures, records its brush strokes and synthesizes its sounds.
 * write_hud_art is the entry point: it creates the picture folders, has the helpers fill canvases
 * from masks and writes each one out, adding an animation description for the strips. Strokes go
 * through the game's BrushEffect, and sounds are built by hud_sound for each path that hud_sounds
 * lists. Several sizes have to agree between helpers: the overlay's rim lies on the panel's
 * parchment, and a strip's cell size and row count are repeated where its animation is written.
 */
#include "tools/make_game_data/hud_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <memory>

#include "framework/graphics/memory_image.h"
#include "gui/hud/brush_effect.h"
#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/coin.h"
#include "tools/make_game_data/effects_art.h"
#include "tools/make_game_data/menu_look.h"

namespace game_data {

namespace {


// A parchment plate with rounded corners and a dark rim.
Canvas plate(int w, int h, float radius, const Rgb& top, const Rgb& bottom, float opacity) {
    Canvas c(w, h);
    // The dark shape is inset by 0.5 and the light one by 3.5 pixels, which leaves a rim 3 pixels
    // wide. Taking the same 3 off the radius keeps the two corners concentric, so `radius` has to
    // be more than 3.
    paint_mask(c, rounded_rect_mask(w, h, 0.5f, radius), shade_of(bottom, 0.45f), shade_of(bottom, 0.35f), opacity);
    paint_mask(c, rounded_rect_mask(w, h, 3.5f, radius - 3.0f), top, bottom, opacity);
    return c;
}

// The panel: a wooden bar along the bottom of the screen.
Canvas panel() {
    const int w = panel_width, h = panel_height;
    Canvas c(w, h);
    // The last two arguments shift the mask: the bar starts 8 pixels down and reaches the bottom
    // edge. The lighter wood, at (6, 14) and 12 smaller each way, leaves a border of 6 all round.
    paint_mask(c, rounded_rect_mask(w, h - 8, 0.5f, 18.0f), Rgb{0.32f, 0.2f, 0.1f}, Rgb{0.18f, 0.1f, 0.05f}, 1.0f, 0, 8);
    paint_mask(c, rounded_rect_mask(w - 12, h - 20, 0.5f, 14.0f), Rgb{0.5f, 0.34f, 0.18f}, Rgb{0.34f, 0.21f, 0.1f},
               1.0f, 6, 14);
    // The list's parchment in the middle.
    c.draw(plate(560, 100, 12.0f, Rgb{0.96f, 0.9f, 0.74f}, Rgb{0.88f, 0.78f, 0.58f}, 1.0f), 232, 20);
    return c;
}

// The overlay: brass studs at the panel's ends and a rim over the list.
Canvas overlay() {
    // These numbers follow the panel's picture. The parchment there is 560 x 100 at (232, 20), so
    // it ends at x 792 and y 120, and the rim below runs 3 pixels wide just inside that box. Move
    // one and the other has to move too.
    const int w = 1024, h = 128;
    Canvas c(w, h);
    for (int x : {18, 1006})
        paint_mask(c, disc(w, h, float(x), 64.0f, 7.0f), Rgb{1.0f, 0.86f, 0.45f}, Rgb{0.6f, 0.42f, 0.12f});
    Mask rim(w, h);
    for (int y = 20; y < 120; ++y)
        for (int x = 232; x < 792; ++x)
            if (y < 23 || y >= 117 || x < 235 || x >= 789) rim(x, y) = 1.0f;
    paint_mask(c, rim, Rgb{0.62f, 0.44f, 0.2f}, Rgb{0.4f, 0.26f, 0.1f}, 0.9f);
    return c;
}

// A picture frame of the given border around a transparent middle.
Canvas frame(int w, int h, int border, const Rgb& top, const Rgb& bottom) {
    Canvas c(w, h);
    Mask m(w, h);
    // Only the four border strips are set in the mask; the middle is left untouched, so nothing is
    // painted there.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < border || y < border || x >= w - border || y >= h - border) m(x, y) = 1.0f;
    paint_mask(c, m, top, bottom);
    return c;
}

// The tip charge: a ring around the tip button filling clockwise, one row
// per step.
Canvas tip_progress(int rows) {
    const int s = 72;
    Canvas strip(s, s * rows);
    for (int r = 0; r < rows; ++r) {
        // The first row already shows one step and the last the full ring, so there is no empty
        // row. With 16 rows, row 0 fills 22.5 degrees and row 3 a quarter.
        const float filled = float(r + 1) / float(rows);
        Canvas cell(s, s);
        const Mask ring = supersampled(s, s, [&](float x, float y) {
            const float dx = x - 36.0f, dy = y - 36.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < 31.0f || d > 36.0f) return false;
            // Swapping the arguments and negating dy puts angle zero at the top and makes it grow
            // clockwise. A point straight to the right gives a quarter turn. The left half comes
            // out negative and is moved up by a full turn, otherwise it would count as filled from
            // the first row.
            float a = float(std::atan2(double(dx), double(-dy)));
            if (a < 0.0f) a += float(2.0 * kPi);
            return a <= filled * float(2.0 * kPi);
        });
        paint_mask(cell, ring, Rgb{0.6f, 1.0f, 0.65f}, Rgb{0.2f, 0.7f, 0.35f}, 0.9f);
        strip.draw(cell, 0, r * s);
    }
    return strip;
}

// The small ghost: a pale sheet with dark eyes, its hem in two positions.
Canvas small_ghost(int frame_index) {
    const int w = 28, h = 34;
    Canvas c(w, h);
    // Half a turn of phase between the two frames flips the sine, so where the hem hangs low in
    // one it is high in the other.
    const float phase = float(frame_index) * float(kPi);
    const Mask body = supersampled(w, h, [&](float x, float y) {
        const float cx = 14.0f;
        // The head is a half disc of radius 12 about (14, 14), as wide as the body from x 2 to 26,
        // so they join without a step. The hem reaches at most 32.5, inside the cell's 34 rows.
        if (y < 14.0f) return (x - cx) * (x - cx) + (y - 14.0f) * (y - 14.0f) <= 12.0f * 12.0f;
        const float hem = 30.0f + 2.5f * std::sin(x * 0.9f + phase);
        return x >= 2.0f && x <= 26.0f && y <= hem;
    });
    paint_mask(c, body, Rgb{0.97f, 0.97f, 1.0f}, Rgb{0.75f, 0.78f, 0.92f}, 0.92f);
    paint_mask(c, disc(w, h, 10.0f, 13.0f, 2.2f), Rgb{0.1f, 0.1f, 0.2f}, Rgb{0.1f, 0.1f, 0.2f});
    paint_mask(c, disc(w, h, 18.0f, 13.0f, 2.2f), Rgb{0.1f, 0.1f, 0.2f}, Rgb{0.1f, 0.1f, 0.2f});
    return c;
}

// The cross-out: a hand-drawn red line.
Canvas cross_line(int w, int h) {
    Canvas c(w, h);
    const Mask m = supersampled(w, h, [&](float x, float y) {
        // The line sways by 1.5 pixels and is 3.2 thick. At a height of 18 it stays between about
        // 5.9 and 12.1, so it is not cut off.
        const float centre = float(h) / 2.0f + 1.5f * std::sin(x * 0.05f);
        return std::fabs(y - centre) <= 1.6f;
    });
    paint_mask(c, m, Rgb{0.85f, 0.12f, 0.1f}, Rgb{0.7f, 0.05f, 0.05f});
    return c;
}

// A stroke zigzagging over a w x h cell from left to right, recorded over
// `seconds` through the game's brush effect and saved with it.
void write_stroke(const std::string& path, int w, int h, float size, float seconds) {
    auto cell = std::make_shared<Kiln::MemoryImage>();
    cell->allocate(w, h);
    tovik::game::gui::BrushEffect brush;
    brush.set_image(cell);
    // Passes lie a little more than 0.6 of the brush size apart at the least, and there is always
    // one. A height of 24 with size 16 gives 2.5, cut to 2 passes and so 24 steps.
    const int passes = std::max(1, int(float(h) / (size * 0.6f)));
    const int steps = 12 * passes;
    brush.start_record({0.0f, size * 0.3f}, {size, 255.0f, size * 0.3f});
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        const float pass = t * float(passes);
        // The whole part of `pass` is the current pass and the rest is the way along it. Without
        // the limit the last step would count as one pass too many.
        const int k = std::min(passes - 1, int(pass));
        const float along = pass - float(k);
        // Even passes run right and odd ones left. At a turn both give the same x, so the stroke
        // does not jump: with two passes, step 12 of 24 is at the right edge, where the second
        // pass begins.
        const float x = (k % 2 == 0 ? along : 1.0f - along) * float(w);
        // y sinks steadily over the whole stroke instead of stepping at the turns, and stays 0.3
        // of the size away from top and bottom. It starts from the point given to start_record.
        const float y = size * 0.3f + (float(h) - size * 0.6f) * t;
        brush.record_point(seconds / float(steps), {x, y});
    }
    brush.save(path);
}

// Filtered noise from a fixed seed under a sine swell: a pen's scratch
// (`brightness` near 1) or a soft brush sweep (low `brightness`), with
// `strokes` swells one after another.
std::vector<std::int16_t> rustle(double seconds, double volume, double brightness, int strokes, std::uint32_t seed) {
    const int count = int(22050 * seconds);
    std::vector<std::int16_t> out;
    std::uint32_t state = seed;
    double low = 0, lower = 0;
    for (int i = 0; i < count; ++i) {
        // A linear congruential generator that relies on unsigned wrap-around. The upper 24 bits
        // become a number from -1 up to 1. The fixed seed makes every generation produce the same
        // samples.
        state = state * 1664525u + 1013904223u;
        const double noise = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
        // Two low-pass filters in a row, the second at half the strength. A smaller `brightness`
        // follows the noise more slowly and sounds duller.
        low += brightness * (noise - low);
        lower += 0.5 * brightness * (low - lower);
        const double t = double(i) / double(count);
        // The squared sine is zero at the start of each stroke and so joins them quietly, while
        // the last factor lowers later strokes. Three strokes peak at about 0.93, 0.80 and 0.67.
        const double swell = std::pow(std::sin(kPi * std::fmod(t * strokes, 1.0)), 2.0) * (1.0 - 0.4 * t);
        // The limit comes before the conversion, since a value beyond 16 bits would not survive
        // it.
        out.push_back(std::int16_t(std::lround(std::clamp(lower * 3.0 * swell * volume, -1.0, 1.0) * 32767.0)));
    }
    return out;
}

std::vector<std::int16_t> joined(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Takes a path from hud_sounds without its leading "sound/game/" and its extension. A name with no
// branch here gets the brush sound, so a new entry in that list needs a branch of its own.
std::string hud_sound(const std::string& name) {
    if (name == "BonusTask/appear")
        return wave_of(joined({blip(523, 523, 0.09, 0.3), blip(659, 659, 0.09, 0.3), blip(784, 988, 0.22, 0.28)}));
    if (name == "BonusTask/disappear")
        return wave_of(joined({blip(784, 784, 0.09, 0.28), blip(659, 659, 0.09, 0.28), blip(523, 440, 0.22, 0.26)}));
    if (name == "BonusTask/element_cross") return wave_of(rustle(0.28, 0.2, 0.45, 1, 0x51ED27u));
    if (name == "BrushPushScreenEffect/start")  // one broad sweep and a lighter one
        return wave_of(joined({rustle(0.55, 0.55, 0.16, 1, 0x7A11E5u), rustle(0.35, 0.35, 0.22, 1, 0x7A11E6u)}));
    if (name == "TasksList/DisappearanceByBrush/image_appear")
        return wave_of(joined({blip(1319, 1319, 0.06, 0.18), blip(1760, 2093, 0.18, 0.15)}));
    return wave_of(rustle(0.7, 0.6, 0.12, 3, 0xB2054Eu));  // the brush
}


}  // namespace

const std::vector<std::string>& hud_sounds() {
    static const std::vector<std::string> sounds{
        "sound/game/BonusTask/appear.wav",
        "sound/game/BonusTask/disappear.wav",
        "sound/game/BonusTask/element_cross.wav",
        "sound/game/TasksList/DisappearanceByBrush/image_appear.wav",
        "sound/game/TasksList/DisappearanceByBrush/brush.wav",
        "sound/game/BrushPushScreenEffect/start.wav",
    };
    return sounds;
}

void write_hud_art(const std::string& data) {
    const std::string d = data + "/";
    namespace fs = std::filesystem;
    fs::create_directories(d + "gui/backgrounds");
    fs::create_directories(d + "gui/buttons");
    fs::create_directories(d + "gui/images");
    fs::create_directories(d + "gui/effects/TaskElementDisappearance");
    write_canvas(d + "gui/backgrounds/panel.png", panel());
    write_canvas(d + "gui/backgrounds/interface1.png", overlay());
    write_canvas(d + "gui/backgrounds/frame.png", frame(1024, 640, 6, Rgb{0.55f, 0.38f, 0.18f}, Rgb{0.35f, 0.22f, 0.1f}));
    write_canvas(d + "gui/backgrounds/dyn_obj_frame.png",
                 frame(800, 600, 10, Rgb{0.85f, 0.68f, 0.35f}, Rgb{0.5f, 0.34f, 0.14f}));
    write_canvas(d + "gui/backgrounds/editor_panel.png",
                 plate(320, 54, 8.0f, Rgb{0.92f, 0.92f, 0.88f}, Rgb{0.78f, 0.8f, 0.76f}, 0.92f));
    write_canvas(d + "gui/buttons/tip-progress.png", tip_progress(16));
    // The cell size and the 16 have to match what tip_progress drew.
    write_strip_animation(d + "gui/buttons/tip-progress.png", 72, 72, 16);
    write_canvas(d + "gui/images/bonus_task.png",
                 plate(220, 260, 14.0f, Rgb{0.95f, 0.9f, 0.76f}, Rgb{0.84f, 0.74f, 0.55f}, 0.95f));
    write_canvas(d + "gui/images/bonus_task_item_cross.png", cross_line(200, 18));
    // Two cells of 28 x 34, one above the other; the animation below names the same sizes.
    Canvas ghosts(28, 68);
    ghosts.draw(small_ghost(0), 0, 0);
    ghosts.draw(small_ghost(1), 0, 34);
    write_canvas(d + "gui/images/ghost.png", ghosts);
    write_strip_animation(d + "gui/images/ghost.png", 28, 34, 2);
    Canvas brush(24, 24);
    paint_mask(brush, disc(24, 24, 12.0f, 12.0f, 10.0f), Rgb{0.95f, 0.9f, 0.8f}, Rgb{0.6f, 0.5f, 0.4f}, 0.85f);
    write_canvas(d + "gui/effects/TaskElementDisappearance/brush.png", brush);
    write_stroke(d + "gui/effects/TaskElementDisappearance/brush_data__element_text.dat", 200, 24, 16.0f, 1.0f);
    write_stroke(d + "gui/effects/TaskElementDisappearance/brush_data__element_image.dat", 200, 64, 20.0f, 1.0f);
    // The brush that paints the scroll dialogs in: a broad soft tip, and one
    // sweep over the dialog's box (492 x 272) in a second.
    fs::create_directories(d + "gui/effects/BrushPushScreenEffect");
    Canvas wide(48, 48);
    paint_mask(wide, blur(disc(48, 48, 24.0f, 24.0f, 17.0f), 3), Rgb{0.62f, 0.42f, 0.22f}, Rgb{0.4f, 0.25f, 0.1f}, 0.8f);
    paint_mask(wide, disc(48, 48, 24.0f, 24.0f, 9.0f), Rgb{0.75f, 0.55f, 0.3f}, Rgb{0.55f, 0.36f, 0.16f}, 0.9f);
    write_canvas(d + "gui/effects/BrushPushScreenEffect/brush.png", wide);
    write_stroke(d + "gui/effects/BrushPushScreenEffect/brush_data.dat", 492, 272, 80.0f, 1.0f);
    for (const std::string& sound : hud_sounds()) {
        // Cuts the prefix and the four characters of ".wav": "sound/game/BonusTask/appear.wav"
        // becomes "BonusTask/appear", the form hud_sound compares with.
        const std::string name = sound.substr(std::string("sound/game/").size());
        write_sound(d + sound, hud_sound(name.substr(0, name.size() - 4)));
    }
}

}  // namespace game_data
