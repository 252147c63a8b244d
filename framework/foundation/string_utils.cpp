/*
 * Formats text in printf style for narrow and wide strings, converts between the two widths, and
 * parses, trims, searches and prints small values. The variadic functions hand their argument list
 * to the v-forms, which share one template that walks the format and appends to an output string.
 * A format that fails or grows past the length limit yields an empty string, not a partial one.
 * The integer readers differ in strictness: one refuses stray characters and wraps around, the
 * other stops at them and saturates. No state is kept between calls.
 */
#include "framework/foundation/string_utils.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <memory>

#include "platform/process.h"
#include "platform/text.h"

namespace {

// Formatting follows the Windows C runtime in the "C" locale: in a narrow
// format %s and %c take narrow arguments and %S and %C wide ones, in a wide
// format the other way round; "h" always means narrow, "l" and "w" wide.
// Text crosses between the widths by byte value, as widen_string does (a
// wide unit above 255 becomes "?"), where glibc's "C" locale refuses every
// byte above 127. Numbers are formatted by the C library one directive at a
// time, so each argument is read exactly once and no argument list is ever
// reused. %n writes nothing.

template <typename Char>
bool is_in(Char c, const char* set) {
    // The loop ends at the set's terminator, so a zero character is never found in a set.
    for (; *set; ++set)
        if (c == static_cast<Char>(*set)) return true;
    return false;
}

template <typename Char>
void append_padded(std::basic_string<Char>& out, const std::basic_string<Char>& text, int width, bool left) {
    // A width of -1 means none was given, and the test against 0 keeps it from turning into a huge
    // unsigned number. Width 5 with "ab" gives 3 spaces.
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > text.size() ? width - text.size() : 0;
    if (!left) out.append(pad, static_cast<Char>(' '));
    out += text;
    if (left) out.append(pad, static_cast<Char>(' '));
}

// A narrow or wide text argument as units of the output's width.
template <typename Char>
std::basic_string<Char> text_argument(const void* p, bool wide_argument, int precision) {
    std::basic_string<Char> out;
    if (!p) {
        // A null pointer prints as "(null)" and is still cut by the precision below: a precision
        // of 3 leaves "(nu".
        for (const char* n = "(null)"; *n; ++n) out.push_back(static_cast<Char>(*n));
    } else if (wide_argument) {
        for (auto w = static_cast<const wchar_t*>(p); *w && (precision < 0 || out.size() < std::size_t(precision)); ++w) {
            const auto u = static_cast<std::uint32_t>(*w);
            out.push_back(sizeof(Char) == 1 && u > 0xFF ? static_cast<Char>('?') : static_cast<Char>(u));
        }
    } else {
        // Going through unsigned char keeps a byte such as 0xE9 at 233 when it is widened; a
        // signed char would turn it into a negative value.
        for (auto b = static_cast<const char*>(p); *b && (precision < 0 || out.size() < std::size_t(precision)); ++b)
            out.push_back(static_cast<Char>(static_cast<unsigned char>(*b)));
    }
    if (precision >= 0 && out.size() > std::size_t(precision)) out.resize(std::size_t(precision));
    return out;
}

// One numeric directive through the C library ("C" locale, ASCII output).
template <typename T>
bool format_number(std::string& out, const std::string& spec, T value) {
    // The first call only measures, the second writes. Running the directive twice is fine because
    // value was already taken from the argument list. T must be the type that spec names, or the
    // library reads the wrong bytes.
    const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n < 0 || std::size_t(n) > kMaxFormattedLength) return false;
    std::string text(std::size_t(n), '\0');
    // The extra one is the terminator, which lands on the string's own closing zero.
    std::snprintf(text.data(), text.size() + 1, spec.c_str(), value);
    out += text;
    return true;
}

// Walks the format once, taking arguments strictly in the order of the directives. False means the
// result must be thrown away, as out may already hold part of the text.
template <typename Char>
bool format_into(std::basic_string<Char>& out, const Char* format, va_list args) {
    const bool wide_output = sizeof(Char) != 1;
    for (const Char* p = format; *p;) {
        // Tested on every round, so a long format stops soon after it passes the limit; the check
        // at the end covers the last piece appended.
        if (out.size() > kMaxFormattedLength) return false;
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        // Remembers where the directive began, so that one which is cut short or unknown can be
        // copied out unchanged.
        const Char* directive = p++;
        if (*p == '%') {
            out.push_back(*p++);
            continue;
        }
        std::string flags;
        while (*p && is_in(*p, "-+ #0'")) flags.push_back(static_cast<char>(*p++));
        // For both, -1 stands for "not given". Written digits are held at 100000000, so that
        // multiplying by ten and adding a digit still fits an int.
        int width = -1, precision = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            if (width < 0) {
                flags.push_back('-');
                // A negative width argument means left alignment with its absolute value. INT_MIN
                // has no positive counterpart in an int, so it becomes INT_MAX.
                width = width == INT_MIN ? INT_MAX : -width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') width = std::min((width < 0 ? 0 : width) * 10 + (*p++ - '0'), 100000000);
        }
        if (*p == '.') {
            ++p;
            // A point without digits means precision 0, which differs from having no precision.
            precision = 0;
            if (*p == '*') {
                precision = std::max(va_arg(args, int), -1);  // negative: none
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') precision = std::min(precision * 10 + (*p++ - '0'), 100000000);
            }
        }
        // Refused before any padding is built, so a huge width costs no memory.
        if (std::max(width, precision) > static_cast<int>(kMaxFormattedLength)) return false;
        // Length: glibc's spelling, and whether text is narrow or wide.
        std::string length;
        int text_width = 0;  // 0: by conversion, 1: narrow, 2: wide
        // The longer spellings are tested before their first letters, otherwise "hh" would read as
        // "h" twice and "I64" as "z" followed by digits. "I32" adds nothing, because a plain int
        // already has that size.
        for (;;) {
            if (*p == 'h' && p[1] == 'h') { length += "hh"; p += 2; }
            else if (*p == 'h') { length += "h"; text_width = 1; ++p; }
            else if (*p == 'l' && p[1] == 'l') { length += "ll"; p += 2; }
            else if (*p == 'l' || *p == 'w') { length += "l"; text_width = 2; ++p; }
            else if (*p == 'I' && p[1] == '6' && p[2] == '4') { length += "ll"; p += 3; }
            else if (*p == 'I' && p[1] == '3' && p[2] == '2') { p += 3; }
            else if (*p == 'I') { length += "z"; ++p; }
            else if (*p == 'q') { length += "ll"; ++p; }
            else if (*p && is_in(*p, "jztL")) { length.push_back(static_cast<char>(*p++)); }
            else break;
        }
        const Char conv = *p;
        if (!conv) {  // a directive cut short by the end: kept as it stands
            out.append(directive, p);
            break;
        }
        ++p;
        // The directive is rebuilt from its parsed parts, so the C library never sees a '*' or a
        // Windows length: "%*d" with -5 becomes "%-5d", and "%I64d" becomes "%lld".
        std::string spec = "%" + flags;
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);
        std::string number;
        bool ok = true;
        if (conv == 's' || conv == 'S' || conv == 'c' || conv == 'C') {
            const bool upper = conv == 'S' || conv == 'C';
            // Without a length prefix the argument is wide when exactly one of "upper case letter"
            // and "wide output" holds: %S in a narrow format and %s in a wide one take wide text,
            // %s in a narrow one and %S in a wide one take narrow text.
            const bool wide_argument = text_width == 2 || (text_width == 0 && (upper != wide_output));
            std::basic_string<Char> text;
            if (conv == 's' || conv == 'S') {
                text = text_argument<Char>(va_arg(args, const void*), wide_argument, precision);
            } else if (wide_argument) {
                const wchar_t unit[2] = {static_cast<wchar_t>(va_arg(args, wint_t)), 0};
                // A zero character is added as one real unit, since text_argument would take it
                // for the end of the text and give nothing.
                text = unit[0] ? text_argument<Char>(unit, true, -1) : std::basic_string<Char>(1, Char(0));
            } else {
                // A char passed through "..." arrives as an int, so it must be read as one.
                const char byte[2] = {static_cast<char>(va_arg(args, int)), 0};
                text = byte[0] ? text_argument<Char>(byte, false, -1) : std::basic_string<Char>(1, Char(0));
            }
            // Padding for text is made of spaces; of the flags only '-' matters here.
            append_padded(out, text, width, flags.find('-') != std::string::npos);
            continue;
        } else if (is_in(conv, "di")) {
            // The type read must match the length exactly, or every later argument would be read
            // from the wrong place. "h" and "hh" fall to the last case, as short values are
            // promoted to int on the way in; the library narrows them again by the spec.
            spec += length + static_cast<char>(conv);
            if (length == "l") ok = format_number(number, spec, va_arg(args, long));
            else if (length == "ll" || length == "L") ok = format_number(number, spec, va_arg(args, long long));
            else if (length == "j") ok = format_number(number, spec, va_arg(args, std::intmax_t));
            else if (length == "z" || length == "t") ok = format_number(number, spec, va_arg(args, std::ptrdiff_t));
            else ok = format_number(number, spec, va_arg(args, int));
        } else if (is_in(conv, "ouxX")) {
            spec += length + static_cast<char>(conv);
            if (length == "l") ok = format_number(number, spec, va_arg(args, unsigned long));
            else if (length == "ll" || length == "L") ok = format_number(number, spec, va_arg(args, unsigned long long));
            else if (length == "j") ok = format_number(number, spec, va_arg(args, std::uintmax_t));
            else if (length == "z" || length == "t") ok = format_number(number, spec, va_arg(args, std::size_t));
            else ok = format_number(number, spec, va_arg(args, unsigned));
        } else if (is_in(conv, "eEfFgGaA")) {
            // Only "L" changes the type here. A float is promoted to double when passed, and "l"
            // has no effect on these conversions, so other lengths are left out of the spec.
            if (length == "L") ok = format_number(number, spec + "L" + static_cast<char>(conv), va_arg(args, long double));
            else ok = format_number(number, spec + static_cast<char>(conv), va_arg(args, double));
        } else if (conv == 'p') {
            ok = format_number(number, spec + "p", va_arg(args, void*));
        } else if (conv == 'n') {
            (void)va_arg(args, void*);
        } else {  // not a directive: kept as it stands
            // number stays empty on this path, so the copy below adds nothing more.
            out.append(directive, p);
        }
        if (!ok) return false;
        // The library's output is narrow whatever the output width, so it is carried over
        // character by character.
        for (char c : number) out.push_back(static_cast<Char>(static_cast<unsigned char>(c)));
    }
    return out.size() <= kMaxFormattedLength;
}

// The caller's argument list is left as it was: the walk reads a copy.
template <typename Char>
std::basic_string<Char> format_text(const Char* format, va_list args) {
    std::basic_string<Char> out;
    if (!format) return out;
    out.reserve(160);
    va_list copy;
    va_copy(copy, args);
    // The copy must be closed with va_end whether or not the walk succeeded, so the result is kept
    // until after that call.
    const bool ok = format_into(out, format, copy);
    va_end(copy);
    return ok ? out : std::basic_string<Char>();
}

}  // namespace

std::string vformat_string(const char* format, va_list args) { return format_text(format, args); }

std::string format_string(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = vformat_string(format, args);
    va_end(args);
    return out;
}

std::wstring vformat_wstring(const wchar_t* format, va_list args) { return format_text(format, args); }

std::wstring format_wstring(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring out = vformat_wstring(format, args);
    va_end(args);
    return out;
}

void debug_print(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    // The message is formatted wide, so %s takes wide text here. If the result holds a unit above
    // 255, narrowing gives an empty string and that is what gets printed.
    const std::string text = narrow_wstring(vformat_wstring(format, args));
    va_end(args);
    platform::OutputDebugString(text.c_str());
}

std::wstring widen_string(std::string_view narrow) { return platform::widen_bytes(narrow); }

// All or nothing: one unit above 255 empties the whole result, where the formatter would put "?"
// for that unit. A manifest path with such a character therefore counts as missing.
std::string narrow_wstring(std::wstring_view wide) {
    for (wchar_t c : wide)
        if (static_cast<std::uint32_t>(c) > 0xFF) return {};
    return platform::narrow_bytes(wide);
}

std::string string_to_upper(std::string_view text) { return platform::ascii_upper_copy(text); }
std::string string_to_lower(std::string_view text) { return platform::ascii_lower_copy(text); }

std::wstring wstring_to_upper(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = platform::ascii_upper(c);
    return out;
}

// Both scans stop where begin and end meet, so text made only of white space gives an empty
// string.
std::string trim_whitespace(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && platform::is_ascii_space(text[begin])) ++begin;
    while (end > begin && platform::is_ascii_space(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// Gives the index of the first match or -1: "de" in "abcDEF" is found at 3. Empty text gives -1
// even for an empty part.
int contains_ignore_case(std::string_view text, std::string_view part) {
    if (text.empty() || part.size() > text.size()) return -1;
    // The early return has made sure that part is no longer than text, so the last start tried is
    // the one where part ends exactly at the end.
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (platform::ascii_iequals(text.substr(i, part.size()), part)) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// The whole text has to be a number: white space, a plus sign or a trailing letter makes it fail,
// and value is then 0.
template <typename Char>
bool parse_int(std::basic_string_view<Char> text, int& value) {
    value = 0;
    if (text.empty()) return false;
    std::uint32_t v = 0;  // wraps around like the 32-bit original
    std::uint32_t base = 10;
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative) i = 1;
    for (; i < text.size(); ++i) {
        const Char c = text[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if ((c == 'x' || c == 'X') && i == 1 && v == 0 && base == 10) {
            // Switches the base without adding a digit. In "0x1F" the 0 leaves v at 0, the x at
            // index 1 selects 16, and 1 and F give 1 * 16 + 15 = 31.
            base = 16;
            continue;
        } else {
            return false;
        }
        v = v * base + digit;
    }
    // Unsigned subtraction negates without overflow, so "-2147483648" is read correctly. Values
    // past 32 bits keep their low 32 bits: "4294967295" becomes -1.
    if (negative) v = 0u - v;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

bool string_to_int(std::string_view text, int& value) { return parse_int(text, value); }
bool wstring_to_int(std::wstring_view text, int& value) { return parse_int(text, value); }

// Accepts a minus sign, digits and one point; spaces, a plus sign or an exponent make it fail with
// value at 0.0. The point does not depend on the locale.
bool wstring_to_double(std::wstring_view text, double& value) {
    value = 0.0;
    if (text.empty()) return false;
    std::size_t i = 0;
    const bool negative = text[0] == L'-';
    if (negative) i = 1;
    double v = 0.0;
    for (; i < text.size() && text[i] != L'.'; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        v = v * 10 + (text[i] - L'0');
    }
    if (i < text.size()) {  // the point
        // f is the weight of the next decimal place. In "-2.25" v goes from 2 to 2.2 to 2.25, and
        // the sign is put on last.
        double f = 0.1;
        for (++i; i < text.size(); ++i) {
            if (text[i] < L'0' || text[i] > L'9') return false;
            v += (text[i] - L'0') * f;
            f *= 0.1;
        }
    }
    value = negative ? -v : v;
    return true;
}

namespace {

// The C runtime's _wtoi: leading white space, a sign, digits; the value
// saturates at the int range.
int wtoi(std::wstring_view text) {
    // The test against 0x80 comes before the cast to char, which would otherwise cut a unit such
    // as 0x0120 down to 0x20 and take it for a space.
    std::size_t i = 0;
    while (i < text.size() && text[i] < 0x80 && platform::is_ascii_space(static_cast<char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + (text[i] - L'0');
        if (v > std::int64_t{INT_MAX} + 1) v = std::int64_t{INT_MAX} + 1;
    }
    if (negative) v = -v;
    // Only the upper end needs a test: v is held at 2147483648, and its negative is exactly
    // INT_MIN.
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

}  // namespace

// The list ends up with at least one entry, because a value is added before the end is tested:
// empty text gives a single 0. Earlier contents are dropped.
void parse_int_list(std::wstring_view text, std::vector<int>& values) {
    values.clear();
    std::size_t pos = 0;
    for (;;) {
        // The rest of the text is passed whole, as wtoi stops at the comma by itself. An empty
        // field reads as 0, so "1,,3" gives 1, 0, 3 and "1," gives 1, 0; a position equal to the
        // size is still valid for substr.
        values.push_back(wtoi(text.substr(pos)));
        if (pos >= text.size()) break;
        const std::size_t comma = text.find(L',', pos);
        if (comma == std::wstring_view::npos) break;
        pos = comma + 1;
    }
}

std::wstring number_with_separators(int value) {
    // Widened to 64 bits before the sign is dropped, since the negative of INT_MIN does not fit an
    // int.
    std::int64_t v = value;
    const bool negative = v < 0;
    if (negative) v = -v;
    std::wstring digits;
    int count = 0;
    // Digits are collected from the last to the first and reversed on return. Running the body at
    // least once makes 0 come out as "0".
    do {
        // The comma goes in just before the fourth, seventh and tenth digit, so there is none in
        // front of a full group: 100 stays "100" and -1234567 becomes "-1,234,567".
        if (count > 0 && count % 3 == 0) digits.push_back(L',');
        digits.push_back(static_cast<wchar_t>(L'0' + v % 10));
        v /= 10;
        ++count;
    } while (v > 0);
    if (negative) digits.push_back(L'-');
    return std::wstring(digits.rbegin(), digits.rend());
}
