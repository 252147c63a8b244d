// A small element-at-a-time XML reader for the framework's own files.
//
// It is not a conforming XML processor: it keeps no tree, knows seven
// entities, folds white space in text to single spaces and treats double
// quotes in text as protection for what they enclose. Files are read through
// the archive layer, byte by byte unless a byte-order mark says UTF-8 or
// UTF-16.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/foundation/resource_file.h"

namespace Kiln {

enum class XmlElementType { None = 0, Start = 1, End = 2, Text = 3, Instruction = 4, Comment = 5 };

using XmlAttributeMap = std::map<std::wstring, std::wstring>;

struct XmlElementRecord {
    XmlElementRecord() = default;
    ~XmlElementRecord() = default;

    XmlElementType type = XmlElementType::None;
    // The parser's section path when the element began: for a start tag the
    // path of its parent, for an end tag the path that still includes it.
    std::wstring section;
    // Tag name, text, or the target of a processing instruction.
    std::wstring value;
    // The rest of a processing instruction (or the text of a comment).
    std::wstring instruction;
    XmlAttributeMap attributes;
};

class XMLParser {
public:
    XMLParser();
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    bool open_file(const std::string& file_name);
    // True when an element was read; false at the end of the file or on an
    // error (`has_error` tells which).
    bool read_next_element(XmlElementRecord& record);

    std::wstring error_text() const { return m_error_text; }
    std::string file_name() const { return m_file_name; }

    void add_attribute(XmlElementRecord& record, const std::wstring& name, const std::wstring& value);

    // Read directly by callers for their messages.
    int line_number = 0;
    bool has_error = false;

private:
    enum class Reader { Byte, Utf8, Utf16 };

    bool fail(const std::wstring& text);
    bool next_char(wchar_t& c, bool& malformed);
    bool read_byte_char(wchar_t& c, bool& malformed);
    bool read_utf8_char(wchar_t& c, bool& malformed);
    bool read_utf16_char(wchar_t& c, bool& malformed);
    bool read_utf16_unit(unsigned& unit);
    int read_raw_byte();

    std::string m_file_name;
    std::wstring m_error_text;
    ResourceFile m_file;
    std::vector<wchar_t> m_push_back;
    std::wstring m_section;
    Reader m_reader = Reader::Byte;
    bool m_first_char = true;
    bool m_big_endian = false;
};

// Replaces the entities lt, amp, gt, quot, apos, nbsp (a plain space) and cr
// (a line feed); any other name between "&" and the next ";" becomes "&".
std::wstring xml_decode_entities(const std::wstring& text);

}  // namespace Kiln
