#include "framework/foundation/string_utils.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>

#include "platform/text.h"

namespace {

// The first attempt formats into a stack buffer of this many characters.
constexpr std::size_t kStackChars = 160;

// Windows wide-format directives in glibc's spelling: in a wide format the
// Windows %s/%c take wide arguments and %S/%C narrow ones, where glibc reads
// %s/%c as narrow and wants %ls/%lc for wide; "w" is Windows' "l", "I64"
// its "ll".
std::wstring glibc_wide_format(const wchar_t* format) {
    std::wstring out;
    for (const wchar_t* p = format; *p;) {
        if (*p != L'%') {
            out.push_back(*p++);
            continue;
        }
        out.push_back(*p++);
        if (*p == L'%') {
            out.push_back(*p++);
            continue;
        }
        while (*p && std::wcschr(L"-+ #0'", *p)) out.push_back(*p++);
        while (*p && (std::iswdigit(*p) || *p == L'*' || *p == L'.')) out.push_back(*p++);
        enum { kNone, kShort, kLong } size = kNone;
        std::wstring length;
        for (;;) {
            if (*p == L'h' && p[1] != L'h' && (p[1] == L's' || p[1] == L'c' || p[1] == L'S' || p[1] == L'C')) {
                size = kShort;
                ++p;
            } else if ((*p == L'l' || *p == L'w') && (p[1] == L's' || p[1] == L'c' || p[1] == L'S' || p[1] == L'C')) {
                size = kLong;
                ++p;
            } else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
                length += L"ll";
                p += 3;
            } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
                p += 3;
            } else if (*p && std::wcschr(L"hljztLq", *p)) {
                length.push_back(*p++);
            } else {
                break;
            }
        }
        const wchar_t conv = *p;
        if (conv == L's' || conv == L'c' || conv == L'S' || conv == L'C') {
            const bool wide_by_default = conv == L's' || conv == L'c';
            const bool wide = size == kLong || (size == kNone && wide_by_default);
            if (wide) out.push_back(L'l');
            out.push_back(conv == L's' || conv == L'S' ? L's' : L'c');
            ++p;
        } else {
            out += length;
            if (conv) out.push_back(*p++);
        }
    }
    return out;
}

}  // namespace

std::string vformat_string(const char* format, va_list args) {
    if (!format) return {};
    char stack[kStackChars + 1];
    va_list attempt;
    va_copy(attempt, args);
    const int n = std::vsnprintf(stack, sizeof stack, format, attempt);
    va_end(attempt);
    if (n >= 0 && static_cast<std::size_t>(n) <= kStackChars) return std::string(stack, static_cast<std::size_t>(n));
    if (n < 0 || static_cast<std::size_t>(n) > kMaxFormattedLength) return {};
    // The C runtime told the length: one more attempt, on a fresh copy of the
    // arguments, fits it exactly.
    std::string out(static_cast<std::size_t>(n), '\0');
    va_copy(attempt, args);
    const int m = std::vsnprintf(out.data(), out.size() + 1, format, attempt);
    va_end(attempt);
    if (m != n) return {};
    return out;
}

std::string format_string(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = vformat_string(format, args);
    va_end(args);
    return out;
}

std::wstring vformat_wstring(const wchar_t* format, va_list args) {
    if (!format) return {};
    const std::wstring fmt = glibc_wide_format(format);
    wchar_t stack[kStackChars + 1];
    va_list attempt;
    va_copy(attempt, args);
    int n = std::vswprintf(stack, kStackChars + 1, fmt.c_str(), attempt);
    va_end(attempt);
    if (n >= 0) return std::wstring(stack, static_cast<std::size_t>(n));
    // The wide formatter only says that the text did not fit: double the
    // room until it does, each attempt on a fresh copy of the arguments.
    std::unique_ptr<wchar_t[]> heap;
    for (std::size_t size = kStackChars * 2; size <= kMaxFormattedLength; size *= 2) {
        heap = std::make_unique<wchar_t[]>(size + 1);
        va_copy(attempt, args);
        n = std::vswprintf(heap.get(), size + 1, fmt.c_str(), attempt);
        va_end(attempt);
        if (n >= 0) return std::wstring(heap.get(), static_cast<std::size_t>(n));
    }
    return {};
}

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
    const std::string text = narrow_wstring(vformat_wstring(format, args));
    va_end(args);
    std::fputs(text.c_str(), stderr);
}

std::wstring widen_string(std::string_view narrow) { return platform::widen_bytes(narrow); }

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

std::string trim_whitespace(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && platform::is_ascii_space(text[begin])) ++begin;
    while (end > begin && platform::is_ascii_space(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

int contains_ignore_case(std::string_view text, std::string_view part) {
    if (text.empty() || part.size() > text.size()) return -1;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (platform::ascii_iequals(text.substr(i, part.size()), part)) return static_cast<int>(i);
    }
    return -1;
}

namespace {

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
            base = 16;
            continue;
        } else {
            return false;
        }
        v = v * base + digit;
    }
    if (negative) v = 0u - v;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

bool string_to_int(std::string_view text, int& value) { return parse_int(text, value); }
bool wstring_to_int(std::wstring_view text, int& value) { return parse_int(text, value); }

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
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

}  // namespace

void parse_int_list(std::wstring_view text, std::vector<int>& values) {
    values.clear();
    std::size_t pos = 0;
    for (;;) {
        values.push_back(wtoi(text.substr(pos)));
        if (pos >= text.size()) break;
        const std::size_t comma = text.find(L',', pos);
        if (comma == std::wstring_view::npos) break;
        pos = comma + 1;
    }
}

std::wstring number_with_separators(int value) {
    std::int64_t v = value;
    const bool negative = v < 0;
    if (negative) v = -v;
    std::wstring digits;
    int count = 0;
    do {
        if (count > 0 && count % 3 == 0) digits.push_back(L',');
        digits.push_back(static_cast<wchar_t>(L'0' + v % 10));
        v /= 10;
        ++count;
    } while (v > 0);
    if (negative) digits.push_back(L'-');
    return std::wstring(digits.rbegin(), digits.rend());
}
