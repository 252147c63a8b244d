// The descriptor reader: encodings, commands and line numbers, splitting into
// values, quotes, defines and the list conversions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/descriptor_parser.h"
#include "tests/support/test_support.h"

using Kiln::DataElement;
using Kiln::DescParserW;
using Kiln::ListDataElement;
using Kiln::SingleDataElementW;

namespace {

// Records every command as text with its line; a command named FAIL fails.
class RecordingParser : public DescParserW {
public:
    std::vector<std::pair<int, std::wstring>> commands;
    std::vector<std::wstring> errors;

    // Keeps every message in order, then lets the base class handle it and decide the result, so
    // error_text can still be tested.
    bool on_error(const std::wstring& message) override {
        errors.push_back(message);
        return DescParserW::on_error(message);
    }
    // Top-level values are joined by spaces and nested lists keep their commas, so a command reads
    // like "A (1, 2) 3". The line has to be taken here, because command_line is back at 0 once the
    // file is done.
    bool run_command(ListDataElement& command) override {
        std::wstring text;
        for (std::size_t i = 0; i < command.elements.size(); ++i)
            text += (i ? L" " : L"") + value_to_text(*command.elements[i]);
        commands.emplace_back(command_line, text);
        // The failing command is recorded before it fails, so it appears in the expected lists.
        return value_to_text(*command.elements[0]) != L"FAIL";
    }
    // Stores the bare pointer; callers hand over a new or released value and do not delete it.
    // Names are bound in upper case, the form under which a lookup of "MyName" finds them.
    void bind(const std::wstring& name, DataElement* value) { defines[name] = value; }
};

// Bypasses the splitter, so each text becomes one element exactly as written, quotes included.
std::unique_ptr<ListDataElement> list_of(std::initializer_list<const wchar_t*> texts) {
    auto list = std::make_unique<ListDataElement>();
    for (const wchar_t* t : texts) list->append(new SingleDataElementW(t));
    return list;
}

// Parses the bytes as a file and returns the recorded commands.
std::vector<std::pair<int, std::wstring>> read_bytes(const std::string& bytes, bool* ok = nullptr,
                                                     std::vector<std::wstring>* errors = nullptr) {
    kiln_test::TempDir dir;
    kiln_test::write_file(dir.file("font.txt"), bytes);
    RecordingParser parser;
    const bool result = parser.parse_file(dir.file("font.txt"));
    if (ok) *ok = result;
    if (errors) *errors = parser.errors;
    // Holds after a failing command too: the parser leaves no current command behind.
    EXPECT_EQ(parser.command_line, 0);
    EXPECT_TRUE(parser.command_text.empty());
    return parser.commands;
}

using Commands = std::vector<std::pair<int, std::wstring>>;

TEST(DescriptorReader, CutsFilesIntoCommandsWithTheirLines) {
    struct Case {
        const char* name;
        std::string file;
        Commands expected;
    };
    // A command's line is the one its first character stands on, not where the previous command
    // ended: "C 3" after three other lines reports 4. In the backslash case the escaped quote does
    // not close the quoted part, so the separator after it stays within the first command.
    const Case cases[] = {
        {"two commands on a line", "A 1; B 2\n", {{1, L"A 1"}, {1, L"B 2"}}},
        {"blank and comment lines before a command", "\n# note; not a command\n\n  C 3;", {{4, L"C 3"}}},
        {"comment right after a separator", "A 1; # B 2\nC 3", {{1, L"A 1"}, {2, L"C 3"}}},
        {"hash later in a line is ordinary", "A x#y;", {{1, L"A x#y"}}},
        {"separator in quotes", "A 'x;y' \"p;q\";B", {{1, L"A 'x;y' \"p;q\""}, {1, L"B"}}},
        {"multi-line command splits like one line", "A (1\n  2)\r\n  3;", {{1, L"A (1, 2) 3"}}},
        {"no final separator", "A 1", {{1, L"A 1"}}},
        {"separators only run nothing", "A 1; , ,;", {{1, L"A 1"}}},
        {"backslash keeps a quote open in the file reader", "A 'it\\'s;x';B", {{1, L"A 'it's;x'"}, {1, L"B"}}},
        {"backslash outside quotes escapes a comma for the splitter", "A x\\,y", {{1, L"A x,y"}}},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(read_bytes(c.file, &ok), c.expected) << c.name;
        EXPECT_TRUE(ok) << c.name;
    }
}

TEST(DescriptorReader, DetectsTheEncodingFromTheFirstTwoBytes) {
    // "A é;" in UTF-16 little and big endian, and bytes 0xFF 0x41 read as two
    // characters of their own values.
    const std::string le("\xFF\xFE" "A\0 \0\xE9\0;\0", 10);
    // This text also lacks a final separator; 04 10 is U+0410 with its high byte first.
    const std::string be("\xFE\xFF" "\0A\0 \x04\x10", 8);
    EXPECT_EQ(read_bytes(le), (Commands{{1, L"A \u00e9"}}));
    EXPECT_EQ(read_bytes(be), (Commands{{1, L"A \u0410"}}));
    // The literal is cut after \xFF because the letter A would otherwise be taken as another hex
    // digit of the escape.
    EXPECT_EQ(read_bytes("\xFF" "A 1"), (Commands{{1, L"\u00ff" L"A 1"}}));
    // A file too short to hold a mark is still read.
    EXPECT_EQ(read_bytes("A"), (Commands{{1, L"A"}}));
}

TEST(DescriptorReader, StopsAtTheFirstFailingCommand) {
    bool ok = true;
    EXPECT_EQ(read_bytes("A; FAIL; B", &ok), (Commands{{1, L"A"}, {1, L"FAIL"}}));
    EXPECT_FALSE(ok);

    RecordingParser parser;
    // A leftover message must be cleared even when the file cannot be opened.
    parser.error_text = L"old";
    EXPECT_FALSE(parser.parse_file("/nonexistent/font.txt"));
    EXPECT_TRUE(parser.error_text.empty());
}

TEST(DescriptorSplitter, BuildsValueTreesAndReportsBracketErrors) {
    struct Case {
        const wchar_t* text;
        const wchar_t* values;  // the value_to_text of the split list
        const wchar_t* error;   // empty when it splits
    };
    // The outer brackets in the expected text are the list itself, so "a (b c)" is two values, the
    // second a list. A list may be followed directly by a value, but a value directly followed by
    // a bracket is an error.
    const Case cases[] = {
        {L"a (b c)", L"(a, (b, c))", L""},
        {L"(a)b", L"((a), b)", L""},
        {L"x'a b'y", L"(x'a b'y)", L""},
        {L"a,(b,(c)),d", L"(a, (b, (c)), d)", L""},
        {L"a\\ b \\'c", L"(a b, 'c)", L""},
        {L"Cmd a(b)", L"", L"Unexpected List Start"},
        {L"Cmd (a b", L"", L"Unterminated List"},
        {L"Cmd a)", L"", L"Unexpected List End"},
        {L"Cmd 'a", L"", L"Unterminated Single Quotes"},
        {L"Cmd \"a", L"", L"Unterminated Double Quotes"},
    };
    for (const Case& c : cases) {
        RecordingParser parser;
        ListDataElement list;
        const bool ok = parser.split_into_list(c.text, list, false);
        EXPECT_EQ(ok, *c.error == 0) << c.text;
        if (ok)
            EXPECT_EQ(DescParserW::value_to_text(list), c.values) << c.text;
        else
            EXPECT_EQ(parser.error_text, c.error) << c.text;
    }
}

TEST(DescriptorSplitter, BoundsTheNestingOfLists) {
    RecordingParser parser;
    // Splitting that recursed for each bracket without a limit could exhaust the stack here.
    const std::wstring hostile = L"Cmd " + std::wstring(200000, L'(');
    ListDataElement list;
    EXPECT_FALSE(parser.split_into_list(hostile, list, false));
    EXPECT_EQ(parser.error_text, L"List Nesting Too Deep");

    // Nor can defines built from defines nest without end.
    RecordingParser chained;
    // Each round resolves the one-name list "D<level>" into a new list around that value and binds
    // it under the next name. D0 is a plain value, D1 is (1), D2 is ((1)), so Dn is n lists deep.
    chained.bind(L"D0", new SingleDataElementW(L"1"));
    int level = 0;
    for (; level < 1000; ++level) {
        ListDataElement source;
        ASSERT_TRUE(chained.split_into_list(L"D" + std::to_wstring(level), source, false));
        auto resolved = std::make_unique<ListDataElement>();
        // Resolving Dn would build n + 1 levels, so the first refusal comes when n equals
        // max_list_depth. The loop's 1000 only ends the test if no limit applies.
        if (!chained.resolve_list(source, *resolved)) break;
        chained.bind(L"D" + std::to_wstring(level + 1), resolved.release());
    }
    EXPECT_EQ(level, DescParserW::max_list_depth);
    EXPECT_EQ(chained.error_text, L"List Nesting Too Deep");

    // The limit itself is still allowed, and the list passed in to receive the values does not
    // count towards it. The parser also works again after its earlier error.
    const int allowed = DescParserW::max_list_depth;
    const std::wstring deepest = std::wstring(allowed, L'(') + L"x" + std::wstring(allowed, L')');
    ListDataElement fine;
    EXPECT_TRUE(parser.split_into_list(deepest, fine, false));
}

TEST(DescriptorParser, CommandWhoseNameIsAListIsMissingItsCommand) {
    RecordingParser parser;
    EXPECT_FALSE(parser.parse_command_text(L"(a) b"));
    EXPECT_EQ(parser.error_text, L"Missing Command");
    // Text made of separators alone succeeds without running a command.
    EXPECT_TRUE(parser.parse_command_text(L" , "));
    EXPECT_TRUE(parser.commands.empty());
}

// In a run of n quote characters the first is dropped and the others kept,
// also at the end of the text.
TEST(DescriptorParser, StripQuotes) {
    // Text that does not start with a quote is returned unchanged, as in a'b'. In 'it''s' the
    // single quotes at both ends vanish and the pair in the middle leaves one.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"'abc'", L"abc"},      {L"'it''s'", L"it's"}, {L"'a'b", L"ab"},      {L"\"say \"\"hi\"\"\"", L"say \"hi\"\""},
        {L"plain", L"plain"},    {L"a'b'", L"a'b'"},    {L"''''", L"'''"},      {L"", L""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DescParserW::strip_quotes(in), out) << in;
}

TEST(DescriptorParser, DefinesResolveWithoutCaseAndReportUnboundNamesAsWritten) {
    RecordingParser parser;
    parser.bind(L"MYNAME", list_of({L"1", L"2"}).release());
    parser.bind(L"ONE", new SingleDataElementW(L"'x'"));

    ListDataElement source;
    ASSERT_TRUE(parser.split_into_list(L"MyName 'q' 7 -3 +2 one", source, false));
    ListDataElement resolved;
    ASSERT_TRUE(parser.resolve_list(source, resolved));
    // A name bound to a list stays nested as one element. The quotes of 'q' are stripped, while a
    // define's value is taken over as stored, so 'x' keeps its quotes.
    EXPECT_EQ(DescParserW::value_to_text(resolved), L"((1, 2), q, 7, -3, +2, 'x')");

    ListDataElement bad_source;
    ASSERT_TRUE(parser.split_into_list(L"1 Missing", bad_source, false));
    ListDataElement bad;
    EXPECT_FALSE(parser.resolve_list(bad_source, bad));
    // The message shows the name as typed, not in the upper case used for lookup.
    EXPECT_EQ(parser.error_text, L"Unable to Dereference \"Missing\"");
}

TEST(DescriptorParser, Conversions) {
    RecordingParser parser;
    parser.bind(L"NUMS", list_of({L"1", L"0x10", L"-2"}).release());
    parser.bind(L"WORD", new SingleDataElementW(L"'hello'"));

    std::vector<int> ints;
    EXPECT_TRUE(parser.to_int_list(SingleDataElementW(L"nums"), ints));
    EXPECT_EQ(ints, (std::vector<int>{1, 16, -2}));
    // The vector still holds the previous result; getting just 5 and 6 shows that the conversion
    // replaces the contents.
    EXPECT_TRUE(parser.to_int_list(*list_of({L"'5'", L"6"}), ints));
    EXPECT_EQ(ints, (std::vector<int>{5, 6}));
    EXPECT_FALSE(parser.to_int_list(*list_of({L"5", L"x5"}), ints));  // x5 is an unbound name
    // A quoted text is a literal and needs no lookup, but it fails here because it is not a
    // number.
    EXPECT_FALSE(parser.to_int_list(*list_of({L"'abc'"}), ints));

    std::vector<double> doubles;
    EXPECT_TRUE(parser.to_double_list(*list_of({L"1", L"0.5"}), doubles));
    EXPECT_EQ(doubles, (std::vector<double>{1.0, 0.5}));

    // A bare literal where a list is expected is looked up as a name.
    std::vector<std::wstring> texts;
    // Failed conversions above have left messages, which would spoil the exact comparison.
    parser.errors.clear();
    EXPECT_FALSE(parser.to_text_list(SingleDataElementW(L"5"), texts));
    EXPECT_EQ(parser.errors, (std::vector<std::wstring>{L"Unable to Dereference \"5\""}));
    parser.errors.clear();
    EXPECT_FALSE(parser.to_text_list(SingleDataElementW(L"word"), texts));  // bound to a single value
    // The name was found, so nothing is reported; only the return value tells that it is not a
    // list.
    EXPECT_TRUE(parser.errors.empty());

    std::wstring text;
    EXPECT_TRUE(parser.to_text(SingleDataElementW(L"word"), text));
    EXPECT_EQ(text, L"hello");
    EXPECT_TRUE(parser.to_text(SingleDataElementW(L"'a b'"), text));
    EXPECT_EQ(text, L"a b");
    // A name bound to a list cannot stand for a single text.
    EXPECT_FALSE(parser.to_text(SingleDataElementW(L"nums"), text));

    ListDataElement out;
    EXPECT_TRUE(parser.resolve_list_or_define(SingleDataElementW(L"Nums"), out));
    EXPECT_EQ(DescParserW::value_to_text(out), L"(1, 0x10, -2)");
    ListDataElement none;
    EXPECT_FALSE(parser.resolve_list_or_define(SingleDataElementW(L"word"), none));

    // The start of the text decides: a quote counts even when it is never closed, as do signed
    // numbers, while a digit after a letter does not.
    EXPECT_TRUE(DescParserW::is_literal_text(L"'x"));
    EXPECT_TRUE(DescParserW::is_literal_text(L"+1"));
    EXPECT_FALSE(DescParserW::is_literal_text(L"x1"));
    EXPECT_FALSE(DescParserW::is_literal_text(L""));
}

}  // namespace
