/*
 * Synthesises the play field's sounds and paints the six pictures of the tip button.
 * write_play_field_look walks the list from play_field_sounds, cuts each path down to a bare name
 * and lets sound_bytes pick the recipe by that name. The pictures are not driven by their list:
 * the loops at the end build the same names from the button's kind and state, so
 * tip_button_pictures and those loops have to change together.
 */
#include "tools/make_game_data/play_field_look.h"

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

constexpr double pi = 3.14159265358979323846;
constexpr int rate = 22050;

// The parts follow one another with no pause or cross-fade.
std::vector<std::int16_t> join(std::vector<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A soft noise bed (wind): low-passed noise with a slow swell, starting and
// ending at silence so that it loops without a click.
std::vector<std::int16_t> wind(double seconds, double volume) {
    const int count = int(rate * seconds);
    std::vector<std::int16_t> out;
    // The fixed seed makes the noise, and so the file, the same on every run; the unsigned
    // arithmetic below is meant to wrap.
    std::uint32_t state = 0x2545F491u;
    double low = 0;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits are scaled to a value from -1 up to, but not including, 1.
        const double noise = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
        // Each sample moves 3 per cent of the way towards the noise, which smooths away the fast
        // changes. As a running mix of values within -1 and 1, low stays within them as well.
        low += 0.03 * (noise - low);
        const double t = double(i) / double(count);
        // Two full swells over the length, between 0.2 and 1.
        const double swell = 0.6 + 0.4 * std::sin(2 * pi * t * 2.0);
        // The half sine over the whole length brings both ends to silence. At a volume of 0.25 the
        // factor 4 cancels out, so no sample can pass 32767; a louder setting would lose that
        // guarantee.
        out.push_back(std::int16_t(std::lround(low * 4.0 * swell * std::sin(pi * t) * volume * 32767.0)));
    }
    return out;
}

std::string sound_bytes(const std::string& name) {
    if (name == "take_obj") return wave_of(join({blip(880, 1320, 0.08, 0.4), blip(1320, 1760, 0.12, 0.35)}));
    if (name == "take_obj_to_inventory")
        return wave_of(join({blip(660, 990, 0.08, 0.4), blip(990, 1320, 0.08, 0.35), blip(1320, 1980, 0.14, 0.3)}));
    if (name == "bad_click") return wave_of(blip(220, 180, 0.12, 0.45));
    if (name == "foul") return wave_of(join({blip(330, 250, 0.18, 0.5), blip(250, 160, 0.3, 0.5)}));
    if (name == "tip") return wave_of(join({blip(1568, 2093, 0.1, 0.3), blip(2093, 2637, 0.2, 0.25)}));
    if (name == "compound_obj_changed") return wave_of(blip(520, 780, 0.15, 0.4));
    if (name == "dyn_obj_unlock") return wave_of(join({blip(300, 300, 0.05, 0.5), blip(600, 900, 0.25, 0.35)}));
    if (name == "light_source_changed") return wave_of(join({blip(200, 900, 0.2, 0.3), blip(900, 700, 0.2, 0.2)}));
    if (name == "amb/wind") return wave_of(wind(4.0, 0.25));
    // What is left is "amb/birds". Any new name in the list without a branch above would get this
    // sound too, with no error.
    return wave_of(join({blip(2400, 3000, 0.06, 0.2), blip(2800, 2200, 0.08, 0.2), blip(2600, 3200, 0.06, 0.18)}));
}

void write_file(const std::string& file, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file);
}

// A round amber button with a light bulb (use) or a coin (buy) on it.
Canvas tip_button(bool buy, const std::string& state) {
    const int size = 72;
    Canvas c(size, size);
    // The state changes just the brightness of rim and face; the coin or bulb looks the same in
    // all three.
    const float lift = state == "active" ? 1.15f : state == "selected" ? 0.85f : 1.0f;
    const Rgb rim = buy ? Rgb{0.55f, 0.4f, 0.1f} : Rgb{0.3f, 0.45f, 0.2f};
    const Rgb face = buy ? Rgb{0.95f, 0.78f, 0.3f} : Rgb{0.55f, 0.85f, 0.45f};
    paint_mask(c, disc(size, size, 36, 36, 34), shade_of(rim, lift), shade_of(rim, 0.7f * lift));
    // A radius of 29 over the 34 before it leaves a rim 5 pixels wide.
    paint_mask(c, disc(size, size, 36, 36, 29), shade_of(face, lift), shade_of(face, 0.75f * lift));
    if (buy) {
        paint_mask(c, disc(size, size, 36, 36, 15), Rgb{1.0f, 0.9f, 0.45f}, Rgb{0.8f, 0.6f, 0.15f});
        paint_mask(c, rounded_rect_mask(size, size, 33, 1.0f), Rgb{0.6f, 0.4f, 0.1f}, Rgb{0.5f, 0.3f, 0.05f}, 0.8f);
    } else {
        paint_mask(c, disc(size, size, 36, 31, 13), Rgb{1.0f, 1.0f, 0.8f}, Rgb{1.0f, 0.9f, 0.5f});
        Mask base(size, size);
        // The bulb's disc ends at y = 31 + 13 = 44, where its base begins.
        for (int y = 44; y < 53; ++y)
            for (int x = 30; x < 42; ++x) base(x, y) = 1.0f;
        paint_mask(c, base, Rgb{0.6f, 0.6f, 0.65f}, Rgb{0.35f, 0.35f, 0.4f});
    }
    return c;
}

}  // namespace

const std::vector<std::string>& play_field_sounds() {
    static const std::vector<std::string> sounds{
        "sound/game/take_obj.wav",        "sound/game/take_obj_to_inventory.wav",
        "sound/game/bad_click.wav",       "sound/game/foul.wav",
        "sound/game/tip.wav",             "sound/game/compound_obj_changed.wav",
        "sound/game/dyn_obj_unlock.wav",  "sound/game/light_source_changed.wav",
        "sound/game/amb/wind.wav",        "sound/game/amb/birds.wav",
    };
    return sounds;
}

const std::vector<std::string>& tip_button_pictures() {
    static const std::vector<std::string> pictures{
        "gui/game/tip_normal.png",     "gui/game/tip_active.png",     "gui/game/tip_selected.png",
        "gui/game/tip_buy_normal.png", "gui/game/tip_buy_active.png", "gui/game/tip_buy_selected.png",
    };
    return pictures;
}

void write_play_field_look(const std::string& data) {
    std::filesystem::create_directories(data + "/gui/game");
    for (const std::string& sound : play_field_sounds()) {
        const std::string prefix = "sound/game/";
        // Drops the prefix and the four characters of ".wav": "sound/game/amb/wind.wav" has 23
        // characters, and 23 - 11 - 4 = 8 leaves "amb/wind". Each entry of the list must have this
        // form.
        const std::string name = sound.substr(prefix.size(), sound.size() - prefix.size() - 4);
        write_file(data + "/" + sound, sound_bytes(name));
    }
    // This gives tip_normal.png to tip_selected.png and then the same with buy_. The 72 by 72
    // passed on must match the size of tip_button's canvas.
    for (const bool buy : {false, true})
        for (const char* state : {"normal", "active", "selected"})
            write_picture(data + "/gui/game/tip_" + (buy ? "buy_" : "") + state + ".png", 72, 72,
                          tip_button(buy, state).argb());
}

}  // namespace game_data
