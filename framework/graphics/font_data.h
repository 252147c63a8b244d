// The glyph data of an image font, read from a font descriptor: layers, each
// with a glyph image, per-character data (glyph rectangle, offset, advance,
// draw order, kerning against the next character), colours, metrics, a
// point-size range and tag conditions, plus a character map and a default
// point size. One FontData is shared by an image font and its copies.
//
// A second loader builds a one-layer font from an image with every glyph in
// one row and a plain text table of widths (the older font format).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/color.h"
#include "framework/graphics/descriptor_parser.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/shared_image.h"

namespace Kiln {

class FontData;
class ResourceHost;

struct CharData {
    Rect image_rect;
    Point offset;
    // Extra advance when the key character follows this one.
    std::map<int, std::int8_t> kerning;
    int width = 0;
    int order = 0;
};

class FontLayer {
public:
    explicit FontLayer(FontData* owner);
    // Tags, colours, numbers and every character block copied; the image is
    // shared, never owned.
    FontLayer(const FontLayer& other);
    FontLayer& operator=(const FontLayer&) = delete;
    virtual ~FontLayer();

    // The character's data, or null when its block does not exist.
    CharData* find_char(int code) const {
        const auto& block = char_blocks[(code >> 8) & 0xFF];
        return block ? &block[code & 0xFF] : nullptr;
    }
    // The character's data, its block created (all zero) when missing.
    CharData& char_data(int code);

    FontData* font_data;
    std::vector<std::wstring> required_tags;
    std::vector<std::wstring> excluded_tags;
    std::array<std::unique_ptr<CharData[]>, 256> char_blocks;
    Color color_mult{255, 255, 255, 255};
    Color color_add{0, 0, 0, 0};
    SharedImageHandle image;
    int draw_mode = -1;
    int offset_x = 0;
    int offset_y = 0;
    int spacing = 0;
    int min_point_size = -1;
    int max_point_size = -1;
    int point_size = 0;
    int ascent = 0;
    int ascent_padding = 0;
    int height = 0;
    int line_spacing_offset = 0;
    int base_order = 0;
};

class MemoryImage;

class FontData : public DescParserW {
public:
    FontData();
    ~FontData() override;

    // False only when already loaded; `loaded` tells whether the descriptor
    // was read without errors.
    bool load(ResourceHost* application, const std::string& path);
    // Builds a one-layer font from the glyph row `image` (borrowed) and the
    // width table at `path`; true when built.
    bool load_legacy(MemoryImage* image, const std::string& path);

    // Shows "Font Descriptor Error in <file>", the message and the failing
    // command with its line; returns false.
    bool on_error(const std::wstring& message) override;
    bool run_command(ListDataElement& command) override;
    bool find_layer(const DataElement& value, FontLayer*& layer);

    bool loaded = false;
    int ref_count = 0;
    ResourceHost* app = nullptr;
    int default_point_size = 0;
    std::array<std::uint8_t, 256> char_map{};
    std::map<std::string, SharedImageHandle> image_cache;
    std::vector<std::unique_ptr<FontLayer>> layers;
    std::map<std::wstring, FontLayer*> layers_by_name;
    std::string source_path;
    std::string error_header;

private:
    bool add_layer(const DataElement& name, std::unique_ptr<FontLayer> layer);
    bool set_layer_image(FontLayer& layer, const std::wstring& file_name);
};

}  // namespace Kiln
