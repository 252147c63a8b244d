// The pictures every drawing benchmark works on, made in code so that ours
// and pixman's runs see the same pixels: sprite sheets of round sprites
// (opaque body, translucent rim, transparent corners), an opaque background
// and a row of glyphs for an image font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int frame_width = 1024;
constexpr int frame_height = 768;
constexpr long long frame_pixels = 1024LL * 768;

// 0xAARRGGBB, not premultiplied: tiles of `tile` pixels, each a round sprite.
std::vector<std::uint32_t> sprite_sheet(int width, int height, int tile);
// Opaque, with a gentle gradient and noise.
std::vector<std::uint32_t> background(int width, int height);
// Premultiplied copy (what pixman expects of a8r8g8b8 pixels).
std::vector<std::uint32_t> premultiplied(const std::vector<std::uint32_t>& pixels);

// The glyph row of the benchmark font: `glyph_count` glyphs of glyph_width x
// glyph_height, white with alpha coverage.
constexpr int glyph_width = 10;
constexpr int glyph_height = 20;
constexpr int glyph_count = 94;  // '!' .. '~'
std::vector<std::uint32_t> glyph_row();
// A line of text of the given length made of the glyphs above.
std::string text_line(int length, int seed);
constexpr int text_line_length = 80;
constexpr int text_lines = 20;

// Where the 200 sprites of the whole-frame benchmark go (top-left corners).
struct Point {
    int x, y;
};
std::vector<Point> sprite_positions(int count, int size);
// The sprite sizes of the sprite-mix rows and how many of each a frame draws.
constexpr int sprite_mix_count = 200;

// A sprite sheet with at most 144 colours (9 alpha levels, 16 colours), so
// that it fits a palette.
std::vector<std::uint32_t> few_colour_sheet(int width, int height, int tile);

// The pixels of a frame_width x frame_height destination that a picture of
// the same size rotated by `angle` about the frame's centre covers (pixel
// centres inside the rotated picture): what a rotated draw really changes.
long long rotated_cover(double angle);

// Where the system-font text goes and what it says.
constexpr int sys_text_size = 14;

}  // namespace bench
