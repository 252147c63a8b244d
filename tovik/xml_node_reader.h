// XmlNodeReader: an XML file read into a tree of shared nodes, walked by
// paths of element names joined by "/" (or "\").
//
// Names are narrow text; attribute values and element texts are wide
// (Unicode; a file without byte-order mark is read as Windows-1251).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::kiln::xml {

class Node;
using NodePtr = std::shared_ptr<Node>;
using NodeList = std::vector<NodePtr>;

// What find_attribute gives: an attribute's value, or nothing.
class AttributeRef {
public:
    AttributeRef() = default;
    explicit AttributeRef(const std::wstring* value) : m_value(value) {}

    explicit operator bool() const { return m_value != nullptr; }
    const std::wstring& value() const { return *m_value; }
    // The value as an integer: leading white space skipped, an optional
    // sign, then digits up to the first other character; 0 without digits.
    // Values beyond the range of int stop at its ends.
    int int_value() const;

private:
    const std::wstring* m_value = nullptr;
};

class Node {
public:
    Node() = default;
    explicit Node(std::string node_name) : name(std::move(node_name)) {}
    // Releases the subtree without recursion, however deep it is.
    ~Node();
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;

    AttributeRef find_attribute(std::string_view attribute_name) const;

    std::string name;
    // The element's character data; when children split it, the last piece.
    std::wstring text;
    // One value per name, ascending by name.
    std::map<std::string, std::wstring, std::less<>> attributes;
    // In document order.
    NodeList children;
};

class XmlNodeReader {
public:
    XmlNodeReader() = default;
    // Parses the file when the name is not empty; a file that cannot be
    // read leaves the reader empty.
    explicit XmlNodeReader(const std::string& file_name);

    // Drops the previous trees and reads the file's top-level elements.
    // False for an empty name or a file that cannot be opened; a syntax error
    // part-way keeps what was read before it.
    bool parse(const std::string& file_name);

    const NodeList& nodes() const { return m_nodes; }
    NodeList& nodes() { return m_nodes; }

private:
    NodeList m_nodes;
};

// The node at `path` in `nodes` (a reader's top-level list, the path then
// beginning with the root's name, or a node's children). The first node of
// each name is taken. An empty component (a leading, trailing or doubled
// separator) matches nothing.
NodePtr find_node(const NodeList& nodes, std::string_view path);

// Copies the attribute of the node at `path` into `value` and gives true;
// false (value unchanged) when the node or the attribute is missing.
bool get_attribute(const NodeList& nodes, std::string_view path, std::string_view name, std::wstring& value);

// The components of a path, "\" taken as "/", empty ones included ("a//b"
// gives a, "", b; "" gives one empty component).
void path_components(std::string_view path, std::vector<std::string>& components);

// Walks the path, skipping empty components, creating every missing node at
// the end of its parent's children. Empty when the path has no non-empty
// component.
NodePtr find_or_create_node(NodeList& nodes, std::string_view path);

// The node at the path (created as by find_or_create_node), with the
// attribute added when it has none of that name; an existing attribute keeps
// its value.
NodePtr add_attribute(NodeList& nodes, std::string_view path, std::string_view name, const std::wstring& value);

}  // namespace tovik::kiln::xml

namespace tovik::kiln {
using xml::XmlNodeReader;
}
