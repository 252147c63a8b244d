/*
 * Writes small documents, given as raw bytes, to a temporary file, runs the XML parser over them
 * and compares the outcome with expected text. Each element read is flattened into a short
 * notation, so that a whole document can be checked as one string along with the error text and
 * the line where reading stopped. Two tables drive most of the checks, one for documents that read
 * without error and one for those that break off. The section path and a file that cannot be
 * opened are tested on the parser directly.
 */
#include "framework/foundation/xml_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "tests/support/test_support.h"

namespace {

using Kiln::XmlElementRecord;
using Kiln::XmlElementType;
using Kiln::XMLParser;

// One line per element: S(name)[attr=value]... E(name) T(text) I(target|rest).
std::string describe(const XmlElementRecord& r) {
    // The text is built wide like the record's own strings and encoded to UTF-8 once at the end,
    // so the tables can hold expected characters as plain UTF-8 bytes.
    std::wstring s;
    switch (r.type) {
        case XmlElementType::Start:
            s = L"S(" + r.value + L")";
            // Attributes come out in the container's own order. The tables name them both in
            // document order and alphabetically, so they do not tell which of the two it is.
            for (const auto& [k, v] : r.attributes) s += L"[" + k + L"=" + v + L"]";
            break;
        case XmlElementType::End: s = L"E(" + r.value + L")"; break;
        case XmlElementType::Text: s = L"T(" + r.value + L")"; break;
        case XmlElementType::Instruction: s = L"I(" + r.value + L"|" + r.instruction + L")"; break;
        // A type without a notation still leaves a mark, so it shows up as a mismatch.
        default: s = L"?"; break;
    }
    return platform::utf8_encode(s);
}

struct ParseResult {
    std::string elements;  // described elements, separated by spaces
    std::string error;     // UTF-8, empty without error
    int line = 0;
};

// Reads until the parser returns false, which happens both at the end of the document and at an
// error; has_error tells the two apart. Elements read before an error are kept, so a test can
// check how far reading got.
ParseResult parse_bytes(const std::string& bytes) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("doc.xml"), bytes);
    XMLParser parser;
    ParseResult result;
    if (!parser.open_file(dir.file("doc.xml"))) {
        result.error = platform::utf8_encode(parser.error_text());
        return result;
    }
    // One record serves every read, so it has to be described before the next call.
    XmlElementRecord r;
    while (parser.read_next_element(r)) {
        if (!result.elements.empty()) result.elements += ' ';
        result.elements += describe(r);
    }
    if (parser.has_error) result.error = platform::utf8_encode(parser.error_text());
    result.line = parser.line_number;
    return result;
}

struct DocCase {
    const char* name;
    // A std::string because UTF-16 documents contain zero bytes. Those cases pass an explicit
    // length; without it the literal would end at its first zero.
    std::string bytes;
    const char* elements;
};

TEST(XmlParser, ReadsDocumentsByItsRules) {
    // Without a mark each byte is one character, so D0 96 becomes U+00D0 and U+0096, written as C3
    // 90 C2 96; after a UTF-8 mark the same bytes are the single character U+0416. The surrogate
    // pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is F0 9F 98 80 in
    // UTF-8.
    const DocCase cases[] = {
        {"spaces around equals", R"(<a x = "1" y="2"/>)", "S(a)[x=1][y=2] E(a)"},
        {"bare attribute has empty value", R"(<a b c="1"></a>)", "S(a)[b=][c=1] E(a)"},
        {"quoted equals is kept", R"(<a v="a=b" w = "=x=">)", "S(a)[v=a=b][w==x=]"},
        {"last value ending in slash closes the tag", R"(<a p="dir/">)", "S(a)[p=dir] E(a)"},
        {"self-closing with a space", R"(<a x="1" />)", "S(a)[x=1] E(a)"},
        {"empty quoted value then another attribute", R"(<a x="" y="2"/>)", "S(a)[x=][y=2] E(a)"},
        {"last attribute value wins", R"(<a x="1" x="2"/>)", "S(a)[x=2] E(a)"},
        {"text folds white space", "<a>  one  \n two\t</a>", "S(a) T(one two) E(a)"},
        {"white space alone is no element", "<a> \r\n <b/> </a>", "S(a) S(b) E(b) E(a)"},
        {"quotes protect text", R"(<a>say "x <y> z"</a>)", R"(S(a) T(say "x <y> z") E(a))"},
        {"comment is skipped", "<a><!-- note <b> --><c/></a>", "S(a) S(c) E(c) E(a)"},
        {"instruction", R"(<?xml version="1.0"?><a/>)", R"(I(xml| version="1.0") S(a) E(a))"},
        {"entities in attributes", R"(<a t="&lt;&amp;&gt;&quot;&apos;&nbsp;&cr;"/>)", "S(a)[t=<&>\"' \n] E(a)"},
        {"unknown entity becomes ampersand", "<a>&copy; and a & b; c</a>", "S(a) T(& and a & c) E(a)"},
        {"ampersand without semicolon stays", "<a>x & y</a>", "S(a) T(x & y) E(a)"},
        {"control character inside quotes kept", "<a>\"\x01\"</a>", "S(a) T(\"\x01\") E(a)"},
        {"bytes without a mark are single characters", "<a>\xD0\x96</a>", "S(a) T(\xC3\x90\xC2\x96) E(a)"},
        {"UTF-8 mark", "\xEF\xBB\xBF<a>\xD0\x96</a>", "S(a) T(\xD0\x96) E(a)"},
        {"UTF-8 beyond 16 bits", "\xEF\xBB\xBF<a>\xF0\x9F\x98\x80</a>", "S(a) T(\xF0\x9F\x98\x80) E(a)"},
        {"UTF-16 little-endian", std::string("\xFF\xFE<\0a\0/\0>\0", 10), "S(a) E(a)"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0<\0a\0>\x04\x16\0<\0/\0a\0>", 18), "S(a) T(\xD0\x96) E(a)"},
        {"UTF-16 surrogate pair is one character",
         std::string("\xFF\xFE<\0a\0>\0\x3D\xD8\x00\xDE<\0/\0a\0>\0", 20), "S(a) T(\xF0\x9F\x98\x80) E(a)"},
        {"carriage return first keeps every byte", "\r<a/>", "S(a) E(a)"},
    };
    for (const auto& c : cases) {
        ParseResult r = parse_bytes(c.bytes);
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(r.elements, c.elements) << c.name;
    }
}

// A start element carries the path of its parents only, while an end element's path includes the
// element itself. The self-closing item therefore appears twice, first under root/group and then
// under root/group/item.
TEST(XmlParser, SectionPathFollowsNesting) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("s.xml"), "<root><group id=\"g\"><item/></group></root>");
    XMLParser parser;
    ASSERT_TRUE(parser.open_file(dir.file("s.xml")));
    const char* expected[][2] = {
        {"S(root)", ""},          {"S(group)[id=g]", "root"}, {"S(item)", "root/group"},
        {"E(item)", "root/group/item"}, {"E(group)", "root/group"}, {"E(root)", "root"},
    };
    XmlElementRecord r;
    for (const auto& e : expected) {
        // Asserted, since after a failed read the record would not belong to the expected row.
        ASSERT_TRUE(parser.read_next_element(r));
        EXPECT_EQ(describe(r), e[0]);
        EXPECT_EQ(platform::utf8_encode(r.section), e[1]) << e[0];
    }
    EXPECT_FALSE(parser.read_next_element(r));
    EXPECT_FALSE(parser.has_error);
}

struct ErrorCase {
    std::string bytes;
    const char* elements;  // read before the error
    const char* error;
    int line;
};

TEST(XmlParser, ReportsErrorsWithTheirLine) {
    const ErrorCase cases[] = {
        {"</a>", "", "Unexpected End", 1},
        {"<a>\n\n</b>", "S(a)", "End 'b' Doesn't Match Start 'a'", 3},
        {"<a <b>", "", "Unexpected '<'", 1},
        {"text>", "", "Unexpected '>'", 1},
        {"<a>\n\x01</a>", "S(a)", "Illegal Character", 2},
        {"<a", "", "Unexpected End of File", 1},
        {"<a>tail", "S(a)", "Unexpected End of File", 1},
        // The comment needs white space after "!--"; otherwise it is a tag.
        {"<r><!--x--></r>", "S(r) S(!--x--)", "End 'r' Doesn't Match Start '!--x--'", 1},
        {"\xEF\xBB\xBF<a>\xC0\x80</a>", "S(a)", "Illegal Character", 1},
        {"\xEF\xBB\xBF<a>\xED\xA0\x80</a>", "S(a)", "Illegal Character", 1},
        {"\xEF\xBB\xBF<a>\xE0\x80\xAF</a>", "S(a)", "Illegal Character", 1},
        {"\xEF\xBB\xBF<a>\xD0", "S(a)", "Illegal Character", 1},  // a cut sequence
        // A lone surrogate ends a UTF-16 file.
        {std::string("\xFF\xFE<\0a\0>\0x\0\x00\xDC<\0/\0a\0>\0", 20), "S(a)", "Unexpected End of File", 1},
    };
    for (const auto& c : cases) {
        ParseResult r = parse_bytes(c.bytes);
        EXPECT_EQ(r.elements, c.elements) << c.bytes;
        EXPECT_EQ(r.error, c.error) << c.bytes;
        EXPECT_EQ(r.line, c.line) << c.bytes;
    }
}

TEST(XmlParser, MissingFileIsReported) {
    XMLParser parser;
    EXPECT_FALSE(parser.open_file("no/such/file.xml"));
    EXPECT_TRUE(parser.has_error);
    EXPECT_EQ(parser.error_text(), L"Unable to open file no/such/file.xml");
    // No line has been read yet, so the number stays 0 and not 1.
    EXPECT_EQ(parser.line_number, 0);
}

}  // namespace
