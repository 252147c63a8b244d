/*
 * Draws the gear wheels, their shadows, the axis pins and the field's frame, and makes the gear
 * sounds. write_gears_art is the entry point: it walks gear_art_types, has gear_wheel and
 * gear_wheel_shadow paint a canvas for each type, then writes the pins, the frame and the sounds.
 * Wheel and shadow take their size from gear_side_of and their outline from inside_gear_wheel, so
 * the two silhouettes coincide. The radii come from the tooth constants in the header, so a change
 * there reshapes each wheel picture.
 */
#include "tools/make_game_data/gears_art.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/menu_look.h"
#include "tools/make_game_data/mini_game_art.h"

namespace game_data {

namespace {

constexpr float kGearsPi = 3.14159265358979f;

// Inside the wheel of n teeth about (c, c): the root disc, or a tooth, whose
// root of width l0 narrows to l1 at the tip circle. Tooth i's root runs from
// i pitches to i pitches + l0 / rr, as the game's outline draws it.
bool inside_gear_wheel(unsigned n, float c, float x, float y) {
    const float rr = gear_art_root_radius(n);
    const float dx = x - c, dy = y - c;
    const float rho = std::sqrt(dx * dx + dy * dy);
    if (rho <= rr) return true;
    // The test for zero teeth has to come before the divisions below, because both n and rr are
    // zero then.
    if (rho > rr + gears_tooth_h || n == 0) return false;
    const float pitch = 2.0f * kGearsPi / float(n);
    const float al0 = gears_tooth_l0 / rr;
    // Folds the angle into one pitch, so a single tooth stands for them all. fmod keeps the sign
    // of its input, hence the correction: with 12 teeth the pitch is 30 degrees, and -10 degrees
    // becomes 20, which lies in the gap after the 15-degree root.
    float a = std::fmod(std::atan2(dy, dx), pitch);
    if (a < 0.0f) a += pitch;
    // Across the tooth's middle line, in pixels at this radius.
    const float across = std::fabs(std::sin(a - al0 / 2.0f)) * rho;
    // s runs from 0 at the root to 1 at the tip, and the half width goes from 4 to 2 pixels with
    // it; halfway up the tooth it is 3.
    const float s = (rho - rr) / gears_tooth_h;
    const float half = gears_tooth_l0 / 2.0f * (1.0f - s) + gears_tooth_l1 / 2.0f * s;
    // The sine also falls to zero half a turn away from the tooth. The angle test keeps a wheel
    // with a single tooth from growing a second one there.
    return std::fabs(a - al0 / 2.0f) < kGearsPi / 2.0f && across <= half;
}

void write_gears_canvas(const std::string& path, const Canvas& c) {
    write_picture(path, c.width, c.height, c.argb());
}

// The side is even and its half is the truncated tip radius plus one, so the teeth never reach the
// edge. For 12 teeth the tip radius is about 38.56, the side 78 and the centre 39.
int gear_side_of(unsigned n) { return 2 * int(std::trunc(gear_art_tip_radius(n))) + 2; }

Canvas gear_wheel(unsigned n, const Rgb& light, const Rgb& dark) {
    const int side = gear_side_of(n);
    const float c = float(side / 2);
    const float rr = gear_art_root_radius(n);
    Canvas out(side, side);
    const Mask body = supersampled(side, side, [&](float x, float y) { return inside_gear_wheel(n, c, x, y); });
    paint_mask(out, body, light, dark);
    // A bevel ring inside the teeth, a dark hub, an axle hole.
    const Mask ring = supersampled(side, side, [&](float x, float y) {
        const float d = std::hypot(x - c, y - c);
        return d > rr * 0.78f && d <= rr * 0.86f;
    });
    paint_mask(out, ring, shade_of(dark, 0.8f), shade_of(dark, 0.6f), 0.8f);
    // Each layer covers the ones before it, so the order from the body to the axle hole matters.
    // The hub ends at 0.34 of the root radius, the spoke holes span 0.42 to 0.70 and the ring
    // begins at 0.78, so they do not touch.
    paint_mask(out, disc(side, side, c, c, rr * 0.34f), shade_of(dark, 0.7f), shade_of(dark, 0.45f));
    paint_mask(out, disc(side, side, c, c, rr * 0.24f), shade_of(light, 0.9f), shade_of(dark, 0.9f));
    // Six spoke holes between hub and ring show a dark plate.
    const Mask holes = supersampled(side, side, [&](float x, float y) {
        for (int k = 0; k < 6; ++k) {
            const float a = float(k) * kGearsPi / 3.0f + kGearsPi / 6.0f;
            const float hx = c + rr * 0.56f * std::cos(a), hy = c + rr * 0.56f * std::sin(a);
            if (std::hypot(x - hx, y - hy) <= rr * 0.14f) return true;
        }
        return false;
    });
    paint_mask(out, holes, Rgb{0.12f, 0.1f, 0.08f}, Rgb{0.06f, 0.05f, 0.04f});
    // The axle hole is 3.5 pixels in radius on every wheel; it does not grow with the teeth.
    paint_mask(out, disc(side, side, c, c, 3.5f), Rgb{0.08f, 0.07f, 0.06f}, Rgb{0.05f, 0.04f, 0.03f});
    return out;
}

Canvas gear_wheel_shadow(unsigned n) {
    const int side = gear_side_of(n);
    const float c = float(side / 2);
    Canvas out(side, side);
    const Mask body = supersampled(side, side, [&](float x, float y) { return inside_gear_wheel(n, c, x, y); });
    paint_mask(out, blur(body, 1), Rgb{0, 0, 0}, Rgb{0, 0, 0}, 0.55f);
    return out;
}

Canvas gear_pin(bool busy) {
    const int side = 24;
    Canvas out(side, side);
    // The glow of a busy pin goes down first, so that the pin itself stays sharp on top of it.
    if (busy) paint_mask(out, blur(disc(side, side, 12.0f, 12.0f, 9.0f), 2), Rgb{1.0f, 0.85f, 0.35f},
                         Rgb{1.0f, 0.6f, 0.15f}, 0.8f);
    paint_mask(out, disc(side, side, 12.0f, 12.0f, 6.5f), busy ? Rgb{1.0f, 0.9f, 0.55f} : Rgb{0.75f, 0.72f, 0.66f},
               busy ? Rgb{0.8f, 0.5f, 0.1f} : Rgb{0.35f, 0.33f, 0.3f});
    paint_mask(out, disc(side, side, 12.0f, 12.0f, 2.5f), Rgb{0.1f, 0.08f, 0.06f}, Rgb{0.05f, 0.04f, 0.03f});
    return out;
}

// A brass frame around the plate of axes (the field's border picture is
// drawn at (0, 0)); inside and outside it is clear.
Canvas gears_field_border() {
    const int w = 800, h = 640, x0 = 250, y0 = 250, x1 = 760, y1 = 600, band = 14;
    Canvas out(w, h);
    const Mask frame = supersampled(w, h, [&](float x, float y) {
        // The upper bounds are exclusive: the band covers x from 236 up to 774 and y from 236 up
        // to 614, which fits the 800 x 640 canvas.
        const bool outer = x >= float(x0 - band) && x < float(x1 + band) && y >= float(y0 - band) && y < float(y1 + band);
        const bool inner = x >= float(x0) && x < float(x1) && y >= float(y0) && y < float(y1);
        return outer && !inner;
    });
    paint_mask(out, frame, Rgb{0.85f, 0.66f, 0.3f}, Rgb{0.45f, 0.3f, 0.1f});
    return out;
}

// Joins `count` equal blips end to end with no pause between them, so the length is count times
// seconds_each: 8 of 0.125 seconds make one second.
std::vector<std::int16_t> gear_clicks(int count, double seconds_each, double f0, double f1, double volume) {
    std::vector<std::int16_t> out;
    for (int i = 0; i < count; ++i) {
        std::vector<std::int16_t> one = blip(f0, f1, seconds_each, volume);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

}  // namespace

const std::vector<GearArtType>& gear_art_types() {
    static const std::vector<GearArtType> types{{"gear_small", 12}, {"gear_medium", 16}, {"gear_large", 20}};
    return types;
}

// The root circle is as long as all the pitches together, and the factor is 1 / (2 pi). Twelve
// teeth of 8 + 8 pixels give 192 around, a radius of about 30.56.
float gear_art_root_radius(unsigned teeth) {
    return float(teeth) * (gears_tooth_l0 + gears_tooth_d) * 0.15915494f;
}

float gear_art_tip_radius(unsigned teeth) { return gear_art_root_radius(teeth) + gears_tooth_h; }

void write_gears_art(const std::string& data) {
    const std::string d = data + "/gui/mini_games/gears/";
    std::filesystem::create_directories(d);
    const Rgb lights[3] = {{0.95f, 0.8f, 0.5f}, {0.85f, 0.86f, 0.88f}, {0.95f, 0.68f, 0.45f}};
    const Rgb darks[3] = {{0.55f, 0.38f, 0.12f}, {0.4f, 0.42f, 0.46f}, {0.5f, 0.25f, 0.1f}};
    for (std::size_t i = 0; i < gear_art_types().size(); ++i) {
        // A type's place in the list picks its colours, so reordering the list recolours the
        // wheels. A fourth type would start again with the first pair.
        const GearArtType& t = gear_art_types()[i];
        write_gears_canvas(d + t.image + ".png", gear_wheel(t.teeth, lights[i % 3], darks[i % 3]));
        write_gears_canvas(d + t.image + "_shadow.png", gear_wheel_shadow(t.teeth));
    }
    write_gears_canvas(d + "axis.png", gear_pin(false));
    write_gears_canvas(d + "axis_busy.png", gear_pin(true));
    write_gears_canvas(d + "border.png", gears_field_border());

    const std::string s = data + "/sound/game/gears/";
    write_sound(s + "element_catch_attached.wav", wave_of(blip(420, 520, 0.07, 0.25)));
    write_sound(s + "element_catch_free.wav", wave_of(blip(560, 720, 0.06, 0.25)));
    write_sound(s + "element_release_attaching.wav", wave_of(blip(700, 940, 0.1, 0.26)));
    write_sound(s + "element_release_free.wav", wave_of(blip(380, 300, 0.09, 0.22)));
    write_sound(s + "gears_connected.wav", wave_of(gear_clicks(2, 0.05, 1400, 1100, 0.3)));
    // Eight soft ticks that start and end in silence: it loops without a seam.
    write_sound(s + "gears_rotation.wav", wave_of(gear_clicks(8, 0.125, 1800, 1500, 0.08)));
}

}  // namespace game_data
