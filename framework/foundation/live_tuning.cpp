/*
 * Finds tunable value sites in the running executable's memory and refreshes their values from the
 * source files that declare them. A scan of the process's own mappings fills a registry that leads
 * from file name to site number, address and line. Marked code registers its site, which flags the
 * file for parsing and writes the handle of a new value record into the image. A reparse then
 * walks each flagged file, pairs marks with sites by line and stores the parsed values in those
 * records. All of this shares one state object without a lock, so calls must not overlap between
 * threads.
 */
#include "framework/foundation/live_tuning.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "framework/foundation/app_hooks.h"
#include "platform/memory_maps.h"
#include "platform/paths.h"

namespace Kiln {

namespace {

// The registry is filled by the scan and by registration, while values grows by one record per
// patched site. Records must not be erased singly: a handle is a position, so removing one would
// shift the meaning of those after it.
struct ModvalState {
    std::map<std::string, ModvalFile> registry;
    std::deque<ModvalValue> values;  // handle = index + 1; a deque never moves them
    std::map<std::string, int> constants;
    std::int64_t newest_time = 0;
    const std::uint8_t* first_site = nullptr;
    bool scanned = false;
};

// Built on first use, so a site registered during another file's static initialisation still finds
// a constructed state.
ModvalState& state() {
    static ModvalState s;
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The site's text: from the text offset to its 0 byte, within `limit` bytes.
__attribute__((no_sanitize("address"))) std::string_view site_text(const std::uint8_t* site, std::size_t limit) {
    const char* text = reinterpret_cast<const char*>(site + modval_text_offset);
    std::size_t n = 0;
    while (n < limit && text[n] != '\0') ++n;
    if (n == limit) return {};  // no end in sight: not a site
    return {text, n};
}

// Last-write time of a file in seconds since 1970; -1 when unknown.
std::int64_t file_time(const std::string& os_path) {
    struct stat info {};
    if (::stat(os_path.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_mtime);
}

int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a decimal, hexadecimal or named integer and demands ')' straight after it, which turns
// away 1.5) and 3f) so that read_decimal can take them. The result wraps to 32 bits: both
// 0xFFFFFFFF) and 4294967295) give -1. On failure value is left alone.
bool read_integer(std::string_view text, int& value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    long long v = 0;
    const std::size_t first = i;
    if (i < text.size() && (is_letter(text[i]) || text[i] == '_')) {
        while (i < text.size() && (is_letter(text[i]) || is_digit(text[i]) || text[i] == '_')) ++i;
        auto found = state().constants.find(std::string(text.substr(first, i - first)));
        // An unknown name fails the whole mark, since the decimal reader finds no digits in it
        // either.
        if (found == state().constants.end()) return false;
        v = found->second;
    } else if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
        i += 2;
        const std::size_t digits = i;
        for (; i < text.size(); ++i) {
            const int c = hex_digit(text[i]);
            if (c < 0) break;
            // Masking at every digit keeps v far below overflow, however many digits the source
            // holds.
            v = (v * 16 + c) & 0xFFFFFFFFll;
        }
        if (i == digits) return false;
    } else {
        for (; i < text.size() && is_digit(text[i]); ++i) v = (v * 10 + (text[i] - '0')) & 0xFFFFFFFFll;
        if (i == first) return false;
    }
    if (i >= text.size() || text[i] != ')') return false;
    // Negating in 64 bits before the cast keeps the extreme case exact: -2147483648) comes out as
    // the lowest int.
    value = static_cast<int>(static_cast<std::uint32_t>(negative ? -v : v));
    return true;
}

// Gathers the digits by hand, so exponents and words such as inf are refused. -2.50f) gives -2.5,
// .5) and 5.) are accepted, and a lone point is not.
bool read_decimal(std::string_view text, double& value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    std::string digits;
    for (; i < text.size() && is_digit(text[i]); ++i) digits += text[i];
    if (i < text.size() && text[i] == '.') {
        digits += '.';
        for (++i; i < text.size() && is_digit(text[i]); ++i) digits += text[i];
    }
    if (digits.empty() || digits == ".") return false;
    if (i < text.size() && text[i] == 'f') ++i;
    if (i >= text.size() || text[i] != ')') return false;
    // Digits and one point only, so the "C" reading is the same in any locale.
    std::istringstream in(digits);
    in.imbue(std::locale::classic());
    double v = 0.0;
    if (!(in >> v)) return false;
    value = negative ? -v : v;
    return true;
}

// Assigns value just when the closing quote is reached, so a failed read leaves it untouched. An
// escape outside the four cases below is an error.
bool read_string_literal(std::string_view text, std::string& value) {
    if (text.empty() || text[0] != '"') return false;
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            value = std::move(out);
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            default: return false;
        }
    }
    return false;
}

// A '(' at `i` of the line preceded by M, or by M and a digit 1 to 9, where
// the character before the M exists and is not a letter.
bool is_mark(std::string_view line, std::size_t i) {
    // For " M3(" with i at 3, m steps back over the digit to 2, finds the M at index 1 and the
    // space at index 0, so it is a mark. "FOOM(" fails because a letter stands before the M.
    std::size_t m = i;
    if (m >= 1 && line[m - 1] >= '1' && line[m - 1] <= '9') --m;
    if (m < 2 || line[m - 1] != 'M') return false;
    return !is_letter(line[m - 2]);
}

void show_error(const std::string& text, const char* title) {
    show_app_message(text, title, AppHooks::MessageIcon::error);
}

// The format must contain both %s and %d, because replace throws when find returns npos.
std::string error_text(const char* format, const std::string& file, int line) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d", line);
    std::string text = format;
    text.replace(text.find("%s"), 2, file);
    text.replace(text.find("%d"), 2, buffer);
    return text;
}

// Parses one marked source file, storing the values of its sites; false
// (after its message) on an error.
bool reparse_file(const std::string& name, ModvalFile& file) {
    std::FILE* in = platform::open_file(name, "r");
    if (!in) {
        show_error("ERROR: Unable to open " + name + " for reparsing.", "MODVAL ERROR!");
        return false;
    }
    // Marks count in code alone, so strings and comments are stepped over. The state lasts across
    // lines, and line_comment is entered just for a // comment whose line ends in a backslash.
    enum class Lex { code, string, block_comment, line_comment };
    Lex lex = Lex::code;
    // Line where the current string or comment began, so that an unclosed one is reported at its
    // start and not at the end of the file.
    int opened_on = 0;
    // Sites are visited by ascending number while the lines also ascend, so the pairing relies on
    // site numbers rising with their position in the file.
    auto site = file.sites.begin();
    char buffer[8194];
    int line_number = 0;
    bool ok = true;
    while (ok && std::fgets(buffer, sizeof buffer - 1, in)) {
        ++line_number;
        std::string_view line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        // Taken after the line break is stripped; otherwise the backslash would not be the last
        // character.
        const bool continued = !line.empty() && line.back() == '\\';
        if (lex == Lex::line_comment) {
            if (!continued) lex = Lex::code;
            continue;
        }
        for (std::size_t i = 0; i < line.size();) {
            const char c = line[i];
            if (lex == Lex::string) {
                // Skipping two characters keeps an escaped quote from ending the string. For a
                // backslash at the line's end i passes the size, and the string goes on with the
                // next line.
                if (c == '\\') i += 2;
                else {
                    if (c == '"') lex = Lex::code;
                    ++i;
                }
            } else if (lex == Lex::block_comment) {
                if (line.substr(i, 2) == "*/") {
                    lex = Lex::code;
                    i += 2;
                } else {
                    ++i;
                }
            } else if (c == '"') {
                lex = Lex::string;
                opened_on = line_number;
                ++i;
            } else if (line.substr(i, 2) == "/*") {
                lex = Lex::block_comment;
                opened_on = line_number;
                i += 2;
            } else if (line.substr(i, 2) == "//") {
                if (continued) {
                    lex = Lex::line_comment;
                    opened_on = line_number;
                }
                break;
            } else {
                if (c == '(' && is_mark(line, i)) {
                    while (site != file.sites.end() && site->second.line < line_number) ++site;
                    // A mark on a line with no recorded site is ignored and its value is not
                    // parsed.
                    if (site != file.sites.end() && site->second.line == line_number) {
                        ModvalValue parsed;
                        if (!modval_parse_value(line.substr(i + 1), parsed)) {
                            show_error(error_text("ERROR in %s on line %d.  Parsing Error.", name, line_number),
                                       "MODVAL ERROR");
                            ok = false;
                            break;
                        }
                        std::uint8_t* address = site->second.address;
                        ModvalValue* value = nullptr;
                        // A non-zero first byte means that the site has no record yet, so one is
                        // made here. Otherwise the next four bytes hold the handle of the existing
                        // record, lowest byte first.
                        if (address[0] != 0) {
                            value = modval_register_site(address);
                        } else {
                            std::uint32_t handle = 0;
                            for (int b = 0; b < 4; ++b) handle |= std::uint32_t(address[1 + b]) << (8 * b);
                            value = modval_value(handle);
                        }
                        if (value) {
                            // All three kinds are copied, so a mark changed from a number to a
                            // string does not keep its old number.
                            value->int_value = parsed.int_value;
                            value->float_value = parsed.float_value;
                            value->string_value = parsed.string_value;
                            value->set = true;
                        }
                        ++site;
                    }
                }
                // Steps past the '(' alone, so a quoted value is then lexed as a string and a //
                // inside it does not start a comment.
                ++i;
            }
        }
    }
    std::fclose(in);
    // A failed mark has already shown its message and stopped in mid-file, so the lexer state says
    // nothing about unclosed text.
    if (!ok) return false;
    const char* unclosed = lex == Lex::string          ? "ERROR in %s on line %d: Error parsing quotes"
                           : lex == Lex::block_comment ? "ERROR in %s on line %d: Error parsing c comment"
                           : lex == Lex::line_comment  ? "ERROR in %s on line %d: Error parsing c++ comment"
                                                       : nullptr;
    if (unclosed) {
        show_error(error_text(unclosed, name, opened_on), "MODVAL ERROR");
        return false;
    }
    return true;
}

// The process's mapping table.
std::string memory_maps_text() {
    std::ifstream in("/proc/self/maps");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Our own executable's path, as the mapping table names it.
std::string own_executable() {
    char path[4096];
    // readlink adds no terminating 0, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// Makes [address, address + length) writable for `write`, then restores the
// protection the pages had.
template <class Write>
void write_protected(std::uint8_t* address, std::size_t length, Write write) {
    const std::string maps = memory_maps_text();
    platform::MemoryRegion region;
    const bool known = platform::find_memory_region(maps.data(), maps.size(),
                                                    reinterpret_cast<std::uintptr_t>(address), region);
    // With no region known for the address, or one already writable, the write goes ahead without
    // touching any protection.
    if (!known || region.writable) {
        write();
        return;
    }
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // mprotect needs a page-aligned start. With 4096-byte pages, address 0x12FFE and length 5 give
    // first 0x12000 and span 0x1003, which covers both pages the bytes lie on.
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    const std::size_t span = reinterpret_cast<std::uintptr_t>(address) + length - first;
    const int previous = (region.readable ? PROT_READ : 0) | (region.executable ? PROT_EXEC : 0);
    // The execute right stays on while the pages are writable, since running code may share them.
    // If the change is refused, the write is skipped, as it would fault on a read-only page.
    if (::mprotect(reinterpret_cast<void*>(first), span, previous | PROT_READ | PROT_WRITE) != 0) return;
    write();
    ::mprotect(reinterpret_cast<void*>(first), span, previous);
}

}  // namespace

// Works backwards from the end, because the file name may itself hold digits and commas. In
// "file.cpp12,40" the line starts at index 11, the comma is at 10 and the site number starts at 8,
// leaving "file.cpp".
bool modval_parse_site_text(std::string_view text, std::string& file, int& number, int& line) {
    std::size_t i = text.size();
    while (i > 0 && is_digit(text[i - 1])) --i;
    const std::size_t line_start = i;
    if (line_start == text.size() || i == 0 || text[i - 1] != ',') return false;
    const std::size_t comma = --i;
    while (i > 0 && is_digit(text[i - 1])) --i;
    if (i == comma || i == 0) return false;  // no site number, or nothing before it
    long long n = 0, l = 0;
    // Both numbers stop at the largest int instead of overflowing.
    for (std::size_t k = i; k < comma; ++k) n = std::min(n * 10 + (text[k] - '0'), 0x7FFFFFFFll);
    for (std::size_t k = line_start; k < text.size(); ++k) l = std::min(l * 10 + (text[k] - '0'), 0x7FFFFFFFll);
    file.assign(text.substr(0, i));
    number = static_cast<int>(n);
    line = static_cast<int>(l);
    return true;
}

namespace {

// The next marker at or after `at` in the block, or `length`. The block is a
// whole image, padding between objects included, so the search reads bytes
// no object owns: it is kept out of the address checker's view.
__attribute__((no_sanitize("address"))) std::size_t find_marker(const std::uint8_t* start, std::size_t length,
                                                                  std::size_t at) {
    // The terminating 0 of the array is not part of the marker in the image.
    constexpr std::size_t marker_length = sizeof modval_marker - 1;
    for (; at + marker_length <= length; ++at) {
        std::size_t k = 0;
        while (k < marker_length && start[at + k] == static_cast<std::uint8_t>(modval_marker[k])) ++k;
        if (k == marker_length) return at;
    }
    return length;
}

}  // namespace

bool modval_scan_block(const std::uint8_t* start, std::size_t length) {
    constexpr std::size_t marker_length = sizeof modval_marker - 1;
    bool found = false;
    if (length < modval_text_offset) return false;
    // Starting at the marker's offset guarantees that the five bytes before any match lie inside
    // the block. After a match the search resumes one byte further on, so a rejected candidate
    // hides no later one.
    for (std::size_t at = modval_marker_offset; (at = find_marker(start, length, at)) < length; ++at) {
        const std::uint8_t* site = start + at - modval_marker_offset;
        const std::string_view text = site_text(site, length - (at + marker_length));
        std::string file;
        int number = 0, line = 0;
        if (text.empty() || !modval_parse_site_text(text, file, number, line)) continue;
        // The site is kept writable in type because its first five bytes are patched later. A site
        // number met again for the same file replaces the earlier address and line.
        modval_file_entry(file).sites[number] = ModvalSite{const_cast<std::uint8_t*>(site), line};
        found = true;
    }
    return found;
}

// Walks the mapping table and joins touching regions of the executable into one block, so a site
// that straddles two of them is still seen whole. Blocks are scanned one by one, and the walk ends
// at the first that yields a site.
bool modval_scan_memory() {
    const std::string self = own_executable();
    const std::string maps = memory_maps_text();
    std::size_t pos = 0;
    platform::MemoryRegion region;
    std::uintptr_t block_start = 0, block_end = 0;
    auto scan = [&] {
        if (block_end <= block_start) return false;
        return modval_scan_block(reinterpret_cast<const std::uint8_t*>(block_start), block_end - block_start);
    };
    while (platform::next_memory_region(maps.data(), maps.size(), pos, region)) {
        // The check for an empty own path matters: without it a failed lookup would match regions
        // that have no path.
        const bool ours = region.readable && !self.empty() &&
                          std::string_view(region.path, region.path_length) == self;
        if (!ours) continue;
        // For example, 0x1000-0x2000 followed by 0x2000-0x3000 becomes one block up to 0x3000.
        if (region.start == block_end) {
            block_end = region.end;
            continue;
        }
        if (scan()) return true;
        block_start = region.start;
        block_end = region.end;
    }
    // The last block has no later region to trigger its scan, so it is done here.
    return scan();
}

ModvalFile& modval_file_entry(const std::string& name) { return state().registry[name]; }

// Meant for a site without a record: a second call for the same site makes another record and
// points the site at it. The file is flagged for parsing just when the site's text can be read.
ModvalValue* modval_register_site(std::uint8_t* site) {
    if (!state().first_site) state().first_site = site;
    std::string file;
    int number = 0, line = 0;
    if (modval_parse_site_text(site_text(site, 4096), file, number, line)) modval_file_entry(file).parse = true;
    return modval_patch_site(site);
}

ModvalValue* modval_patch_site(std::uint8_t* site) {
    ModvalState& s = state();
    s.values.emplace_back();
    // Taken after the new record is added, so the first handle is 1 and 0 stays free to mean none.
    const auto handle = static_cast<std::uint32_t>(s.values.size());
    // Five bytes change: the flag, then the handle from its lowest byte. Handle 258 is stored as
    // 2, 1, 0, 0.
    write_protected(site, 5, [&] {
        site[0] = 0;
        for (int b = 0; b < 4; ++b) site[1 + b] = static_cast<std::uint8_t>(handle >> (8 * b));
    });
    return &s.values.back();
}

ModvalValue* modval_value(std::uint32_t handle) {
    ModvalState& s = state();
    if (handle == 0 || handle > s.values.size()) return nullptr;
    return &s.values[handle - 1];
}

std::map<std::string, int>& modval_named_constants() { return state().constants; }

// The order matters: the integer reader goes before the decimal one, so 12) is stored as an int
// and leaves float_value at 0. Parsing into a local first keeps value unchanged on failure.
bool modval_parse_value(std::string_view text, ModvalValue& value) {
    ModvalValue parsed;
    if (read_string_literal(text, parsed.string_value) || read_integer(text, parsed.int_value) ||
        read_decimal(text, parsed.float_value)) {
        value.int_value = parsed.int_value;
        value.float_value = parsed.float_value;
        value.string_value = std::move(parsed.string_value);
        return true;
    }
    return false;
}

// Parses every flagged file whatever its time, so values are stored even when the result is false
// for want of a change. The first file that fails ends the run, and those after it keep their old
// values.
bool modval_reparse() {
    ModvalState& s = state();
    if (!s.scanned) {
        s.scanned = true;
        // The executable's own time is the first baseline, so sources older than the build do not
        // count as changed. The floor of 0 also means that a file whose time is unknown, -1, is
        // never newer.
        s.newest_time = std::max<std::int64_t>(0, file_time("/proc/self/exe"));
        modval_scan_memory();
    }
    bool changed = false;
    std::string parsed_files;
    for (auto& [name, file] : s.registry) {
        if (!file.parse) continue;
        const std::int64_t time = file_time(platform::resolve_path(name));
        // The baseline rises during the loop. From 100, files timed 200 and 150 leave it at 200;
        // the second is not counted as newer, but changed is already true.
        if (time > s.newest_time) {
            s.newest_time = time;
            changed = true;
        }
        if (!parsed_files.empty()) parsed_files += "\r\n  ";
        parsed_files += name;
        if (!reparse_file(name, file)) return false;
    }
    if (changed) return true;
    show_app_message("WARNING: No file changes detected.  Files parsed: \r\n  " +
                         (parsed_files.empty() ? std::string("none") : parsed_files),
                     "MODVAL WARNING!", AppHooks::MessageIcon::warning);
    return false;
}

// Pointers from modval_value and the register and patch calls are invalid after this, because the
// records are destroyed. Clearing scanned makes the next reparse search the image again.
void modval_reset() {
    ModvalState& s = state();
    s.registry.clear();
    s.values.clear();
    s.constants.clear();
    s.newest_time = 0;
    s.first_site = nullptr;
    s.scanned = false;
}

}  // namespace Kiln
