/*
 * Draws the campaign's pictures from formulas and fixed colours and writes them, with the level
 * buttons' sounds, under the data folder. Shapes are described as coverage masks, painted on a
 * canvas from back to front and saved, with lettering added through the system font where needed.
 * The uneven outlines come from seeded noise that keeps no state, so the same call gives the same
 * picture and the order of the files does not matter. map_place_points supplies the positions that
 * the map's houses and gardens are built around.
 */
#include "tools/make_game_data/campaign_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/sys_font.h"
#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/menu_look.h"

namespace fs = std::filesystem;

namespace game_data {

namespace {

// Makes the folders above the file, not the file; folders that exist already are no error.
void campaign_folder_for(const std::string& file) {
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    if (ec) throw std::runtime_error("cannot create the folder of " + file + ": " + ec.message());
}

void campaign_write_canvas(const std::string& file, const Canvas& c) {
    campaign_folder_for(file);
    write_picture(file, c.width, c.height, c.argb());
}

void campaign_write_bytes(const std::string& file, const std::string& bytes) {
    campaign_folder_for(file);
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Covers a failed open as well as a failed write, because the stream stays in its failed
    // state.
    if (!out) throw std::runtime_error("cannot write " + file);
}

// The canvas with a line of text drawn centred on (cx, cy), written.
void write_with_text(const std::string& file, const Canvas& c, const std::string& text, Kiln::Font& font, int cx,
                     int cy, const Kiln::Color& color) {
    Kiln::MemoryImage image;
    const std::vector<std::uint32_t> argb = c.argb();
    image.set_pixels(argb.data(), c.width, c.height, true);
    {
        // The inner block ends the Graphics object before the pixels are read back. The text's y
        // is its baseline, so half the ascent is added to centre capitals and digits: a text 20
        // wide with an ascent of 22, centred on (32, 32), starts at x = 22 with its baseline at
        // 43.
        Kiln::Graphics g(&image);
        font.draw_string(g, cx - font.string_width(text) / 2, cy + font.ascent() / 2, text, color, g.clip);
    }
    campaign_folder_for(file);
    const std::uint32_t* bits = image.pixels();
    write_picture(file, image.get_width(), image.get_height(),
                  std::vector<std::uint32_t>(bits, bits + image.pixel_count()));
}

// Smooth value noise of one variable from a seed (0..1).
float noise1(double x, int seed) {
    // Gives every whole number a fixed pseudo-random height; the seed is mixed in, so each seed
    // has its own curve. Unsigned arithmetic wraps by definition, which the multiplications count
    // on.
    auto hash = [seed](int i) {
        std::uint32_t h = std::uint32_t(i) * 374761393u + std::uint32_t(seed) * 668265263u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const int i = int(std::floor(x));
    const float t = float(x - i);
    // Smoothstep has zero slope at both ends, so neighbouring pieces meet without a kink. A
    // quarter of the way along, s is 0.15625, not 0.25; at a whole x the result is that point's
    // hash itself.
    const float s = t * t * (3.0f - 2.0f * t);
    return hash(i) * (1.0f - s) + hash(i + 1) * s;
}

// A shape on a mask of its own, w x h with its top-left at (ox, oy) of the
// map, painted there.
template <class Inside>
void paint_at(Canvas& c, int ox, int oy, int w, int h, const Rgb& top, const Rgb& bottom, Inside inside,
              float opacity = 1.0f) {
    // The test works in map coordinates, so callers can describe a shape by its place on the map.
    // The box must enclose the shape, for whatever reaches beyond it is cut off. With ox = 200,
    // the mask point 5.5 is tested as 205.5.
    const Mask m = supersampled(w, h, [&](float px, float py) { return inside(px + float(ox), py + float(oy)); });
    paint_mask(c, m, top, bottom, opacity, ox, oy);
}

bool in_triangle(float x, float y, float left, float right, float base, float apex_x, float apex_y) {
    if (y > base || y < apex_y) return false;
    // t runs from 0 at the apex to 1 at the base, and each side moves out in proportion, so the
    // apex need not be centred. The base must lie below the apex. A roof reaching 92 to each side
    // is 46 wide on each side at half height.
    const float t = (y - apex_y) / (base - apex_y);
    return x >= apex_x - (apex_x - left) * t && x <= apex_x + (right - apex_x) * t;
}

bool in_rect(float x, float y, float left, float top, float right, float bottom) {
    // The right and bottom edges are excluded, so rectangles that share an edge do not both claim
    // it.
    return x >= left && x < right && y >= top && y < bottom;
}

// A house of the map with its gable over (cx, cy), where the level's
// medallion stands: a clearing, the walls, a roof, a door and windows (lit
// ones at dusk), a chimney.
void draw_map_house(Canvas& c, int cx, int cy, int half_width, const Rgb& wall, const Rgb& roof, bool lit) {
    // The parts are painted from back to front: the roof must follow the chimney and the walls to
    // cover the chimney's foot and the top of the walls, and the windows and door must follow the
    // walls.
    const float x = float(cx), y = float(cy), hw = float(half_width);
    paint_at(c, cx - half_width - 40, cy + 56, 2 * half_width + 80, 40, Rgb{0.72f, 0.64f, 0.42f},
             Rgb{0.58f, 0.5f, 0.32f}, [&](float px, float py) {
                 const float dx = (px - x) / (hw + 38.0f), dy = (py - y - 76.0f) / 18.0f;
                 return dx * dx + dy * dy <= 1.0f;
             });
    // The box stops at cy - 12, above the end of the rectangle, and the roof hides that cut. For a
    // half width of 78 the roof reaches about 63 there and the chimney 60. Beyond a half width of
    // about 88 the chimney's right side would stick out and show its cut end.
    paint_at(c, cx + half_width - 34, cy - 62, 18, 50, Rgb{0.5f, 0.3f, 0.22f}, Rgb{0.36f, 0.2f, 0.14f},
             [&](float px, float py) { return in_rect(px, py, x + hw - 32.0f, y - 60.0f, x + hw - 18.0f, y); });
    paint_at(c, cx - half_width, cy, 2 * half_width, 80, shade_of(wall, 1.1f), shade_of(wall, 0.8f),
             [&](float px, float py) { return in_rect(px, py, x - hw, y + 2.0f, x + hw, y + 78.0f); });
    // The eaves overhang the walls by 14 pixels and hang 8 below cy, while the walls start at cy +
    // 2, so no gap shows between them.
    paint_at(c, cx - half_width - 16, cy - 58, 2 * half_width + 32, 68, shade_of(roof, 1.15f), shade_of(roof, 0.75f),
             [&](float px, float py) { return in_triangle(px, py, x - hw - 14.0f, x + hw + 14.0f, y + 8.0f, x, y - 56.0f); });
    const Rgb glass = lit ? Rgb{1.0f, 0.85f, 0.45f} : Rgb{0.35f, 0.45f, 0.6f};
    // The windows sit at six tenths of the half width on either side, 46.8 pixels from the middle
    // for a half width of 78. The box is a little wider than the window to absorb the rounding of
    // its corner to whole pixels.
    for (const float side : {-1.0f, 1.0f})
        paint_at(c, int(x + side * hw * 0.6f) - 12, cy + 34, 26, 24, shade_of(glass, 1.1f), shade_of(glass, 0.85f),
                 [&](float px, float py) {
                     const float wx = x + side * hw * 0.6f;
                     return in_rect(px, py, wx - 11.0f, y + 36.0f, wx + 11.0f, y + 56.0f);
                 });
    paint_at(c, cx - 14, cy + 44, 28, 36, Rgb{0.42f, 0.24f, 0.12f}, Rgb{0.3f, 0.16f, 0.08f},
             [&](float px, float py) { return in_rect(px, py, x - 12.0f, y + 46.0f, x + 12.0f, y + 78.0f); });
}

// The twin gardens of the map: two fenced beds with a tree each, a wooden
// arch between them carrying the medallion at (cx, cy).
void draw_map_gardens(Canvas& c, int cx, int cy) {
    const float x = float(cx), y = float(cy);
    for (const float side : {-1.0f, 1.0f}) {
        // Each bed is an ellipse 64 to either side of gx, so the beds span 18 to 146 pixels from
        // the middle and leave a path between them.
        const float gx = x + side * 82.0f;
        paint_at(c, int(gx) - 66, cy + 28, 132, 56, Rgb{0.5f, 0.7f, 0.34f}, Rgb{0.32f, 0.5f, 0.2f},
                 [&](float px, float py) {
                     const float dx = (px - gx) / 64.0f, dy = (py - y - 56.0f) / 26.0f;
                     return dx * dx + dy * dy <= 1.0f;
                 });
        // Flowers along the bed, then the tree.
        for (int i = 0; i < 5; ++i) {
            // Five flowers, from 44 left of the bed's middle to 44 right of it.
            const float fx = gx - 44.0f + 22.0f * float(i);
            paint_at(c, int(fx) - 6, cy + 58, 12, 12, Rgb{0.95f, 0.45f, 0.5f}, Rgb{0.8f, 0.3f, 0.35f},
                     [&](float px, float py) { return (px - fx) * (px - fx) + (py - y - 64.0f) * (py - y - 64.0f) <= 20.0f; });
        }
        paint_at(c, int(gx) - 4, cy + 10, 8, 40, Rgb{0.45f, 0.28f, 0.14f}, Rgb{0.32f, 0.2f, 0.1f},
                 [&](float px, float py) { return in_rect(px, py, gx - 3.0f, y + 12.0f, gx + 3.0f, y + 50.0f); });
        paint_at(c, int(gx) - 28, cy - 34, 56, 52, Rgb{0.3f, 0.56f, 0.24f}, Rgb{0.16f, 0.36f, 0.12f},
                 [&](float px, float py) { return (px - gx) * (px - gx) + (py - y + 8.0f) * (py - y + 8.0f) <= 26.0f * 26.0f; });
        // The fence: a rail and posts along the bed's front.
        paint_at(c, int(gx) - 66, cy + 72, 132, 22, Rgb{0.78f, 0.6f, 0.36f}, Rgb{0.58f, 0.42f, 0.22f},
                 [&](float px, float py) {
                     const bool rail = in_rect(px, py, gx - 64.0f, y + 80.0f, gx + 64.0f, y + 84.0f);
                     // The remainder repeats every 16 pixels and its first 4 are post, which gives
                     // eight posts over the 128 of the rail. fmod keeps the sign of its first
                     // argument, so points left of the fence give a negative value and are
                     // refused.
                     const float post = std::fmod(px - (gx - 64.0f), 16.0f);
                     return rail || (post >= 0.0f && post < 4.0f && in_rect(px, py, gx - 64.0f, y + 74.0f, gx + 64.0f, y + 92.0f));
                 });
    }
    // The arch: two posts and a curved beam under the medallion.
    paint_at(c, cx - 34, cy - 6, 68, 100, Rgb{0.72f, 0.5f, 0.28f}, Rgb{0.5f, 0.32f, 0.16f}, [&](float px, float py) {
        const bool posts = (in_rect(px, py, x - 32.0f, y, x - 24.0f, y + 92.0f) || in_rect(px, py, x + 24.0f, y, x + 32.0f, y + 92.0f));
        const float r = std::sqrt((px - x) * (px - x) + (py - y - 4.0f) * (py - y - 4.0f));
        return posts || (py <= y + 4.0f && r >= 26.0f && r <= 33.0f);
    });
}

// The chapter's places, each around the point its level's medallion stands
// on (the centres of the level buttons the language skin places).
void draw_map_places(Canvas& c, int chapter) {
    const std::vector<MapPlacePoint> at = map_place_points(chapter);
    if (chapter == 0) {
        // A road from the hall to the study, on towards the next chapter.
        paint_at(c, 200, 300, 824, 240, Rgb{0.76f, 0.66f, 0.44f}, Rgb{0.62f, 0.52f, 0.32f}, [](float px, float py) {
            // The road's middle climbs 0.3 pixels per pixel to the right, with a slow sway on top.
            // It narrows with distance: half its height is just under 7 at the start and 6 at x =
            // 502. It is painted before the houses, so they stand on it.
            const float road = 530.0f - (px - 242.0f) * 0.3f + 22.0f * std::sin(px / 90.0f);
            return px > 242.0f && std::fabs(py - road) < 7.0f - (px - 242.0f) / 260.0f;
        });
        // Both points are read without a check, so map_place_points must keep giving two for
        // chapter 0.
        draw_map_house(c, at[0].x, at[0].y, 78, Rgb{0.86f, 0.74f, 0.56f}, Rgb{0.56f, 0.22f, 0.14f}, false);
        draw_map_house(c, at[1].x, at[1].y, 60, Rgb{0.7f, 0.6f, 0.5f}, Rgb{0.28f, 0.3f, 0.42f}, true);
    } else {
        draw_map_gardens(c, at[0].x, at[0].y);
    }
}

// A chapter's map: a sky gradient, two ranges of noise hills, a row of
// trees (a trunk and a triangle of leaves each) and the chapter's places.
void write_map_chapter(const std::string& file, int chapter) {
    const int w = 1024, h = 768;
    Canvas c(w, h);
    Mask all(w, h);
    std::fill(all.a.begin(), all.a.end(), 1.0f);
    const Rgb sky_top = chapter == 0 ? Rgb{0.36f, 0.58f, 0.86f} : Rgb{0.5f, 0.32f, 0.52f};
    const Rgb sky_bottom = chapter == 0 ? Rgb{0.86f, 0.9f, 0.8f} : Rgb{0.96f, 0.7f, 0.46f};
    paint_mask(c, all, sky_top, sky_bottom);
    const Rgb greens[2] = {chapter == 0 ? Rgb{0.4f, 0.56f, 0.3f} : Rgb{0.46f, 0.42f, 0.3f},
                           chapter == 0 ? Rgb{0.24f, 0.42f, 0.18f} : Rgb{0.3f, 0.3f, 0.18f}};
    // The near range's height in each column, kept for planting the trees.
    std::vector<int> ground(std::size_t(w), h);
    for (int layer = 0; layer < 2; ++layer) {
        Mask m(w, h);
        for (int x = 0; x < w; ++x) {
            // A broad wave of up to 90 and a fine one of up to 25 are added. The far range's crest
            // therefore lies between rows 300 and 415 and the near one's between 440 and 555, so
            // the far hills always show above the near ones. The seeds differ by chapter, layer
            // and wave.
            const double top = 300.0 + layer * 140.0 + 90.0 * noise1(x / 180.0, chapter * 7 + layer) +
                               25.0 * noise1(x / 40.0, chapter * 7 + layer + 3);
            if (layer == 1) ground[std::size_t(x)] = int(top);
            // The half-pixel offset softens the crest: with top at 300.25, row 300 gets 0.25 and
            // row 301 is full.
            for (int y = 0; y < h; ++y) m(x, y) = std::clamp(float(y - top + 0.5), 0.0f, 1.0f);
        }
        paint_mask(c, m, shade_of(greens[layer], 1.15f), shade_of(greens[layer], 0.7f));
    }
    // Trees on the near range.
    for (int i = 0; i < 14; ++i) {
        // Trees stand 72 pixels apart, each pushed right by up to 30, so they never swap places.
        // The last can reach 1006, and the check below drops it when it comes too near the edge.
        const int x = 40 + i * 72 + int(30 * noise1(i * 1.7, chapter + 11));
        if (x >= w - 20) continue;
        // The foot is set 14 rows below the crest, so the trunk stands in the hill and not on its
        // very edge.
        const int base = ground[std::size_t(x)] + 14;
        const float size = 26.0f + 14.0f * noise1(i * 2.3, chapter + 5);
        // The tree on a mask of its own, laid at its top-left corner.
        const int tw = int(size * 1.6f) + 4, th = int(size * 2.3f) + 2;
        const int ox = x - tw / 2, oy = base - th;
        Mask tree = supersampled(tw, th, [&](float px, float py) {
            const float lx = px + float(ox), ly = py + float(oy);
            const bool trunk = std::fabs(lx - float(x)) < 3.0f && ly < float(base) && ly > float(base) - size * 0.5f;
            const float top = float(base) - size * 2.2f;
            // The leaves widen from the tip down. For a size of 30 the tip is 66 above the foot
            // and the leaves end 12 above it, while the trunk reaches up to 15, so the two overlap
            // by 3.
            const float t = (ly - top) / (size * 1.8f);
            const bool leaves = t >= 0.0f && t <= 1.0f && std::fabs(lx - float(x)) < t * size * 0.7f;
            return trunk || leaves;
        });
        paint_mask(c, tree, Rgb{0.12f, 0.3f, 0.14f}, Rgb{0.06f, 0.18f, 0.08f}, 1.0f, ox, oy);
    }
    // Painted last, so that houses and gardens cover any tree behind them.
    draw_map_places(c, chapter);
    campaign_write_canvas(file, c);
}

// The strip along the map's bottom edge: dark grass tufts.
void write_first_plane(const std::string& file) {
    const int w = 1024, h = 90;
    Canvas c(w, h);
    Mask m(w, h);
    for (int x = 0; x < w; ++x) {
        // The two short waves, 14 and 5 pixels long, look like blades. The edge stays between rows
        // 40 and 80 of 90, so the top 40 rows are left empty and the bottom ones form an unbroken
        // band.
        const double top = 40.0 + 30.0 * noise1(x / 14.0, 41) + 10.0 * noise1(x / 5.0, 43);
        for (int y = 0; y < h; ++y) m(x, y) = std::clamp(float(y - top + 0.5), 0.0f, 1.0f);
    }
    paint_mask(c, m, Rgb{0.12f, 0.24f, 0.08f}, Rgb{0.04f, 0.1f, 0.03f});
    campaign_write_canvas(file, c);
}

// A bracket: a golden arc opening to the right (or left when mirrored).
void write_bracket(const std::string& file, bool right, int w, int h) {
    Canvas c(w, h);
    Mask m = supersampled(w, h, [&](float px, float py) {
        // The right-hand bracket is the same arc read from the other side, so the two are exact
        // mirror images.
        const float x = right ? float(w) - px : px;
        const float ry = (py - h / 2.0f) / (h / 2.0f - 2.0f);
        // The arc is half an ellipse, 4 pixels thick. For a width of 20 the stroke covers 4 to 8
        // at mid-height and 16 to 20 at the tips. The max keeps sqrt from a negative value in the
        // outermost rows, which the next line then leaves empty.
        const float edge = float(w) - 4.0f - (float(w) - 8.0f) * std::sqrt(std::max(0.0f, 1.0f - ry * ry));
        return std::fabs(ry) <= 1.0f && x >= edge && x <= edge + 4.0f;
    });
    paint_mask(c, m, Rgb{1.0f, 0.86f, 0.45f}, Rgb{0.7f, 0.48f, 0.2f});
    campaign_write_canvas(file, c);
}

// A level button: a numbered medallion, brighter when hovered.
void write_level_button(const std::string& file, int number, bool active, Kiln::Font& font) {
    const int s = 64;
    Canvas c(s, s);
    const Rgb rim = active ? Rgb{1.0f, 0.88f, 0.5f} : Rgb{0.85f, 0.66f, 0.3f};
    const Rgb face = active ? Rgb{0.9f, 0.42f, 0.2f} : Rgb{0.62f, 0.26f, 0.12f};
    // The face of radius 24 is laid over the disc of radius 30, so a rim of 6 pixels remains.
    paint_mask(c, disc(s, s, s / 2.0f, s / 2.0f, 30.0f), shade_of(rim, 1.2f), shade_of(rim, 0.6f));
    paint_mask(c, disc(s, s, s / 2.0f, s / 2.0f, 24.0f), shade_of(face, 1.2f), shade_of(face, 0.6f));
    write_with_text(file, c, std::to_string(number), font, s / 2, s / 2, Kiln::Color(255, 246, 220));
}

// A comics page: a small scene of its own colours in a light frame.
void write_comics_page(const std::string& file, int seed) {
    const int w = 400, h = 300;
    Canvas c(w, h);
    Mask all(w, h);
    std::fill(all.a.begin(), all.a.end(), 1.0f);
    paint_mask(c, all, Rgb{0.96f, 0.92f, 0.82f}, Rgb{0.86f, 0.8f, 0.66f});
    Mask inner = rounded_rect_mask(w, h, 10.0f, 6.0f);
    // The sky's upper colour takes one of three steps by the seed's remainder: 0, 0.5 or 1 of the
    // way from blue to reddish brown. Seeds 0 and 3 therefore share a colour but differ in their
    // noise.
    const Rgb top = mix(Rgb{0.2f, 0.24f, 0.5f}, Rgb{0.7f, 0.4f, 0.3f}, float(seed % 3) / 2.0f);
    paint_mask(c, inner, top, Rgb{0.9f, 0.75f, 0.5f});
    Mask ground(w, h);
    for (int x = 0; x < w; ++x) {
        const double y0 = 200.0 + 40.0 * noise1(x / 60.0, seed + 17);
        // The ground stays clear of the outer 10 pixels, which remain visible as the frame.
        for (int y = 10; y < h - 10; ++y)
            ground(x, y) = x >= 10 && x < w - 10 ? std::clamp(float(y - y0 + 0.5), 0.0f, 1.0f) : 0.0f;
    }
    paint_mask(c, ground, Rgb{0.3f, 0.46f, 0.22f}, Rgb{0.16f, 0.28f, 0.1f});
    for (int i = 0; i < 3 + seed % 3; ++i)
        paint_mask(c, disc(w, h, 60.0f + 110.0f * i + 20.0f * noise1(i, seed), 90.0f + 60.0f * noise1(i + 5, seed),
                           10.0f + 12.0f * noise1(i + 9, seed)),
                   Rgb{1.0f, 0.9f, 0.6f}, Rgb{0.9f, 0.6f, 0.3f}, 0.9f);
    campaign_write_canvas(file, c);
}

}  // namespace

std::vector<MapPlacePoint> map_place_points(int chapter) {
    // The hall and the study of the first chapter, the twin gardens of the
    // second.
    if (chapter == 0) return {{242, 452}, {632, 332}};
    // Every chapter other than 0 gets this single point; draw_map_places makes the same split, and
    // the two must change together.
    return {{472, 412}};
}

void write_campaign_art(const std::string& data) {
    write_map_chapter(data + "/gui/backgrounds/map_chapter0.png", 0);
    write_map_chapter(data + "/gui/backgrounds/map_chapter1.png", 1);
    write_first_plane(data + "/gui/backgrounds/campaign-first-plane.png");
    write_bracket(data + "/gui/buttons/campaign-bracket-left.png", false, 20, 44);
    write_bracket(data + "/gui/buttons/campaign-bracket-right.png", true, 20, 44);
    write_bracket(data + "/gui/buttons/main-menu-bracket-left.png", false, 24, 60);
    write_bracket(data + "/gui/buttons/main-menu-bracket-right.png", true, 24, 60);
    // One font object serves all six button pictures.
    Kiln::SysFont number_font("DejaVu Sans", 22, true);
    for (int i = 0; i < 3; ++i) {
        const std::string stem = data + "/gui/buttons/levels/level_button" + std::to_string(i);
        // The files are numbered from 0, the medallions from 1.
        write_level_button(stem + "-normal.png", i + 1, false, number_font);
        write_level_button(stem + "-normal-active.png", i + 1, true, number_font);
    }
    for (const char* state : {"activated", "deactivated", "selected", "deselected"})
        campaign_write_bytes(data + "/gui/sound/level_button_" + std::string(state) + ".wav",
                             button_state_sound(state));
    // The title over the menu's background.
    Canvas title(1024, 200);
    Kiln::SysFont title_font("DejaVu Serif", 64, true);
    write_with_text(data + "/gui/backgrounds/menu-title.png", title, "Amber Vale", title_font, 512, 110,
                    Kiln::Color(255, 226, 160));
    // The page number doubles as the seed. The chapter's pages below go on from 3, so their scenes
    // do not repeat those of the start.
    for (int i = 0; i < 3; ++i) write_comics_page(data + "/gui/comics/start/image" + std::to_string(i) + ".png", i);
    for (int i = 0; i < 2; ++i)
        write_comics_page(data + "/gui/comics/chapter1/image" + std::to_string(i) + ".png", i + 3);
}

}  // namespace game_data
