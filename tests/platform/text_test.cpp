/*
 * Checks the conversions between bytes, wide strings, UTF-8 and code page 1251, and the ASCII-only
 * helpers. The round trips run over all 256 byte values, zero included, so the strings are built
 * by push_back and not from literals. The system's iconv serves as an independent reference for
 * the upper half of the code page.
 */
#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

using namespace platform;

TEST(Text, WideningAndNarrowingAreExactInversesOverAllBytes) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    const std::wstring wide = widen_bytes(all);
    ASSERT_EQ(wide.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<int>(wide[i]), i);
    EXPECT_EQ(narrow_bytes(wide), all);
    // U+0410 is above 255 and has no single byte, so the given substitute takes its place.
    EXPECT_EQ(narrow_bytes(L"a\u0410b", '#'), "a#b");
}

TEST(Text, Cp1251RoundTripsEveryByteAndAgreesWithIconv) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // This includes 0x98, so the decoder must give that undefined byte a value of its own for the
    // encoder to turn back.
    EXPECT_EQ(cp1251_encode(cp1251_decode(all)), all);
    EXPECT_EQ(utf8_to_cp1251(cp1251_to_utf8(all)), all);

    iconv_t cd = iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, (iconv_t)-1);
    for (int b = 0x80; b < 0x100; ++b) {
        if (b == 0x98) continue;  // undefined in the code page
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* ip = in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), (size_t)-1) << b;
        // iconv moves op past what it wrote, so the range from out to op is exactly the converted
        // character.
        EXPECT_EQ(std::string(out, op), cp1251_to_utf8(std::string(1, static_cast<char>(b)))) << b;
    }
    iconv_close(cd);
}

TEST(Text, Utf8AndCp1251) {
    EXPECT_EQ(cp1251_to_utf8("\xcf\xf0\xe8\xe2\xe5\xf2"), "Привет");
    EXPECT_EQ(utf8_to_cp1251("Привет, мир"), "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0");
    // One question mark stands for each character, not for each of its three UTF-8 bytes.
    EXPECT_EQ(utf8_to_cp1251("日本"), "??");
    // The literal is split because a hex escape takes every hex digit after it, and the b would
    // join the \xff.
    EXPECT_EQ(utf8_decode("a\xff" "b"), L"a\uFFFDb");
    EXPECT_EQ(utf8_decode("\xe2\x82"), L"\uFFFD\uFFFD");  // cut short
    EXPECT_EQ(utf8_decode("\xc0\xaf"), L"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(utf8_encode(utf8_decode("x\U0001F600y")), "x\U0001F600y");
}

TEST(Text, AsciiHelpersLeaveHighBytesAlone) {
    EXPECT_EQ(ascii_upper_copy("abc\xe0z"), "ABC\xe0Z");
    EXPECT_TRUE(ascii_iequals("Data/Levels", "DATA/levels"));
    // In code page 1251 these two bytes are the small and capital form of one Cyrillic letter, yet
    // the helper folds ASCII only.
    EXPECT_FALSE(ascii_iequals("\xe0", "\xc0"));
    EXPECT_LT(ascii_icompare("abc", "ABD"), 0);
    EXPECT_GT(ascii_icompare("ab\x80", "AB"), 0);
    EXPECT_FALSE(is_ascii_space(static_cast<char>(0xA0)));
    EXPECT_FALSE(is_ascii_alpha(static_cast<char>(0xE0)));
}
