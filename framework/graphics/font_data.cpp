/*
 * Builds the layers of a font, with their glyph data, from a descriptor file or from a plain table
 * of character widths. load starts the inherited parser, which calls run_command for each command;
 * that finds the command's row, checks the argument count and changes a define, the character map
 * or a layer. layers owns the layers in order of creation, and layers_by_name points to them by
 * upper-cased name. A layer must be created before a command names it, and needs its image before
 * its image map. Both ways of loading refuse a font that is already loaded.
 */
#include "framework/graphics/font_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <locale>
#include <sstream>

#include "framework/foundation/path_utils.h"
#include "framework/foundation/string_utils.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace Kiln {

FontLayer::FontLayer(FontData* owner) : font_data(owner) {}

// Written out because the glyph blocks have single owners and cannot be copied member by member.
// Each block in use is duplicated, so later glyph changes in one layer do not reach the other;
// unused blocks stay null.
FontLayer::FontLayer(const FontLayer& other)
    : font_data(other.font_data),
      required_tags(other.required_tags),
      excluded_tags(other.excluded_tags),
      color_mult(other.color_mult),
      color_add(other.color_add),
      image(other.image),
      draw_mode(other.draw_mode),
      offset_x(other.offset_x),
      offset_y(other.offset_y),
      spacing(other.spacing),
      min_point_size(other.min_point_size),
      max_point_size(other.max_point_size),
      point_size(other.point_size),
      ascent(other.ascent),
      ascent_padding(other.ascent_padding),
      height(other.height),
      line_spacing_offset(other.line_spacing_offset),
      base_order(other.base_order) {
    for (int b = 0; b < 256; ++b) {
        if (!other.char_blocks[b]) continue;
        char_blocks[b] = std::make_unique<CharData[]>(256);
        std::copy_n(other.char_blocks[b].get(), 256, char_blocks[b].get());
    }
}

FontLayer::~FontLayer() = default;

CharData& FontLayer::char_data(int code) {
    // The high byte of the code picks the block and the low byte the entry: 0x0416 is entry 22 of
    // block 4. Bits above the sixteenth are ignored.
    auto& block = char_blocks[(code >> 8) & 0xFF];
    // A block is made on first access, so even reading a character through this method allocates
    // its 256 entries.
    if (!block) block = std::make_unique<CharData[]>(256);
    return block[code & 0xFF];
}

FontData::FontData() {
    // Every character stands for itself until SetCharMap or load_legacy changes its entry.
    for (int i = 0; i < 256; ++i) char_map[i] = std::uint8_t(i);
}

FontData::~FontData() = default;

// True means only that the file was tried; `loaded` tells whether it parsed. After a failed parse
// `loaded` stays false, so the method can be called again.
bool FontData::load(ResourceHost* application, const std::string& path) {
    if (loaded) return false;
    app = application;
    command_text.clear();
    // The header and source_path must be set before parsing: on_error starts its message with the
    // one, and set_layer_image resolves file names against the other.
    error_header = "Font Descriptor Error in " + path + "\r\n";
    source_path = path;
    loaded = parse_file(path);
    return true;
}

bool FontData::on_error(const std::wstring& message) {
    if (!app) return false;
    // The error box shows narrow text in the program's code page; the texts
    // are built to their full length.
    std::string text = error_header + platform::cp1251_encode(message);
    // Outside a command there is no text to quote, so the line number is left out as well.
    if (!command_text.empty()) {
        // The longest int has 11 characters; with the five that follow and the terminator, 17 of
        // the 32 are used.
        char line[32];
        std::snprintf(line, sizeof line, "%d:\r\n\r\n", command_line);
        text += " on Line ";
        text += line;
        text += platform::cp1251_encode(command_text);
    }
    host_error_box(app, text);
    return false;
}

// The name is looked up as written, without going through the defines. A list fails silently,
// while an unknown name is reported here.
bool FontData::find_layer(const DataElement& value, FontLayer*& layer) {
    layer = nullptr;
    if (value.is_list) return false;
    auto at = layers_by_name.find(wstring_to_upper(static_cast<const SingleDataElementW&>(value).text));
    if (at == layers_by_name.end()) return on_error(L"Undefined Layer");
    layer = at->second;
    return true;
}

namespace {

// The order matters: run_command takes every value from LayerRequireTags onwards as a command
// whose first argument names an existing layer. A command without such an argument belongs above
// that value.
enum class Cmd {
    Define,
    CreateHorzSpanRectList,
    SetDefaultPointSize,
    SetCharMap,
    CreateLayer,
    CreateLayerFrom,
    LayerRequireTags,
    LayerExcludeTags,
    LayerPointRange,
    LayerSetPointSize,
    LayerSetImage,
    LayerSetDrawMode,
    LayerSetColorMult,
    LayerSetColorAdd,
    LayerSetAscent,
    LayerSetAscentPadding,
    LayerSetLineSpacingOffset,
    LayerSetOffset,
    LayerSetCharWidths,
    LayerSetSpacing,
    LayerSetImageMap,
    LayerSetCharOffsets,
    LayerSetKerningPairs,
    LayerSetBaseOrder,
    LayerSetCharOrders,
};

// `arguments` leaves out the command's own name, so "Define A 5" has two.
struct CommandRow {
    const wchar_t* name;
    Cmd command;
    int arguments;
};

// Names are in upper case because run_command converts the typed name to upper case before
// comparing. Each row needs at least one argument, since the first is accessed without a further
// test.
const CommandRow command_table[] = {
    {L"DEFINE", Cmd::Define, 2},
    {L"CREATEHORZSPANRECTLIST", Cmd::CreateHorzSpanRectList, 3},
    {L"SETDEFAULTPOINTSIZE", Cmd::SetDefaultPointSize, 1},
    {L"SETCHARMAP", Cmd::SetCharMap, 2},
    {L"CREATELAYER", Cmd::CreateLayer, 1},
    {L"CREATELAYERFROM", Cmd::CreateLayerFrom, 2},
    {L"LAYERREQUIRETAGS", Cmd::LayerRequireTags, 2},
    {L"LAYEREXCLUDETAGS", Cmd::LayerExcludeTags, 2},
    {L"LAYERPOINTRANGE", Cmd::LayerPointRange, 3},
    {L"LAYERSETPOINTSIZE", Cmd::LayerSetPointSize, 2},
    {L"LAYERSETIMAGE", Cmd::LayerSetImage, 2},
    {L"LAYERSETDRAWMODE", Cmd::LayerSetDrawMode, 2},
    {L"LAYERSETCOLORMULT", Cmd::LayerSetColorMult, 2},
    {L"LAYERSETCOLORADD", Cmd::LayerSetColorAdd, 2},
    {L"LAYERSETASCENT", Cmd::LayerSetAscent, 2},
    {L"LAYERSETASCENTPADDING", Cmd::LayerSetAscentPadding, 2},
    {L"LAYERSETLINESPACINGOFFSET", Cmd::LayerSetLineSpacingOffset, 2},
    {L"LAYERSETOFFSET", Cmd::LayerSetOffset, 2},
    {L"LAYERSETCHARWIDTHS", Cmd::LayerSetCharWidths, 3},
    {L"LAYERSETSPACING", Cmd::LayerSetSpacing, 2},
    {L"LAYERSETIMAGEMAP", Cmd::LayerSetImageMap, 3},
    {L"LAYERSETCHAROFFSETS", Cmd::LayerSetCharOffsets, 3},
    {L"LAYERSETKERNINGPAIRS", Cmd::LayerSetKerningPairs, 3},
    {L"LAYERSETBASEORDER", Cmd::LayerSetBaseOrder, 2},
    {L"LAYERSETCHARORDERS", Cmd::LayerSetCharOrders, 3},
};

// The pointer leads into the element and is valid only as long as the element lives. Null marks a
// list.
const std::wstring* single_text(const DataElement& value) {
    return value.is_list ? nullptr : &static_cast<const SingleDataElementW&>(value).text;
}

// An integer argument: the value's own text as written, no define look-up.
bool integer_of(const DataElement& value, int& out) {
    const std::wstring* text = single_text(value);
    return text && wstring_to_int(*text, out);
}

// A character of a text list: exactly one character long.
bool character_of(const std::wstring& text, int& code) {
    if (text.size() != 1) return false;
    code = int(text[0]);
    return true;
}

int channel_of(double value) {
    // Fractions are cut towards zero, so 0.5 gives 127 and 1.0 gives 255. Values above one are
    // kept: 2.0 gives 510.
    const double scaled = std::trunc(value * 255.0);
    // Converting a double outside the range of int is undefined, so such values go to the nearest
    // limit. The negated test also catches NaN, which fails both comparisons and ends as INT_MIN.
    if (!(scaled >= double(INT_MIN) && scaled <= double(INT_MAX))) return scaled > 0 ? INT_MAX : INT_MIN;
    return int(scaled);
}

}  // namespace

// `name` must be a single value, which both callers check first, as its text is dereferenced
// without a test.
bool FontData::add_layer(const DataElement& name, std::unique_ptr<FontLayer> layer) {
    // The plain pointer is taken before the move empties `layer`; it stays good because the layer
    // object itself does not move.
    FontLayer* added = layer.get();
    layers.push_back(std::move(layer));
    const std::wstring key = wstring_to_upper(*single_text(name));
    if (!layers_by_name.emplace(key, added).second) on_error(L"Layer Already Exists");
    return true;
}

bool FontData::set_layer_image(FontLayer& layer, const std::wstring& file_name) {
    // File names are relative to the directory of the descriptor, not to the working directory.
    const std::string path = resolve_relative_path(narrow_wstring(file_name), directory_of_path(source_path));
    if (auto at = image_cache.find(path); at != image_cache.end()) {
        layer.image = at->second;
        return true;
    }
    bool created = false;
    SharedImageHandle handle = host_shared_image(app, path, "", &created);
    if (!handle.image()) return on_error(L"Failed to Load Image");
    // Only the call that created the shared image converts it; one that existed already is left as
    // it is.
    if (created) handle.image()->palettise();
    layer.image = handle;
    // Stored only after success, so a failed load is tried again when the name comes up next.
    image_cache[path] = handle;
    return true;
}

// Looks the command up, checks its shape and then carries it out in the switch. A case either sets
// a flag, which finish turns into one message at the end, or returns false at once where the
// helper has already reported. Any false answer ends the file.
bool FontData::run_command(ListDataElement& command) {
    if (command.elements.empty() || command.elements[0]->is_list) return on_error(L"Unknown Command");
    const std::wstring name = wstring_to_upper(*single_text(*command.elements[0]));
    const CommandRow* row = nullptr;
    for (const CommandRow& candidate : command_table)
        if (name == candidate.name) row = &candidate;
    if (!row) return on_error(L"Unknown Command");
    // The element count includes the command name, hence the subtraction. From here on the cases
    // may index `args` up to the number given in their row.
    if (int(command.elements.size()) - 1 != row->arguments) return on_error(L"Invalid Number of Parameters");
    const auto& args = command.elements;
    const DataElement& arg1 = *args[1];

    bool invalid = false;
    bool mismatch = false;
    // With flags, a loop can go on past a bad entry, store the good ones and still report once. A
    // bad type takes precedence over a size mismatch.
    auto finish = [&]() {
        if (invalid) return on_error(L"Invalid Paramater Type");
        if (mismatch) return on_error(L"List Size Mismatch");
        return true;
    };

    // Commands that name a layer first.
    FontLayer* layer = nullptr;
    const bool needs_layer = row->command >= Cmd::LayerRequireTags;
    if (needs_layer && !find_layer(arg1, layer)) return on_error(L"Invalid Paramater Type");

    // A pair-wise command over a text list of characters and a second list;
    // `apply` stores one pair and answers false for an invalid one.
    auto for_each_pair = [&](auto& second, auto convert, auto apply) {
        std::vector<std::wstring> characters;
        // `convert` is a pointer to one of the parser's list methods, so it is called through
        // `this`.
        if (!to_text_list(*args[2], characters) || !(this->*convert)(*args[3], second)) {
            invalid = true;
            return;
        }
        // The sizes are compared before the first pair is stored, so a mismatch leaves the layer
        // unchanged.
        if (characters.size() != second.size()) {
            mismatch = true;
            return;
        }
        for (std::size_t i = 0; i < characters.size(); ++i) {
            int code = 0;
            if (!character_of(characters[i], code) || !apply(code, second[i])) invalid = true;
        }
    };

    switch (row->command) {
    case Cmd::Define: {
        const std::wstring* define_name = single_text(arg1);
        // A name starting with a digit, sign or quote would be read as a literal inside lists and
        // never be looked up, so it cannot be bound.
        if (!define_name || is_literal_text(*define_name)) {
            invalid = true;
            break;
        }
        const std::wstring key = wstring_to_upper(*define_name);
        // The old value goes before the new one is resolved, so a new definition cannot refer to
        // the former value of its own name.
        if (auto at = defines.find(key); at != defines.end()) {
            delete at->second;
            defines.erase(at);
        }
        const DataElement& value = *args[2];
        DataElement* bound = nullptr;
        if (value.is_list) {
            auto resolved = std::make_unique<ListDataElement>();
            // resolve_list has already reported the failure, and the partly filled list is freed
            // by its unique_ptr.
            if (!resolve_list(static_cast<const ListDataElement&>(value), *resolved)) return false;
            bound = resolved.release();
        } else if (const DataElement* named = lookup_define(*single_text(value))) {
            // The named value is copied now; binding that other name again later does not change
            // this define.
            bound = named->clone();
        } else {
            // A value that names no define is stored as written, with its quotes.
            bound = value.clone();
        }
        defines[key] = bound;
        break;
    }
    // Cuts a strip into rectangles laid side by side and binds the list to a name. The strip (10,
    // 0, 100, 20) with widths (5, 7) gives (10, 0, 5, 20) and (15, 0, 7, 20). The strip's own
    // width is not used.
    case Cmd::CreateHorzSpanRectList: {
        const std::wstring* list_name = single_text(arg1);
        std::vector<int> rect;
        std::vector<int> widths;
        if (!list_name || !to_int_list(*args[2], rect) || rect.size() != 4 || !to_int_list(*args[3], widths)) {
            invalid = true;
            break;
        }
        auto list = std::make_unique<ListDataElement>();
        // The running position is wider than int, so adding up large widths does not overflow.
        long long x = rect[0];
        for (int width : widths) {
            auto* entry = new ListDataElement;
            entry->append(new SingleDataElementW(std::to_wstring(x)));
            entry->append(new SingleDataElementW(std::to_wstring(rect[1])));
            entry->append(new SingleDataElementW(std::to_wstring(width)));
            entry->append(new SingleDataElementW(std::to_wstring(rect[3])));
            list->append(entry);
            x += width;
        }
        const std::wstring key = wstring_to_upper(*list_name);
        // The old value is deleted only after its numbers have been read, so the widths may come
        // from a define of the same name.
        if (auto at = defines.find(key); at != defines.end()) delete at->second;
        defines[key] = list.release();
        break;
    }
    case Cmd::SetDefaultPointSize:
        if (!integer_of(arg1, default_point_size)) invalid = true;
        break;
    case Cmd::SetCharMap: {
        std::vector<std::wstring> from;
        std::vector<std::wstring> to;
        if (!to_text_list(arg1, from) || !to_text_list(*args[2], to)) {
            invalid = true;
            break;
        }
        if (from.size() != to.size()) {
            mismatch = true;
            break;
        }
        for (std::size_t i = 0; i < from.size(); ++i) {
            int a = 0;
            int b = 0;
            if (!character_of(from[i], a) || !character_of(to[i], b))
                invalid = true;
            else
                char_map[a & 0xFF] = std::uint8_t(b & 0xFF);
        }
        break;
    }
    case Cmd::CreateLayer:
        if (!single_text(arg1)) {
            invalid = true;
            break;
        }
        add_layer(arg1, std::make_unique<FontLayer>(this));
        break;
    case Cmd::CreateLayerFrom: {
        FontLayer* source = nullptr;
        if (!single_text(arg1) || !find_layer(*args[2], source)) {
            invalid = true;
            break;
        }
        // The new layer starts with the source's state at this point; later commands for the
        // source do not affect it.
        add_layer(arg1, std::make_unique<FontLayer>(*source));
        break;
    }
    case Cmd::LayerRequireTags:
    case Cmd::LayerExcludeTags: {
        std::vector<std::wstring> tags;
        if (!to_text_list(*args[2], tags)) {
            invalid = true;
            break;
        }
        auto& target = row->command == Cmd::LayerRequireTags ? layer->required_tags : layer->excluded_tags;
        // Tags are added to those already present, so repeating the command extends the list. They
        // are stored in upper case.
        for (const std::wstring& tag : tags) target.push_back(wstring_to_upper(tag));
        break;
    }
    case Cmd::LayerPointRange: {
        int low = 0;
        int high = 0;
        // Both ends are read before either is stored, so a bad one leaves the old range in place.
        if (!integer_of(*args[2], low) || !integer_of(*args[3], high)) {
            invalid = true;
            break;
        }
        layer->min_point_size = low;
        layer->max_point_size = high;
        break;
    }
    case Cmd::LayerSetImage: {
        std::wstring file_name;
        if (!to_text(*args[2], file_name)) {
            invalid = true;
            break;
        }
        // set_layer_image has already reported the failure, so no flag is needed.
        if (!set_layer_image(*layer, file_name)) return false;
        break;
    }
    case Cmd::LayerSetDrawMode: {
        int mode = 0;
        if (!integer_of(*args[2], mode) || (mode != 0 && mode != 1))
            invalid = true;
        else
            layer->draw_mode = mode;
        break;
    }
    case Cmd::LayerSetColorMult:
    case Cmd::LayerSetColorAdd: {
        std::vector<double> numbers;
        if (!to_double_list(*args[2], numbers) || numbers.size() != 4) {
            invalid = true;
            break;
        }
        Color& target = row->command == Cmd::LayerSetColorMult ? layer->color_mult : layer->color_add;
        // The four numbers are red, green, blue and alpha, as fractions of 255.
        target = Color(channel_of(numbers[0]), channel_of(numbers[1]), channel_of(numbers[2]),
                       channel_of(numbers[3]));
        break;
    }
    case Cmd::LayerSetPointSize:
    case Cmd::LayerSetAscent:
    case Cmd::LayerSetAscentPadding:
    case Cmd::LayerSetLineSpacingOffset:
    case Cmd::LayerSetSpacing:
    case Cmd::LayerSetBaseOrder: {
        int value = 0;
        if (!integer_of(*args[2], value)) {
            invalid = true;
            break;
        }
        // The outer case lets in only six commands, so the default is LayerSetBaseOrder. A command
        // added to the outer labels needs its own line here, or it would change base_order.
        switch (row->command) {
        case Cmd::LayerSetPointSize: layer->point_size = value; break;
        case Cmd::LayerSetAscent: layer->ascent = value; break;
        case Cmd::LayerSetAscentPadding: layer->ascent_padding = value; break;
        case Cmd::LayerSetLineSpacingOffset: layer->line_spacing_offset = value; break;
        case Cmd::LayerSetSpacing: layer->spacing = value; break;
        default: layer->base_order = value; break;
        }
        break;
    }
    case Cmd::LayerSetOffset: {
        std::vector<int> offset;
        if (!to_int_list(*args[2], offset) || offset.size() != 2) {
            invalid = true;
            break;
        }
        layer->offset_x = offset[0];
        layer->offset_y = offset[1];
        break;
    }
    case Cmd::LayerSetCharWidths:
    case Cmd::LayerSetCharOrders: {
        std::vector<int> numbers;
        const bool widths = row->command == Cmd::LayerSetCharWidths;
        // Every int is accepted, so the lambda never refuses a pair. Characters without data get
        // their block here.
        for_each_pair(numbers, &DescParserW::to_int_list, [&](int code, int number) {
            (widths ? layer->char_data(code).width : layer->char_data(code).order) = number;
            return true;
        });
        break;
    }
    // Both commands pair characters with small lists: four numbers for a rectangle in the layer's
    // image, two for an offset.
    case Cmd::LayerSetImageMap:
    case Cmd::LayerSetCharOffsets: {
        std::vector<std::wstring> characters;
        ListDataElement lists;
        if (!to_text_list(*args[2], characters) || !resolve_list_or_define(*args[3], lists)) {
            invalid = true;
            break;
        }
        if (characters.size() != lists.elements.size()) {
            mismatch = true;
            break;
        }
        const bool image_map = row->command == Cmd::LayerSetImageMap;
        MemoryImage* image = layer->image.image();
        // The image must be set first, because the rectangles are checked against its size.
        if (image_map && !image) return on_error(L"Layer image not set");
        for (std::size_t i = 0; i < characters.size(); ++i) {
            int code = 0;
            std::vector<int> numbers;
            if (!character_of(characters[i], code) || !to_int_list(*lists.elements[i], numbers) ||
                numbers.size() != (image_map ? 4u : 2u)) {
                invalid = true;
                // A malformed entry is skipped and reported at the end, while the entries after it
                // are still stored. A rectangle outside the image ends the command at once
                // instead.
                continue;
            }
            if (!image_map) {
                layer->char_data(code).offset = Point{numbers[0], numbers[1]};
                continue;
            }
            const long long x = numbers[0], y = numbers[1], w = numbers[2], h = numbers[3];
            // Empty or negative glyphs are refused with the rectangles that
            // leave the image; the sums are formed without overflow.
            if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > image->width || y + h > image->height)
                return on_error(L"Image rectangle out of bounds");
            layer->char_data(code).image_rect = Rect(numbers[0], numbers[1], numbers[2], numbers[3]);
        }
        // The height is measured anew over the whole layer, not just the characters of this
        // command. A rectangle 20 high with a vertical offset of 3 asks for 23. Only offsets set
        // before the image map count, since LayerSetCharOffsets does not repeat this step.
        if (image_map) {
            long long tallest = LLONG_MIN;
            for (const auto& block : layer->char_blocks) {
                // Entries never set in an existing block count as 0, so they can raise a negative
                // result but not lower a positive one.
                if (!block) continue;
                for (int i = 0; i < 256; ++i)
                    tallest = std::max(tallest, (long long)block[i].image_rect.height + block[i].offset.y);
            }
            // The starting value survives only if the layer has no blocks, as with empty lists on
            // a new layer; the height is then 0.
            layer->height = tallest == LLONG_MIN ? 0 : int(std::clamp<long long>(tallest, INT_MIN, INT_MAX));
        }
        break;
    }
    case Cmd::LayerSetKerningPairs: {
        std::vector<std::wstring> pairs;
        std::vector<int> amounts;
        if (!to_text_list(*args[2], pairs) || !to_int_list(*args[3], amounts)) {
            invalid = true;
            break;
        }
        if (pairs.size() != amounts.size()) {
            mismatch = true;
            break;
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // A pair is exactly two characters: the first holds the entry and the second is its
            // key. "AV" with -2 is stored in the data of A under V.
            if (pairs[i].size() != 2) {
                invalid = true;
                continue;
            }
            CharData* first = layer->find_char(int(pairs[i][0]));
            // Kerning goes only onto characters that already have data; the
            // rest of the list is left, as the format has always done.
            if (!first) return true;
            // The amount is kept in eight signed bits: -3 stays -3 and 255 becomes -1. Values
            // outside -128 to 127 wrap.
            first->kerning[int(pairs[i][1])] = std::int8_t(std::uint8_t(amounts[i] & 0xFF));
        }
        break;
    }
    }
    return finish();
}

// Reads a width table for glyphs that stand side by side in one image. The text holds the width of
// the space, the ascent, and then each character with its width. "4 12 A 7 B 6" gives a space of
// 4, an ascent of 12, A at x 0 and B at x 7.
bool FontData::load_legacy(MemoryImage* image, const std::string& path) {
    if (loaded) return false;
    auto layer = std::make_unique<FontLayer>(this);
    FontLayer* added = layer.get();
    layers.push_back(std::move(layer));
    if (!layers_by_name.emplace(L"", added).second) return false;
    // A null image counts as height 0, which is refused further down.
    const int image_height = image ? image->height : 0;
    added->image = image;
    added->height = image_height;
    added->ascent = image_height;

    std::FILE* file = platform::open_file(path, "rb");
    if (!file) return false;
    std::string bytes;
    char buffer[4096];
    // Appending by the count read keeps zero bytes in the text; a count of 0, at the end or on an
    // error, stops the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
    source_path = path;

    std::istringstream in(bytes);
    // The classic locale keeps number reading independent of the program's global locale.
    in.imbue(std::locale::classic());
    // An empty file leaves both at 0 and puts the stream into a failed state, so the glyph loop
    // does not run.
    int space_width = 0;
    int ascent = 0;
    in >> space_width >> ascent;
    // The space has its own number because reading a character from the stream skips blanks, so a
    // row could not name it.
    added->char_data(32).width = space_width;
    added->ascent = ascent;
    // A glyph row without height, or glyphs of no width, cannot be drawn
    // from: such tables are refused rather than mapped.
    if (image_height <= 0) return false;
    long long x = 0;
    while (in) {
        char c = 0;
        int w = 0;
        // The table ends at the end of the text or at a zero byte. A character without a width
        // after it also ends it, and that character is dropped.
        if (!(in >> c) || c == 0) break;
        if (!(in >> w)) break;
        // The sum is formed in long long, so the test cannot overflow; it keeps the right edge of
        // every glyph within int.
        if (w <= 0 || x + w > INT_MAX) return false;
        CharData& data = added->char_data(static_cast<unsigned char>(c));
        data.image_rect = Rect(int(x), 0, w, image_height);
        data.width = w;
        x += w;
    }
    // If a table has only one case of a letter, the missing case is shown with the other: with A
    // but no a, entry 97 becomes 65. The cases lie 32 codes apart. Both loops look at the widths
    // and not at the map, so neither affects the other.
    for (int code = 'A'; code <= 'Z'; ++code) {
        if (added->char_data(code).width == 0 && added->char_data(code + 32).width != 0)
            char_map[code] = std::uint8_t(code + 32);
    }
    for (int code = 'a'; code <= 'z'; ++code) {
        if (added->char_data(code).width == 0 && added->char_data(code - 32).width != 0)
            char_map[code] = std::uint8_t(code - 32);
    }
    // Set last, so a table refused on the way does not count as loaded.
    loaded = true;
    return true;
}

}  // namespace Kiln
