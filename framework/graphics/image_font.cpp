/*
 * Measures and draws text with a font built from stacked layers, where a layer brings a glyph
 * picture, metrics, a colour rule and a draw mode. The loaded font data is shared by reference
 * count between a font and its duplicates, while prepare derives from it the active layers that
 * suit one font's point size, scale and tags. Setters only mark that result stale, and measuring
 * and drawing call ensure_prepared to rebuild it before use. Drawing walks the text once, puts a
 * piece per character and layer into a shared pool under a lock, then hands the pieces to Graphics
 * in batches.
 */
#include "framework/graphics/image_font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

#include "framework/foundation/string_utils.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/text_watch.h"

namespace Kiln {

namespace {

// 64 million pixels: far beyond any real glyph row.
constexpr long long max_scaled_glyph_pixels = 1LL << 26;

// Truncates toward zero (7.9 gives 7, -7.9 gives -7) and holds values beyond the int range at its
// ends, since converting those to int is undefined. The test is written negated so that a NaN, for
// which every comparison is false, is caught too; it gives INT_MIN.
int scaled_trunc(double value) {
    if (!(value > double(INT_MIN) && value < double(INT_MAX))) return value > 0 ? INT_MAX : INT_MIN;
    return int(std::trunc(value));
}

// The character's data in a layer: its own block, else block 0 at the same
// low byte, else none.
const CharData* layer_char(const FontLayer& layer, int code) {
    if (const CharData* data = layer.find_char(code)) return data;
    return layer.find_char(code & 0xFF);
}

// Kerning is stored with the left character of a pair and looked up by the right one's mapped
// code. A character without data or a pair without an entry gives 0.
int kerning_of(const CharData* data, int next) {
    if (!data || data->kerning.empty()) return 0;
    auto at = data->kerning.find(next);
    return at == data->kerning.end() ? 0 : at->second;
}

int code_of(wchar_t c) { return int(c); }
// The cast keeps bytes from 0x80 up positive where char is signed: 0xE9 becomes 233, not -23, and
// so stays a valid index into the 256-entry map of map_code.
int code_of(char c) { return static_cast<unsigned char>(c); }

// The placed glyphs of one draw call, in placing order: where each goes
// and what of its layer's image it shows, its layer and its draw order.
// The pool is static, so drawing allocates nothing.
struct GlyphPool {
    // One pool serves every font and thread, so draw_text holds this from its first write until
    // its last batch is drawn. The mutex is not recursive: code called in between must not draw
    // text through an ImageFont on the same thread.
    std::mutex lock;
    AreaCopy pieces[ImageFont::glyph_piece_pool_size];
    int layer[ImageFont::glyph_piece_pool_size];
    // A byte is enough because draw_text clamps the order to 0..255 before storing it; the
    // counting sort relies on that range.
    std::uint8_t order[ImageFont::glyph_piece_pool_size];
    // The pieces' indices sorted by draw order (placing order within one).
    int sorted[ImageFont::glyph_piece_pool_size];
    int used = 0;
};

GlyphPool& glyph_pool() {
    static GlyphPool pool;
    return pool;
}

}  // namespace

// A layer drawn at its own size borrows the font data's picture, so only a picture made for this
// layer is deleted here.
ActiveFontLayer::~ActiveFontLayer() {
    if (owns_glyph_image) delete glyph_image;
}

// The high byte of the code picks a block and the low byte the entry in it. Code 0x2019 reads
// entry 0x19 of block 0x20 or, without that block, entry 0x19 of block 0, the same fallback as
// layer_char. Null means neither block exists.
const Rect* ActiveFontLayer::glyph_rect(int code) const {
    if (const auto& block = glyph_rects[(code >> 8) & 0xFF]) return &block[code & 0xFF];
    if (const auto& block = glyph_rects[0]) return &block[code & 0xFF];
    return nullptr;
}

// The point size must be set before prepare, which chooses layers by it. If loading fails, prepare
// returns at once and the font has no active layers; it still counts as prepared, so measuring and
// drawing test `loaded` themselves.
ImageFont::ImageFont(ResourceHost* app, const std::string& path) : font_data(new FontData) {
    ++font_data->ref_count;
    font_data->load(app, path);
    point_size = font_data->default_point_size;
    prepare();
    prepared = true;
}

ImageFont::ImageFont(MemoryImage* image, const std::string& path) : font_data(new FontData) {
    ++font_data->ref_count;
    font_data->load_legacy(image, path);
    point_size = font_data->default_point_size;
    prepare();
    prepared = true;
}

// The copy shares the font data and takes a reference to it, but gets active layers of its own so
// that its size, scale and tags can change independently. A source that is not prepared has its
// layers left out, because the copy then builds them itself at first use.
ImageFont::ImageFont(const ImageFont& other)
    : Font(other),
      font_data(other.font_data),
      point_size(other.point_size),
      tags(other.tags),
      prepared(other.prepared),
      scale(other.scale) {
    if (font_data) ++font_data->ref_count;
    if (!other.prepared) return;
    for (const auto& source : other.active_layers) {
        auto layer = std::make_unique<ActiveFontLayer>();
        layer->base_layer = source->base_layer;
        if (source->owns_glyph_image && source->glyph_image) {
            // Scaled pictures are copied, as each font deletes its own; sharing the pointer would
            // delete it twice. A failed copy leaves a null picture that is not owned, and the
            // layer then measures but draws nothing.
            layer->glyph_image = host_copy_image(font_data->app, *source->glyph_image).release();
            layer->owns_glyph_image = layer->glyph_image != nullptr;
        } else {
            // A borrowed picture belongs to the shared font data, which the reference taken above
            // keeps alive.
            layer->glyph_image = source->glyph_image;
        }
        for (int b = 0; b < 256; ++b) {
            if (!source->glyph_rects[b]) continue;
            layer->glyph_rects[b] = std::make_unique<Rect[]>(256);
            std::copy_n(source->glyph_rects[b].get(), 256, layer->glyph_rects[b].get());
        }
        active_layers.push_back(std::move(layer));
    }
}

// The active layers point into the font data, so they are cleared before the last reference
// deletes it.
ImageFont::~ImageFont() {
    active_layers.clear();
    if (font_data && font_data->ref_count-- == 1) delete font_data;
}

Font* ImageFont::duplicate() { return new ImageFont(*this); }

// The factor from the layer's own units to pixels. A layer made for 24 points in a font set to 12
// with a scale of 1.5 gives 12 * 1.5 / 24 = 0.75; a layer with point size 0 follows the scale
// alone.
double ImageFont::layer_factor(const FontLayer& layer) const {
    if (layer.point_size == 0) return scale;
    return double(point_size) * scale / double(layer.point_size);
}

// Only codes 0 to 255 go through the font's character map; others, negative ones included, pass
// unchanged.
int ImageFont::map_code(int code) const { return code < 256 && code >= 0 ? font_data->char_map[code] : code; }

// Rebuilds the active layers and the font's metrics from scratch. Layers keep the order of the
// font data, which later decides what is placed first. Without loaded data it returns before
// touching anything.
void ImageFont::prepare() {
    if (!font_data || !font_data->loaded) return;
    active_layers.clear();
    m_ascent = m_ascent_padding = m_height = m_line_spacing_offset = 0;
    bool first = true;
    for (const auto& owned : font_data->layers) {
        FontLayer& layer = *owned;
        // A layer is active when the point size lies within its limits, both ends included (-1
        // means no upper limit), the font carries all its required tags and it carries none of the
        // excluded ones. Empty tag lists let the layer through.
        if (point_size < layer.min_point_size) continue;
        if (layer.max_point_size != -1 && point_size > layer.max_point_size) continue;
        auto carries = [&](const std::wstring& tag) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); };
        if (!std::all_of(layer.required_tags.begin(), layer.required_tags.end(), carries)) continue;
        if (std::any_of(layer.excluded_tags.begin(), layer.excluded_tags.end(), carries)) continue;

        auto active = std::make_unique<ActiveFontLayer>();
        active->base_layer = &layer;
        double numerator = scale;
        double divisor = 1.0;
        if (layer.point_size != 0) {
            divisor = layer.point_size;
            numerator = point_size * scale;
        }
        const double factor = numerator * (1.0 / divisor);
        MemoryImage* layer_image = layer.image.image();
        const bool scaled = scale != 1.0 || (layer.point_size != 0 && layer.point_size != point_size);
        if (scaled) {
            // Every glyph of the layer laid out in one row of a new image.
            long long row_width = 0;
            int row_height = 0;
            for (int b = 0; b < 256; ++b) {
                if (!layer.char_blocks[b]) continue;
                active->glyph_rects[b] = std::make_unique<Rect[]>(256);
                for (int i = 0; i < 256; ++i) {
                    const Rect& source = layer.char_blocks[b][i].image_rect;
                    // A glyph 10 wide in a 16-point layer shown at 12 points gives 10 * 12 / 16 =
                    // 7.5, so 7 pixels. The sizes are truncated, so regrouping the multiplications
                    // could shift a last bit and change a glyph by a whole pixel. Negative sizes
                    // become 0.
                    const int w = std::max(0, scaled_trunc(source.width * numerator * (1.0 / divisor)));
                    const int h = std::max(0, scaled_trunc(source.height * numerator * (1.0 / divisor)));
                    // Glyphs lie side by side from x = 0, each starting where the widths before it
                    // end. The running width is a long long so that the sum of up to 65536 glyphs
                    // cannot overflow; only the stored x is held to the int range.
                    active->glyph_rects[b][i] = Rect(int(std::min<long long>(row_width, INT_MAX)), 0, w, h);
                    row_width += w;
                    row_height = std::max(row_height, h);
                }
            }
            // A scale that would make the glyph row absurdly large (a hostile
            // descriptor's point sizes) leaves the layer without an image: its
            // glyphs still measure but draw nothing.
            if (row_width * (long long)row_height <= max_scaled_glyph_pixels) {
                auto image = std::make_unique<MemoryImage>();
                image->allocate(int(row_width), row_height);
                if (layer_image) {
                    const Rect whole(0, 0, image->width, image->height);
                    for (int b = 0; b < 256; ++b) {
                        if (!layer.char_blocks[b]) continue;
                        for (int i = 0; i < 256; ++i) {
                            const Rect& dest = active->glyph_rects[b][i];
                            const Rect& source = layer.char_blocks[b][i].image_rect;
                            if (dest.is_empty() || source.is_empty()) continue;
                            image->stretch_area(layer_image, dest, source, whole, white_color, DRAW_MODE_NORMAL,
                                                false);
                        }
                    }
                }
                image->palettise();
                // The layer now holds the picture by raw pointer, so the flag on the next line
                // must go with it, or the destructor would not free it.
                active->glyph_image = image.release();
                active->owns_glyph_image = true;
            }
        } else {
            // At its own size the layer draws straight from the font data's picture. The
            // rectangles are still copied, so that glyph_rect works alike for both kinds of layer.
            active->glyph_image = layer_image;
            for (int b = 0; b < 256; ++b) {
                if (!layer.char_blocks[b]) continue;
                active->glyph_rects[b] = std::make_unique<Rect[]>(256);
                for (int i = 0; i < 256; ++i) active->glyph_rects[b][i] = layer.char_blocks[b][i].image_rect;
            }
        }
        m_ascent = std::max(m_ascent, scaled_trunc(layer.ascent * factor));
        m_height = std::max(m_height, scaled_trunc(layer.height * factor));
        const int padding = scaled_trunc(layer.ascent_padding * factor);
        const int spacing_offset = scaled_trunc(layer.line_spacing_offset * factor);
        // The first layer sets these two outright, because the starting 0 would distort the
        // result: paddings of 3 and 5 must give 3, not 0, and spacing offsets of -4 and -2 must
        // give -2, not 0.
        m_ascent_padding = first ? padding : std::min(m_ascent_padding, padding);
        m_line_spacing_offset = first ? spacing_offset : std::max(m_line_spacing_offset, spacing_offset);
        first = false;
        active_layers.push_back(std::move(active));
    }
}

// Called before anything reads the active layers. The flag is set even when prepare found no
// loaded data, so that is not tried again until a setter clears it.
void ImageFont::ensure_prepared() {
    if (!prepared) prepare();
    prepared = true;
}

// The width of `c` plus the spacing and kerning between it and `previous`, taken as the largest
// sum over the active layers. A previous character of 0 means none, so neither spacing nor kerning
// is added. Without active layers the width is 0.
template <typename Code>
int ImageFont::width_kern(Code c, Code previous) {
    ensure_prepared();
    if (!font_data || !font_data->loaded) return 0;
    const int code = map_code(code_of(c));
    const int prev = code_of(previous) != 0 ? map_code(code_of(previous)) : 0;
    int best = 0;
    bool any = false;
    for (const auto& active : active_layers) {
        const FontLayer& layer = *active->base_layer;
        const double f = layer_factor(layer);
        const CharData* data = layer_char(layer, code);
        const int w = data ? scaled_trunc(data->width * f) : 0;
        // Spacing and kerning are added before scaling, so they are truncated once together. The
        // kerning comes from the previous character's data, looked up by the current code.
        const int k = prev != 0 ? scaled_trunc((layer.spacing + kerning_of(layer_char(layer, prev), code)) * f) : 0;
        // The first layer's sum is taken as it is, because comparing with the initial 0 would hide
        // a negative one.
        best = any ? std::max(best, w + k) : w + k;
        any = true;
    }
    return best;
}

int ImageFont::char_width_kern(wchar_t c, wchar_t previous) { return width_kern(c, previous); }
int ImageFont::char_width_kern(char c, char previous) { return width_kern(c, previous); }
int ImageFont::char_width(wchar_t c) { return width_kern(c, wchar_t(0)); }
int ImageFont::char_width(char c) { return width_kern(c, char(0)); }

// Spacing falls between characters only, since the first has no previous one. With widths 5 and 6
// and a spacing of 1, two characters measure 5 + (6 + 1) = 12. The sum is kept in a long long and
// held to the int range at the end.
template <typename Text>
int ImageFont::measure(const Text& text) {
    long long total = 0;
    typename Text::value_type previous = 0;
    for (auto c : text) {
        total += width_kern(c, previous);
        previous = c;
    }
    return int(std::clamp<long long>(total, INT_MIN, INT_MAX));
}

int ImageFont::string_width(const std::wstring& text) { return measure(text); }
int ImageFont::string_width(const std::string& text) { return measure(text); }

namespace {

std::wstring wide_text(const std::wstring& text) { return text; }
std::wstring wide_text(const std::string& text) { return widen_string(text); }

// The rectangle the text takes in the target (across from the pen's start
// to its end, down over the placed glyphs' rows) and the clip it is drawn
// under, to the text watcher.
template <typename Text>
void report_pieces(const Graphics& g, const Text& text, long long pen_start, long long pen_end,
                   const AreaCopy* pieces, int count) {
    DrawnText drawn{g.dest_image, wide_text(text), Rect(), Rect()};
    long long top = LLONG_MAX, bottom = LLONG_MIN;
    for (int i = 0; i < count; ++i) {
        // The pieces are placed in the drawing context's own coordinates, so its translation is
        // added to get target rows. A piece at y 10, 12 high, with a translation of 5 covers rows
        // 15 up to 27.
        const long long py = (long long)std::trunc(double(pieces[i].y) + g.trans_y);
        top = std::min(top, py);
        bottom = std::max(bottom, py + pieces[i].source_rect.height);
    }
    auto held = [](long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    const long long left = (long long)std::trunc(double(pen_start) + g.trans_x);
    // With no visible piece, top and bottom still hold their extreme starting values, so the box
    // is left empty rather than computed from them.
    if (count > 0)
        drawn.box = Rect(held(left), held(top), held(std::max<long long>(pen_end - pen_start, 0)),
                         held(bottom - top));
    const Image* target = g.dest_image;
    // The context's clip may reach beyond the target, so it is cut to the picture; without a
    // target the clip is empty.
    drawn.clip = target ? g.clip.intersect(Rect(0, 0, target->width, target->height)) : Rect();
    report_drawn_text(drawn);
}

}  // namespace

// Works in three steps: resolve each active layer's colour and placing numbers once, walk the text
// placing a piece per layer for each character, then draw the pieces in order. `rects` and
// `drawn_width` may be null; otherwise they are filled before anything is drawn.
template <typename Text>
void ImageFont::draw_text(Graphics& g, int x, int y, const Text& text, const Color& color, std::vector<Rect>* rects,
                          int* drawn_width) {
    GlyphPool& pool = glyph_pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.used = 0;
    if (rects) rects->clear();
    if (!font_data || !font_data->loaded) {
        if (drawn_width) *drawn_width = 0;
        return;
    }
    ensure_prepared();
    const bool tint_before = g.tint_images;
    // Layer colours reach the pictures through the context's colour, so tinting is switched on for
    // the batches and put back at the end together with the colour and draw mode.
    g.tint_images = true;

    // Each layer's colour for this string, worked out once. Channels
    // saturate at 255; negative sums (from a negative colour add) stop at 0,
    // so no drawing table is ever indexed below its start.
    auto channel = [](int mult, int value, int add) {
        // A multiplier of 128 on a value of 200 with 20 added gives 25600 / 255 = 100, then 120.
        // The long long keeps the product and the sum from overflowing for extreme font values.
        const long long sum = (long long)mult * value / 255 + add;
        return int(std::clamp<long long>(sum, 0, 255));
    };
    // Each layer's scale factor too: at a factor of exactly 1 (the usual
    // case) a scaled length is the whole number itself, held to the int range
    // as scaled_trunc holds it, without the double arithmetic per glyph.
    // Its placing numbers are read here once as well, not per glyph.
    struct LayerDraw {
        Color colour;
        double factor;
        bool unit;
        MemoryImage* image;
        int draw_mode;
        const FontLayer* layer;
        // These raw pointers hold for the whole call because the active layers do not change after
        // ensure_prepared.
        const ActiveFontLayer* active;
        long long offset_x, lift, spacing, base_order;
    };
    std::vector<LayerDraw> layer_draws;
    layer_draws.reserve(active_layers.size());
    for (const auto& active : active_layers) {
        const FontLayer& layer = *active->base_layer;
        const double f = layer_factor(layer);
        layer_draws.push_back({Color(channel(layer.color_mult.red, color.red, layer.color_add.red),
                                     channel(layer.color_mult.green, color.green, layer.color_add.green),
                                     channel(layer.color_mult.blue, color.blue, layer.color_add.blue),
                                     channel(layer.color_mult.alpha, color.alpha, layer.color_add.alpha)),
                               f, f == 1.0, active->glyph_image, layer.draw_mode, &layer, active.get(),
                               layer.offset_x, (long long)layer.ascent - layer.offset_y, layer.spacing,
                               layer.base_order});
    }
    // Stands in for a character the layer lacks, so the placing code needs no separate branch. Its
    // source rectangle stays empty, so nothing is drawn for it.
    const CharData none;
    // The pieces' draw orders, all the first one's until one differs.
    bool uniform_order = true;
    int first_order = -1;
    const std::size_t layer_count = layer_draws.size();
    const LayerDraw* const draws = layer_draws.data();
    const std::size_t length = text.size();
    long long pen = x;
    // Pieces placed (at most the pool's size, as if all were kept) and kept.
    int placed = 0, used = 0;
    auto scaled = [](long long value, const LayerDraw& draw) {
        if (draw.unit) return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
        return scaled_trunc(double(value) * draw.factor);
    };
    // Codes are mapped one character ahead: the kerning needs the next code, which then becomes
    // the current one, so each character is mapped once. A 0 marks the end of the text and stops
    // spacing after the last character.
    int next = length > 0 ? map_code(code_of(text[0])) : 0;
    for (std::size_t i = 0; i < length; ++i) {
        const int code = next;
        next = i + 1 < length ? map_code(code_of(text[i + 1])) : 0;
        // Every layer places its piece from the same pen, and the pen then moves by the largest
        // advance. Starting at the pen itself means that it never moves left, even with strongly
        // negative kerning.
        long long best = pen;
        for (std::size_t layer_index = 0; layer_index < layer_count; ++layer_index) {
            // Each layer of a character uses up one place, even for a space, so two layers halve
            // the number of characters that fit. Once the limit is reached the pen stops too, and
            // the reported width covers only what was placed. As `used` never exceeds `placed`,
            // this also bounds the index into the pool.
            if (placed >= glyph_piece_pool_size) break;
            ++placed;
            const LayerDraw& draw = draws[layer_index];
            const CharData* data = layer_char(*draw.layer, code);
            const CharData& d = data ? *data : none;
            const int kerning = next != 0 ? kerning_of(data, next) : 0;
            const long long piece_x = pen + scaled((long long)d.offset.x + draw.offset_x, draw);
            // `y` is the baseline and `lift` the layer's ascent less its offset. With y 100, a
            // lift of 12, a glyph offset of 3 and a factor of 1, the piece's top is at 100 - 9 =
            // 91. The difference is scaled as one number, so it is truncated once.
            const long long piece_y = y - (long long)scaled(draw.lift - d.offset.y, draw);
            const int advance = scaled(d.width, draw);
            const int extra = next != 0 ? scaled(draw.spacing + kerning, draw) : 0;
            const Rect* source = data ? draw.active->glyph_rect(code) : nullptr;
            // Adding 128 moves orders from -128 to 127 into the byte range with their sequence
            // kept: -3 becomes 125. Orders beyond that share the end values and fall back to
            // placing order.
            const int order = int(std::clamp<long long>(draw.base_order + d.order + 128, 0, 255));

            // Written where it is kept (a piece built aside and copied in
            // would be read back before its stores have landed). A piece
            // that shows nothing (a space) is not kept: it would draw
            // nothing, and a line left without one needs no cut
            // (Graphics::draw_image_pieces).
            const int at = used;
            AreaCopy& piece = pool.pieces[at];
            piece.x = int(std::clamp<long long>(piece_x, INT_MIN, INT_MAX));
            piece.y = int(std::clamp<long long>(piece_y, INT_MIN, INT_MAX));
            piece.source_rect = source ? *source : Rect();
            if (!piece.source_rect.is_empty()) {
                ++used;
                pool.layer[at] = int(layer_index);
                pool.order[at] = std::uint8_t(order);
                uniform_order = uniform_order && (first_order < 0 || order == first_order);
                if (first_order < 0) first_order = order;
            }
            // Empty pieces are reported here as well, so the list follows characters and layers in
            // placing order even where the pool keeps nothing.
            if (rects) rects->push_back(Rect(piece.x, piece.y, piece.source_rect.width, piece.source_rect.height));
            best = std::max(best, pen + advance + extra);
        }
        pen = best;
    }
    pool.used = used;
    if (drawn_width) *drawn_width = int(std::clamp<long long>(pen - x, INT_MIN, INT_MAX));
    if (text_watched()) report_pieces(g, text, x, pen, pool.pieces, used);

    // Pieces in drawing order that share an image, a colour and a draw mode
    // (a layer's glyphs) go to the graphics as one batch. Pieces all of one
    // draw order (the usual case) are drawn in placing order, each run of a
    // layer straight from the pool; others are sorted by draw order first.
    const Color color_before = g.color;
    // Kept apart from the context because a batch overwrites its mode: a layer with mode -1 must
    // get the caller's mode, not that of the batch before it.
    const int mode_before = g.draw_mode;
    // Compares what a batch depends on rather than the layer number, so two layers with equal
    // picture, mode and colour can share one. Picture equality is by pointer.
    auto same_batch = [&](int a, int b) {
        if (a == b) return true;
        const LayerDraw& u = layer_draws[std::size_t(a)];
        const LayerDraw& v = layer_draws[std::size_t(b)];
        return u.image == v.image && u.draw_mode == v.draw_mode && u.colour == v.colour;
    };
    auto draw_batch = [&](int layer_index, const AreaCopy* pieces, int count) {
        const LayerDraw& draw = layer_draws[std::size_t(layer_index)];
        // A layer can have no picture, for instance when its scaled row was too large; its pieces
        // have been measured and reported but are skipped here.
        if (!draw.image || count <= 0) return;
        g.draw_mode = draw.draw_mode != -1 ? draw.draw_mode : mode_before;
        g.color = draw.colour;
        g.draw_image_pieces(draw.image, pieces, count);
    };
    if (uniform_order && layer_count == 1) {
        draw_batch(0, pool.pieces, pool.used);
    } else if (uniform_order) {
        int start = 0;
        // The loop runs one step past the last piece so that the final run is closed by the same
        // code. Layers 0, 0, 1 give one batch of two pieces and one of one; an empty pool gives
        // none.
        for (int at = 1; at <= pool.used; ++at) {
            if (at < pool.used && same_batch(pool.layer[at], pool.layer[start])) continue;
            draw_batch(pool.layer[start], pool.pieces + start, at - start);
            start = at;
        }
    } else {
        // A counting sort that keeps placing order among equal orders. Counts go one slot up, so
        // after summing, starts[n] is the first position for order n; order 255 needs the 257th
        // entry. Orders 5, 3, 5 give starts[3] = 0 and starts[5] = 1, so the pieces are drawn as
        // 1, 0, 2.
        int starts[257] = {};
        for (int at = 0; at < pool.used; ++at) ++starts[pool.order[at] + 1];
        for (int order = 0; order < 256; ++order) starts[order + 1] += starts[order];
        for (int at = 0; at < pool.used; ++at) pool.sorted[starts[pool.order[at]]++] = at;
        constexpr int batch = 64;
        // Sorted pieces are scattered over the pool while a batch needs them side by side, so they
        // are copied here in groups of up to 64. A full group is drawn and the next begins with
        // the same layer, which leaves the order unchanged.
        AreaCopy batched[batch];
        int held = 0, leader = 0;
        for (int k = 0; k < pool.used; ++k) {
            const int at = pool.sorted[k];
            if (held > 0 && (held == batch || !same_batch(pool.layer[at], leader))) {
                draw_batch(leader, batched, held);
                held = 0;
            }
            if (held == 0) leader = pool.layer[at];
            batched[held++] = pool.pieces[at];
        }
        // The loop draws a batch only when the next piece does not fit it, so the last one is
        // still held here.
        draw_batch(leader, batched, held);
    }
    g.draw_mode = mode_before;
    g.color = color_before;
    g.tint_images = tint_before;
}

void ImageFont::draw_string_ex(Graphics& g, int x, int y, const std::wstring& text, const Color& color, const Rect&,
                               std::vector<Rect>* rects, int* drawn_width) {
    draw_text(g, x, y, text, color, rects, drawn_width);
}

void ImageFont::draw_string_ex(Graphics& g, int x, int y, const std::string& text, const Color& color, const Rect&,
                               std::vector<Rect>* rects, int* drawn_width) {
    draw_text(g, x, y, text, color, rects, drawn_width);
}

void ImageFont::draw_string(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                            const Rect& clip) {
    draw_string_ex(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::draw_string(Graphics& g, int x, int y, const std::string& text, const Color& color,
                            const Rect& clip) {
    draw_string_ex(g, x, y, text, color, clip, nullptr, nullptr);
}

// Only marks the layers stale, so several changes in a row cost one rebuild. Until the next
// measuring or drawing call, the active layers and metrics are still those of the old size.
void ImageFont::set_point_size(int size) {
    point_size = size;
    prepared = false;
}

void ImageFont::set_scale(double value) {
    scale = value;
    prepared = false;
}

int ImageFont::default_point_size() const { return font_data ? font_data->default_point_size : 0; }

bool ImageFont::add_tag(const std::string& tag) {
    if (has_tag(tag)) return false;
    tags.push_back(wstring_to_upper(widen_string(tag)));
    // Tags decide which layers prepare accepts, so the active set has to be rebuilt.
    prepared = false;
    return true;
}

bool ImageFont::remove_tag(const std::string& tag) {
    // Tags are stored in upper case, so the name is raised before the search and any spelling of
    // its case finds the tag.
    auto at = std::find(tags.begin(), tags.end(), wstring_to_upper(widen_string(tag)));
    if (at == tags.end()) return false;
    tags.erase(at);
    prepared = false;
    return true;
}

bool ImageFont::has_tag(const std::string& tag) const {
    return std::find(tags.begin(), tags.end(), widen_string(tag)) != tags.end();
}

// An empty string stands both for a name the font does not define and for a font without data.
std::wstring ImageFont::define_value(const std::string& name) {
    if (!font_data) return std::wstring();
    const DataElement* value = font_data->lookup_define(widen_string(name));
    return value ? DescParserW::value_to_text(*value) : std::wstring();
}

}  // namespace Kiln
