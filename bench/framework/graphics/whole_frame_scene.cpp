/*
 * Builds the pictures, the font and the text lines once, so that a draw only blits them: the
 * background, then the sprites, then the text on top. The graphics object draws into the frame
 * picture, which must outlive it.
 */
#include "whole_frame_scene.h"

#include <filesystem>
#include <fstream>

#include "bench_scenes.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"

namespace bench {

namespace {

std::unique_ptr<Kiln::MemoryImage> image_of(const std::vector<std::uint32_t>& pixels, int w, int h) {
    auto image = std::make_unique<Kiln::MemoryImage>(nullptr);
    image->set_pixels(pixels.data(), w, h, true);
    return image;
}

const Kiln::Color text_colour(255, 230, 160);

}  // namespace

BenchFont::BenchFont() {
    glyphs = image_of(glyph_row(), glyph_width * glyph_count, glyph_height);
    const auto path = std::filesystem::temp_directory_path() / "kiln_bench_font_widths.txt";
    {
        // The inner block closes the stream, so the widths are flushed to disk before the font is
        // given the path.
        std::ofstream out(path);
        out << glyph_width << ' ' << glyph_height - 4 << '\n';
        for (int c = 0; c < glyph_count; ++c) out << char('!' + c) << ' ' << glyph_width << '\n';
    }
    font = std::make_unique<Kiln::ImageFont>(glyphs.get(), path.string());
    std::filesystem::remove(path);
}

// Defined here because deleting through unique_ptr needs the complete types, which the header only
// forward-declares.
BenchFont::~BenchFont() = default;

WholeFrameScene::WholeFrameScene()
    : m_background(image_of(background(frame_width, frame_height), frame_width, frame_height)),
      m_sprite(image_of(sprite_sheet(64, 64, 64), 64, 64)),
      m_frame(image_of(background(frame_width, frame_height), frame_width, frame_height)),
      m_graphics(std::make_unique<Kiln::Graphics>(m_frame.get())) {
    for (int i = 0; i < text_lines; ++i) m_lines.push_back(text_line(text_line_length, i));
}

WholeFrameScene::~WholeFrameScene() = default;

void WholeFrameScene::draw() {
    static const std::vector<Point> positions = sprite_positions(200, 64);
    Kiln::Graphics& g = *m_graphics;
    // Covers the whole frame, so blended sprites and text don't build up from draw to draw.
    g.draw_image(m_background.get(), 0, 0);
    for (const Point& p : positions) g.draw_image(m_sprite.get(), p.x, p.y);
    // Lines are 36 apart: i = 2 lands at y = 20 + 72 = 92.
    for (int i = 0; i < text_lines; ++i)
        m_font.font->draw_string(g, 16, 20 + i * 36, m_lines[std::size_t(i)], text_colour,
                                 Kiln::Rect(0, 0, frame_width, frame_height));
}

}  // namespace bench
