/*
 * Builds a tree of elements from the parser's flat stream of start, end and text records, then
 * looks nodes up or adds them by path. Parsing keeps a stack of the elements still open, so the
 * innermost one receives new children and text, while the reader's top-level list owns the whole
 * tree. Lookup and creation both split the path with path_components and descend one child list
 * per component, but lookup fails on an empty component where creation skips it. Attributes are
 * found as a pointer into the node, not as a copy.
 */
#include "tovik/xml_node_reader.h"

#include <climits>
#include <exception>

#include "framework/foundation/xml_parser.h"
#include "tovik/xml_text.h"

namespace tovik::kiln::xml {

int AttributeRef::int_value() const {
    if (!m_value) return 0;
    const std::wstring& text = *m_value;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - L'0');
        // Stopping one past INT_MAX keeps the next multiplication by ten within long long and
        // still lets INT_MIN be reached. "99999999999" is held at 2147483648 and then lowered to
        // 2147483647, while with a minus sign it gives -2147483648.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

Node::~Node() {
    // Children held by nobody else are taken out before they die, so each
    // destructor below finds no children of its own to destroy.
    std::vector<NodePtr> pending;
    auto take_children = [&pending](NodeList& list) {
        // A child that someone else still shares stays whole: clearing the list drops one
        // reference to it and leaves its subtree alone.
        for (NodePtr& child : list)
            if (child && child.use_count() == 1) pending.push_back(std::move(child));
        list.clear();
    };
    take_children(children);
    while (!pending.empty()) {
        NodePtr node = std::move(pending.back());
        pending.pop_back();
        take_children(node->children);
    }
}

AttributeRef Node::find_attribute(std::string_view attribute_name) const {
    auto found = attributes.find(attribute_name);
    // The result points into this node's map, so it must not outlive the node or that attribute's
    // entry.
    return found == attributes.end() ? AttributeRef() : AttributeRef(&found->second);
}

XmlNodeReader::XmlNodeReader(const std::string& file_name) {
    if (!file_name.empty()) parse(file_name);
}

bool XmlNodeReader::parse(const std::string& file_name) {
    // Cleared before anything can fail, so a false result leaves no nodes from an earlier file.
    m_nodes.clear();
    if (file_name.empty()) return false;
    Kiln::XMLParser parser;
    XmlTextCodec codec;
    try {
        if (!open_xml_file(parser, file_name, codec)) return false;
    } catch (const std::exception&) {
        return false;
    }

    // The open elements, innermost last. Kept on the heap rather than in
    // recursive calls, so a file nested however deep cannot exhaust the
    // stack.
    std::vector<Node*> open;
    Kiln::XmlElementRecord record;
    while (parser.read_next_element(record)) {
        switch (record.type) {
            case Kiln::XmlElementType::Start: {
                auto node = std::make_shared<Node>(codec.narrow(record.value));
                for (const auto& [name, value] : record.attributes)
                    node->attributes.insert_or_assign(codec.narrow(name), codec.wide(value));
                (open.empty() ? m_nodes : open.back()->children).push_back(node);
                // The raw pointer stays good because the list the node was just added to owns it,
                // and a growing list moves shared pointers, not nodes.
                open.push_back(node.get());
                break;
            }
            case Kiln::XmlElementType::End:
                // An end tag at the top level ends the file's elements.
                if (open.empty()) return true;
                open.pop_back();
                break;
            case Kiln::XmlElementType::Text:
                if (!open.empty()) open.back()->text = codec.wide(record.value);
                break;
            default:
                break;
        }
    }
    return true;
}

namespace {

std::string slashed(std::string_view path) {
    std::string copy(path);
    for (char& c : copy)
        if (c == '\\') c = '/';
    return copy;
}

}  // namespace

void path_components(std::string_view path, std::vector<std::string>& components) {
    components.clear();
    const std::string text = slashed(path);
    std::size_t start = 0;
    for (;;) {
        // For "ab/c" the slash is at 2, giving "ab", and the search goes on from 3. After a
        // trailing slash start equals the text's size, for which substr gives an empty string.
        std::size_t slash = text.find('/', start);
        if (slash == std::string::npos) {
            components.push_back(text.substr(start));
            return;
        }
        components.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

NodePtr find_node(const NodeList& nodes, std::string_view path) {
    std::vector<std::string> components;
    path_components(path, components);
    const NodeList* current = &nodes;
    NodePtr found;
    for (const std::string& component : components) {
        found.reset();
        for (const NodePtr& node : *current) {
            if (node && !component.empty() && node->name == component) {
                found = node;
                break;
            }
        }
        if (!found) return nullptr;
        // This list belongs to a node that its parent's list keeps alive, so resetting found on
        // the next round does not invalidate it.
        current = &found->children;
    }
    return found;
}

bool get_attribute(const NodeList& nodes, std::string_view path, std::string_view name, std::wstring& value) {
    NodePtr node = find_node(nodes, path);
    if (!node) return false;
    AttributeRef attribute = node->find_attribute(name);
    if (!attribute) return false;
    value = attribute.value();
    return true;
}

NodePtr find_or_create_node(NodeList& nodes, std::string_view path) {
    std::vector<std::string> components;
    path_components(path, components);
    NodeList* current = &nodes;
    NodePtr node;
    for (const std::string& component : components) {
        if (component.empty()) continue;
        node.reset();
        for (const NodePtr& candidate : *current) {
            if (candidate && candidate->name == component) {
                node = candidate;
                break;
            }
        }
        if (!node) {
            // The search loop has ended, so growing the list here disturbs no iterator in use.
            node = std::make_shared<Node>(component);
            current->push_back(node);
        }
        current = &node->children;
    }
    return node;
}

NodePtr add_attribute(NodeList& nodes, std::string_view path, std::string_view name, const std::wstring& value) {
    NodePtr node = find_or_create_node(nodes, path);
    if (node) node->attributes.try_emplace(std::string(name), value);
    return node;
}

}  // namespace tovik::kiln::xml
