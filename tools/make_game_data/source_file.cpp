/*
 * Turns an XML source into a tree of Elements and gives typed, checked access to the attributes.
 * read_source builds the tree; its user can then call allow to refuse unknown attributes and text,
 * integer, number, flag or pair to fetch values, while Palette resolves colours. Faults in a
 * source surface as a SourceError with file and line, mostly through Element::fail. A palette must
 * be filled with add before colour can find a name in it.
 */
#include "tools/make_game_data/source_file.h"

#include <cerrno>
#include <cstdlib>

#include "framework/foundation/xml_parser.h"

namespace game_data {

SourceError::SourceError(const std::string& file, int line, const std::string& reason)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason) {}

// Never returns, so the code after a failed check can rely on it, as text does when it
// dereferences its iterator.
void Element::fail(const std::string& reason) const { throw SourceError(file, line, "<" + name + ">: " + reason); }

void Element::allow(std::initializer_list<const char*> names) const {
    for (const auto& [key, value] : attributes) {
        bool known = false;
        for (const char* n : names) known = known || key == n;
        if (!known) fail("unknown attribute \"" + key + "\"");
    }
}

std::string Element::text(const std::string& attribute) const {
    auto it = attributes.find(attribute);
    if (it == attributes.end()) fail("missing attribute \"" + attribute + "\"");
    return it->second;
}

std::string Element::text(const std::string& attribute, const std::string& fallback) const {
    auto it = attributes.find(attribute);
    return it == attributes.end() ? fallback : it->second;
}

int Element::integer(const std::string& attribute) const {
    const std::string t = text(attribute);
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an older error
    // must be wiped first.
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Empty text would otherwise read as 0, and "12px" is caught because parsing stops at the p.
    // The limits fit a 32-bit int, so the cast loses nothing.
    if (t.empty() || *end != '\0' || errno != 0 || v < -1000000000L || v > 1000000000L)
        fail("\"" + attribute + "\" is not a whole number: \"" + t + "\"");
    return int(v);
}

int Element::integer(const std::string& attribute, int fallback) const {
    // Only an absent attribute takes the fallback; a present but malformed one still fails.
    return has(attribute) ? integer(attribute) : fallback;
}

float Element::number(const std::string& attribute) const {
    const std::string t = text(attribute);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);  // the tool runs in the "C" locale
    // The range is tested negated so that NaN, for which both comparisons are false, is refused
    // too.
    if (t.empty() || *end != '\0' || !(v > -1e7 && v < 1e7))
        fail("\"" + attribute + "\" is not a number: \"" + t + "\"");
    return float(v);
}

float Element::number(const std::string& attribute, float fallback) const {
    return has(attribute) ? number(attribute) : fallback;
}

bool Element::flag(const std::string& attribute, bool fallback) const {
    if (!has(attribute)) return fallback;
    const std::string t = text(attribute);
    if (t == "true" || t == "1") return true;
    if (t == "false" || t == "0") return false;
    fail("\"" + attribute + "\" is not true or false: \"" + t + "\"");
}

// Splits at the first semicolon: "3;4" gives 3 and 4, while "1;2;3" fails because "2;3" is no
// number. x may already be changed when y fails.
void Element::pair(const std::string& attribute, float& x, float& y) const {
    const std::string t = text(attribute);
    const auto semi = t.find(';');
    if (semi == std::string::npos) fail("\"" + attribute + "\" is not a pair \"x;y\": \"" + t + "\"");
    // The copy keeps file and line, so number can do the checking. Its message would name x or y,
    // so the catch reports the real attribute instead.
    Element probe = *this;
    probe.attributes = {{"x", t.substr(0, semi)}, {"y", t.substr(semi + 1)}};
    probe.name = name;
    try {
        x = probe.number("x");
        y = probe.number("y");
    } catch (const SourceError&) {
        fail("\"" + attribute + "\" is not a pair \"x;y\": \"" + t + "\"");
    }
}

namespace {

// One byte per character: codes below 256 keep their value, others become '?'.
std::string narrow(const std::wstring& w) {
    std::string s;
    s.reserve(w.size());
    for (wchar_t c : w) s.push_back(char(c < 256 ? c : '?'));
    return s;
}

}  // namespace

Element read_source(const std::string& path) {
    Kiln::XMLParser parser;
    if (!parser.open_file(path)) throw SourceError(path, 0, "cannot open the file");
    Element root;
    root.file = path;
    // The path of open elements; at the bottom is root, a nameless holder for the top-level
    // element.
    std::vector<Element*> stack{&root};
    Kiln::XmlElementRecord record;
    while (true) {
        record = Kiln::XmlElementRecord();
        if (!parser.read_next_element(record)) break;
        if (record.type == Kiln::XmlElementType::Start) {
            Element e;
            e.file = path;
            e.line = parser.line_number;
            e.name = narrow(record.value);
            for (const auto& [k, v] : record.attributes) e.attributes[narrow(k)] = narrow(v);
            stack.back()->children.push_back(std::move(e));
            // The pointer survives later growth of the vectors: children grows only while its
            // owner is on top of the stack, when none of those children is open.
            stack.push_back(&stack.back()->children.back());
        } else if (record.type == Kiln::XmlElementType::End) {
            if (stack.size() > 1) stack.pop_back();
        } else if (record.type == Kiln::XmlElementType::Text) {
            bool blank = true;
            for (wchar_t c : record.value) blank = blank && (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n');
            if (!blank) throw SourceError(path, parser.line_number, "unexpected text");
        }
    }
    // Asked first, since a parser error also ends the loop and may leave elements open, which
    // would hide the real reason.
    if (parser.has_error) throw SourceError(path, parser.line_number, narrow(parser.error_text()));
    if (stack.size() != 1) throw SourceError(path, parser.line_number, "unclosed element <" + stack.back()->name + ">");
    if (root.children.size() != 1) throw SourceError(path, parser.line_number, "expected one top-level element");
    Element top = std::move(root.children.front());
    return top;
}

// Writes out only on success. "804020" gives 128, 64 and 32 of 255, about 0.50, 0.25 and 0.13.
bool parse_hex_colour(const std::string& text, Rgb& out) {
    if (text.size() != 6) return false;
    unsigned v = 0;
    for (char c : text) {
        v <<= 4;
        if (c >= '0' && c <= '9') v |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
        else return false;
    }
    out = Rgb{float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f};
    return true;
}

void Palette::add(const Element& e) {
    e.allow({"name", "value"});
    Rgb c;
    if (!parse_hex_colour(e.text("value"), c)) e.fail("\"value\" is not a colour RRGGBB");
    // A repeated name replaces the earlier colour.
    m_colours[e.text("name")] = c;
}

Rgb Palette::colour(const Element& e, const std::string& attribute) const {
    const std::string t = e.text(attribute);
    Rgb c;
    // Hex goes first, so a name of six hex digits, such as "facade", is read as a value and not
    // looked up.
    if (parse_hex_colour(t, c)) return c;
    auto it = m_colours.find(t);
    if (it == m_colours.end()) e.fail("\"" + attribute + "\" names no colour: \"" + t + "\"");
    return it->second;
}

Rgb Palette::colour(const Element& e, const std::string& attribute, const Rgb& fallback) const {
    return e.has(attribute) ? colour(e, attribute) : fallback;
}

}  // namespace game_data
