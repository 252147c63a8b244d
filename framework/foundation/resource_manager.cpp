/*
 * Reads XML resource manifests into image, sound and font records. A read creates the parser,
 * finds the root tag and walks the sections; each child tag passes through a parse method to one
 * shared step that fills a record, stores it in the map for its type and appends a plain pointer
 * to the current group's list. The maps own the records. The current group, the default path and
 * id prefix and the list being filled are members, so a tag's meaning depends on the tags read
 * before it. Errors travel as false returns, with the first message kept.
 */
#include "framework/foundation/resource_manager.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <optional>

#include "framework/foundation/path_utils.h"
#include "framework/foundation/string_utils.h"
#include "platform/text.h"

namespace Kiln {

namespace {

// ---- attribute values ---------------------------------------------------------

std::string narrow(const std::wstring& w) { return narrow_wstring(w); }

// An absent attribute gives nullopt while a present but empty one gives an empty string, so
// callers can keep a record's default only when nothing was written.
std::optional<std::wstring> attribute(const XmlElementRecord& e, const wchar_t* name) {
    auto it = e.attributes.find(name);
    if (it == e.attributes.end()) return std::nullopt;
    return it->second;
}

// Only presence counts for the flags read this way: nopal="0" switches palettizing off just as
// nopal="1" does.
bool has_attribute(const XmlElementRecord& e, const wchar_t* name) { return e.attributes.count(name) != 0; }

// The result may equal the size of the text when it is empty or all spaces, so callers check the
// bound before they index with it.
std::size_t skip_spaces(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && platform::is_ascii_space(s[i])) ++i;
    return i;
}

// Leading white space, a sign and decimal digits, as _wtoi reads them: 0 when
// there are none; values beyond an int are held at its limits.
bool scan_int(const std::wstring& text, int& value) {
    std::string s = narrow(text);
    std::size_t i = skip_spaces(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || !platform::is_ascii_digit(s[i])) {
        value = 0;
        return false;
    }
    long long v = 0;
    for (; i < s.size() && platform::is_ascii_digit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        // Holding the running value at 2147483648, one past INT_MAX, keeps the next multiplication
        // in range and still lets a negative number reach INT_MIN: "-9999999999" ends as
        // -2147483648, "9999999999" as 2147483647.
        if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1;
    }
    if (negative) v = -v;
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
    return true;
}

// Drops the success flag, so text without digits reads as 0; callers that need a positive number
// reject that 0 themselves.
int wtoi(const std::wstring& text) {
    int v = 0;
    scan_int(text, v);
    return v;
}

// The "%x" reading: optional "0x", then hexadecimal digits.
bool scan_hex(const std::wstring& text, std::uint32_t& value) {
    std::string s = narrow(text);
    std::size_t i = skip_spaces(s);
    // The prefix is skipped only when a hexadecimal digit follows it, because from_chars does not
    // accept "0x" itself. A bare "0x" therefore reads as the digit 0.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && i + 2 < s.size() &&
        platform::is_ascii_xdigit(s[i + 2]))
        i += 2;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, 16);
    if (ec == std::errc::invalid_argument) return false;
    // from_chars leaves v unchanged when the number does not fit, so the limit is set by hand:
    // "1FFFFFFFF" gives FFFFFFFF.
    if (ec == std::errc::result_out_of_range) v = 0xFFFFFFFFu;
    (void)end;
    value = v;
    return true;
}

// The "%lf" reading, in the "C" locale whatever the environment says.
bool scan_double(const std::wstring& text, double& value) {
    std::string s = narrow(text);
    std::size_t i = skip_spaces(s);
    // from_chars takes a minus sign but refuses a plus, so the plus is stepped over here.
    if (i < s.size() && s[i] == '+') ++i;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
    // Without a number the caller's value stays untouched, which is how a sound keeps its "not
    // given" volume of -1.0.
    if (ec == std::errc::invalid_argument || end == s.data() + i) return false;
    value = v;
    return true;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Names that differ only in case compare as equal, so sections with the ids "Init" and "INIT" fill
// one list, stored under the spelling met first.
bool ResourceNameLess::operator()(const std::string& a, const std::string& b) const {
    return platform::ascii_icompare(a, b) < 0;
}

ResourceManager::ResourceManager(ResourceManagerApp* application) : app(application) {}

ResourceManager::~ResourceManager() {
    // Nothing here may throw; releasing a record only frees what it holds.
    for (auto& [id, r] : images) r->release();
    for (auto& [id, r] : sounds) r->release();
    for (auto& [id, r] : fonts) r->release();
}

// Returning false even when the message is dropped lets callers write "return fail(...)" at any
// point. Later messages are ignored because they are often consequences of the first.
bool ResourceManager::fail(const std::string& message) {
    if (has_error) return false;
    has_error = true;
    error_text = message;
    // The position comes from the live parser, so fail must be called before the parser is reset
    // or the message loses its line and file.
    if (parser) {
        if (parser->line_number > 0) error_text += " on Line " + std::to_string(parser->line_number);
        if (!parser->file_name().empty()) error_text += " in File '" + parser->file_name() + "'";
    }
    return false;
}

// Uses find rather than operator[] so that asking for an unknown group does not create it.
const ResourceManager::ResList* ResourceManager::group_records(const std::string& group) const {
    auto it = groups.find(group);
    return it == groups.end() ? nullptr : &it->second;
}

// Creates the group on first use. Map nodes do not move, so the address kept in load_list stays
// valid while other groups are added.
ResourceManager::ResList& ResourceManager::group_list(const std::string& group) { return groups[group]; }

std::vector<std::string> ResourceManager::split_font_tags(std::string_view tags) {
    std::vector<std::string> out;
    std::size_t i = 0;
    auto separator = [](char c) { return c == ',' || c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    while (i < tags.size()) {
        while (i < tags.size() && separator(tags[i])) ++i;
        std::size_t start = i;
        while (i < tags.size() && !separator(tags[i])) ++i;
        // Trailing separators leave start at the end of the text, and this test keeps them from
        // adding an empty tag: "a, b," gives "a" and "b".
        if (i > start) out.emplace_back(tags.substr(start, i - start));
    }
    return out;
}

bool ResourceManager::read_element(XmlElementRecord& element) { return parser->read_next_element(element); }

bool ResourceManager::read_manifest_file(const std::string& file_name) {
    parser = std::make_unique<XMLParser>();
    if (!parser->open_file(file_name)) {
        fail("Resource file not found: " + file_name);
        parser.reset();
        return false;
    }
    XmlElementRecord element;
    // Skips whatever precedes the first start tag. Leaving the loop by break means the root was
    // not found or had another name.
    for (;;) {
        if (!read_element(element)) {
            if (parser->has_error) fail(narrow(parser->error_text()));
            break;
        }
        if (element.type != XmlElementType::Start) continue;
        if (element.value == L"ResourceManifest") return parse_manifest_body();
        break;
    }
    // When the parser has already reported an error this message is dropped, as the first one
    // wins. The body is still walked, but the recorded error makes the result false.
    fail("Expecting ResourceManifest tag");
    return parse_manifest_body();
}

// Runs with the parser just past the root's start tag and releases it at the end. End tags match
// neither branch and are passed over.
bool ResourceManager::parse_manifest_body() {
    XmlElementRecord element;
    while (!parser->has_error && read_element(element)) {
        if (element.type == XmlElementType::Start) {
            if (element.value != L"Resources") {
                fail("Invalid Section '" + narrow(element.value) + "'");
                break;
            }
            current_group = narrow(attribute(element, L"id").value_or(L""));
            // A section that repeats an earlier id continues that group's list instead of starting
            // a new one.
            load_list = &group_list(current_group);
            if (current_group.empty()) {
                fail("No id specified.");
                break;
            }
            if (!parse_resources_section()) break;
        } else if (element.type == XmlElementType::Text) {
            fail("Element Not Expected '" + narrow(element.value) + "'");
            break;
        }
    }
    // A section that stops on a failed read returns false without a message of its own; the
    // parser's error is picked up here, before the reset, so that it still gets its line and file.
    if (parser->has_error) fail(narrow(parser->error_text()));
    parser.reset();
    return !has_error;
}

// Entered just after the Resources start tag and left on its end tag. Each child's own end tag is
// consumed inside the loop, so an end tag seen at the top can only close the section.
bool ResourceManager::parse_resources_section() {
    XmlElementRecord element;
    if (!read_element(element)) return false;
    for (;;) {
        if (element.type == XmlElementType::Start) {
            bool ok;
            if (element.value == L"Image") ok = parse_image(element);
            else if (element.value == L"Sound") ok = parse_sound(element);
            else if (element.value == L"Font") ok = parse_font(element);
            else if (element.value == L"SetDefaults") ok = parse_set_defaults(element);
            else return fail("Invalid Section '" + narrow(element.value) + "'");
            if (!ok) return false;
            if (!read_element(element)) return false;
            // A resource tag may hold neither text nor children: the element after its start has
            // to be its end.
            if (element.type != XmlElementType::End) return fail("Unexpected element found.");
        } else if (element.type == XmlElementType::Text) {
            return fail("Element Not Expected '" + narrow(element.value) + "'");
        } else if (element.type == XmlElementType::End) {
            return true;
        }
        if (!read_element(element)) return false;
    }
}

bool ResourceManager::parse_set_defaults(const XmlElementRecord& element) {
    // The slash is added back so that define_resource can join by plain concatenation. Both
    // defaults stay in force for later sections and manifests until another SetDefaults replaces
    // them; an attribute left out keeps the earlier value.
    if (auto path = attribute(element, L"path")) default_path = remove_trailing_slash(narrow(*path)) + "/";
    if (auto prefix = attribute(element, L"idprefix")) default_id_prefix = remove_trailing_slash(narrow(*prefix));
    return true;
}

bool ResourceManager::define_resource(const XmlElementRecord& element, BaseRes& record) {
    std::string path = narrow(attribute(element, L"path").value_or(L""));
    if (path.empty()) return fail("No path specified.");
    record.xml_attributes = element.attributes;
    record.from_program = false;
    // Paths with a leading '!' do not name files under the default folder, so the default path is
    // not put before them.
    if (path[0] == '!') {
        record.path = path;
        record.from_program = path == "!program";
    } else {
        record.path = default_path + path;
    }
    if (auto id = attribute(element, L"id")) {
        record.id = default_id_prefix + narrow(*id);
    } else {
        // Without an id the name comes from the path, so two files of the same name in different
        // folders would get the same id under one prefix.
        record.id = default_id_prefix + file_name_of_path(record.path, true);
    }
    record.group = current_group;
    return true;
}

template <typename Res>
Res* ResourceManager::define_in(const XmlElementRecord& element, ResMap<Res>& map) {
    auto record = std::make_unique<Res>();
    if (!define_resource(element, *record)) return nullptr;
    // Claims the key with an empty pointer first, and moves the record in only if the id was free.
    // On a duplicate the earlier record stays and the new one is freed on return. Each type has
    // its own map, so an image and a sound may share an id.
    auto [it, inserted] = map.try_emplace(record->id);
    if (!inserted) {
        fail("Resource already defined.");
        return nullptr;
    }
    it->second = std::move(record);
    // The list holds the heap object's address, which does not change as the map grows.
    if (load_list) load_list->push_back(it->second.get());
    return it->second.get();
}

bool ResourceManager::parse_image(const XmlElementRecord& element) {
    // The record is already in the map and the group list from here on, so each later failure
    // leaves it there and must leave it with usable values.
    ImageRes* res = define_in(element, images);
    if (!res) return false;
    res->palettize = !has_attribute(element, L"nopal");
    res->a4r4g4b4 = has_attribute(element, L"a4r4g4b4");
    res->ddsurface = has_attribute(element, L"ddsurface");
    res->a8r8g8b8 = has_attribute(element, L"a8r8g8b8");
    res->min_subdivide = has_attribute(element, L"minsubdivide");
    res->auto_find_alpha = !has_attribute(element, L"noalpha");
    // With no application this is false, and nobits2d is the attribute that counts.
    bool three_d = app && app->is_3d_enabled();
    res->purge_bits = has_attribute(element, L"nobits") ||
                      (three_d ? has_attribute(element, L"nobits3d") : has_attribute(element, L"nobits2d"));
    if (auto v = attribute(element, L"alphaimage")) res->alpha_image_path = default_path + narrow(*v);
    res->alpha_color = 0x00FFFFFF;
    if (auto v = attribute(element, L"alphacolor")) scan_hex(*v, res->alpha_color);
    if (auto v = attribute(element, L"variant")) res->variant = narrow(*v);
    if (auto v = attribute(element, L"alphagrid")) res->alpha_grid_path = default_path + narrow(*v);
    if (auto v = attribute(element, L"rows")) res->rows = wtoi(*v);
    if (auto v = attribute(element, L"cols")) res->cols = wtoi(*v);
    // A sheet without cells would leave nothing to divide the image by; one
    // of more cells than any sheet has would only make the animation tables
    // (built from the cell count) huge.
    constexpr int max_cells = 4096;
    // Unreadable text arrives as 0 and is refused here as well. Both counts go back to 1 so that
    // the stored record still describes one whole cell.
    if (res->rows < 1 || res->cols < 1 || res->rows > max_cells || res->cols > max_cells) {
        res->rows = res->cols = 1;
        return fail("Invalid rows or cols.");
    }

    std::wstring anim = attribute(element, L"anim").value_or(L"none");
    std::string kind = platform::ascii_lower_copy(narrow(anim));
    ImageAnimation& a = res->animation;
    if (kind == "none") {
        a.kind = 0;
        return true;
    }
    if (kind == "once") a.kind = 1;
    else if (kind == "pingpong") a.kind = 2;
    else if (kind == "loop") a.kind = 3;
    else return fail("Invalid animation type.");

    int begin_delay = 0, end_delay = 0;
    if (auto v = attribute(element, L"framedelay")) a.frame_delay = wtoi(*v);
    if (auto v = attribute(element, L"begindelay")) begin_delay = wtoi(*v);
    if (auto v = attribute(element, L"enddelay")) end_delay = wtoi(*v);
    if (auto v = attribute(element, L"perframedelay")) parse_int_list(*v, a.frame_delays);
    if (auto v = attribute(element, L"framemap")) parse_int_list(*v, a.frame_map);
    // Runs after the attributes are read, as it works from the delays and the map collected in a.
    // The header's ship, with 1 row and 4 columns, passes 4.
    setup_image_animation(a, std::max(res->rows, res->cols), begin_delay, end_delay);

    // Every frame must show a cell of the sheet.
    long long cells = (long long)res->rows * res->cols;
    // Checked after the setup so that the final map is what gets tested. With 1 row and 4 columns
    // the valid cells are 0 to 3; a 4 clears the whole animation and fails.
    for (int cell : a.frame_map) {
        if (cell < 0 || cell >= cells) {
            a = ImageAnimation{};
            return fail("Invalid frame map.");
        }
    }
    return true;
}

bool ResourceManager::parse_sound(const XmlElementRecord& element) {
    SoundRes* res = define_in(element, sounds);
    if (!res) return false;
    // Unreadable text leaves the volume at its default, while an unreadable pan becomes 0.
    if (auto v = attribute(element, L"volume")) scan_double(*v, res->volume);
    if (auto v = attribute(element, L"pan")) scan_int(*v, res->pan);
    return true;
}

bool ResourceManager::parse_font(const XmlElementRecord& element) {
    FontRes* res = define_in(element, fonts);
    if (!res) return false;
    if (auto v = attribute(element, L"image")) res->image_path = narrow(*v);
    if (auto v = attribute(element, L"tags")) res->tags = narrow(*v);
    if (!starts_with(res->path, "!sys:")) {
        res->is_system_font = false;
        return true;
    }
    res->is_system_font = true;
    // Removes the five characters of "!sys:", so "!sys:Arial" becomes the font name "Arial". The
    // id was settled earlier, in define_resource, from the path with its prefix.
    res->path = res->path.substr(5);
    auto size = attribute(element, L"size");
    res->point_size = size ? wtoi(*size) : 0;
    // A missing, unreadable or negative size ends here, since a system font has no size to fall
    // back on.
    if (res->point_size <= 0) return fail("SysFont needs point size");
    res->bold = has_attribute(element, L"bold");
    res->italic = has_attribute(element, L"italic");
    res->shadow = has_attribute(element, L"shadow");
    res->underline = has_attribute(element, L"underline");
    return true;
}

}  // namespace Kiln
