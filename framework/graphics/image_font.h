// The bitmap font that draws all game text. Its glyphs come from the layers
// of a font descriptor (FontData): the font chooses the layers that suit its
// point size and tags, scales their glyph images to the point size when
// needed, and draws a string by placing every character of every chosen layer
// and then drawing all pieces in the descriptor's draw order.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/font.h"
#include "framework/graphics/font_data.h"

namespace Kiln {

class MemoryImage;
class ResourceHost;

// One chosen layer of an image font.
class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    ActiveFontLayer(const ActiveFontLayer&) = delete;
    ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;
    virtual ~ActiveFontLayer();

    // The glyph's rectangle in glyph_image: the block of the code's high
    // byte, else block 0; null when neither exists.
    const Rect* glyph_rect(int code) const;

    FontLayer* base_layer = nullptr;
    MemoryImage* glyph_image = nullptr;
    bool owns_glyph_image = false;
    std::array<std::unique_ptr<Rect[]>, 256> glyph_rects;
};

class ImageFont : public Font {
public:
    // Pieces one draw call can place; the rest are dropped.
    static constexpr int glyph_piece_pool_size = 4096;

    // Reads the font descriptor at `path`.
    ImageFont(ResourceHost* app, const std::string& path);
    // The older format: `image` (borrowed) holds the glyphs in one row and
    // `path` is the table of their widths.
    ImageFont(MemoryImage* image, const std::string& path);
    ImageFont(const ImageFont& other);
    ~ImageFont() override;

    using Font::char_width;
    using Font::char_width_kern;
    using Font::draw_string;
    using Font::string_width;

    int string_width(const std::wstring& text) override;
    int char_width(wchar_t c) override;
    int char_width_kern(wchar_t c, wchar_t previous) override;
    void draw_string(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                     const Rect& clip) override;
    Font* duplicate() override;

    int string_width(const std::string& text) override;
    int char_width(char c) override;
    int char_width_kern(char c, char previous) override;
    void draw_string(Graphics& g, int x, int y, const std::string& text, const Color& color,
                     const Rect& clip) override;

    // Chooses the layers for the point size, scale and tags and computes the
    // metrics.
    virtual void prepare();
    // `rects` (when given) receives every placed piece's rectangle in placing
    // order; `drawn_width` (when given) the pen's advance.
    virtual void draw_string_ex(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                                const Rect& clip, std::vector<Rect>* rects, int* drawn_width);
    virtual void draw_string_ex(Graphics& g, int x, int y, const std::string& text, const Color& color,
                                const Rect& clip, std::vector<Rect>* rects, int* drawn_width);
    virtual void set_point_size(int size);
    virtual void set_scale(double value);
    virtual int default_point_size() const;
    // Tags are stored upper-cased; has_tag compares exactly.
    virtual bool add_tag(const std::string& tag);
    virtual bool remove_tag(const std::string& tag);
    virtual bool has_tag(const std::string& tag) const;
    // The descriptor's define of that name written as text; empty when none.
    virtual std::wstring define_value(const std::string& name);
    virtual void ensure_prepared();

    FontData* font_data = nullptr;
    int point_size = 0;
    std::vector<std::wstring> tags;
    bool prepared = false;
    std::vector<std::unique_ptr<ActiveFontLayer>> active_layers;
    double scale = 1.0;

private:
    double layer_factor(const FontLayer& layer) const;
    int map_code(int code) const;
    template <typename Text>
    int measure(const Text& text);
    template <typename Code>
    int width_kern(Code c, Code previous);
    template <typename Text>
    void draw_text(Graphics& g, int x, int y, const Text& text, const Color& color, std::vector<Rect>* rects,
                   int* drawn_width);
};

}  // namespace Kiln
