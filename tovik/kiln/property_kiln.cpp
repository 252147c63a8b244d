#include "tovik/kiln/property_kiln.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "platform/paths.h"
#include "platform/text.h"
#include "tovik/directory.h"
#include "tovik/file.h"
#include "tovik/kiln/property_updaters.h"
#include "tovik/log.h"
#include "tovik/log_path.h"
#include "tovik/replace_file.h"
#include "tovik/xml_node_reader.h"

namespace tovik::kiln {

using properties::Properties;
using properties::Property;
using properties::PropertyValueUpdaterPtr;

namespace {

KilnPropertyManager* g_common_manager = nullptr;
KilnPropertyManager* g_language_manager = nullptr;
KilnVisualHoldersManager* g_visual_holders = nullptr;
PropertyFileWriter g_writer = nullptr;

bool default_writer(std::string_view path, std::string_view bytes, std::string* error) {
    return write_file_replacing(path, bytes, error);
}

// Texts go between double quotes as they are, except for the characters
// that would end the value or start markup: those become entities, which the
// reader decodes, so every saved file reads back to the same texts.
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// One element of the file while it is written.
struct Node {
    const Properties* properties = nullptr;
    std::map<std::string, std::unique_ptr<Node>> children;
};

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

void write_node(std::string& out, const std::string& name, const Node& node, int depth);

void write_children(std::string& out, const Node& node, int depth) {
    for (const auto& [child_name, child] : node.children) {
        // A node with an empty name (from a doubled or leading "/") is left
        // out with everything below it.
        if (child_name.empty()) continue;
        out += "\r\n";
        write_node(out, child_name, *child, depth + 1);
    }
}

bool ends_in_slash(const Property* property) {
    return !property->value().empty() && property->value().back() == '/';
}

void write_element(std::string& out, const std::string& element, const Properties* properties, const Node* children,
                   int depth) {
    indent(out, depth);
    out += '<';
    append_escaped(out, element);
    if (properties) {
        out += "\r\n";
        std::vector<const Property*> list(properties->property_list().begin(), properties->property_list().end());
        // The reader takes a start tag whose last value ends in "/" for an
        // empty element, and would put the children beside it: before
        // children, a value that does not end so comes last. (The reader
        // sorts attributes by name, so their order in the file is free.)
        if (children && !list.empty() && ends_in_slash(list.back())) {
            auto plain = std::find_if(list.rbegin(), list.rend(), [](const Property* p) { return !ends_in_slash(p); });
            if (plain != list.rend()) std::rotate(plain.base() - 1, plain.base(), list.end());
        }
        for (const Property* property : list) {
            indent(out, depth + 1);
            append_escaped(out, property->name());
            out += "=\"";
            append_escaped(out, property->value());
            out += "\"\r\n";
        }
        indent(out, depth);
    }
    if (!children) {
        out += "/>";
        return;
    }
    out += '>';
    write_children(out, *children, depth);
    out += "\r\n";
    indent(out, depth);
    out += "</";
    append_escaped(out, element);
    out += '>';
}

void write_node(std::string& out, const std::string& name, const Node& node, int depth) {
    // The name keeps what comes up to its first "."; numbered names
    // (item.00003) are written as the repeated name (item.).
    const std::size_t dot = name.find('.');
    const std::string element = dot == std::string::npos ? name : name.substr(0, dot + 1);
    const Node* children = node.children.empty() ? nullptr : &node;
    const Properties* properties = node.properties;
    // When every value ends in "/" no order helps: the values go into an
    // empty element and the children into one of the same name without
    // values, which reads back to the same sets. A numbered element cannot
    // be split (the halves would get two numbers) and is written whole.
    if (children && properties && dot == std::string::npos &&
        std::all_of(properties->property_list().begin(), properties->property_list().end(), ends_in_slash)) {
        write_element(out, element, properties, nullptr, depth);
        out += "\r\n";
        write_element(out, element, nullptr, children, depth);
        return;
    }
    write_element(out, element, properties, children, depth);
}

std::string os_file(const std::string& file_name) { return platform::resolve_path(std::string_view(file_name)); }

bool read_whole_file(const std::string& file_name, std::string& bytes) {
    std::FILE* file = platform::open_file(file_name, "rb");
    if (!file) return false;
    bytes.clear();
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Deepest nesting of elements that is loaded. Real files nest a few
// levels; a deeper one is damaged or hostile, and its set names (and the
// indentation of its next save) would grow with the square of the depth.
constexpr int max_element_depth = 256;

struct LoadState {
    KilnPropertyManager& manager;
    std::map<std::string, unsigned> counters;
    bool too_deep = false;
};

// Loads one element and what is below it.
void load_node(LoadState& state, const xml::Node& node, const std::string& parent_path) {
    std::string path = parent_path.empty() ? node.name : parent_path + "/" + node.name;
    // Counted in the path, as an element name may hold slashes of its own.
    if (std::count(path.begin(), path.end(), '/') >= max_element_depth) {
        state.too_deep = true;
        return;
    }
    if (!path.empty() && path.back() == '.') {
        char number[16];
        std::snprintf(number, sizeof number, "%05u", ++state.counters[path]);
        path += number;
    }
    if (!node.attributes.empty()) {
        Properties* set = state.manager.create_set(path);
        for (const auto& [name, value] : node.attributes)
            set->add_property(std::make_shared<Property>(&state.manager, name, platform::cp1251_encode(value)));
    }
    for (const xml::NodePtr& child : node.children)
        if (child) load_node(state, *child, path);
}

}  // namespace

PropertyFileWriter set_property_file_writer(PropertyFileWriter writer) {
    PropertyFileWriter old = g_writer;
    g_writer = writer;
    return old;
}

// ---------------------------------------------------------------------------
// KilnPropertyManager

KilnPropertyManager::KilnPropertyManager() = default;

KilnPropertyManager::~KilnPropertyManager() {
    try {
        save_if_modified();
    } catch (...) {
    }
    set_modified(false);
}

std::string KilnPropertyManager::file_text() const {
    Node root;
    for (const auto& [set_name, set] : sets()) {
        if (set->empty()) continue;
        Node* node = &root;
        std::size_t from = 0;
        for (;;) {
            const std::size_t slash = set_name.find('/', from);
            const std::string piece = set_name.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            std::unique_ptr<Node>& child = node->children[piece];
            if (!child) child = std::make_unique<Node>();
            node = child.get();
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        node->properties = set.get();
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n";
    for (const auto& [name, node] : root.children) {
        if (name.empty()) continue;
        write_node(out, name, *node, 0);
        out += "\r\n\r\n";
    }
    return out;
}

bool KilnPropertyManager::save(const std::string& file_name) {
    const std::string os_path = os_file(file_name);
    struct stat st;
    const bool exists = ::stat(os_path.c_str(), &st) == 0;
    // A read-only file is made writable first: the user's copy of the
    // program may come from a read-only medium.
    if (exists && !(st.st_mode & S_IWUSR)) ::chmod(os_path.c_str(), st.st_mode | S_IWUSR);
    create_directories_for_file(file_name);

    const std::string backup = file_name + ".bak";
    PropertyFileWriter writer = g_writer ? g_writer : &default_writer;
    std::string error;
    // The previous contents are copied to the ".bak" file rather than
    // renamed there, so that the file itself exists at every moment.
    if (exists) {
        std::string old_bytes;
        if (!read_whole_file(file_name, old_bytes) || !writer(backup, old_bytes, &error))
            end_line(unnamed_error_channel().begin()
                     << "Cannot keep a copy of property file \"" << file_name << "\": " << error);
    }
    if (!writer(file_name, file_text(), &error)) {
        end_line(unnamed_error_channel().begin() << "Cannot save property file \"" << logged_path(file_name) << "\": " << error);
        return false;
    }
    // Without a previous file an old copy no longer belongs to anything.
    if (!exists) File::remove(backup.c_str());
    return true;
}

void KilnPropertyManager::load(const std::string& file_name) {
    xml::XmlNodeReader reader;
    if (!reader.parse(file_name)) return;
    LoadState state{*this, {}, false};
    for (const xml::NodePtr& node : reader.nodes())
        if (node) load_node(state, *node, std::string());
    if (state.too_deep)
        end_line(unnamed_error_channel().begin() << "Property file \"" << logged_path(file_name) << "\" nests elements deeper than "
                                                 << max_element_depth << " levels; the deeper ones are not read");
}

// ---------------------------------------------------------------------------
// The global managers

KilnPropertyManager* common_property_manager() { return g_common_manager; }
KilnPropertyManager* language_property_manager() { return g_language_manager; }
void set_common_property_manager(KilnPropertyManager* manager) { g_common_manager = manager; }
void set_language_property_manager(KilnPropertyManager* manager) { g_language_manager = manager; }
KilnPropertyManager* property_manager_for(bool common) { return common ? g_common_manager : g_language_manager; }

void move_property_to_manager(const std::string& set_name, const std::string& property_name, bool common) {
    KilnPropertyManager* own = property_manager_for(common);
    KilnPropertyManager* other = property_manager_for(!common);
    if (!own || !other || own == other) return;
    Properties* other_set = other->find_set(set_name);
    if (!other_set) return;
    Property* property = other_set->find_property(property_name);
    if (!property) return;
    const std::string text = property->value();
    other_set->remove_property(property_name);
    if (other_set->empty()) other->remove_set(set_name);

    Properties* own_set = own->find_set(set_name);
    if (!own_set) own_set = own->create_set(set_name);
    if (!own_set->find_property(property_name))
        own_set->add_property(std::make_shared<Property>(own, property_name, text));
}

// ---------------------------------------------------------------------------
// KilnPropertyHolder

KilnPropertyHolder::KilnPropertyHolder(const std::string& node_path, bool common)
    : PropertyHolder(property_manager_for(common), node_path), m_common(common) {}

std::string KilnPropertyHolder::value(const std::string& name, const std::string& default_text,
                                      const PropertyValueUpdaterPtr& updater) {
    if (bound()) move_property_to_manager(set_name(), name, m_common);
    return PropertyHolder::value(name, default_text, updater);
}

namespace {

// A typed value: unbound, the default; else the stored text (the default's
// text when missing) read back, `unreadable` when it does not parse.
template <class T>
T typed_value(KilnPropertyHolder& holder, const std::string& name, const T& default_value, const T& unreadable,
              const std::string& default_text, const PropertyValueUpdaterPtr& updater) {
    if (!holder.bound()) return default_value;
    T result = unreadable;
    parse_property_value(holder.value(name, default_text, updater), result);
    return result;
}

}  // namespace

math::Point2<int> KilnPropertyHolder::point_value(const std::string& name, const math::Point2<int>& default_value,
                                                  const PropertyValueUpdaterPtr& updater) {
    return typed_value(*this, name, default_value, {}, pair_text(default_value), updater);
}

math::Dimensions2<int> KilnPropertyHolder::point_value(const std::string& name,
                                                       const math::Dimensions2<int>& default_value,
                                                       const PropertyValueUpdaterPtr& updater) {
    return typed_value(*this, name, default_value, {}, pair_text(default_value), updater);
}

Kiln::Color KilnPropertyHolder::color_value(const std::string& name, const Kiln::Color& default_value,
                                            const PropertyValueUpdaterPtr& updater) {
    return typed_value(*this, name, default_value, Kiln::Color(0, 0, 0, 255), color_text(default_value), updater);
}

// ---------------------------------------------------------------------------
// The overlay of rectangle holders

KilnVisualHoldersManager* visual_holders_manager() { return g_visual_holders; }
void set_visual_holders_manager(KilnVisualHoldersManager* manager) { g_visual_holders = manager; }

// ---------------------------------------------------------------------------
// RectanglePropertyHolder

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& node_path, bool common)
    : RectanglePropertyHolderBase(node_path, common) {
    if (g_visual_holders) g_visual_holders->add_holder(this);
    point_value("position", default_position);
    point_value("dimensions", default_dimensions);
}

RectanglePropertyHolder::~RectanglePropertyHolder() {
    if (g_visual_holders) g_visual_holders->remove_holder(this);
}

namespace {

// A pair property of the holder's set; `fallback` when unbound or missing.
template <class Pair>
Pair stored_pair(const Properties* set, const char* name, const Pair& fallback) {
    const Property* property = set ? set->find_property(name) : nullptr;
    if (!property) return fallback;
    Pair result{};
    parse_property_value(property->value(), result);
    return result;
}

void store_pair(Properties* set, const char* name, const std::string& text) {
    if (Property* property = set ? set->find_property(name) : nullptr) property->set_value(text);
}

}  // namespace

math::Point2<int> RectanglePropertyHolder::position() {
    return stored_pair(bound_set(), "position", default_position);
}

math::Dimensions2<int> RectanglePropertyHolder::dimensions() {
    return stored_pair(bound_set(), "dimensions", default_dimensions);
}

void RectanglePropertyHolder::set_position(const math::Point2<int>& position) {
    store_pair(bound_set(), "position", pair_text(position));
}

void RectanglePropertyHolder::set_dimensions(const math::Dimensions2<int>& dimensions) {
    store_pair(bound_set(), "dimensions", pair_text(dimensions));
}

}  // namespace tovik::kiln
