/*
 * Reads a file's attributes into one sorted map from path to value and serves typed values from
 * it. Loading first empties the table and both flags, then walks the parser's records once; the
 * getters share one lookup that gives the default for an absent key and converts the text
 * otherwise. A true result from load means that the file was opened, so a caller that needs the
 * complete file must also ask read_whole.
 */
#include "tovik/xml_reader.h"

#include <cstdio>

#include "framework/foundation/xml_parser.h"
#include "tovik/xml_text.h"

namespace tovik::kiln {

bool XmlReader::load(const std::string& file_name) {
    m_values.clear();
    m_loaded = false;
    m_read_whole = false;
    Kiln::XMLParser parser;
    XmlTextCodec codec;
    if (!open_xml_file(parser, file_name, codec)) return false;
    m_read_whole = read_elements(parser, codec, m_values);
    m_loaded = true;
    return true;
}

std::string XmlReader::get_string(std::string_view key, const std::string& default_value) const {
    return get_as<std::string>(key, default_value);
}
bool XmlReader::get_bool(std::string_view key, bool default_value) const { return get_as<bool>(key, default_value); }
int XmlReader::get_int(std::string_view key, int default_value) const { return get_as<int>(key, default_value); }
float XmlReader::get_float(std::string_view key, float default_value) const {
    return get_as<float>(key, default_value);
}
unsigned int XmlReader::uint_or(std::string_view key, unsigned int default_value) const {
    return get_as<unsigned int>(key, default_value);
}

void XmlReader::number_repeated(std::string& path, Counters& counters) {
    if (path.empty() || path.back() != '.') return;
    // The count is kept under the path as it was before its digits are added: the third
    // "root/level/item." becomes "root/level/item.00003".
    unsigned count = ++counters[path];
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05u", count);
    path += digits;
}

bool XmlReader::read_elements(Kiln::XMLParser& parser, const XmlTextCodec& codec, Values& values) {
    Counters counters;
    Kiln::XmlElementRecord record;
    long open = 0;  // elements begun and not yet ended
    bool any = false;
    while (parser.read_next_element(record)) {
        if (record.type == Kiln::XmlElementType::Start) {
            ++open;
            any = true;
        } else if (record.type == Kiln::XmlElementType::End) {
            --open;
        }
        // Depth is counted before this test so that elements without attributes still balance, but
        // they take no running number.
        if (record.type != Kiln::XmlElementType::Start || record.attributes.empty()) continue;
        std::string path = codec.narrow(record.section) + "/" + codec.narrow(record.value);
        number_repeated(path, counters);
        path += "/@";
        // Everything up to and including the first "/" goes: the top-level
        // element's name, or the empty section path of the top level.
        const std::string prefix = path.substr(path.find('/') + 1);
        for (const auto& [name, value] : record.attributes)
            values.insert_or_assign(prefix + codec.narrow(name), ConfigAttribute(codec.narrow(value)));
    }
    // A file without a start tag also counts as not whole, even with open at 0.
    return any && open == 0 && !parser.has_error;
}

}  // namespace tovik::kiln
