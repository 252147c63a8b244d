// Live value tuning: a developer aid. Constants in the program's source can
// be marked as tunable sites; while the program runs, a developer edits the
// marked values in the source files and presses a key, and the changed source
// files are read again and the new values stored, where the marked code reads
// them instead of its compiled constants.
//
// A site is a record in the program image, bytes in order: a byte that is
// non-zero until the site has a value record (0 afterwards); the value
// record's 32-bit handle (little-endian, see modval_value); the marker
// modval_marker; the source file name immediately followed by the site's
// number and its source line as "%d,%d", and a 0 byte. (On a 64-bit system
// a value's address does not fit the 4 bytes, so the site holds a handle.)
//
// In a source file a marked value is written M(value) or M1(value) to
// M9(value), where the character before the M exists and is not a letter:
// a quoted string (escapes \" \\ \n \t), an integer (decimal, 0x hexadecimal,
// or a named constant, with an optional '-'), or a decimal number with an
// optional 'f' suffix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Kiln {

// The marker text of a site (the scanner's own copy is followed by a 0 byte,
// so it never reads as a site).
inline constexpr char modval_marker[] = "KILNMODVAL";
inline constexpr std::size_t modval_marker_offset = 5;
inline constexpr std::size_t modval_text_offset = 15;

struct ModvalValue {
    bool set = false;
    int int_value = 0;
    double float_value = 0.0;
    std::string string_value;
};

struct ModvalSite {
    std::uint8_t* address = nullptr;
    int line = 0;
};

struct ModvalFile {
    bool parse = false;
    std::map<int, ModvalSite> sites;  // by site number
};

// "file.cpp12,40": file "file.cpp", site 12, line 40. The text must end in
// two decimal numbers separated by ',' after a non-digit, which stays the
// last character of the file name.
bool modval_parse_site_text(std::string_view text, std::string& file, int& number, int& line);

// Scans the program's own loaded image for sites; true when any was found.
bool modval_scan_memory();
// Records every site in [start, start + length); true when any was recorded.
bool modval_scan_block(const std::uint8_t* start, std::size_t length);
// The registry entry of a source file, made (not parsed, no sites) when missing.
ModvalFile& modval_file_entry(const std::string& name);
// Gives a site its value record (the marked code's first run calls this).
ModvalValue* modval_register_site(std::uint8_t* site);
// Makes a new value record and writes its handle into the site.
ModvalValue* modval_patch_site(std::uint8_t* site);
// The value record of a handle written into a site; null for none.
ModvalValue* modval_value(std::uint32_t handle);

// Reads the value written after '(' of a mark; false when it is none of
// the three kinds. The kinds not read become empty or 0.
bool modval_parse_value(std::string_view text, ModvalValue& value);
// Named integer constants that marked values may use.
std::map<std::string, int>& modval_named_constants();

// Re-reads the marked source files; true when one of them changed since the
// newest time seen. Failures and "no change" are shown as developer messages.
bool modval_reparse();

// Forgets every site, file and value (the state of a fresh process).
void modval_reset();

}  // namespace Kiln
