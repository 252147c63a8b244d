/*
 * Converts text between single-byte Windows-1251, wide strings and UTF-8, and compares ASCII
 * without case. The code-page and UTF-8 conversions work one character at a time through shared
 * helpers: a mapping each way between byte and code point, and one UTF-8 encoder and decoder. Bad
 * input does not stop a conversion: malformed UTF-8 turns into U+FFFD, and a character the code
 * page lacks turns into the caller's replacement.
 */
#include "platform/text.h"

namespace platform {

std::string ascii_upper_copy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

std::string ascii_lower_copy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_icompare(a, b) == 0;
}

int ascii_icompare(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Comparing as unsigned puts bytes from 0x80 up after all ASCII, where a signed char would
        // put them first.
        const unsigned char x = static_cast<unsigned char>(ascii_lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(ascii_lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // One text is the start of the other, so the shorter sorts first: "ab" against "ABC" gives -1.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::wstring widen_bytes(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    // The step through unsigned char keeps byte 0xE0 as unit 0xE0; a signed char would widen to a
    // negative value.
    for (char c : s) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

std::string narrow_bytes(std::wstring_view s, char replacement) {
    std::string out;
    out.reserve(s.size());
    for (wchar_t c : s) {
        const auto u = static_cast<std::uint32_t>(c);
        out.push_back(u <= 0xFF ? static_cast<char>(static_cast<unsigned char>(u)) : replacement);
    }
    return out;
}

namespace {

// Code points of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

constexpr char32_t kReplacementChar = 0xFFFD;

void append_utf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // The lead byte carries the top bits and the next byte the low six: U+0410 gives 0xC0 |
        // 0x10 and 0x80 | 0x10, that is D0 90.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one code point starting at s[i]; advances i past what it used.
char32_t next_utf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t cp;
    char32_t min;
    if (b0 < 0x80) { ++i; return b0; }
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
    else { ++i; return kReplacementChar; }
    // i + extra is the index of the last byte needed, so a sequence cut off by the end of the text
    // is refused before it is read.
    if (i + extra >= s.size()) { ++i; return kReplacementChar; }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is skipped, so the byte that broke the sequence is looked at again
        // and may start a character of its own.
        if ((b & 0xC0) != 0x80) { ++i; return kReplacementChar; }
        cp = (cp << 6) | (b & 0x3F);
    }
    // min catches overlong forms: C0 80 would give 0, below 0x80, and becomes two U+FFFD, one for
    // each byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kReplacementChar; }
    i += extra + 1;
    return cp;
}

}  // namespace

char32_t cp1251_to_unicode(unsigned char byte) {
    if (byte < 0x80) return byte;
    // The last 64 bytes run in step with the Cyrillic letters: 0xE0 gives 0x0410 + 0x20 = U+0430.
    if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
    return kCp1251High[byte - 0x80];
}

int unicode_to_cp1251(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
    // The position in the table gives the byte: U+0401 stands at index 40, so it becomes 0x80 + 40
    // = 0xA8.
    for (int i = 0; i < 64; ++i)
        if (kCp1251High[i] == cp) return 0x80 + i;
    return -1;
}

std::wstring cp1251_decode(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (char c : s) out.push_back(static_cast<wchar_t>(cp1251_to_unicode(static_cast<unsigned char>(c))));
    return out;
}

std::string cp1251_encode(std::wstring_view s, char replacement) {
    std::string out;
    out.reserve(s.size());
    for (wchar_t c : s) {
        const int b = unicode_to_cp1251(static_cast<char32_t>(c));
        out.push_back(b < 0 ? replacement : static_cast<char>(static_cast<unsigned char>(b)));
    }
    return out;
}

std::string utf8_encode(std::wstring_view s) {
    std::string out;
    out.reserve(s.size());
    for (wchar_t c : s) append_utf8(out, static_cast<char32_t>(c));
    return out;
}

std::wstring utf8_decode(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) out.push_back(static_cast<wchar_t>(next_utf8(s, i)));
    return out;
}

std::string cp1251_to_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) append_utf8(out, cp1251_to_unicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8_to_cp1251(std::string_view s, char replacement) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // A malformed byte decodes to U+FFFD, which the code page lacks, so it comes out as the
        // replacement.
        const int b = unicode_to_cp1251(next_utf8(s, i));
        out.push_back(b < 0 ? replacement : static_cast<char>(static_cast<unsigned char>(b)));
    }
    return out;
}

}  // namespace platform
