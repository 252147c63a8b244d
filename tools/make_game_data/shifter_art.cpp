/*
 * Draws and synthesises what the shifter mini-game shows and plays, and writes it as picture and
 * sound files under the data folder. write_shifter_art goes over the kinds and states; strip
 * builds the eight frames through figure_frame or ring_frame, which cut masks and colour them from
 * look_of. A kind is a bare index shared by look_of and shifter_kind_ids, and a state is an index
 * shared by strip and the list of state names, so each pair must keep the same order.
 */
#include "tools/make_game_data/shifter_art.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/menu_look.h"

namespace game_data {

namespace {

constexpr float kShifterPi = 3.14159265358979f;

void write_shifter_canvas(const std::string& path, const Canvas& c) {
    write_picture(path, c.width, c.height, c.argb());
}

// Creates the folder itself, so callers need not. A stream that failed to open stays failed
// through the write, so the one test afterwards covers both cases. Binary mode keeps the sample
// bytes from newline translation.
void write_shifter_sound(const std::string& file, const std::vector<std::int16_t>& samples) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    const std::string bytes = wave_of(samples);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file);
}

// Gradient colours and outline of one kind; inside_figure ignores dent when corners is 0.
struct KindLook {
    Rgb light, dark;
    int corners;  // 0 a disc, else the points of a star or polygon
    float dent;   // how deep the star's points are cut in (0 a polygon)
};

// The remainder lets a sixth kind reuse the first look, as 5 % 5 is 0. A negative kind would index
// before the table, so callers must pass 0 or more.
const KindLook& look_of(int kind) {
    static const KindLook looks[5] = {
        {{1.0f, 0.78f, 0.3f}, {0.72f, 0.4f, 0.06f}, 0, 0.0f},     // amber: a drop
        {{0.55f, 0.92f, 0.45f}, {0.16f, 0.5f, 0.14f}, 4, 0.0f},   // leaf: a diamond
        {{0.5f, 0.75f, 1.0f}, {0.12f, 0.3f, 0.7f}, 6, 0.0f},      // wave: a hexagon
        {{1.0f, 0.55f, 0.7f}, {0.7f, 0.12f, 0.3f}, 5, 0.45f},     // rose: a star
        {{1.0f, 1.0f, 0.55f}, {0.85f, 0.6f, 0.05f}, 8, 0.25f},    // sun: a burst
    };
    return looks[kind % 5];
}

// Inside the kind's figure of radius r about (cx, cy), turned by `angle`.
bool inside_figure(const KindLook& look, float x, float y, float cx, float cy, float r, float angle) {
    const float dx = x - cx, dy = y - cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (look.corners == 0) return d <= r;
    // Subtracting the turn from the sample's direction rotates the figure without moving the
    // sample.
    const float a = std::atan2(dy, dx) - angle;
    const float sector = 2.0f * kShifterPi / float(look.corners);
    float t = std::fmod(a, sector);
    // fmod keeps the sign of its dividend and atan2 is negative for half the plane, so a negative
    // remainder is moved up by one sector.
    if (t < 0.0f) t += sector;
    t = std::fabs(t - sector / 2.0f) / (sector / 2.0f);  // 0 between points, 1 at a point
    // The outline's distance from the centre in this direction. For the rose (dent 0.45) with r =
    // 26 it is 26 at t = 1 and 26 * 0.55 = 14.3 at t = 0, linear in between. The cosine branch
    // gives straight sides, at distances from r * cos(sector / 2) to r.
    const float edge = look.dent > 0.0f ? r * (1.0f - look.dent * (1.0f - t)) : r * std::cos(sector / 2.0f) /
                                                                                    std::cos((1.0f - t) * sector / 2.0f);
    return d <= edge;
}

// One frame: the figure at scale `scale`, shifted by dy, turned, at opacity.
Canvas figure_frame(int kind, float scale, float dy, float angle, float opacity, float brightness) {
    const KindLook& look = look_of(kind);
    const int n = shifter_cell;
    Canvas c(n, n);
    // At scale 1 the figure reaches 26 pixels from the centre of a cell whose half is 36, which
    // leaves room for the bob, the pulse and the shadow.
    const float r = 26.0f * scale;
    // A fully faded figure yields an empty frame; the disappear strip ends on one. The test also
    // keeps r away from 0 for the divisions in the shine below.
    if (r <= 0.5f || opacity <= 0.0f) return c;
    const float cx = float(n) / 2.0f, cy = float(n) / 2.0f + dy;
    // Painted first, so that the body hides all of the shadow but the part sticking out to the
    // right and below.
    const Mask shadow = blur(supersampled(n, n, [&](float x, float y) {
                                 return inside_figure(look, x, y, cx + 2.0f, cy + 3.0f, r, angle);
                             }),
                             2);
    paint_mask(c, shadow, Rgb{0, 0, 0}, Rgb{0, 0, 0}, 0.35f * opacity);
    const Mask body = supersampled(n, n, [&](float x, float y) { return inside_figure(look, x, y, cx, cy, r, angle); });
    paint_mask(c, body, shade_of(look.light, brightness), shade_of(look.dark, brightness), opacity);
    const Mask shine = supersampled(n, n, [&](float x, float y) {
        // Scales the offset to a unit circle, so the test is an ellipse up and left of the centre;
        // with r = 26 its radii are about 8.3 and 4.7 pixels.
        const float ex = (x - (cx - r * 0.3f)) / (r * 0.32f), ey = (y - (cy - r * 0.38f)) / (r * 0.18f);
        return ex * ex + ey * ey <= 1.0f;
    });
    paint_mask(c, shine, Rgb{1, 1, 1}, Rgb{1, 1, 1}, 0.55f * opacity);
    return c;
}

// A ring of light for the hint, brightest at `glow`.
Canvas ring_frame(int kind, float glow) {
    const int n = shifter_cell;
    Canvas c(n, n);
    const float cx = float(n) / 2.0f;
    const Mask ring = blur(supersampled(n, n, [&](float x, float y) {
                               // The ring starts at 27, just outside the resting figure's 26, so
                               // it surrounds the element.
                               const float d = std::hypot(x - cx, y - cx);
                               return d >= 27.0f && d <= 32.0f;
                           }),
                           2);
    paint_mask(c, ring, shade_of(look_of(kind).light, 1.2f), look_of(kind).light, glow);
    return c;
}

// Stacks the frames downwards into a picture 72 wide and 72 * 8 = 576 high.
Canvas strip(int kind, int state) {
    const int n = shifter_cell;
    Canvas s(n, n * shifter_frames);
    for (int i = 0; i < shifter_frames; ++i) {
        // Divided by the frame count, not one less: a frame 8 would equal frame 0, so a looping
        // strip has no doubled frame. wave peaks at frame 2 and is lowest at frame 6.
        const float t = float(i) / float(shifter_frames);
        const float wave = std::sin(2.0f * kShifterPi * t);
        Canvas frame;
        switch (state) {
        case 0: frame = figure_frame(kind, 1.0f, 3.0f * wave, 0.0f, 1.0f, 1.0f); break;
        case 1: frame = figure_frame(kind, 0.9f, 0.0f, 2.0f * kShifterPi * t, 0.45f, 1.1f); break;
        case 2: frame = figure_frame(kind, 1.0f + 0.12f * wave, 0.0f, 0.0f, 1.0f, 1.25f); break;
        case 3: {
            // A fade has an end, so this divides by 7 and reaches 1 on the last frame, where the
            // scale is 0.1 and the opacity 0.
            const float u = float(i) / float(shifter_frames - 1);
            frame = figure_frame(kind, 1.0f - 0.9f * u, 0.0f, 0.0f, 1.0f - u, 1.3f);
            break;
        }
        // The glow swings between 0.45 and 0.9, so the ring never goes out.
        default: frame = ring_frame(kind, 0.45f + 0.45f * (0.5f + 0.5f * wave)); break;
        }
        s.draw(frame, 0, i * n);
    }
    return s;
}

// A warm study wall with a carved board for 6 x 6 cells at (296, 168).
Canvas shifter_background() {
    const int w = 1024, h = 768;
    Canvas c(w, h);
    c.fill(Rgb{0.2f, 0.13f, 0.09f});
    // Six cells and a rim of 12 on each side: 6 * 72 + 24 = 456. Drawing the board 12 up and left
    // of (296, 168) puts the first cell's corner exactly there.
    const int side = 6 * shifter_cell + 24;
    Canvas board(side, side);
    paint_mask(board, rounded_rect_mask(side, side, 0.5f, 18.0f), Rgb{0.5f, 0.32f, 0.16f}, Rgb{0.3f, 0.18f, 0.08f});
    paint_mask(board, rounded_rect_mask(side, side, 10.5f, 8.0f), Rgb{0.16f, 0.1f, 0.07f}, Rgb{0.1f, 0.06f, 0.04f});
    c.draw(board, 296 - 12, 168 - 12);
    // The bar's groove (the full bar stands at (312, 72), 400 x 28).
    Canvas groove(412, 40);
    paint_mask(groove, rounded_rect_mask(412, 40, 0.5f, 12.0f), Rgb{0.12f, 0.08f, 0.05f}, Rgb{0.24f, 0.16f, 0.1f});
    // Leaves 6 pixels of groove around the bar: 312 - 6 = 306 and 72 - 6 = 66.
    c.draw(groove, 306, 66);
    return c;
}

Canvas progress_bar() {
    Canvas c(400, 28);
    paint_mask(c, rounded_rect_mask(400, 28, 0.5f, 10.0f), Rgb{1.0f, 0.82f, 0.35f}, Rgb{0.75f, 0.42f, 0.08f});
    return c;
}

// Covers the bar left of its groove: the wall's colour up to x = 306.
Canvas progress_patch() {
    Canvas c(306, 110);
    // Must stay the same colour as the fill in shifter_background, or the patch would show against
    // the wall.
    c.fill(Rgb{0.2f, 0.13f, 0.09f});
    return c;
}

// Appends the parts in order with no gap, which makes one sound of several blips.
std::vector<std::int16_t> joined(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// An id added here gets its five strips at once, but needs a row in look_of for a look of its own.
const std::vector<std::string>& shifter_kind_ids() {
    static const std::vector<std::string> ids{"amber", "leaf", "wave", "rose", "sun"};
    return ids;
}

void write_shifter_art(const std::string& data) {
    const std::string d = data + "/";
    const std::string dir = d + "gui/mini_games/shifter/";
    // Creates gui/mini_games on the way, where the background goes; gui/minigames is a different
    // folder and is made separately below.
    std::filesystem::create_directories(dir);
    static const char* const states[5] = {"normal0", "normal1", "active", "disappear", "hint"};
    for (int kind = 0; kind < int(shifter_kind_ids().size()); ++kind)
        for (int state = 0; state < 5; ++state)
            write_shifter_canvas(dir + shifter_kind_ids()[std::size_t(kind)] + "_" + states[state] + ".png",
                                 strip(kind, state));
    write_shifter_canvas(d + "gui/mini_games/shifter_background.png", shifter_background());
    std::filesystem::create_directories(d + "gui/minigames");
    write_shifter_canvas(d + "gui/minigames/progress.png", progress_bar());
    write_shifter_canvas(d + "gui/minigames/progress_patch.png", progress_patch());
    const std::string sounds = d + "sound/game/shifter/";
    write_shifter_sound(sounds + "user_catch_line.wav", blip(440, 520, 0.06, 0.25));
    write_shifter_sound(sounds + "user_release_line.wav", blip(520, 400, 0.06, 0.22));
    write_shifter_sound(sounds + "line_attaching.wav", blip(300, 220, 0.08, 0.3));
    write_shifter_sound(sounds + "line_falled.wav", blip(260, 180, 0.07, 0.26));
    write_shifter_sound(sounds + "elements_disappearing.wav",
                        joined({blip(660, 880, 0.08, 0.25), blip(880, 1320, 0.12, 0.22)}));
    write_shifter_sound(sounds + "normal1.wav", blip(1200, 1500, 0.05, 0.08));
    write_shifter_sound(sounds + "active.wav", blip(740, 740, 0.05, 0.15));
}

}  // namespace game_data
