// The older image-font format: a glyph row image and a plain text table of
// widths ("<space width> <ascent>", then character and width pairs). The
// input is the table; the font built from it over a small glyph row is
// measured and drawn into a small picture.
#include <string>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"
#include "fuzz/fuzz_support.h"

void kiln_fuzz::make_seeds(Seeds& seeds) {
    seeds.add("plain.txt", "4 8\nA 5 B 6 c 7\n");
    seeds.add("wide.txt", "3 12\na 40 b 40 ! 9 \xC0 3\n");
    seeds.add("refused.txt", "4 8 A 0");
    seeds.add("tabs.txt", "\t-2\t-9\r\nz 1\r\nZ 2\r\n");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("font.txt", data, size);
    // The glyph row: narrower than many tables make their glyphs, so a
    // glyph may lie partly or wholly outside it.
    Kiln::MemoryImage glyphs(nullptr);
    std::vector<std::uint32_t> pixels(32 * 10);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(i * 2654435761u);
    glyphs.set_pixels(pixels.data(), 32, 10, true);
    Kiln::ImageFont font(&glyphs, path);
    const std::string text("AaBbc z!\xC0\xFF");
    font.string_width(text);
    font.string_width(std::wstring(L"Az\u0416"));
    Kiln::MemoryImage target(nullptr);
    target.allocate(40, 16);
    Kiln::Graphics g(&target);
    font.draw_string(g, 1, 12, text, g.color, g.clip);
    font.draw_string(g, -30, 3, std::wstring(L"cBA"), g.color, g.clip);
    return 0;
}
