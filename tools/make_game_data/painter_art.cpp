/*
 * Draws the colouring board, the paint tubes, their cursors and two framed walls pixel by pixel,
 * and writes them with a handful of short sounds below the data folder. write_painter_art works
 * out the line map once and hands it to both the mask and the lighting, so that the two agree
 * pixel for pixel. The shapes are built as masks and painted one over another, which makes the
 * order of the paint calls part of the picture. paint_painter_board stands apart: it writes no
 * file but paints the board's paper into a background the caller owns.
 */
#include "tools/make_game_data/painter_art.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tools/make_game_data/menu_look.h"

namespace game_data {

namespace {

// The board's pictures take their size from its place on the menu, but the shapes in board_region
// are set in fixed pixels and do not scale with it.
constexpr int board_w = painter_board_place.width;
constexpr int board_h = painter_board_place.height;

void painter_art_folder(const std::string& file) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
}

void painter_art_canvas(const std::string& file, const Canvas& c) {
    painter_art_folder(file);
    write_picture(file, c.width, c.height, c.argb());
}

void painter_art_bytes(const std::string& file, const std::string& bytes) {
    painter_art_folder(file);
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A file that could not be opened leaves the stream failed too, so this one test covers both
    // the opening and the write.
    if (!out) throw std::runtime_error("cannot write " + file);
}

// The regions of the board's picture, later ones over earlier ones: the sky,
// a cloud, the sun, two hills, a house (wall, roof, door, window), a tree
// (trunk, crown) and flowers. Region 0 is the sky.
int board_region(float x, float y) {
    auto in_disc = [&](float cx, float cy, float r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    // The right and bottom edges are left out, so rectangles that share an edge do not overlap.
    auto in_rect = [&](float x0, float y0, float x1, float y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    int region = 0;
    if (in_disc(62, 58, 20) || in_disc(88, 50, 24) || in_disc(114, 60, 18)) region = 1;
    if (in_disc(220, 56, 30)) region = 2;
    // y grows downwards, so a hill is all that lies below its wave; this one's edge swings between
    // y = 180 and y = 212.
    if (y > 196.0f + 16.0f * std::sin(x / 38.0f)) region = 3;
    if (y > 226.0f + 10.0f * std::sin(x / 25.0f + 2.0f)) region = 4;
    // The wall is 98 wide about x = 89, which is also the roof's axis. The roof grows by 1.25 to
    // each side per row, to about 57 in its last row, and so overhangs the wall's 49 by some 8
    // pixels.
    if (in_rect(40, 132, 138, 214)) region = 5;
    // The roof: a triangle over the wall.
    if (y >= 86 && y < 132 && std::fabs(x - 89.0f) <= (y - 86.0f) * 1.25f) region = 6;
    if (in_rect(76, 168, 100, 214)) region = 7;
    if (in_rect(108, 148, 128, 168)) region = 8;
    // The trunk starts at y = 150 and the crown reaches down to 160, so the crown has to come
    // second to cover the trunk's top.
    if (in_rect(196, 150, 208, 222)) region = 9;
    if (in_disc(202, 128, 32)) region = 10;
    // The flowers' centres fall at x = 34, 94, 154 and, with the extra 40 for the last, 254; they
    // are regions 11 to 14.
    for (int i = 0; i < 4; ++i)
        if (in_disc(34.0f + 60.0f * float(i) + (i == 3 ? 40.0f : 0.0f), 250, 7)) region = 11 + i;
    return region;
}

// 1 where a line of the line art lies: between regions and along the
// board's margin.
std::vector<std::uint8_t> board_lines() {
    // The whole map is filled first because each pixel is then compared with neighbours on all
    // sides, including those below and to the right. The added 0.5 samples a pixel at its centre.
    std::vector<int> regions(std::size_t(board_w) * board_h);
    for (int y = 0; y < board_h; ++y)
        for (int x = 0; x < board_w; ++x) regions[std::size_t(y) * board_w + x] = board_region(x + 0.5f, y + 0.5f);
    std::vector<std::uint8_t> lines(regions.size(), 0);
    for (int y = 0; y < board_h; ++y)
        for (int x = 0; x < board_w; ++x) {
            bool line = x < 6 || y < 6 || x >= board_w - 6 || y >= board_h - 6;
            const int here = regions[std::size_t(y) * board_w + x];
            // Any of the eight neighbours in another region makes a line. Both sides of a border
            // see each other, so the lines come out about two pixels thick. Neighbours off the
            // board are skipped, and margin pixels need no search.
            for (int dy = -1; dy <= 1 && !line; ++dy)
                for (int dx = -1; dx <= 1 && !line; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= board_w || ny >= board_h) continue;
                    if (regions[std::size_t(ny) * board_w + nx] != here) line = true;
                }
            lines[std::size_t(y) * board_w + x] = line ? 1 : 0;
        }
    return lines;
}

// The mask: white takes paint, the lines and margin (dark) do not.
void write_board_mask(const std::string& file, const std::vector<std::uint8_t>& lines) {
    std::vector<std::uint32_t> argb(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) argb[i] = lines[i] ? 0xFF281E14u : 0xFFFFFFFFu;
    painter_art_folder(file);
    write_picture(file, board_w, board_h, argb);
}

// The lighting multiplies the paint: near white with a soft light from the
// upper left, the lines dark brown (never pure black, which the multiply
// leaves out), the margin a darker band.
void write_board_lighting(const std::string& file, const std::vector<std::uint8_t>& lines) {
    std::vector<std::uint32_t> argb(lines.size());
    for (int y = 0; y < board_h; ++y)
        for (int x = 0; x < board_w; ++x) {
            const std::size_t i = std::size_t(y) * board_w + x;
            // This must stay the same 6 pixels as in board_lines: if it were narrower there, the
            // rest of the margin would count as line art and turn dark brown.
            const bool margin = x < 6 || y < 6 || x >= board_w - 6 || y >= board_h - 6;
            int r, g, b;
            // The map marks the margin as line too, hence the second test.
            if (lines[i] && !margin) {
                r = 52, g = 38, b = 26;
            } else if (margin) {
                r = 150, g = 118, b = 84;
            } else {
                // The light falls along the diagonal from 1 at the top left to about 0.88 at the
                // bottom right, where the paper's (255, 250, 240) becomes (225, 220, 211).
                const float light = 1.0f - 0.12f * (float(x + y) / float(board_w + board_h));
                r = int(std::lround(255.0f * light)), g = int(std::lround(250.0f * light)),
                b = int(std::lround(240.0f * light));
            }
            argb[i] = 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
        }
    painter_art_folder(file);
    write_picture(file, board_w, board_h, argb);
}

// Indexed by the tube number that also goes into the file names. The last index is the eraser,
// which is painted in fixed pinks, but tube_picture reads an entry for it all the same.
const Rgb tube_colours[painter_tube_count] = {{0.86f, 0.2f, 0.16f}, {0.96f, 0.72f, 0.12f}, {0.22f, 0.62f, 0.24f},
                                              {0.2f, 0.42f, 0.86f}, {0.6f, 0.3f, 0.72f}, {0.95f, 0.93f, 0.88f}};

// A paint tube lying across its button: a metal body in the paint's colour,
// a cap and a blob of paint; the eraser is a pink block.
Canvas tube_picture(int index, bool lit) {
    const int w = 50, h = 40;
    Canvas c(w, h);
    const bool eraser = index == painter_tube_count - 1;
    const Rgb colour = tube_colours[index];
    if (eraser) {
        paint_mask(c, rounded_rect_mask(w, h, 8.0f, 5.0f), Rgb{0.98f, 0.62f, 0.68f}, Rgb{0.8f, 0.4f, 0.46f});
        Mask band(w, h);
        for (int y = 8; y < h - 8; ++y)
            for (int x = 30; x < 36; ++x) band(x, y) = 1.0f;
        paint_mask(c, band, Rgb{0.3f, 0.45f, 0.8f}, Rgb{0.2f, 0.3f, 0.6f});
    } else {
        Mask body = supersampled(w, h, [](float x, float y) {
            // The body widens from 8 either side of the middle at the cap to nearly 11.6 at the
            // far end.
            const float half = 8.0f + (x - 10.0f) * 0.12f;
            return x >= 10.0f && x < 40.0f && std::fabs(y - 20.0f) <= half;
        });
        paint_mask(c, body, Rgb{0.86f, 0.86f, 0.9f}, Rgb{0.55f, 0.56f, 0.62f});
        // At 7 either side the label stays within the body, which is at least 8 there, so metal
        // shows above and below it.
        Mask label = supersampled(w, h, [](float x, float y) { return x >= 16.0f && x < 34.0f && std::fabs(y - 20.0f) <= 7.0f; });
        paint_mask(c, label, shade_of(colour, 1.15f), shade_of(colour, 0.8f));
        Mask cap = supersampled(w, h, [](float x, float y) { return x >= 4.0f && x < 11.0f && std::fabs(y - 20.0f) <= 5.0f; });
        paint_mask(c, cap, Rgb{0.25f, 0.22f, 0.2f}, Rgb{0.12f, 0.1f, 0.1f});
        paint_mask(c, disc(w, h, 44.0f, 20.0f, 4.5f), shade_of(colour, 1.1f), colour);
    }
    if (lit) {
        // The glow goes on a fresh canvas and the finished tube is drawn over it, since painting
        // it on c would tint the tube itself.
        Canvas glow(w, h);
        paint_mask(glow, rounded_rect_mask(w, h, 1.0f, 6.0f), Rgb{1.0f, 0.95f, 0.7f}, Rgb{1.0f, 0.85f, 0.5f}, 0.35f);
        glow.draw(c, 0, 0);
        return glow;
    }
    return c;
}

// The cursor over the canvas: a round brush whose tip (bottom left, at
// (3, 29)) carries the tube's paint; the eraser's is a tilted block.
Canvas cursor_picture(int index) {
    const int s = 32;
    Canvas c(s, s);
    const bool eraser = index == painter_tube_count - 1;
    Mask handle = supersampled(s, s, [](float x, float y) {
        // Along the diagonal from the tip (3, 29) to the top right.
        const float u = ((x - 3.0f) - (y - 29.0f)) / 1.4142f, v = ((x - 3.0f) + (y - 29.0f)) / 1.4142f;
        // u runs along the brush from its tip and v across it; 1.4142 is the root of 2, which
        // keeps both in pixels. The point (13, 19) has u = 14.1 and v = 0, in the middle of the
        // handle.
        return u >= 9.0f && u < 38.0f && std::fabs(v) <= 3.0f;
    });
    Mask tip = supersampled(s, s, [eraser](float x, float y) {
        const float u = ((x - 3.0f) - (y - 29.0f)) / 1.4142f, v = ((x - 3.0f) + (y - 29.0f)) / 1.4142f;
        // The brush tip swells from 1 to 5.5 either side over its ten pixels, while the eraser
        // keeps 5. The tip runs on to u = 10 and the handle starts at 9, so no gap opens between
        // them.
        return eraser ? (u >= 0.0f && u < 10.0f && std::fabs(v) <= 5.0f)
                      : (u >= 0.0f && u < 10.0f && std::fabs(v) <= 1.0f + u * 0.45f);
    });
    // Each part is painted first grown by 1.2 pixels in a dark colour and then at its own size,
    // which leaves a thin outline. The tip follows the handle so that its outline crosses the
    // handle's end.
    paint_mask(c, dilate(handle, 1.2f), Rgb{0.2f, 0.14f, 0.1f}, Rgb{0.2f, 0.14f, 0.1f});
    paint_mask(c, handle, Rgb{0.78f, 0.52f, 0.28f}, Rgb{0.55f, 0.34f, 0.16f});
    paint_mask(c, dilate(tip, 1.2f), Rgb{0.15f, 0.12f, 0.1f}, Rgb{0.15f, 0.12f, 0.1f});
    paint_mask(c, tip, eraser ? Rgb{0.98f, 0.62f, 0.68f} : shade_of(tube_colours[index], 1.1f),
               eraser ? Rgb{0.8f, 0.4f, 0.46f} : tube_colours[index]);
    return c;
}

// A warm wall with a gilded frame around the box (x, y, w, h) and a soft
// shadow under it.
Canvas framed_wall(const Rgb& top, const Rgb& bottom, int bx, int by, int bw, int bh) {
    const int w = 1024, h = 768;
    Canvas c(w, h);
    Mask all(w, h);
    std::fill(all.a.begin(), all.a.end(), 1.0f);
    paint_mask(c, all, top, bottom);
    // Wallpaper stripes.
    Mask stripes(w, h);
    // Stripes are 24 pixels wide and every second one is tinted: x = 0 to 23 is, 24 to 47 is not.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) stripes(x, y) = (x / 24) % 2 == 0 ? 0.08f : 0.0f;
    paint_mask(c, stripes, Rgb{1.0f, 0.95f, 0.8f}, Rgb{1.0f, 0.9f, 0.7f});
    Mask shadow(w, h);
    // The shadow reaches 10 pixels beyond the box at the top and left but 30 at the right and
    // bottom. The frame painted later covers 18 on each side, so the shadow shows mainly at the
    // right and below.
    for (int y = by - 10; y < by + bh + 30; ++y)
        for (int x = bx - 10; x < bx + bw + 30; ++x)
            if (x >= 0 && y >= 0 && x < w && y < h) shadow(x, y) = 1.0f;
    paint_mask(c, blur(shadow, 8), Rgb{0.05f, 0.03f, 0.02f}, Rgb{0.05f, 0.03f, 0.02f}, 0.45f);
    Mask frame(w, h);
    for (int y = by - 18; y < by + bh + 18; ++y)
        for (int x = bx - 18; x < bx + bw + 18; ++x)
            if (x >= 0 && y >= 0 && x < w && y < h && !(x >= bx && x < bx + bw && y >= by && y < by + bh))
                frame(x, y) = 1.0f;
    paint_mask(c, frame, Rgb{0.95f, 0.78f, 0.38f}, Rgb{0.6f, 0.4f, 0.14f});
    Mask inner(w, h);
    // This dark lip covers the innermost 4 pixels of the gilding. Unlike the loops above, this one
    // and the opening's do not clip, so the box must lie at least 4 pixels inside the picture.
    for (int y = by - 4; y < by + bh + 4; ++y)
        for (int x = bx - 4; x < bx + bw + 4; ++x)
            if (!(x >= bx && x < bx + bw && y >= by && y < by + bh)) inner(x, y) = 1.0f;
    paint_mask(c, inner, Rgb{0.35f, 0.22f, 0.1f}, Rgb{0.25f, 0.15f, 0.06f});
    Mask opening(w, h);
    for (int y = by; y < by + bh; ++y)
        for (int x = bx; x < bx + bw; ++x) opening(x, y) = 1.0f;
    paint_mask(c, opening, Rgb{0.14f, 0.1f, 0.08f}, Rgb{0.1f, 0.07f, 0.05f});
    return c;
}

}  // namespace

void paint_painter_board(Canvas& background) {
    const PainterBoardPlace& p = painter_board_place;
    // The frame is 10 pixels wide around the paper: with the board at (70, 196) and 280 square it
    // covers x = 60 to 359 and y = 186 to 485. Parts outside the background are skipped.
    Mask frame(background.width, background.height);
    Mask paper(background.width, background.height);
    for (int y = p.y - 10; y < p.y + p.height + 10; ++y)
        for (int x = p.x - 10; x < p.x + p.width + 10; ++x) {
            if (x < 0 || y < 0 || x >= background.width || y >= background.height) continue;
            const bool inside = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
            (inside ? paper : frame)(x, y) = 1.0f;
        }
    paint_mask(background, frame, Rgb{0.55f, 0.36f, 0.18f}, Rgb{0.36f, 0.22f, 0.1f});
    paint_mask(background, paper, Rgb{0.99f, 0.98f, 0.95f}, Rgb{0.95f, 0.93f, 0.88f});
}

void write_painter_art(const std::string& data) {
    const std::string d = data + "/";
    const std::vector<std::uint8_t> lines = board_lines();
    write_board_mask(d + "gui/painter/board_mask.png", lines);
    write_board_lighting(d + "gui/painter/lighting.png", lines);
    for (int i = 0; i < painter_tube_count; ++i) {
        const std::string n = std::to_string(i);
        painter_art_canvas(d + "gui/painter/tube" + n + ".png", tube_picture(i, false));
        painter_art_canvas(d + "gui/painter/tube" + n + "_active.png", tube_picture(i, true));
        painter_art_canvas(d + "gui/painter/cursor" + n + ".png", cursor_picture(i));
    }
    // Both boxes are 4 to 3 and centred across the 1024 pixels: (1024 - 600) / 2 = 212 here and
    // (1024 - 500) / 2 = 262 below.
    painter_art_canvas(d + "gui/backgrounds/gallery.png",
                       framed_wall(Rgb{0.42f, 0.2f, 0.16f}, Rgb{0.22f, 0.1f, 0.08f}, 212, 110, 600, 450));
    painter_art_canvas(d + "gui/backgrounds/scaling_game.png",
                       framed_wall(Rgb{0.18f, 0.22f, 0.36f}, Rgb{0.08f, 0.1f, 0.18f}, 262, 130, 500, 375));
    const std::string gallery = d + "sound/game/GalleryScreen/picture_state__";
    // The two moves are mirror images, with the same pair of pitches in opposite order.
    painter_art_bytes(gallery + "from_box_to_screen.wav", wave_of(blip(420, 980, 0.35, 0.4)));
    painter_art_bytes(gallery + "from_screen_to_box.wav", wave_of(blip(980, 420, 0.35, 0.4)));
    painter_art_bytes(gallery + "by_screen.wav", wave_of(blip(1180, 1180, 0.12, 0.35)));
    painter_art_bytes(gallery + "by_box.wav", wave_of(blip(520, 520, 0.12, 0.35)));
    const std::string scaling = d + "sound/game/ScalingGameScreen/";
    painter_art_bytes(scaling + "interface_disappear.wav", wave_of(blip(700, 300, 0.3, 0.4)));
    painter_art_bytes(scaling + "scaling.wav", wave_of(blip(300, 900, 0.8, 0.35)));
    painter_art_bytes(scaling + "complete.wav", wave_of(blip(660, 990, 0.4, 0.45)));
}

}  // namespace game_data
