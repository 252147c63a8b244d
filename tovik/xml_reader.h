// XmlReader: an XML file flattened into a table from attribute path to value
// text, read with the conversions of ConfigAttribute.
//
// A key is the element path below the top-level element, "/@" and the
// attribute name: in <root a="1"><level b="2"><plane c="3"/></level></root>
// the keys are "root/@a", "level/@b" and "level/plane/@c". Elements whose
// name ends in "." are numbered through the whole file by their complete
// path: the first <item.> inside <level> gives "level/item.00001/@...", the
// next one (under any <level>) "level/item.00002/@...". Other repeated
// elements share their keys, the last value read winning.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tovik/config_attribute.h"

namespace Kiln {
class XMLParser;
}

namespace tovik::kiln {

class XmlTextCodec;

class XmlReader {
public:
    using Values = std::map<std::string, ConfigAttribute, std::less<>>;
    using Counters = std::map<std::string, unsigned>;

    XmlReader() = default;

    // Replaces the table with the file's. False when the file cannot be
    // opened; a syntax error part-way keeps what was read before it.
    bool load(const std::string& file_name);
    bool loaded() const { return m_loaded; }
    // Whether the last load read the file to its end: no syntax error, and
    // every element that was opened was closed (a file cut short is not).
    bool read_whole() const { return m_read_whole; }

    bool exists(std::string_view key) const { return m_values.find(key) != m_values.end(); }
    std::string get_string(std::string_view key, const std::string& default_value = std::string()) const;
    // The default when the key is absent, else the strict conversion of its
    // text (which throws "Cannot convert value to ..." when it fails).
    bool get_bool(std::string_view key, bool default_value) const;
    int get_int(std::string_view key, int default_value) const;
    float get_float(std::string_view key, float default_value) const;
    unsigned int uint_or(std::string_view key, unsigned int default_value) const;

    const Values& values() const { return m_values; }

    // Gives whether the parser reached the end of a whole file.
    static bool read_elements(Kiln::XMLParser& parser, const XmlTextCodec& codec, Values& values);
    // Appends the running number of `path` when it ends in ".".
    static void number_repeated(std::string& path, Counters& counters);

private:
    template <class T>
    T get_as(std::string_view key, T default_value) const {
        auto found = m_values.find(key);
        return found == m_values.end() ? default_value : found->second.as<T>();
    }

    Values m_values;
    bool m_loaded = false;
    bool m_read_whole = false;
};

}  // namespace tovik::kiln
