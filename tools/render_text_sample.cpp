// render_text_sample <out.png>
//
// Draws a sample page of text, 1024 x 768, without a display: an image font
// (its glyph atlas and descriptor made here from DejaVu Sans, beside the
// output) with colour escapes, scaling, kerning, a shadow layer, centring and
// word wrap, and system fonts in several styles, in Windows-1251 and in wide
// text. The page is written as a PNG; the graphics tests compare it with a
// stored reference.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/foundation/path_utils.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/sys_font.h"

namespace {

// Copies the pixels into a buffer that the ImageLib image owns, so the source image stays usable
// after the write.
bool write_png(Kiln::MemoryImage& image, const std::string& path) {
    ImageLib::Image out;
    out.width = image.width;
    out.height = image.height;
    out.pixels = std::make_unique<std::uint32_t[]>(image.pixel_count());
    std::copy_n(image.pixels(), image.pixel_count(), out.pixels.get());
    return ImageLib::write_png_image(path, out);
}

// A character as a quoted descriptor value.
std::string quoted(char c) {
    // A double quote can't stand inside double quotes here, so it goes in single ones. A backslash
    // is doubled below, and every other character is simply wrapped.
    if (c == '"') return "'\"'";
    if (c == '\\') return "\"\\\\\"";
    return std::string("\"") + c + "\"";
}

// Draws the printable ASCII characters of a 16-point system font side by
// side into a white-on-transparent atlas and writes the atlas and a font
// descriptor for it into `folder`.
bool make_image_font(const std::string& folder) {
    Kiln::SysFont source("DejaVu Sans", 12);  // 16 pixels high at 96 dpi
    std::string characters;
    // Codes 33 to 126 make 94 glyphs. The space is left out because it has nothing to draw; the
    // descriptor gives it a width of its own.
    for (int c = 33; c < 127; ++c) characters += char(c);
    std::vector<int> widths;
    int total = 0;
    for (char c : characters) {
        // Two extra pixels per cell leave an empty column on each side of the glyph, which keeps
        // neighbours apart when the atlas is scaled. A glyph 8 wide gets a cell of 10.
        widths.push_back(source.string_width(std::string(1, c)) + 2);
        total += widths.back();
    }
    Kiln::MemoryImage atlas;
    atlas.allocate(total, source.height());
    Kiln::Graphics g(&atlas);
    int x = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // The glyph starts one pixel into its cell, after the left padding. White lets a layer's
        // colour multiplier turn it into any other colour, as the shadow layer does with black.
        source.draw_string(g, x + 1, source.ascent() - 1, std::string(1, characters[i]), Kiln::Color(255, 255, 255),
                           g.clip);
        x += widths[i];
    }
    // The descriptor names the atlas without a folder, so both files have to land in the same one.
    if (!write_png(atlas, folder + "/sample_atlas.png")) return false;

    std::string list;
    std::string width_list;
    std::string advance_list;
    // The three lists run in parallel: entry i of each belongs to character i. The advance drops
    // the padding again, so a cell of 10 moves the pen by 8 and the spacing stays that of the
    // source font.
    for (std::size_t i = 0; i < characters.size(); ++i) {
        list += quoted(characters[i]) + " ";
        width_list += std::to_string(widths[i]) + " ";
        advance_list += std::to_string(widths[i] - 2) + " ";
    }
    // The offset of -1 takes back the left padding, so glyphs sit where the pen is. Shadow is made
    // from Main only after Main has its image, widths and kerning. Its base order of -1 puts it
    // beneath the text. The kerning pairs are the ones the 24-point line of the page spells out.
    std::string descriptor =
        "# Sample image font made from DejaVu Sans.\n"
        "SetDefaultPointSize 16;\n"
        "CreateLayer Main; LayerSetImage Main 'sample_atlas.png'; LayerSetPointSize Main 16;\n"
        "LayerSetAscent Main " + std::to_string(source.ascent()) + ";\n"
        "LayerSetOffset Main (-1 0);\n"
        "CreateHorzSpanRectList Glyphs (0 0 0 " + std::to_string(source.height()) + ") (" + width_list + ");\n"
        "Define Chars (" + list + ");\n"
        "LayerSetImageMap Main Chars Glyphs;\n"
        "LayerSetCharWidths Main Chars (" + advance_list + ");\n"
        "LayerSetCharWidths Main (' ') (" + std::to_string(source.string_width(std::string(" "))) + ");\n"
        "LayerSetKerningPairs Main ('AV' 'To' 'Wa') (-2 -2 -1);\n"
        "LayerSetSpacing Main 1;\n"
        "CreateLayerFrom Shadow Main; LayerSetOffset Shadow (1 2);\n"
        "LayerSetColorMult Shadow (0 0 0 0.7); LayerSetBaseOrder Shadow -1;\n";
    // Binary mode keeps the line ends as plain newlines on every platform.
    std::FILE* file = std::fopen((folder + "/sample_font.txt").c_str(), "wb");
    if (!file) return false;
    std::fwrite(descriptor.data(), 1, descriptor.size(), file);
    std::fclose(file);
    return true;
}

}  // namespace

// Exits with 2 for wrong usage and 1 when a file can't be written or the font doesn't load, with
// the reason on stderr.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_text_sample <out.png>\n");
        return 2;
    }
    const std::string out = argv[1];
    std::string folder = directory_of_path(out);
    // A bare file name has no folder part. Without the dot the font's paths would begin with "/"
    // and point at the root.
    if (folder.empty()) folder = ".";
    // The font files must exist before the ImageFont below reads them.
    if (!make_image_font(folder)) {
        std::fprintf(stderr, "cannot write the sample font beside %s\n", out.c_str());
        return 1;
    }
    // Declared before the font, which is given its address, so that it is destroyed after it. It
    // also collects the error texts printed when loading fails.
    Kiln::StandaloneResourceHost host;
    Kiln::ImageFont image_font(&host, folder + "/sample_font.txt");
    if (!image_font.font_data->loaded) {
        for (const std::string& box : host.error_boxes) std::fprintf(stderr, "%s\n", box.c_str());
        return 1;
    }

    Kiln::MemoryImage page;
    page.allocate(1024, 768);
    Kiln::Graphics g(&page);
    g.set_color(Kiln::Color(32, 40, 56));
    g.fill_rect(0, 0, 1024, 768);

    g.set_font(&image_font);
    g.set_color(Kiln::Color(240, 240, 240));
    g.write_string(L"Image font, 16 points: ^FF6060^red^oldclr^, ^60FF60^green^oldclr^ and 50^^ percent", 40, 50,
                   0, -1, true);
    // The graphics object holds a pointer to this font, so a new size affects the next string
    // without another set_font. 24 over the atlas's 16 scales by 1.5; the size is put back
    // afterwards for the lines that follow.
    image_font.set_point_size(24);
    g.write_string(L"Scaled to 24 points: AV To Wa ^80C0FF^blue^oldclr^", 40, 95, 0, -1, true);
    image_font.set_point_size(16);
    g.draw_rect(0, 110, 1023, 30);
    // Here the width is the whole page and the justification 0, which centres the line. The other
    // calls use -1 for left, and the last paragraph uses 1 for right.
    g.write_string(L"Centred ^FFD040^gold^oldclr^ line", 0, 130, 1024, 0, true);

    const Kiln::Rect left(40, 170, 440, 220);
    g.set_color(Kiln::Color(90, 100, 120));
    g.draw_rect(left);
    g.set_color(Kiln::Color(230, 230, 210));
    // The long unbroken word at the end is wider than the box, which forces a break inside a word.
    g.write_word_wrapped(left, L"Word wrap with an image font: the lines break at spaces, a ^FF8040^coloured^oldclr^ "
                               L"word keeps its escape, and a newline\nstarts a new line. "
                               L"Averylongwordwithoutanyspacesisbrokenwhereitnolongerfits.",
                         -1, -1);

    Kiln::SysFont sys("DejaVu Sans", 14);
    Kiln::SysFont fancy("DejaVu Serif", 16, true, true, true);
    // The face name is meant to match nothing, so that the fallback is part of the picture.
    Kiln::SysFont missing("A Face This Machine Lacks", 12);
    g.set_font(&sys);
    g.set_color(Kiln::Color(240, 240, 240));
    g.write_string(L"System font: ^FF6060^red^oldclr^ and ^60A0FF^blue^oldclr^ text", 40, 440, 0, -1, true);
    g.set_font(&fancy);
    g.set_color(Kiln::Color(255, 220, 150));
    g.write_string(L"Bold italic underlined serif", 40, 480, 0, -1, true);
    g.set_font(&missing);
    g.set_color(Kiln::Color(180, 255, 180));
    g.write_string(L"A missing face falls back to DejaVu Sans", 40, 515, 0, -1, true);
    g.set_font(&sys);
    g.set_color(Kiln::Color(255, 255, 255));
    // Drawn through the font itself, with colour and clip passed by hand, because this is a narrow
    // string. Its bytes spell the same two Russian words as the wide string below, so the two
    // lines can be compared.
    sys.draw_string(g, 40, 550, std::string("Windows-1251: \xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!"), g.color, g.clip);
    g.write_string(L"Wide text: \u041f\u0440\u0438\u0432\u0435\u0442, ^FFC060^\u043c\u0438\u0440^oldclr^!", 40, 585,
                   0, -1, true);

    // Same size as the left box, so the two wrapped paragraphs stand side by side.
    const Kiln::Rect right(540, 170, 440, 220);
    g.set_color(Kiln::Color(90, 100, 120));
    g.draw_rect(right);
    g.set_color(Kiln::Color(210, 230, 255));
    g.write_word_wrapped(right, L"Word wrap with a system font. Right-aligned lines, ^FFFF00^yellow^oldclr^ escapes "
                                L"and\n\nan empty line in between.",
                         -1, 1);

    if (!write_png(page, out)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
