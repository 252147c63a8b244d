/*
 * Checks the text helpers: printf-style formatting in narrow and wide form, conversion between
 * bytes and wide characters, case, trimming and searching, and the reading and writing of numbers.
 * Most tests walk a table of inputs and expected results. Where a parser fills an output argument,
 * the test first puts in a value the parser should replace, so a result that was never written
 * shows up.
 */
#include "framework/foundation/string_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// format_string without the compiler's printf check, for the directives only
// the Windows runtime knows and for malformed formats.
std::string unchecked_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The text is built before va_end, after which the argument list may no longer be used.
    std::string out = vformat_string(format, args);
    va_end(args);
    return out;
}

TEST(FormatString, ResultsAroundTheStackBufferAndFarBeyondComeBackWhole) {
    // The brackets, the 7 and "ab" take 7 characters and the body takes length - 8, so the text
    // has length - 1 characters and fills length with its terminating zero. For 161 the body is
    // 153 and the text 160. Lengths 0 and 1 both test the empty text.
    for (int length : {0, 1, 159, 160, 161, 320, 321, 10000}) {
        // Several arguments of several types, so a reused argument list
        // would show in the retried result.
        const std::string body(static_cast<std::size_t>(length > 8 ? length - 8 : 0), 'x');
        const std::string expected = length > 8 ? "[" + body + "|7|ab]" : std::string();
        const std::string got = length > 8 ? format_string("[%s|%d|%s]", body.c_str(), 7, "ab") : format_string("%s", "");
        EXPECT_EQ(got, expected) << length;

        const std::wstring wbody(body.begin(), body.end());
        const std::wstring wexpected = length > 8 ? L"[" + wbody + L"|7|ab]" : std::wstring();
        const std::wstring wgot =
            length > 8 ? format_wstring(L"[%s|%d|%S]", wbody.c_str(), 7, "ab") : format_wstring(L"%s", L"");
        EXPECT_EQ(wgot, wexpected) << length;
    }
    // These two hit 160 and 161 characters exactly, with a single argument.
    EXPECT_EQ(format_string("%s", std::string(160, 'a').c_str()).size(), 160u);
    EXPECT_EQ(format_wstring(L"%s", std::wstring(161, L'a').c_str()).size(), 161u);
}

TEST(FormatString, DirectivesFollowTheWindowsMeaning) {
    // In a wide format plain %s and %c take wide text, and the capital forms take narrow text. In
    // a narrow format it is the other way round. The prefix h means narrow, and l and w mean wide,
    // in both.
    EXPECT_EQ(format_wstring(L"%c%C%lc%hc%wc", L'w', 'n', L'W', 'N', L'x'), L"wnWNx");
    EXPECT_EQ(format_wstring(L"%ls|%hs|%ws|%S|%s", L"a", "b", L"c", "d", L"e"), L"a|b|c|d|e");
    EXPECT_EQ(unchecked_format("%s|%S|%hs|%ls|%c|%C", "a", L"b", "c", L"d", 'e', L'f'), "a|b|c|d|e|f");
    // Text crosses the widths by byte value, Cyrillic bytes included.
    EXPECT_EQ(format_wstring(L"%S", "\xC0\xFF"), std::wstring(L"\u00C0\u00FF"));
    // A character that does not fit in a byte becomes "?" here, whereas narrow_wstring gives up
    // the whole text.
    EXPECT_EQ(format_string("%S", L"\u00E0\u0410"), "\xE0?");
    EXPECT_EQ(format_string("%s", "\xC0\xE0"), "\xC0\xE0");

    // Short sizes cut the argument: 300 as %hhd is 300 - 256 = 44, and 70000 as %hd is 70000 -
    // 65536 = 4464. A null string prints as "(null)", an unknown directive and a lone percent sign
    // are copied as they stand, and a negative precision counts as none.
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {unchecked_format("%5.2f|%-3d|%I64d|%%|%03x", 1.5, 42, 123456789012LL, 255), " 1.50|42 |123456789012|%|0ff"},
        {format_string("[%6s][%-6s][%.2s][%*d][%-*d][%.*s]", "ab", "ab", "abc", 4, 7, 3, 7, 1, "xyz"),
         "[    ab][ab    ][ab][   7][7  ][x]"},
        {unchecked_format("%lu|%llu|%zu|%hhd|%hd|%ld|%Id", 4000000000ul, 18000000000000000000ull, std::size_t{9},
                       300, 70000, -5l, std::ptrdiff_t{-6}),
         "4000000000|18000000000000000000|9|44|4464|-5|-6"},
        {format_string("%e|%g|%Lf|%#x|%+d|% d", 12.5, 0.0001, 2.5L, 16, 3, 4), "1.250000e+01|0.0001|2.500000|0x10|+3| 4"},
        {unchecked_format("%s|%y|%", static_cast<const char*>(nullptr)), "(null)|%y|%"},
        {format_string("[%.*s]", -1, "abc"), "[abc]"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    // %n prints nothing and must not write through its pointer, so the variable keeps its 5.
    int untouched = 5;
    EXPECT_EQ(format_string("ab%n", &untouched), "ab");
    EXPECT_EQ(untouched, 5);
}

// The limit itself is still allowed, and one character more gives an empty text, not a shortened
// one. Padding an empty string to the width reaches these sizes without a long argument.
TEST(FormatString, TooLongResultsGiveAnEmptyText) {
    EXPECT_EQ(format_string("%*s", static_cast<int>(kMaxFormattedLength + 1), ""), "");
    EXPECT_EQ(format_wstring(L"%*s", static_cast<int>(kMaxFormattedLength + 1), L""), L"");
    EXPECT_EQ(format_string("%*s", static_cast<int>(kMaxFormattedLength), "").size(), kMaxFormattedLength);
}

TEST(WidenNarrow, AllByteValuesRoundTripExactly) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::wstring wide = widen_string(all);
    ASSERT_EQ(wide.size(), 256u);
    // Bytes from 128 up have to arrive as 128 to 255. Where char is signed, a plain conversion
    // would turn them into other values. Byte 0 is included, so the length must not come from a
    // terminator.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<int>(wide[static_cast<std::size_t>(b)]), b);
    EXPECT_EQ(narrow_wstring(wide), all);
    EXPECT_EQ(narrow_wstring(L"ab\u0410"), "");  // not expressible: nothing
}

TEST(CaseAndSpace, ChangeOnlyAsciiAndLeaveOtherBytes) {
    EXPECT_EQ(string_to_upper("abZ1\xE0\xFF"), "ABZ1\xE0\xFF");
    EXPECT_EQ(string_to_lower("ABz1\xC0"), "abz1\xC0");
    EXPECT_EQ(wstring_to_upper(L"ab\u0430\u00E9"), L"AB\u0430\u00E9");
    EXPECT_EQ(trim_whitespace(" \t\r\n a b \v\f"), "a b");
    EXPECT_EQ(trim_whitespace("  "), "");
    // Byte A0 is a no-break space in some code pages, but trimming leaves it alone.
    EXPECT_EQ(trim_whitespace("\xA0x\xA0"), "\xA0x\xA0");
}

// The result is the index of the first match, or -1. An empty part is found at 0, except in an
// empty text, where the answer is -1.
TEST(ContainsIgnoreCase, Examples) {
    const struct {
        const char* text;
        const char* part;
        int index;
    } cases[] = {
        {"Abc", "B", 1}, {"Abc", "d", -1}, {"Abc", "", 0}, {"", "", -1}, {"", "a", -1},
        {"aXbXC", "xc", 3}, {"ab", "abc", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(contains_ignore_case(c.text, c.part), c.index) << c.text << "/" << c.part;
}

// A minus sign works with decimal digits but not before 0x. A bare "-" or "0x" reads as 0 and
// succeeds, while blanks and a plus sign fail. Wrapping keeps the low 32 bits: 4294967297 is 2^32
// + 1 and gives 1.
TEST(StringToInt, ParsesWholeTextsOnly) {
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0x1F", true, 31},  {"0XfF", true, 255}, {"-12", true, -12}, {"12a", false, 0}, {"-", true, 0},
        {"0x", true, 0},     {"x1", false, 0},    {"1x", false, 0},   {"", false, 0},    {" 1", false, 0},
        {"+1", false, 0},    {"-0x10", false, 0}, {"00x1", false, 0}, {"0xx", false, 0},
        {"4294967297", true, 1},  // wraps in 32 bits
        {"2147483648", true, INT_MIN},
    };
    for (const auto& c : cases) {
        // A failed parse also writes its result, so 99 must turn into 0.
        int value = 99;
        EXPECT_EQ(string_to_int(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        std::string s(c.text);
        int wvalue = 99;
        EXPECT_EQ(wstring_to_int(std::wstring(s.begin(), s.end()), wvalue), c.ok) << c.text;
        EXPECT_EQ(wvalue, c.value) << c.text;
    }
}

// The form is an optional minus, digits and at most one point. Exponents fail, and a lone "." or
// "-" reads as 0.
TEST(WstringToDouble, Examples) {
    const struct {
        const wchar_t* text;
        bool ok;
        double value;
    } cases[] = {
        {L"-2.50", true, -2.5}, {L"1e3", false, 0.0}, {L".", true, 0.0},  {L"", false, 0.0},
        {L"12", true, 12.0},    {L"0.125", true, 0.125}, {L"+1", false, 0.0}, {L"1.2.3", false, 0.0},
        {L"-", true, 0.0},      {L"3.", true, 3.0},
    };
    for (const auto& c : cases) {
        double value = 99.0;
        EXPECT_EQ(wstring_to_double(c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

// Commas divide the fields, and an empty or unreadable field counts as 0, so "1," has two values
// and "" has one. A field gives its leading number, as "12abc" gives 12, and a too-large one stops
// at INT_MAX where string_to_int would wrap.
TEST(ParseIntList, Examples) {
    const struct {
        const wchar_t* text;
        std::vector<int> values;
    } cases[] = {
        {L"3,4,5", {3, 4, 5}}, {L"", {0}},          {L"1,", {1, 0}},   {L" 7, -8,x", {7, -8, 0}},
        {L"12abc", {12}},      {L",", {0, 0}},      {L"99999999999", {INT_MAX}},
    };
    for (const auto& c : cases) {
        // The old 42 must be gone afterwards: the list is replaced, not extended.
        std::vector<int> values = {42};
        parse_int_list(c.text, values);
        EXPECT_EQ(values, c.values) << c.text;
    }
}

// INT_MIN has no positive counterpart in int, so its digits cannot be had by simply negating it.
// 100000 checks that no comma comes before the first group.
TEST(NumberWithSeparators, Examples) {
    const struct {
        int value;
        const wchar_t* text;
    } cases[] = {
        {0, L"0"},       {999, L"999"},           {1000, L"1,000"},      {1234567, L"1,234,567"},
        {100000, L"100,000"}, {-1000, L"-1,000"}, {INT_MIN, L"-2,147,483,648"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_with_separators(c.value), c.text) << c.value;
}

}  // namespace
