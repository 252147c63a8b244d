#include "tools/make_game_data/menu_look.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/sys_font.h"
#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/image_font.h"
#include "tools/make_game_data/painter_art.h"

namespace fs = std::filesystem;

namespace game_data {

namespace {

void make_folder_for(const std::string& file) {
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    if (ec) throw std::runtime_error("cannot create the folder of " + file + ": " + ec.message());
}

void write_bytes(const std::string& file, const std::string& bytes) {
    make_folder_for(file);
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file);
}

// Coverage of a rectangle with rounded corners, inset from the picture's
// edges, anti-aliased over one pixel.
Mask rounded_rect(int w, int h, float inset, float radius) {
    Mask m(w, h);
    const float x0 = inset, y0 = inset, x1 = float(w) - inset, y1 = float(h) - inset;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float cx = std::clamp(px, x0 + radius, x1 - radius);
            const float cy = std::clamp(py, y0 + radius, y1 - radius);
            const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)) - radius;
            const float edge = std::min({px - x0, x1 - px, py - y0, y1 - py});
            const float inside = (px >= x0 + radius && px <= x1 - radius) || (py >= y0 + radius && py <= y1 - radius)
                                     ? edge
                                     : -d;
            m(x, y) = std::clamp(inside + 0.5f, 0.0f, 1.0f);
        }
    return m;
}

// The canvas as a memory image, so that text can be drawn over it.
void to_image(const Canvas& c, Kiln::MemoryImage& image) {
    const std::vector<std::uint32_t> argb = c.argb();
    image.set_pixels(argb.data(), c.width, c.height, true);
}

void write_image(const std::string& file, Kiln::MemoryImage& image) {
    make_folder_for(file);
    const std::uint32_t* bits = image.pixels();
    write_picture(file, image.get_width(), image.get_height(),
                  std::vector<std::uint32_t>(bits, bits + image.pixel_count()));
}


// Centred text of a system font in a colour.
void centred_text(Kiln::MemoryImage& image, Kiln::Font& font, const std::string& text, int cy,
                  const Kiln::Color& color) {
    Kiln::Graphics g(&image);
    const int x = (image.get_width() - font.string_width(text)) / 2;
    font.draw_string(g, x, cy + font.ascent() / 2, text, color, g.clip);
}

// --- Buttons ----------------------------------------------------------------------

struct StateColours {
    Rgb outline, top, bottom;
};

StateColours state_colours(const std::string& state) {
    if (state == "active") return {{1.0f, 0.86f, 0.45f}, {0.86f, 0.6f, 0.28f}, {0.58f, 0.34f, 0.14f}};
    if (state == "selected") return {{0.9f, 0.72f, 0.35f}, {0.42f, 0.24f, 0.1f}, {0.62f, 0.4f, 0.18f}};
    if (state == "disabled") return {{0.55f, 0.55f, 0.55f}, {0.5f, 0.48f, 0.46f}, {0.36f, 0.35f, 0.34f}};
    return {{0.85f, 0.66f, 0.3f}, {0.7f, 0.46f, 0.22f}, {0.44f, 0.25f, 0.11f}};
}

Canvas button_picture(int w, int h, const std::string& state) {
    Canvas c(w, h);
    const StateColours colours = state_colours(state);
    const float radius = float(h) * 0.3f;
    paint_mask(c, rounded_rect(w, h, 0.0f, radius), colours.outline, shade_of(colours.outline, 0.7f));
    paint_mask(c, rounded_rect(w, h, 2.5f, radius - 2.0f), colours.top, colours.bottom);
    // A thin highlight along the upper edge.
    Mask shine = rounded_rect(w, h / 2, 4.0f, radius - 3.0f);
    Canvas gloss(w, h / 2);
    paint_mask(gloss, shine, Rgb{1, 1, 1}, colours.top, 1.0f);
    c.draw(gloss, 0, 0, 0.18f);
    return c;
}

// --- Fonts ------------------------------------------------------------------------

// An image font of a system font at its own size, untinted.
ImageFontLook system_font_look(const std::string& name, const std::string& face, int points, bool bold) {
    ImageFontLook look;
    look.face = face;
    look.points = points;
    look.bold = bold;
    look.size = points;
    look.atlas_file = name + ".png";
    look.heading =
        name + ": " + face + (bold ? " Bold " : " ") + std::to_string(points) + " points, made by make_game_data.";
    return look;
}

// --- Pictures ---------------------------------------------------------------------

void write_tooltip_frame(const std::string& file) {
    const int size = 48;
    Canvas c(size, size);
    paint_mask(c, rounded_rect(size, size, 0.0f, 10.0f), Rgb{0.45f, 0.28f, 0.12f}, Rgb{0.35f, 0.2f, 0.08f});
    paint_mask(c, rounded_rect(size, size, 3.0f, 7.0f), Rgb{0.98f, 0.94f, 0.82f}, Rgb{0.93f, 0.86f, 0.68f});
    write_canvas(file, c);
}

// The tutor's tooltip with a pointer: the same bubble over the upper part,
// its tail in the bottom-right corner piece, pointing down 20 pixels inside
// the right edge.
void write_tooltip_with_pointer_frame(const std::string& file) {
    const int size = 64, body = 44;
    Canvas c(size, size);
    Mask outline = rounded_rect(size, body, 0.0f, 10.0f), inner = rounded_rect(size, body, 3.0f, 7.0f);
    Mask tail_outline(size, size), tail_inner(size, size), frame(size, size), fill(size, size);
    const float tip_x = float(size - 20);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A triangle narrowing from 20 pixels wide at the body to the tip.
            const float t = float(y - (body - 6)) / float(size - (body - 6));
            const float half = 10.0f * (1.0f - t);
            const float dx = std::abs(float(x) + 0.5f - tip_x);
            if (t >= 0.0f && t <= 1.0f) {
                tail_outline(x, y) = std::clamp(half - dx + 0.5f, 0.0f, 1.0f);
                tail_inner(x, y) = t < 0.85f ? std::clamp(half - 3.0f - dx + 0.5f, 0.0f, 1.0f) : 0.0f;
            }
            const float o = y < body ? outline(x, y) : 0.0f, i = y < body ? inner(x, y) : 0.0f;
            frame(x, y) = std::max(o, tail_outline(x, y));
            fill(x, y) = std::max(i, tail_inner(x, y));
        }
    paint_mask(c, frame, Rgb{0.45f, 0.28f, 0.12f}, Rgb{0.35f, 0.2f, 0.08f});
    paint_mask(c, fill, Rgb{0.98f, 0.94f, 0.82f}, Rgb{0.93f, 0.86f, 0.68f});
    write_canvas(file, c);
}

// A mask that keeps a HUD part bright on the tutor's overlay: opaque white
// with a soft rounded edge, laid at the common skin's position.
void write_region_mask(const std::string& file, int w, int h) {
    Canvas c(w, h);
    paint_mask(c, rounded_rect(w, h, 0.0f, 8.0f), Rgb{1, 1, 1}, Rgb{1, 1, 1});
    write_canvas(file, c);
}

// A logo's emblem, e pixels square: a ring, its core and a leaf of three
// petals in the middle.
Canvas logo_emblem(int e, const Rgb& ring, const Rgb& core) {
    const float ec = e / 2.0f, k = float(e) / 200.0f;
    Canvas emblem(e, e);
    paint_mask(emblem, disc(e, e, ec, ec, 92.0f * k), shade_of(ring, 1.3f), shade_of(ring, 0.6f));
    paint_mask(emblem, disc(e, e, ec, ec, 76.0f * k), shade_of(core, 1.2f), shade_of(core, 0.5f));
    for (int i = 0; i < 3; ++i) {
        const double a = kPi / 2 + 2 * kPi * i / 3;
        paint_mask(emblem, disc(e, e, ec + float(28 * k * std::cos(a)), ec - float(28 * k * std::sin(a)), 24.0f * k),
                   shade_of(ring, 1.4f), ring, 0.85f);
    }
    return emblem;
}

// The main menu's corner logo: the emblem over the name, drawn at the size
// the menu shows it, the name large enough to read.
void write_corner_logo(const std::string& file, const Rgb& ring, const Rgb& core, const std::string& title) {
    Canvas c(corner_logo_width, corner_logo_height);
    const int e = 64;
    c.draw(logo_emblem(e, ring, core), (corner_logo_width - e) / 2, 4);
    Kiln::MemoryImage image;
    to_image(c, image);
    Kiln::SysFont name("DejaVu Serif", 22, true);
    centred_text(image, name, title, 92, Kiln::Color(240, 220, 170));
    write_image(file, image);
}

// A logo of the screen's size: an emblem and two lines of text, centred,
// on transparent black.
void write_logo(const std::string& file, const Rgb& ring, const Rgb& core, const std::string& title,
                const std::string& subtitle) {
    const int w = 1024, h = 768;
    // The emblem on a canvas of its own, laid over the screen-sized one.
    const int e = 200;
    const float ec = e / 2.0f;
    const Canvas emblem = logo_emblem(e, ring, core);
    Canvas c(w, h);
    const float cx = w / 2.0f, cy = h / 2.0f - 70.0f;
    c.draw(emblem, int(cx - ec), int(cy - ec));
    Kiln::MemoryImage image;
    to_image(c, image);
    Kiln::SysFont big("DejaVu Serif", 40, true), small("DejaVu Sans", 16);
    centred_text(image, big, title, int(cy) + 160, Kiln::Color(240, 220, 170));
    centred_text(image, small, subtitle, int(cy) + 215, Kiln::Color(200, 190, 170));
    write_image(file, image);
}

// Dusk over rolling hills.
void write_menu_background(const std::string& file) {
    const int w = 1024, h = 768;
    Canvas c(w, h);
    Mask sky(w, h);
    std::fill(sky.a.begin(), sky.a.end(), 1.0f);
    paint_mask(c, sky, Rgb{0.16f, 0.14f, 0.32f}, Rgb{0.92f, 0.6f, 0.32f});
    const Rgb hills[3] = {{0.36f, 0.3f, 0.28f}, {0.24f, 0.26f, 0.16f}, {0.12f, 0.16f, 0.08f}};
    for (int layer = 0; layer < 3; ++layer) {
        Mask m(w, h);
        const double base = 470.0 + layer * 90.0, amp = 40.0 - layer * 8.0;
        for (int x = 0; x < w; ++x) {
            const double top = base + amp * std::sin(x * (0.006 + layer * 0.003) + layer * 1.7) +
                               amp * 0.4 * std::sin(x * 0.021 + layer);
            for (int y = 0; y < h; ++y) m(x, y) = std::clamp(float(y - top + 0.5), 0.0f, 1.0f);
        }
        paint_mask(c, m, shade_of(hills[layer], 1.2f), shade_of(hills[layer], 0.6f));
    }
    // The colouring canvas's paper lies on the background.
    paint_painter_board(c);
    write_canvas(file, c);
}

// The credits' backdrop: a deep dusk gradient in a thin amber frame.
void write_credits_background(const std::string& file) {
    const int w = 1024, h = 768;
    Canvas c(w, h);
    Mask all(w, h);
    std::fill(all.a.begin(), all.a.end(), 1.0f);
    paint_mask(c, all, Rgb{0.1f, 0.08f, 0.2f}, Rgb{0.28f, 0.16f, 0.12f});
    Mask frame(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int edge = std::min({x - 24, w - 25 - x, y - 24, h - 25 - y});
            frame(x, y) = edge >= 0 && edge < 3 ? 1.0f : 0.0f;
        }
    paint_mask(c, frame, Rgb{0.9f, 0.7f, 0.35f}, Rgb{0.7f, 0.5f, 0.2f});
    write_canvas(file, c);
}

// A slide of the credits: a small scene of discs on a sky of its own, in a
// rounded frame. Each index has its own colours and arrangement.
void write_slide(const std::string& file, int index) {
    const int w = 400, h = 300;
    const Rgb skies[4][2] = {{{0.3f, 0.45f, 0.75f}, {0.95f, 0.8f, 0.55f}},
                             {{0.16f, 0.14f, 0.32f}, {0.6f, 0.35f, 0.4f}},
                             {{0.45f, 0.65f, 0.5f}, {0.9f, 0.9f, 0.7f}},
                             {{0.5f, 0.3f, 0.15f}, {0.95f, 0.75f, 0.4f}}};
    Canvas c(w, h);
    paint_mask(c, rounded_rect(w, h, 0.0f, 18.0f), shade_of(skies[index][0], 0.6f), shade_of(skies[index][1], 0.6f));
    paint_mask(c, rounded_rect(w, h, 6.0f, 13.0f), skies[index][0], skies[index][1]);
    for (int i = 0; i < 3 + index; ++i) {
        const double a = 2 * kPi * i / (3 + index) + index;
        const float cx = w / 2.0f + float(110 * std::cos(a)), cy = h / 2.0f + float(70 * std::sin(a));
        const Rgb tone = shade_of(skies[index][1], 0.7f + 0.1f * float(i % 3));
        paint_mask(c, disc(w, h, cx, cy, 26.0f + 4.0f * float(i % 2)), shade_of(tone, 1.2f), shade_of(tone, 0.6f));
    }
    paint_mask(c, disc(w, h, w / 2.0f, h / 2.0f, 44.0f), Rgb{1.0f, 0.9f, 0.6f}, Rgb{0.85f, 0.55f, 0.2f});
    write_canvas(file, c);
}

}  // namespace

// --- Sounds -----------------------------------------------------------------------

namespace {

std::string u16(std::uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }

}  // namespace

std::string wave_of(const std::vector<std::int16_t>& samples) {
    const std::uint32_t rate = 22050;
    std::string data;
    for (std::int16_t s : samples) data += u16(std::uint16_t(s));
    std::string out = "RIFF" + u32(std::uint32_t(36 + data.size())) + "WAVE";
    out += "fmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
    out += "data" + u32(std::uint32_t(data.size())) + data;
    return out;
}

// A short tone gliding from f0 to f1 with a fast attack and an exponential
// decay.
std::vector<std::int16_t> blip(double f0, double f1, double seconds, double volume) {
    const int count = int(22050 * seconds);
    std::vector<std::int16_t> out;
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / double(count);
        const double f = f0 + (f1 - f0) * t;
        phase += 2 * kPi * f / 22050.0;
        const double envelope = std::min(1.0, double(i) / 60.0) * std::exp(-5.0 * t);
        const double v = std::sin(phase) * 0.8 + std::sin(2 * phase) * 0.2;
        out.push_back(std::int16_t(std::lround(v * envelope * volume * 32767.0)));
    }
    return out;
}


const std::vector<ButtonTemplate>& button_templates() {
    static const std::vector<ButtonTemplate> templates = {{"main", 240, 52}, {"small", 150, 38}, {"answer", 560, 40}};
    return templates;
}

const std::vector<std::string>& button_states() {
    static const std::vector<std::string> states = {"normal", "active", "selected", "disabled"};
    return states;
}

std::string button_state_sound(const std::string& state) {
    if (state == "activated") return wave_of(blip(1400, 1800, 0.05, 0.25));
    if (state == "deactivated") return wave_of(blip(900, 700, 0.04, 0.12));
    if (state == "selected") return wave_of(blip(520, 380, 0.08, 0.5));
    return wave_of(blip(700, 900, 0.06, 0.3));  // deselected
}

void write_titled_canvas(const std::string& file, const Canvas& canvas, const std::string& title, int cy, int pixels,
                         std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    Kiln::MemoryImage image;
    to_image(canvas, image);
    Kiln::SysFont font("DejaVu Sans", pixels, true);
    centred_text(image, font, title, cy, Kiln::Color(red, green, blue));
    write_image(file, image);
}

void write_menu_look(const std::string& data) {
    for (const ButtonTemplate& t : button_templates())
        for (const std::string& state : button_states())
            write_canvas(data + "/gui/menu/buttons/" + t.name + "_" + state + ".png",
                         button_picture(t.width, t.height, state));
    for (const char* state : {"activated", "deactivated", "selected", "deselected"})
        write_bytes(data + "/sound/menu/button_" + std::string(state) + ".wav", button_state_sound(state));
    // A level starts with a rising chime and ends lost with a falling one.
    write_bytes(data + "/sound/game/start_level.wav", wave_of(blip(660, 990, 0.35, 0.4)));
    write_bytes(data + "/sound/game/game_level_failed.wav", wave_of(blip(440, 220, 0.6, 0.4)));
    write_tooltip_frame(data + "/gui/menu/tutor/tooltip.png");
    write_tooltip_with_pointer_frame(data + "/gui/menu/tutor/tooltip_with_pointer.png");
    // The tutor's region masks, sized to the HUD of skin_en.xml (the
    // positions are the common skin's).
    write_region_mask(data + "/gui/images/tasks_list_region_without_dark.png", 552, 108);
    write_region_mask(data + "/gui/images/ghosts_region_without_dark.png", 56, 124);
    write_region_mask(data + "/gui/images/game_time_region_without_dark.png", 120, 32);
    write_region_mask(data + "/gui/images/score_region_without_dark.png", 120, 32);
    write_region_mask(data + "/gui/images/bonus_task_region_without_dark.png", 232, 272);
    // A lesson opens with two soft rising notes.
    std::vector<std::int16_t> lesson = blip(520, 620, 0.18, 0.35);
    const std::vector<std::int16_t> second = blip(780, 880, 0.3, 0.35);
    lesson.insert(lesson.end(), second.begin(), second.end());
    write_bytes(data + "/sound/game/lesson.wav", wave_of(lesson));
    write_logo(data + "/logo/publisher.png", Rgb{0.85f, 0.6f, 0.2f}, Rgb{0.35f, 0.18f, 0.08f}, "KAVROSTA",
               "games for quiet evenings");
    write_logo(data + "/logo/publisher2.png", Rgb{0.55f, 0.6f, 0.85f}, Rgb{0.12f, 0.14f, 0.32f}, "Tovik Press",
               "published together with KAVROSTA");
    write_logo(data + "/logo/developer.png", Rgb{0.4f, 0.7f, 0.45f}, Rgb{0.1f, 0.25f, 0.15f}, "Amber Vale",
               "made by the Amber Vale team");
    // The main menu's corners show the publisher's and the developer's logo.
    write_corner_logo(data + "/gui/menu/logo_publisher.png", Rgb{0.85f, 0.6f, 0.2f}, Rgb{0.35f, 0.18f, 0.08f},
                      "KAVROSTA");
    write_corner_logo(data + "/gui/menu/logo_developer.png", Rgb{0.4f, 0.7f, 0.45f}, Rgb{0.1f, 0.25f, 0.15f},
                      "Amber Vale");
    write_menu_background(data + "/gui/menu/main_background.jpg");
    // The options' measuring sound: a short, even tone at the new volume.
    write_bytes(data + "/sound/menu/measuring.wav", wave_of(blip(880, 880, 0.3, 0.5)));
    write_credits_background(data + "/gui/backgrounds/credits-background.png");
    for (int i = 0; i < 4; ++i) write_slide(data + "/gui/credits/slide" + std::to_string(i) + ".png", i);
    write_image_font(data + "/fonts", "menu_button", system_font_look("menu_button", "DejaVu Sans", 14, true));
    write_image_font(data + "/fonts", "tooltip", system_font_look("tooltip", "DejaVu Sans", 11, false));
}

}  // namespace game_data
