/*
 * Each picture starts as a coverage mask, is painted onto a canvas and saved as PNG, with frames
 * of one animation stacked into a strip. Each sound starts as a list of samples between -1 and 1,
 * which is packed into a mono 16-bit WAV file. write_effects_art drives both halves: it draws the
 * pictures first, then walks the table of strips and the table of sounds to write what goes with
 * each entry. The tables are kept by hand beside the drawing code, so a changed size, frame count
 * or name has to be changed in both places. Noise comes from fixed seeds.
 */
#include "tools/make_game_data/effects_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/coin.h"
#include "tools/make_game_data/interface_art.h"

namespace game_data {

namespace {

// Coverage of a star of `points` rays about (cx, cy): the outer radius at
// the rays, the inner one between them, sampled 4 x 4 a pixel.
Mask star_mask(int w, int h, float cx, float cy, float outer, float inner, int points, float turn) {
    // The callback only answers inside or outside for one sample point; the soft edge comes from
    // averaging the samples of a pixel.
    return supersampled(w, h, [&](float sample_x, float sample_y) {
        const float px = sample_x - cx;
        const float py = sample_y - cy;
        const float r = std::sqrt(px * px + py * py);
        // Subtracting the turn rotates the star; with a turn of 0 one ray points right along the x
        // axis.
        const float a = std::atan2(py, px) - turn;
        // 1 at a ray, 0 halfway between two.
        const float ray = float(std::pow(std::abs(std::cos(a * float(points) / 2.0f)), 3.0));
        // For the 16-pixel sparkle the outer radius is 7.5 and the inner 1.44. Along a ray the
        // limit is 7.5, halfway between rays it is 1.44, and at 22.5 degrees the cubed cosine is
        // about 0.354, giving about 3.6. The cube is what makes the rays thin.
        return r <= inner + (outer - inner) * ray;
    });
}

// A soft round glow: full at the centre, gone at the radius.
Mask glow_mask(int w, int h, float cx, float cy, float radius, float power) {
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy) / radius;
            // The cut at the radius also keeps the base of the power from going negative, which
            // would give NaN for a fractional power such as 1.5 or 2.2.
            m(x, y) = d >= 1.0f ? 0.0f : float(std::pow(1.0 - double(d), double(power)));
        }
    return m;
}

// The union of two masks of the same size; the loop runs over the first mask's pixels and indexes
// the second alike. Taking the larger value instead of the sum keeps overlapping coverage within
// 1. The first mask is taken by value and serves as the result.
Mask max_of(Mask a, const Mask& b) {
    for (std::size_t i = 0; i < a.a.size(); ++i) a.a[i] = std::max(a.a[i], b.a[i]);
    return a;
}

// A sparkle: a glow with a four-ray star over it.
Canvas sparkle(int size, const Rgb& colour, int points, float inner_k) {
    const float c = float(size) / 2.0f;
    Canvas canvas(size, size);
    // The glow goes down first and partly transparent, so that the star stays crisp on top of it.
    paint_mask(canvas, glow_mask(size, size, c, c, c, 2.0f), colour, colour, 0.7f);
    paint_mask(canvas, star_mask(size, size, c, c, c - 0.5f, c * inner_k, points, float(kPi) / 4.0f * 0.0f),
               Rgb{1, 1, 1}, colour);
    return canvas;
}


// Frames stacked top to bottom.
void write_strip(const std::string& path, const std::vector<Canvas>& frames) {
    // The first frame sets the size for all, so the list must not be empty and the frames must
    // match. Six purse frames of 56 rows make a strip 336 rows tall, the last one starting at row
    // 280.
    const int w = frames.front().width, h = frames.front().height;
    Canvas strip(w, h * int(frames.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) strip.draw(frames[i], 0, int(i) * h);
    write_canvas(path, strip);
}

// The purse: a leather bag whose belly shrinks as it empties (frame 0 full).
Canvas purse_frame(int index, int frames) {
    const int w = 56, h = 56;
    // Falls evenly from 1 to 0.55, so the belly's radii shrink from 26 x 20 to about 16.1 x 12.4.
    // There must be at least two frames, as the divisor is the count less one.
    const float full = 1.0f - 0.45f * float(index) / float(frames - 1);
    Canvas c(w, h);
    const Rgb leather_light{0.72f, 0.45f, 0.2f}, leather_dark{0.38f, 0.2f, 0.08f};
    const float cy = 36.0f;
    Mask belly = sampled_ellipse(w, h, 28.0f, cy, 22.0f * full + 4.0f, 17.0f * full + 3.0f);
    Mask neck = sampled_ellipse(w, h, 28.0f, 15.0f, 9.0f, 6.0f);
    // The grown shape is painted dark and the plain shape over it, which leaves a rim 1.5 pixels
    // wide. Belly and neck are joined before growing, so no rim runs between them.
    paint_mask(c, dilate(max_of(belly, neck), 1.5f), Rgb{0.2f, 0.1f, 0.04f}, Rgb{0.15f, 0.07f, 0.03f});
    paint_mask(c, max_of(belly, neck), leather_light, leather_dark);
    // The cord and a gold coin peeking out of the neck.
    paint_mask(c, sampled_ellipse(w, h, 28.0f, 19.0f, 11.0f, 2.0f), Rgb{0.95f, 0.8f, 0.35f}, Rgb{0.7f, 0.5f, 0.15f});
    // The last frame is the empty purse and shows no coin.
    if (index < frames - 1)
        paint_mask(c, sampled_ellipse(w, h, 28.0f, 9.0f, 6.0f, 4.0f), Rgb{1.0f, 0.9f, 0.4f}, Rgb{0.85f, 0.6f, 0.1f});
    return c;
}

// The fairy: a glowing body with two wings beating (frame 0 up, 1 down).
Canvas fairy_frame(int index) {
    const int size = 44;
    Canvas c(size, size);
    // Rows count downwards, so the negative lift raises the wings: their centres are at row 14 in
    // frame 0 and row 24 in frame 1. The body is painted after them and covers their inner ends.
    const float lift = index == 0 ? -6.0f : 4.0f;
    const Rgb wing{0.75f, 0.95f, 1.0f};
    paint_mask(c, sampled_ellipse(size, size, 13.0f, 20.0f + lift, 10.0f, 6.0f), wing, Rgb{0.5f, 0.8f, 1.0f}, 0.75f);
    paint_mask(c, sampled_ellipse(size, size, 31.0f, 20.0f + lift, 10.0f, 6.0f), wing, Rgb{0.5f, 0.8f, 1.0f}, 0.75f);
    paint_mask(c, glow_mask(size, size, 22.0f, 23.0f, 12.0f, 1.5f), Rgb{1.0f, 1.0f, 0.7f}, Rgb{1.0f, 0.9f, 0.5f});
    paint_mask(c, sampled_ellipse(size, size, 22.0f, 24.0f, 4.0f, 8.0f), Rgb{1.0f, 0.95f, 0.85f},
               Rgb{0.95f, 0.7f, 0.85f});
    paint_mask(c, sampled_ellipse(size, size, 22.0f, 14.0f, 3.5f, 3.5f), Rgb{1.0f, 0.9f, 0.8f}, Rgb{0.95f, 0.8f, 0.7f});
    return c;
}

// The big ghost: a pale sheet with a wavy hem and dark eyes (the hem moves
// between the two frames).
Canvas ghost_frame(int index) {
    const int w = 96, h = 112;
    Canvas c(w, h);
    Mask body(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float px = float(x) + (float(sx) + 0.5f) / 4.0f;
                    const float py = float(y) + (float(sy) + 0.5f) / 4.0f;
                    const float dx = (px - 48.0f) / 40.0f;
                    // The top outline is a half circle of radius 40: row 8 in the middle, row 48
                    // at the sides. Samples beyond the sides would put a negative number under the
                    // root, hence the max; the width test below rejects them anyway. From row 48
                    // down the sides are straight and 0 sets no upper limit.
                    const float head = py < 48.0f ? 8.0f + 40.0f * (1.0f - std::sqrt(std::max(0.0f, 1.0f - dx * dx)))
                                                  : 0.0f;
                    // Three waves across the width, swinging between rows 91 and 105. The second
                    // frame is shifted by half a wave, so crests and troughs change places.
                    const float hem = 98.0f + 7.0f * float(std::sin((px / 96.0f) * 3.0 * 2.0 * kPi +
                                                                     (index ? kPi : 0.0)));
                    if (std::abs(dx) <= 1.0f && py >= head && py <= hem) ++inside;
                }
            body(x, y) = float(inside) / 16.0f;
        }
    paint_mask(c, dilate(body, 1.5f), Rgb{0.35f, 0.4f, 0.55f}, Rgb{0.3f, 0.35f, 0.5f}, 0.9f);
    paint_mask(c, body, Rgb{0.97f, 0.98f, 1.0f}, Rgb{0.75f, 0.8f, 0.92f}, 0.92f);
    paint_mask(c, sampled_ellipse(w, h, 36.0f, 44.0f, 6.0f, 9.0f), Rgb{0.1f, 0.1f, 0.2f}, Rgb{0.05f, 0.05f, 0.1f});
    paint_mask(c, sampled_ellipse(w, h, 60.0f, 44.0f, 6.0f, 9.0f), Rgb{0.1f, 0.1f, 0.2f}, Rgb{0.05f, 0.05f, 0.1f});
    paint_mask(c, sampled_ellipse(w, h, 48.0f, 68.0f, 8.0f, 10.0f), Rgb{0.15f, 0.1f, 0.2f}, Rgb{0.05f, 0.05f, 0.1f});
    return c;
}

// A bar with rounded ends: the ghost's life (red) and its dark frame.
Canvas bar(int w, int h, const Rgb& top, const Rgb& bottom, float inset) {
    Canvas c(w, h);
    Mask m(w, h);
    // The inset shrinks the bar on all sides; with none, a bar 14 high has end caps of radius 7.
    const float r = float(h) / 2.0f - inset;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The nearest point on the bar's centre line. For a 200 x 14 bar it is held between 7
            // and 193, so the distance to it gives a straight middle and round ends. The clamp
            // needs a bar at least as wide as it is high, or its limits would cross.
            const float cx = std::clamp(float(x) + 0.5f, inset + r, float(w) - inset - r);
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - float(h) / 2.0f;
            m(x, y) = std::clamp(r + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        }
    paint_mask(c, m, top, bottom);
    return c;
}

// --- Sounds -----------------------------------------------------------------------

std::string u16(std::uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// Low half first, as WAV files are little-endian: 0x12345678 is stored as 78 56 34 12.
std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }

// Samples are clamped before scaling to 16 bits, so one that is too loud flattens at the peak
// instead of wrapping round to the opposite sign.
std::string wave_of(const std::vector<double>& samples) {
    // tones and whoosh repeat this rate as a plain 22050; if they differed, pitch and length would
    // shift on playback.
    const std::uint32_t rate = 22050;
    std::string data;
    for (double s : samples)
        data += u16(std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32767.0))));
    // The size field counts what follows it: 36 more header bytes and the samples.
    std::string out = "RIFF" + u32(std::uint32_t(36 + data.size())) + "WAVE";
    // Uncompressed PCM, one channel, so a sample frame is 2 bytes and a second takes twice the
    // rate in bytes.
    out += "fmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
    out += "data" + u32(std::uint32_t(data.size())) + data;
    return out;
}

// Tones one after another: {start frequency, end frequency, seconds}, each
// with a fast attack and an exponential decay; `shimmer` adds an octave.
struct Tone {
    // Frequencies in hertz; the pitch glides linearly from f0 to f1, and equal values hold a
    // steady note.
    double f0, f1, seconds;
};
std::vector<double> tones(const std::vector<Tone>& list, double volume, double shimmer, double decay = 5.0) {
    std::vector<double> out;
    for (const Tone& tone : list) {
        // The fraction is dropped: 0.25 seconds give 5512 samples.
        const int count = int(22050 * tone.seconds);
        double phase = 0;
        for (int i = 0; i < count; ++i) {
            const double t = double(i) / double(count);
            // The phase is summed step by step because the frequency changes during the tone;
            // multiplying the current frequency by the time would make the glide overshoot its end
            // pitch.
            phase += 2 * kPi * (tone.f0 + (tone.f1 - tone.f0) * t) / 22050.0;
            // The first 80 samples, under 4 ms, ramp up from silence so the note starts without a
            // click. The decay runs over the tone's own length, so at the default 5 any tone ends
            // at about 0.7 percent, however long it is.
            const double envelope = std::min(1.0, double(i) / 80.0) * std::exp(-decay * t);
            // The two weights add up to 1, so for a shimmer from 0 to 1 the sample never exceeds
            // the volume.
            out.push_back(volume * envelope * (std::sin(phase) * (1 - shimmer) + std::sin(2 * phase) * shimmer));
        }
    }
    return out;
}

// A breathy whoosh: filtered noise from a fixed seed, rising or falling.
std::vector<double> whoosh(double seconds, double volume, bool rising, std::uint32_t seed) {
    std::vector<double> out;
    const int count = int(22050 * seconds);
    double low = 0;
    std::uint32_t state = seed;
    for (int i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so a seed gives the same noise
        // everywhere. The next line drops the low 8 bits, which repeat soonest in this kind of
        // generator.
        state = state * 1664525u + 1013904223u;
        const double noise = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
        const double t = double(i) / double(count);
        // The share of new noise let in at each step: a larger one passes higher frequencies. It
        // runs from 0.02 to 0.22 when rising and back down when falling, which is heard as the
        // sweep.
        const double k = rising ? 0.02 + 0.2 * t : 0.22 - 0.2 * t;
        low += k * (noise - low);
        // The half sine fades the sound in and out. The factor 3 makes up for loudness lost in the
        // filter; at volume 0.3 the peak still stays below 0.9.
        out.push_back(volume * low * std::sin(kPi * t) * 3.0);
    }
    return out;
}

// Takes the name without the sound/game folder and the extension. A name that matches no branch
// gets the final whoosh, so a new entry in effect_sounds needs its own branch here.
std::string effect_sound(const std::string& name) {
    if (name == "Purse/coin_start") return wave_of(tones({{1800, 2200, 0.06}}, 0.25, 0.3));
    if (name == "Purse/coin_finish") return wave_of(tones({{2093, 2093, 0.08}, {2637, 2637, 0.18}}, 0.35, 0.35));
    if (name == "fairy_appear") return wave_of(tones({{1319, 1319, 0.07}, {1568, 1568, 0.07}, {2093, 2093, 0.2}}, 0.3, 0.4));
    if (name == "fairy_kill") return wave_of(tones({{1047, 2093, 0.25}}, 0.35, 0.45, 3.0));
    if (name == "fairy_miss") return wave_of(whoosh(0.18, 0.3, false, 11));
    if (name == "ghost_damage") return wave_of(tones({{330, 220, 0.18}}, 0.45, 0.2));
    if (name == "game_level_complete_0")
        return wave_of(tones({{523, 523, 0.12}, {659, 659, 0.12}, {784, 784, 0.12}, {1047, 1047, 0.4}}, 0.35, 0.4));
    if (name == "game_level_complete_1")
        return wave_of(tones({{784, 784, 0.1}, {988, 988, 0.1}, {1175, 1175, 0.1}, {1568, 1568, 0.45}}, 0.35, 0.4));
    if (name == "ghost_kill") return wave_of(tones({{440, 110, 0.6}}, 0.5, 0.25, 2.5));
    return wave_of(whoosh(0.25, 0.3, true, 23));  // ghost_miss
}

void write_bytes(const std::string& file, const std::string& bytes) {
    // Needed because no other step here makes the sound folders, including the Purse one.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace

// Built on the first call and shared afterwards. Sizes and frame counts must agree with what
// write_effects_art draws, since the animation data is written from this table.
const std::vector<EffectStrip>& effect_strips() {
    static const std::vector<EffectStrip> strips{
        {"gui/effects/star_take.png", 16, 16, 1},       {"gui/effects/star_open_moving.png", 14, 14, 1},
        {"gui/effects/star_open_inside.png", 10, 10, 1}, {"gui/effects/star_tip.png", 12, 12, 1},
        {"gui/images/star.png", 12, 12, 1},              {"gui/images/purse.png", 56, 56, 6},
        {"gui/images/fairy_hint.png", 44, 44, 2},        {"gui/images/fairy_hint_light.png", 96, 96, 1},
        {"gui/images/ghost_big.png", 96, 112, 2},        {"gui/images/ghost_life.png", 200, 14, 1},
        {"gui/images/ghost_life_background.png", 200, 14, 1},
    };
    return strips;
}

// Each entry must start with "sound/game/" and end in a four-character extension, because
// write_effects_art cuts both off by length.
const std::vector<std::string>& effect_sounds() {
    static const std::vector<std::string> sounds{
        "sound/game/Purse/coin_start.wav", "sound/game/Purse/coin_finish.wav", "sound/game/fairy_appear.wav",
        "sound/game/fairy_kill.wav",       "sound/game/fairy_miss.wav",        "sound/game/ghost_damage.wav",
        "sound/game/ghost_kill.wav",       "sound/game/ghost_miss.wav",
        "sound/game/game_level_complete_0.wav", "sound/game/game_level_complete_1.wav",
    };
    return sounds;
}

void write_effects_art(const std::string& data) {
    const std::string d = data + "/";
    std::filesystem::create_directories(d + "gui/effects");
    std::filesystem::create_directories(d + "gui/images");
    write_canvas(d + "gui/effects/star_take.png", sparkle(16, Rgb{1.0f, 0.85f, 0.35f}, 4, 0.18f));
    write_canvas(d + "gui/effects/star_open_moving.png", sparkle(14, Rgb{0.6f, 0.85f, 1.0f}, 4, 0.2f));
    write_canvas(d + "gui/effects/star_open_inside.png", sparkle(10, Rgb{0.9f, 0.75f, 1.0f}, 4, 0.25f));
    write_canvas(d + "gui/effects/star_tip.png", sparkle(12, Rgb{0.55f, 1.0f, 0.6f}, 4, 0.2f));
    write_canvas(d + "gui/images/star.png", sparkle(12, Rgb{1.0f, 0.8f, 0.25f}, 4, 0.2f));

    std::vector<Canvas> purse;
    for (int i = 0; i < 6; ++i) purse.push_back(purse_frame(i, 6));
    write_strip(d + "gui/images/purse.png", purse);
    write_strip(d + "gui/images/fairy_hint.png", {fairy_frame(0), fairy_frame(1)});
    Canvas light(96, 96);
    paint_mask(light, glow_mask(96, 96, 48, 48, 48, 2.2f), Rgb{0.7f, 0.9f, 0.6f}, Rgb{0.6f, 0.8f, 0.7f}, 0.8f);
    write_canvas(d + "gui/images/fairy_hint_light.png", light);
    write_strip(d + "gui/images/ghost_big.png", {ghost_frame(0), ghost_frame(1)});
    // The life bar and its background share size and inset, so their outlines coincide.
    write_canvas(d + "gui/images/ghost_life.png", bar(200, 14, Rgb{1.0f, 0.35f, 0.3f}, Rgb{0.6f, 0.05f, 0.05f}, 0.0f));
    write_canvas(d + "gui/images/ghost_life_background.png",
                 bar(200, 14, Rgb{0.15f, 0.12f, 0.2f}, Rgb{0.05f, 0.04f, 0.08f}, 0.0f));

    for (const EffectStrip& strip : effect_strips())
        write_strip_animation(d + strip.file, strip.frame_width, strip.frame_height, strip.frames);

    // "+50!": golden digits with a shadow.
    write_image_font(d + "fonts", "pop_up_score", 26, 1.0f, 0.85f, 0.3f);

    for (const std::string& sound : effect_sounds()) {
        // "sound/game/Purse/coin_start.wav" loses its folder here and its last four characters
        // next, leaving "Purse/coin_start".
        std::string name = sound.substr(std::string("sound/game/").size());
        name = name.substr(0, name.size() - 4);
        write_bytes(d + sound, effect_sound(name));
    }
}

}  // namespace game_data
