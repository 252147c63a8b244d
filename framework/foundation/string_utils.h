// Text helpers of the framework: printf-style formatting, widening and
// narrowing, case, trimming and number parsing.
//
// Narrow text is bytes (Windows-1251); wide text holds one unit per
// character. Case and space tests are those of the "C" locale: ASCII only.
// The functions return new strings and leave their arguments alone.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

// printf-style formatting of any length up to kMaxFormattedLength
// characters; a longer result gives an empty string. Directives are those of
// the Windows C runtime: in a narrow format %s/%c take narrow text and %S/%C
// wide text, in a wide format the other way round, and "h" (narrow) or "l"
// and "w" (wide) say it explicitly; "I64" is "ll". Text crosses between the
// widths by byte value (a wide unit above 255 becomes "?"). %n writes nothing.
constexpr std::size_t kMaxFormattedLength = 160u << 13;  // 1,310,720

std::string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat_string(const char* format, va_list args);
std::wstring format_wstring(const wchar_t* format, ...);
std::wstring vformat_wstring(const wchar_t* format, va_list args);

// Formats and writes the text, narrowed, to the debug output (standard error).
void debug_print(const wchar_t* format, ...);

// Each byte becomes the unit of the same value (0 to 255).
std::wstring widen_string(std::string_view narrow);
// The exact inverse of widen_string; empty when a unit is above 255 (the
// text cannot be expressed in the narrow code page of the "C" locale).
std::string narrow_wstring(std::wstring_view wide);

std::string string_to_upper(std::string_view text);
std::string string_to_lower(std::string_view text);
std::wstring wstring_to_upper(std::wstring_view text);
std::string trim_whitespace(std::string_view text);
// Index of the first occurrence of `part` in `text` ignoring ASCII case, or
// -1. An empty part is found at 0 of any non-empty text; an empty text
// contains nothing.
int contains_ignore_case(std::string_view text, std::string_view part);

// True when the whole text is a decimal number (optional leading "-") or a
// hexadecimal one ("0x1F"); false with 0 otherwise. Values wrap in 32 bits.
// "0x" and a lone "-" give 0 and true.
bool string_to_int(std::string_view text, int& value);
bool wstring_to_int(std::wstring_view text, int& value);
// Digits with an optional leading "-" and one decimal point; no exponent, no
// "+". False with 0.0 for anything else. A lone "." gives 0.0 and true.
bool wstring_to_double(std::wstring_view text, double& value);
// The numbers of a comma-separated list, each read as the C runtime's _wtoi
// does; an empty text gives {0} and a trailing comma a final 0.
void parse_int_list(std::wstring_view text, std::vector<int>& values);
// 1234567 -> "1,234,567"; negative values keep their sign: "-1,000".
std::wstring number_with_separators(int value);
