/*
 * Feeds one input to the font descriptor reader and, if a font comes of it, measures and draws
 * text with that font. Two small images go to the work directory first, since the seed descriptors
 * load them by file name. Nothing here catches exceptions, so one thrown by the reader or the
 * drawing reaches the caller.
 */
#include "fuzz/font_descriptor_fuzz.h"

#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"

namespace kiln_fuzz {

namespace {

// The seeds cover different syntax: a broad run of layer commands, then lists nested three deep
// with separators inside quotes, then names and characters outside ASCII.
const wchar_t* const seed_texts[] = {
    (L"# a whole font\nDefine Size 12; Define Pair ('A' 'V');\n"
     L"CreateLayer Main; LayerSetImage Main 'glyphs.png';\n"
     L"LayerSetImageMap Main ('A' 'V' 'b' ' ') ((0 0 8 10) (8 0 8 10) (16 0 6 10) (22 0 4 10));\n"
     L"LayerSetCharWidths Main ('A' 'V' 'b' ' ') (8 8 6 4); LayerSetKerningPairs Main ('AV') (-2);\n"
     L"LayerSetCharOffsets Main ('b') ((0 1)); LayerSetAscent Main 9; LayerSetAscentPadding Main 1;\n"
     L"LayerSetLineSpacingOffset Main 2; LayerSetPointSize Main Size; SetDefaultPointSize 12;\n"
     L"LayerSetSpacing Main 0x01; LayerSetColorMult Main (1 0.5 0 1); LayerSetColorAdd Main (2 -1 0 0);\n"
     L"LayerSetDrawMode Main 1; LayerSetOffset Main (1 2); LayerSetCharOrders Main ('A') (-2);\n"
     L"CreateLayerFrom Shadow Main; LayerSetImage Shadow './small.tga'; LayerRequireTags Shadow ('bold');\n"
     L"LayerExcludeTags Main ('it'); LayerPointRange Main 8 40; SetCharMap ('a' 'b') ('A' 'b');\n"),
    (L"CreateLayer Main; LayerSetImage Main glyphs.png;\n"
     L"CreateHorzSpanRectList R (0 0 64 8) (5 6 7); LayerSetImageMap Main ('x' 'y' 'z') R;\n"
     L"Define L (1 (2 (3 'q;x' \"p,q\"))); Define A L; LayerSetCharWidths Main ('x') (A);\n"),
    (L"CreateLayer \u0416; LayerSetImage \u0416 'glyphs.png'; LayerSetImageMap \u0416 ('\u0416' '\u20AC') "
     L"((0 0 4 4) (4 4 4 4)); LayerSetHeight \u0416 10; Frobnicate 1;"),
};

// The static flag limits the writing to the first call in a process; later inputs reuse the files.
void write_glyph_images() {
    static bool written = false;
    if (written) return;
    written = true;
    ImageLib::Image glyphs;
    glyphs.width = glyphs.height = 64;
    glyphs.pixels.reset(new std::uint32_t[64 * 64]);
    // The unsigned product wraps, and its odd factor gives all 4096 pixels different colours:
    // pixel 0 is 0xFF000000, pixel 1 is 0xFF3779B1. The OR makes each opaque.
    for (int i = 0; i < 64 * 64; ++i) glyphs.pixels[i] = (i * 2654435761u) | 0xFF000000u;
    ImageLib::write_png_image(work_dir() + "glyphs.png", glyphs);
    // A 2 x 2 uncompressed 32-bit TGA.
    std::string tga("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x20\x08", 18);
    // Four pixels of four bytes, so every alpha is 127, neither clear nor opaque.
    tga += std::string(16, '\x7F');
    put_file("small.tga", tga);
}

}  // namespace

int font_seed_count() { return int(std::size(seed_texts)); }
// The index must be from 0 to font_seed_count() - 1.
std::wstring font_seed_text(int index) { return seed_texts[index]; }

void fuzz_font_descriptor(const std::string& bytes) {
    write_glyph_images();
    const std::string path = put_file("font.txt", bytes);
    Kiln::StandaloneResourceHost host;
    // Declared between host and font, so it is destroyed after the font and before the host it
    // points to.
    Kiln::ScopedResourceHost scoped(&host);
    Kiln::ImageFont font(&host, path);
    if (!font.font_data || !font.font_data->loaded) return;
    const std::wstring text = L"AVb x\u0416\u20AC\x01y";
    font.string_width(text);
    font.string_width(std::string("AV b\xFF"));
    font.char_width_kern(L'V', L'A');
    font.add_tag("bold");
    font.set_point_size(font.default_point_size());
    Kiln::MemoryImage target;
    target.allocate(48, 24);
    Kiln::Graphics g(&target);
    std::vector<Kiln::Rect> rects;
    int drawn = 0;
    font.draw_string_ex(g, 2, 16, text, g.color, g.clip, &rects, &drawn);
    // Below the 8 to 40 that the first seed gives LayerPointRange.
    font.set_point_size(7);
    font.draw_string(g, 0, 10, std::string("Ab"), g.color, g.clip);
}

}  // namespace kiln_fuzz
