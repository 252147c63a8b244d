/*
 * Exercises the XML node tree: building it from files, finding nodes by path, creating missing
 * nodes and attributes, reading integers, decoding text to wide strings and releasing very deep
 * trees. The fixture writes one small document to a temporary directory and parses it before each
 * of its tests, while the path tests build their own lists or files. Nodes are held by shared
 * pointers, so several checks compare pointers to prove that two paths reach the same node.
 */
#include "tovik/xml_node_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using namespace tovik::kiln::xml;

std::vector<std::string> names(const NodeList& nodes) {
    std::vector<std::string> out;
    for (const NodePtr& node : nodes) out.push_back(node->name);
    return out;
}

class XmlNodeReaderTest : public ::testing::Test {
protected:
    // The document packs its edge cases into one tree: a second top-level element after the root,
    // a repeated id, and text broken up by a child, a comment and a processing instruction. The
    // tests compare exact names and values, so a change here shifts their expectations.
    void SetUp() override {
        file = dir.file("quests.xml");
        kiln_test::write_file(file,
                              "<?xml version=\"1.0\"?>\n"
                              "<root version=\"2\">\n"
                              "  <quests count=\"2\">\n"
                              "    <quest id=\"first\" reward=\"15 coins\"/>\n"
                              "    <quest id=\"second\" id=\"again\"/>\n"
                              "  </quests>\n"
                              "  <note>one<br/>two<!-- c --><?pi x?></note>\n"
                              "</root>\n"
                              "<extra/>\n");
        ASSERT_TRUE(reader.parse(file));
    }

    // Declared first, so it is destroyed last, after the reader.
    kiln_test::TempDir dir;
    std::string file;
    XmlNodeReader reader;
};

TEST_F(XmlNodeReaderTest, BuildsTheTree) {
    EXPECT_EQ(names(reader.nodes()), (std::vector<std::string>{"root", "extra"}));
    NodePtr root = reader.nodes()[0];
    EXPECT_EQ(names(root->children), (std::vector<std::string>{"quests", "note"}));
    NodePtr quests = root->children[0];
    EXPECT_EQ(names(quests->children), (std::vector<std::string>{"quest", "quest"}));
    EXPECT_EQ(quests->children[1]->attributes.at("id"), L"again") << "a repeated attribute keeps the last value";
    EXPECT_EQ(root->children[1]->text, L"two") << "text split by a child keeps its last piece";
    EXPECT_EQ(quests->find_attribute("count").int_value(), 2);
    EXPECT_FALSE(quests->find_attribute("missing"));

    XmlNodeReader constructed(file);
    EXPECT_EQ(constructed.nodes().size(), 2u);
    XmlNodeReader missing(dir.file("missing.xml"));
    EXPECT_TRUE(missing.nodes().empty());
    EXPECT_FALSE(reader.parse(""));
    EXPECT_TRUE(reader.nodes().empty()) << "parse drops the previous trees";
    EXPECT_FALSE(reader.parse(dir.file("missing.xml")));
}

TEST_F(XmlNodeReaderTest, FindsNodesByPath) {
    const NodeList& top = reader.nodes();
    NodePtr quests = find_node(top, "root/quests");
    ASSERT_TRUE(quests);
    // Lookup is strict. Both kinds of slash separate, but a leading, trailing or doubled one
    // leaves an empty component, and that matches nothing. A bare `quests` fails because the path
    // starts at the list passed in, which holds only the top-level nodes.
    struct Case {
        const char* path;
        bool found;
    } cases[] = {
        {"root/quests", true},      {"root\\quests", true},  {"root/quests/quest", true},
        {"/root/quests", false},    {"root/quests/", false}, {"root//quests", false},
        {"", false},                {"quests", false},       {"root/missing", false},
    };
    for (const Case& c : cases) {
        NodePtr node = find_node(top, c.path);
        EXPECT_EQ(bool(node), c.found) << c.path;
        if (c.found && std::string(c.path) != "root/quests/quest") {
            EXPECT_EQ(node, quests) << c.path;
        }
    }
    EXPECT_EQ(find_node(top, "root/quests/quest")->attributes.at("id"), L"first") << "the first of a name";
    EXPECT_EQ(find_node(find_node(top, "root")->children, "quests"), quests) << "paths below a node";

    std::wstring value = L"unchanged";
    EXPECT_TRUE(get_attribute(top, "root\\quests\\quest", "reward", value));
    EXPECT_EQ(value, L"15 coins");
    // Both failing reads, one for a missing attribute and one for a missing node, must leave the
    // value of the last good read in place.
    EXPECT_FALSE(get_attribute(top, "root/quests/quest", "missing", value));
    EXPECT_FALSE(get_attribute(top, "root/nothing", "reward", value));
    EXPECT_EQ(value, L"15 coins");
}

TEST(XmlNodePathsTest, PathComponents) {
    struct Case {
        const char* path;
        std::vector<std::string> components;
    } cases[] = {
        {"a/b", {"a", "b"}},
        {"a\\b/c", {"a", "b", "c"}},
        {"a//b", {"a", "", "b"}},
        {"/a/", {"", "a", ""}},
        {"", {""}},
    };
    // Starts filled and is reused by the cases, so a split that appended to its output instead of
    // replacing it would fail at once.
    std::vector<std::string> out = {"stale"};
    for (const Case& c : cases) {
        path_components(c.path, out);
        EXPECT_EQ(out, c.components) << c.path;
    }
}

TEST(XmlNodePathsTest, CreatingNodesAndAttributes) {
    NodeList top;
    // Creation skips empty components where lookup would fail on them, so this makes a single node
    // named quests.
    NodePtr quests = find_or_create_node(top, "/quests/");
    ASSERT_TRUE(quests);
    EXPECT_EQ(quests->name, "quests");
    EXPECT_EQ(top.size(), 1u);
    EXPECT_EQ(find_or_create_node(top, "quests"), quests);
    // Nothing is left of this path once the empty components are skipped, so there is no node to
    // make and the result is null.
    EXPECT_FALSE(find_or_create_node(top, "//"));
    EXPECT_FALSE(add_attribute(top, "", "a", L"x"));
    EXPECT_EQ(top.size(), 1u);

    NodePtr deep = find_or_create_node(top, "quests\\a//b");
    ASSERT_TRUE(deep);
    // The path is written without its doubled slash here, as find_node would not match the empty
    // component.
    EXPECT_EQ(find_node(top, "quests/a/b"), deep);
    find_or_create_node(top, "quests/z");
    EXPECT_EQ(names(quests->children), (std::vector<std::string>{"a", "z"})) << "new nodes go at the end";

    EXPECT_EQ(add_attribute(top, "quests/a", "k", L"first"), find_node(top, "quests/a"));
    // Adding never overwrites, the opposite of the parser, where a repeated attribute keeps its
    // last value.
    add_attribute(top, "quests/a", "k", L"second");
    EXPECT_EQ(find_node(top, "quests/a")->attributes.at("k"), L"first") << "an existing attribute keeps its value";
    NodePtr made = add_attribute(top, "new/node", "n", L"1");
    ASSERT_TRUE(made);
    EXPECT_EQ(find_node(top, "new/node"), made);
    EXPECT_EQ(made->attributes.at("n"), L"1");
}

TEST(XmlNodePathsTest, AttributeIntegers) {
    // Leading white space and a sign are accepted, reading stops at the first character that is no
    // digit, and text without a number gives 0. The sign has to touch its digits, so `- 5` is 0.
    // Values out of range are clamped to the limits of int.
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"42", 42},     {L"  -7", -7},      {L"+3", 3},          {L"12abc", 12},
        {L"abc", 0},     {L"", 0},           {L"- 5", 0},         {L"\t\n9", 9},
        {L"99999999999", INT_MAX},           {L"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        std::wstring value = c.text;
        EXPECT_EQ(AttributeRef(&value).int_value(), c.value);
    }
}

TEST(XmlNodePathsTest, TextsAreUnicodeWhateverTheFileEncoding) {
    kiln_test::TempDir dir;
    // The six letters as Unicode code points. The plain file stores each as one Windows-1251 byte,
    // 0xCF for U+041F, and the other file as two UTF-8 bytes after a byte-order mark.
    const std::wstring word = L"\x41F\x440\x438\x432\x435\x442";
    kiln_test::write_file(dir.file("plain.xml"), "<r n=\"\xCF\xF0\xE8\xE2\xE5\xF2\">\xCF\xF0\xE8\xE2\xE5\xF2</r>");
    kiln_test::write_file(dir.file("utf8.xml"),
                          "\xEF\xBB\xBF<r n=\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\">"
                          "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</r>");
    for (const char* name : {"plain.xml", "utf8.xml"}) {
        XmlNodeReader reader(dir.file(name));
        ASSERT_EQ(reader.nodes().size(), 1u) << name;
        EXPECT_EQ(reader.nodes()[0]->attributes.at("n"), word) << name;
        EXPECT_EQ(reader.nodes()[0]->text, word) << name;
    }
}

TEST(XmlNodePathsTest, DeepTreesAreReleasedSafely) {
    // Far deeper than the stack would allow for one destructor call per
    // level.
    NodePtr root = std::make_shared<tovik::kiln::xml::Node>("root");
    tovik::kiln::xml::Node* last = root.get();
    for (int i = 0; i < 300000; ++i) {
        last->children.push_back(std::make_shared<tovik::kiln::xml::Node>("n"));
        last = last->children.back().get();
    }
    // The second node below the root. Dropping the root frees the root and the first node but has
    // to stop here.
    NodePtr kept = root->children[0]->children[0];
    root.reset();
    EXPECT_EQ(kept->children.size(), 1u) << "a subtree still held elsewhere stays whole";
    // The other 299,999 nodes of the chain go in this one release.
    kept.reset();

    // A deeply nested file reads without trouble.
    kiln_test::TempDir dir;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "<a>";
    for (int i = 0; i < 3000; ++i) text += "</a>";
    kiln_test::write_file(dir.file("deep.xml"), text);
    XmlNodeReader reader(dir.file("deep.xml"));
    ASSERT_EQ(reader.nodes().size(), 1u);
}

}  // namespace
