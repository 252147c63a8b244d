/*
 * Turns a system font into an image font. write_image_font measures every character, draws them
 * all in one row of an atlas, writes that as a picture and then a text descriptor with the
 * matching cells and widths. The character string and the width list run in parallel through all
 * of it, so their order has to stay the same.
 */
#include "tools/make_game_data/image_font.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/sys_font.h"
#include "tools/make_game_data/art.h"

namespace fs = std::filesystem;

namespace game_data {

namespace {

// A double quote is put in single quotes, and a backslash is doubled inside double quotes. Other
// characters just get double quotes around them.
std::string quoted(char c) {
    if (c == '"') return "'\"'";
    if (c == '\\') return "\"\\\\\"";
    return std::string("\"") + c + "\"";
}

}  // namespace

void write_image_font(const std::string& folder, const std::string& name, const ImageFontLook& look) {
    Kiln::SysFont source(look.face, look.points, look.bold);
    std::string characters;
    // Codes 33 to 126, 94 characters. The space has nothing to draw, so it gets no cell and only a
    // width in the descriptor.
    for (int c = 33; c < 127; ++c) characters += char(c);
    // Each glyph gets a pixel of room on either side.
    std::vector<int> widths;
    // The atlas cannot be allocated before the total is known, hence measuring first and drawing
    // afterwards.
    int total = 0;
    for (char c : characters) {
        widths.push_back(source.string_width(std::string(1, c)) + 2);
        total += widths.back();
    }
    Kiln::MemoryImage atlas(nullptr);
    atlas.allocate(total, source.height());
    atlas.clear();
    {
        Kiln::Graphics g(&atlas);
        int x = 0;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            // Drawing one pixel into the cell is undone by the descriptor's offset of -1, and the
            // advance leaves out both spare pixels. A glyph 10 wide has a cell of 12 and still
            // advances by 10.
            source.draw_string(g, x + 1, source.ascent(), std::string(1, characters[i]), Kiln::Color(255, 255, 255),
                               g.clip);
            x += widths[i];
        }
    }
    // A folder that already exists is no error here.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot create " + folder + ": " + ec.message());
    const std::uint32_t* bits = atlas.pixels();
    write_picture(folder + "/" + look.atlas_file, atlas.width, atlas.height,
                  std::vector<std::uint32_t>(bits, bits + atlas.pixel_count()));

    std::string list, width_list, advance_list;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        list += quoted(characters[i]) + " ";
        width_list += std::to_string(widths[i]) + " ";
        advance_list += std::to_string(widths[i] - 2) + " ";
    }
    const std::string size = std::to_string(look.size);
    // Glyphs and Chars are defined before the line that maps them. The heading has to be a single
    // line, since only its start is marked as a comment, and `more` is appended as it stands, so
    // it brings its own line ends.
    const std::string descriptor =
        "# " + look.heading + "\n"
        "SetDefaultPointSize " + size + ";\n"
        "CreateLayer Main; LayerSetImage Main '" + look.atlas_file + "'; LayerSetPointSize Main " + size + ";\n"
        "LayerSetAscent Main " + std::to_string(source.ascent()) + ";\n"
        "LayerSetOffset Main (-1 0);\n"
        "CreateHorzSpanRectList Glyphs (0 0 0 " + std::to_string(source.height()) + ") (" + width_list + ");\n"
        "Define Chars (" + list + ");\n"
        "LayerSetImageMap Main Chars Glyphs;\n"
        "LayerSetCharWidths Main Chars (" + advance_list + ");\n"
        "LayerSetCharWidths Main (' ') (" + std::to_string(source.string_width(std::string(" "))) + ");\n"
        "LayerSetSpacing Main " + std::to_string(look.spacing) + ";\n" + look.more;
    const std::string file = folder + "/" + name + ".txt";
    std::ofstream out(file, std::ios::binary);
    out << descriptor;
    // Catches a file that could not be opened too, because writing to it leaves the stream failed.
    if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace game_data
