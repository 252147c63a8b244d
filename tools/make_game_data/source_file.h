// The hand-written sources of the game's data, read as small element trees
// through the framework's XML parser. Every element remembers its file and
// line, so that a malformed source stops the build with file, line and
// reason.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/make_game_data/canvas.h"

namespace game_data {

// A fault in a source file; what() reads "file:line: reason".
class SourceError : public std::runtime_error {
public:
    SourceError(const std::string& file, int line, const std::string& reason);
};

struct Element {
    std::string file;
    int line = 0;
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<Element> children;

    [[noreturn]] void fail(const std::string& reason) const;
    // Fails when the element has an attribute outside the list.
    void allow(std::initializer_list<const char*> names) const;

    bool has(const std::string& attribute) const { return attributes.count(attribute) != 0; }
    std::string text(const std::string& attribute) const;  // required
    std::string text(const std::string& attribute, const std::string& fallback) const;
    int integer(const std::string& attribute) const;
    int integer(const std::string& attribute, int fallback) const;
    float number(const std::string& attribute) const;
    float number(const std::string& attribute, float fallback) const;
    bool flag(const std::string& attribute, bool fallback) const;
    // Two numbers written "x;y".
    void pair(const std::string& attribute, float& x, float& y) const;
};

// Reads a whole file. Attribute values are taken byte for byte (the sources
// are ASCII or Windows-1251).
Element read_source(const std::string& path);

// Named colours ("RRGGBB" or a name from the palette).
class Palette {
public:
    void add(const Element& e);  // <colour name= value=/>
    Rgb colour(const Element& e, const std::string& attribute) const;
    Rgb colour(const Element& e, const std::string& attribute, const Rgb& fallback) const;

private:
    std::map<std::string, Rgb> m_colours;
};

bool parse_hex_colour(const std::string& text, Rgb& out);

}  // namespace game_data
