// Text helpers of the platform layer.
//
// Narrow text is bytes in Windows-1251, the program's fixed ANSI code page.
// Wide text is std::wstring with one code point per unit. UTF-8 appears only
// at the operating-system edge (file names, window title, clipboard, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// ASCII-only character classes and case mapping. They take any char,
// negative ones included, and leave every byte above 0x7F alone.
constexpr bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_xdigit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
constexpr wchar_t ascii_upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c; }
constexpr wchar_t ascii_lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

std::string ascii_upper_copy(std::string_view s);
std::string ascii_lower_copy(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, comparing ASCII letters without case (as unsigned bytes).
int ascii_icompare(std::string_view a, std::string_view b);

// Widening by byte value: byte b becomes the unit b. narrow_bytes is its exact
// inverse for units 0..255; other units become `replacement`.
std::wstring widen_bytes(std::string_view s);
std::string narrow_bytes(std::wstring_view s, char replacement = '?');

// Windows-1251 <-> Unicode. Every byte maps to one code point (the one byte
// the code page leaves undefined, 0x98, maps to U+0098), so decoding followed
// by encoding gives back the same bytes.
char32_t cp1251_to_unicode(unsigned char byte);
// The byte for a code point, or -1 when the code page has none.
int unicode_to_cp1251(char32_t code_point);
std::wstring cp1251_decode(std::string_view s);
std::string cp1251_encode(std::wstring_view s, char replacement = '?');

// UTF-8. Malformed input decodes to U+FFFD, one per bad byte.
std::string utf8_encode(std::wstring_view s);
std::wstring utf8_decode(std::string_view s);
std::string cp1251_to_utf8(std::string_view s);
std::string utf8_to_cp1251(std::string_view s, char replacement = '?');

}  // namespace platform
