#include "tools/make_game_data/coin.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "tools/make_game_data/art.h"
#include "tools/make_game_data/canvas.h"
#include "tovik/file_stream.h"

namespace game_data {

namespace {

// An ellipse about (cx, cy) with radii rx, ry, its edge anti-aliased by
// 4 x 4 samples a pixel.
Mask ellipse(int size, float cx, float cy, float rx, float ry) {
    if (rx <= 0.0f || ry <= 0.0f) return Mask(size, size);
    return sampled_ellipse(size, size, cx, cy, rx, ry);
}

Canvas coin_frame(int index) {
    const int size = coin_frame_size;
    const float centre = float(size) / 2.0f;
    const float radius = centre - 2.0f;
    // The coin turns half a revolution over the frames; seen edge-on it is
    // a thin sliver, never nothing.
    const double turn = kPi * double(index) / double(coin_frame_count);
    const float facing = float(std::abs(std::cos(turn)));
    const float half_width = std::max(1.5f, radius * facing);

    const Rgb rim_dark{0.55f, 0.36f, 0.05f};
    const Rgb rim_light{0.85f, 0.62f, 0.12f};
    const Rgb face_light{1.0f, 0.9f, 0.45f};
    const Rgb face_dark{0.9f, 0.66f, 0.15f};

    Canvas c(size, size);
    paint_mask(c, ellipse(size, centre, centre, half_width, radius), rim_light, rim_dark);
    if (half_width > 4.0f) {
        // The face, and a raised ring on it.
        paint_mask(c, ellipse(size, centre, centre, half_width - 2.0f, radius - 2.0f), face_light, face_dark);
        Mask ring = ellipse(size, centre, centre, (half_width - 2.0f) * 0.55f, (radius - 2.0f) * 0.55f);
        const Mask hole = ellipse(size, centre, centre, (half_width - 2.0f) * 0.42f, (radius - 2.0f) * 0.42f);
        for (std::size_t i = 0; i < ring.a.size(); ++i) ring.a[i] = std::max(0.0f, ring.a[i] - hole.a[i]);
        paint_mask(c, ring, rim_light, rim_dark, 0.8f);
    }
    return c;
}

void write_frame_file(const std::string& path, const std::vector<Box>& placed, const std::vector<Box>& trimmed) {
    tovik::io::OFStream out(path);
    out.write_byte(std::uint8_t{1});
    // The long form of the count: -2, then the count.
    out.write_dword(0xFFFFFFFEu);
    out.write_dword(std::uint32_t(placed.size()));
    for (std::size_t i = 0; i < placed.size(); ++i) {
        out.write_byte(std::uint8_t{0});
        out.write_int(placed[i].x0), out.write_int(placed[i].y0), out.write_int(placed[i].x1),
            out.write_int(placed[i].y1);
        out.write_int(trimmed[i].x0), out.write_int(trimmed[i].y0);
    }
    out.close();
    if (out.fail()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::vector<std::vector<std::uint32_t>> coin_frames() {
    std::vector<std::vector<std::uint32_t>> frames;
    for (int i = 0; i < coin_frame_count; ++i) frames.push_back(coin_frame(i).argb());
    return frames;
}

void write_coin(const std::string& images_folder) {
    std::error_code ec;
    std::filesystem::create_directories(images_folder, ec);
    if (ec) throw std::runtime_error("cannot create " + images_folder + ": " + ec.message());

    // Shelves from the top of a strip as wide as one frame and as high as
    // all of them: trimmed frames that fit side by side share a shelf.
    const int strip_width = coin_frame_size;
    Canvas strip(strip_width, coin_frame_size * coin_frame_count);
    std::vector<Box> trimmed, placed;
    int shelf_x = 0, shelf_y = 0, shelf_height = 0;
    for (int i = 0; i < coin_frame_count; ++i) {
        const Canvas frame = coin_frame(i);
        const Box box = bounds(frame.alpha());
        if (shelf_x + box.width() > strip_width) {
            shelf_y += shelf_height;
            shelf_x = 0;
            shelf_height = 0;
        }
        strip.draw(crop(frame, box), shelf_x, shelf_y);
        trimmed.push_back(box);
        placed.push_back({shelf_x, shelf_y, shelf_x + box.width(), shelf_y + box.height()});
        shelf_x += box.width();
        shelf_height = std::max(shelf_height, box.height());
    }
    const std::string folder = images_folder + "/";
    write_picture(folder + "coin.png", strip.width, strip.height, strip.argb());
    write_frame_file(folder + "coin_anim.dat", placed, trimmed);
}

void write_strip_animation(const std::string& picture, int frame_width, int frame_height, int frames) {
    std::vector<Box> placed, origins;
    for (int i = 0; i < frames; ++i) {
        placed.push_back({0, i * frame_height, frame_width, (i + 1) * frame_height});
        origins.push_back({0, 0, frame_width, frame_height});
    }
    const std::size_t dot = picture.rfind('.');
    write_frame_file(picture.substr(0, dot) + "_anim.dat", placed, origins);
}

}  // namespace game_data
