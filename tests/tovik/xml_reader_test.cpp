/*
 * Exercises XmlReader, which flattens an XML file into a table from element path and attribute
 * name to value. The tests cover how keys are formed, the numbering of elements whose name ends in
 * a dot, typed reads with defaults, what is left after a broken or missing file, and the
 * conversion of three encodings to Windows-1251 bytes. Several compare the whole table, so an
 * extra key fails just as a missing one does.
 */
#include "tovik/xml_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "tests/support/test_support.h"

namespace {

using tovik::kiln::XmlReader;

// Copies the entries into a sorted map of plain strings, which lets one expectation compare a
// complete table.
std::map<std::string, std::string> table(const XmlReader& reader) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : reader.values()) out[key] = value.text();
    return out;
}

TEST(XmlReaderTest, KeysOfATypicalFile) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("level.xml");
    kiln_test::write_file(file,
                          "<?xml version=\"1.0\"?>\n"
                          "<root a=\"1\" b=\"x\">\n"
                          "  <level prize=\"10\">\n"
                          "    <plane depth=\"2\"/>\n"
                          "    <item. id=\"a\"><sub n=\"1\"/></item.>\n"
                          "    <item. id=\"b\"/>\n"
                          "  </level>\n"
                          "  <level>\n"
                          "    <item. id=\"c\"/>\n"
                          "  </level>\n"
                          "  <twin x=\"1\" only_first=\"f\"/>\n"
                          "  <twin x=\"2\"/>\n"
                          "  <bare>text<inner v=\"3\"/></bare>\n"
                          "  <dup k=\"1\" k=\"2\"/>\n"
                          "  <!-- <hidden h=\"1\"/> -->\n"
                          "</root>\n");
    XmlReader reader;
    ASSERT_TRUE(reader.load(file));
    EXPECT_TRUE(reader.loaded());
    // The top element's name appears in the keys of its own attributes but is dropped from those
    // of the elements below it: root/@a, yet level/@prize. Element text and the commented-out
    // element give no key.
    const std::map<std::string, std::string> expected = {
        {"root/@a", "1"},
        {"root/@b", "x"},
        {"level/@prize", "10"},
        {"level/plane/@depth", "2"},
        // Numbered by the complete path across both parents; the children of
        // a numbered element keep the plain name.
        {"level/item.00001/@id", "a"},
        {"level/item./sub/@n", "1"},
        {"level/item.00002/@id", "b"},
        {"level/item.00003/@id", "c"},
        // Without the dot the last one wins, keys only the first had stay.
        {"twin/@x", "2"},
        {"twin/@only_first", "f"},
        {"bare/inner/@v", "3"},
        {"dup/@k", "2"},
    };
    EXPECT_EQ(table(reader), expected);
}

TEST(XmlReaderTest, TopLevelElementAloneKeepsItsName) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("campaign.xml");
    kiln_test::write_file(file, "<campaign num_fouls_for_level=\"3\" name=\"main\"/>");
    XmlReader reader;
    ASSERT_TRUE(reader.load(file));
    EXPECT_EQ(table(reader), (std::map<std::string, std::string>{{"campaign/@name", "main"},
                                                                 {"campaign/@num_fouls_for_level", "3"}}));
}

TEST(XmlReaderTest, NumberingRunsToFiveDigitsAndBeyond) {
    // The path is changed in place, and only when it ends in a dot. Counters belong to the
    // complete path, so /root/x/a. starts at 00001 although /root/a. has already reached 00002.
    std::string path;
    XmlReader::Counters counters;
    struct Case {
        const char* path;
        const char* numbered;
    } cases[] = {
        {"/root/a.", "/root/a.00001"}, {"/root/b", "/root/b"}, {"/root/a.", "/root/a.00002"},
        {"/root/x/a.", "/root/x/a.00001"}, {"", ""},
    };
    for (const Case& c : cases) {
        path = c.path;
        XmlReader::number_repeated(path, counters);
        EXPECT_EQ(path, c.numbered);
    }
    // Five digits are the minimum width, not a limit: after a stored 99999 the next number is
    // 100000 and the suffix grows to six digits.
    counters["/n."] = 99999;
    path = "/n.";
    XmlReader::number_repeated(path, counters);
    EXPECT_EQ(path, "/n.100000");
}

TEST(XmlReaderTest, TypedReadsAndDefaults) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("settings.xml");
    kiln_test::write_file(file, "<r><v i=\"-4\" u=\"7\" f=\"0.25\" b=\"true\" s=\"text\" bad=\"1x\"/></r>");
    XmlReader reader;
    ASSERT_TRUE(reader.load(file));
    EXPECT_EQ(reader.get_int("v/@i", 0), -4);
    EXPECT_EQ(reader.uint_or("v/@u", 0), 7u);
    EXPECT_EQ(reader.get_float("v/@f", 0), 0.25f);
    EXPECT_TRUE(reader.get_bool("v/@b", false));
    EXPECT_EQ(reader.get_string("v/@s"), "text");
    EXPECT_TRUE(reader.exists(std::string("v/@s")));

    EXPECT_EQ(reader.get_int("v/@missing", 11), 11);
    EXPECT_EQ(reader.uint_or("v/@missing", 12u), 12u);
    EXPECT_EQ(reader.get_float("v/@missing", 1.5f), 1.5f);
    EXPECT_TRUE(reader.get_bool("v/@missing", true));
    EXPECT_EQ(reader.get_string("v/@missing"), "");
    EXPECT_EQ(reader.get_string("v/@missing", "d"), "d");

    // A default covers a missing key only. A value that is present but does not convert raises
    // std::domain_error instead: `1x` as an int, `-4` as unsigned, `text` as a float and `7` as a
    // bool.
    struct Failure {
        // The lambdas capture nothing, so they convert to this plain function pointer, and
        // to_string gives the four reads one return type.
        std::string (*read)(const XmlReader&);
        const char* message;
    } failures[] = {
        {[](const XmlReader& r) { return std::to_string(r.get_int("v/@bad", 0)); }, "Cannot convert value to Int"},
        {[](const XmlReader& r) { return std::to_string(r.uint_or("v/@i", 0)); }, "Cannot convert value to UInt"},
        {[](const XmlReader& r) { return std::to_string(r.get_float("v/@s", 0)); }, "Cannot convert value to float"},
        {[](const XmlReader& r) { return std::to_string(r.get_bool("v/@u", false)); }, "Cannot convert value to bool"},
    };
    for (const Failure& f : failures) {
        try {
            f.read(reader);
            ADD_FAILURE() << f.message << " was not raised";
        } catch (const std::domain_error& e) {
            EXPECT_STREQ(e.what(), f.message);
        }
    }
}

TEST(XmlReaderTest, LoadReplacesTheTableAndFailsOnMissingFiles) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("a.xml"), "<r><x v=\"1\"/></r>");
    // The end tag `</r>` does not match the open `broken`, so reading stops there: y and broken
    // are in the table already, z never gets in.
    kiln_test::write_file(dir.file("b.xml"), "<r><y v=\"2\"/><broken v=\"3\"></r><z v=\"4\"/>");
    XmlReader reader;
    ASSERT_TRUE(reader.load(dir.file("a.xml")));
    ASSERT_TRUE(reader.load(dir.file("b.xml"))) << "a syntax error part-way still loads";
    EXPECT_EQ(table(reader), (std::map<std::string, std::string>{{"y/@v", "2"}, {"broken/@v", "3"}}));
    // A failed load also empties the table, so no value of the previous file can be read by
    // mistake.
    EXPECT_FALSE(reader.load(dir.file("missing.xml")));
    EXPECT_FALSE(reader.loaded());
    EXPECT_TRUE(reader.values().empty());
}

// Whether a load read the file to its end: a file cut short or broken
// still loads what came before, but is not whole.
TEST(XmlReaderTest, AFileCutShortLoadsButIsNotReadWhole) {
    // Loading succeeds for each of these texts, even the empty one. Only read_whole tells a
    // complete document from one that ends inside a tag, lacks a closing tag or has one that does
    // not match.
    const std::pair<const char*, bool> cases[] = {
        {"<r><x v=\"1\"/></r>", true},
        {"<?xml version=\"1.0\"?>\n<!-- c --><r a=\"1\"><x>t</x></r>\n", true},
        {"<r/>", true},
        {"<r><x v=\"1\"", false},
        {"<r><x v=\"1\"/>", false},
        {"<r><x v=\"1\"/></r", false},
        {"<r><y v=\"2\"/><broken v=\"3\"></r><z v=\"4\"/>", false},
        {"", false},
    };
    kiln_test::TempDir dir;
    XmlReader reader;
    for (const auto& [text, whole] : cases) {
        kiln_test::write_file(dir.file("f.xml"), text);
        ASSERT_TRUE(reader.load(dir.file("f.xml"))) << text;
        EXPECT_EQ(reader.read_whole(), whole) << text;
    }
    EXPECT_FALSE(reader.load(dir.file("missing.xml")));
    EXPECT_FALSE(reader.read_whole());
}

TEST(XmlReaderTest, TextsComeBackAsWindows1251Bytes) {
    // The same Cyrillic word stored as Windows-1251 bytes, as UTF-8 with a
    // byte-order mark and as UTF-16 with one; names may carry it as well.
    const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Privet" in Cyrillic
    const std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    // UTF-16 with the low byte first, as the mark FF FE announces: 0x41F is written as 1F 04, and
    // an ASCII letter is followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    // The braces build a string of exactly two characters, which keeps the zero byte that a C
    // string would take for its end.
    for (char c : std::string("<r><e n=\"")) utf16 += std::string{c, '\0'};
    for (unsigned unit : {0x41Fu, 0x440u, 0x438u, 0x432u, 0x435u, 0x442u})
        utf16 += std::string{char(unit & 0xFF), char(unit >> 8)};
    for (char c : std::string("\"/></r>")) utf16 += std::string{c, '\0'};

    kiln_test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain.xml", "<r><e n=\"" + cp1251 + "\"/></r>"},
        {"utf8.xml", "\xEF\xBB\xBF<r><e n=\"" + utf8 + "\"/></r>"},
        {"utf16.xml", utf16},
    };
    for (const Case& c : cases) {
        kiln_test::write_file(dir.file(c.name), c.bytes);
        XmlReader reader;
        ASSERT_TRUE(reader.load(dir.file(c.name))) << c.name;
        EXPECT_EQ(reader.get_string("e/@n"), cp1251) << c.name;
    }

    // Every byte above 0x7F of a plain file survives, the code page's
    // undefined byte included.
    std::string high;
    // The counter is an int because an unsigned char could never pass 0xFF, and the loop would not
    // end.
    for (int b = 0x80; b <= 0xFF; ++b) high.push_back(char(b));
    // The element name carries such bytes too, so the key has to come back in Windows-1251 just as
    // the value does.
    kiln_test::write_file(dir.file("high.xml"), "<r><e" + cp1251 + " n=\"" + high + "\"/></r>");
    XmlReader reader;
    ASSERT_TRUE(reader.load(dir.file("high.xml")));
    EXPECT_EQ(reader.get_string("e" + cp1251 + "/@n"), high);
}

}  // namespace
