/*
 * Reads a tagged text file as a sequence of records, one for each successful call, without
 * building a tree. Opening a file picks a character reader from its first bytes; from then on
 * characters come from a push-back stack first and from that reader second, and a state machine
 * sorts them into names, text, attributes and instructions. The path of the open tags is kept
 * between calls, growing with a start tag and shrinking with the matching end tag, so the calls
 * must run in file order on one parser. The push-back stack is also how one call hands work to the
 * next: the bracket that ended a text, or the end tag made up for a self-closing tag. A failure
 * sets an error text and a flag that stay until the next successful opening.
 */
#include "framework/foundation/xml_parser.h"

#include "framework/foundation/string_utils.h"

namespace Kiln {

namespace {

// The range 0x09 to 0x0D takes in tab, line feed, vertical tab, form feed and carriage return.
bool is_xml_space(wchar_t c) { return c == L' ' || (c >= 0x09 && c <= 0x0D); }

bool ends_with(const std::wstring& s, const wchar_t* tail) {
    std::wstring t(tail);
    // The length is compared first: on a shorter string the subtraction would wrap to a huge
    // position and compare() would throw.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Code points that UTF-8 can spell but a wide character of ours cannot hold
// as text are read as the replacement character.
wchar_t clamp_code_point(unsigned long v) {
    // For example the bytes F4 90 80 80 spell 0x110000, one past the last code point, and come out
    // as 0xFFFD.
    return v > 0x10FFFF ? wchar_t(0xFFFD) : wchar_t(v);
}

}  // namespace

XMLParser::XMLParser() = default;

XMLParser::~XMLParser() = default;  // the file closes itself

// Returns false so that a caller can record the error and leave in one statement. A second call
// replaces the text of the first.
bool XMLParser::fail(const std::wstring& text) {
    m_error_text = text;
    has_error = true;
    return false;
}

bool XMLParser::open_file(const std::string& file_name) {
    // Characters still queued from an earlier file, such as an end tag not yet read, would
    // otherwise be read as the start of this one.
    m_push_back.clear();
    if (!m_file.open(file_name, "r")) {
        line_number = 0;
        return fail(L"Unable to open file " + widen_string(file_name));
    }
    // Choose the reader from the first raw bytes and go back to the start:
    // the byte-order mark stays in the file for the reader to skip. Reading
    // raw bytes (not characters with line-end translation) and seeking back
    // keeps every byte, whatever the first bytes are.
    m_reader = Reader::Byte;
    unsigned char head[3] = {0, 0, 0};
    std::size_t got = m_file.read(head, 1, 3);
    // The count is tested along with the bytes, as a file may be shorter than a mark. Both UTF-16
    // orders choose the same reader, which settles the order itself from the first unit.
    if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
        m_reader = Reader::Utf16;
    else if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        m_reader = Reader::Utf8;
    m_file.seek(0, 0);

    m_file_name = file_name;
    m_section.clear();
    m_error_text.clear();
    line_number = 1;
    has_error = false;
    // Holds until the first character has been taken, so that a byte-order mark is skipped at the
    // start of the file only.
    m_first_char = true;
    // Little-endian is the assumption under which the first unit is read; read_utf16_char corrects
    // it when the mark comes out swapped.
    m_big_endian = false;
    return true;
}

int XMLParser::read_raw_byte() { return m_file.read_byte(); }

bool XMLParser::read_byte_char(wchar_t& c, bool& /*malformed*/) {
    int b = read_raw_byte();
    if (b < 0) return false;
    c = wchar_t(b);
    return true;
}

bool XMLParser::read_utf8_char(wchar_t& c, bool& malformed) {
    for (;;) {
        // Set in advance, so that each early return below reports bad input. It is cleared on
        // success and when the file ends before a lead byte; a sequence cut short by the end
        // counts as malformed.
        malformed = true;
        int b = read_raw_byte();
        if (b < 0) {
            malformed = false;
            return false;
        }
        unsigned long value;
        int follow;
        if (b < 0x80) {
            value = unsigned(b);
            follow = 0;
        } else if ((b & 0xC0) != 0xC0) {
            // 0x80 to 0xBF: a continuation byte without a lead byte.
            return false;
        } else if ((b & 0xE0) == 0xC0) {
            if ((b & 0x1E) == 0) return false;  // overlong two-byte form
            value = unsigned(b & 0x1F);
            follow = 1;
        } else if ((b & 0xF0) == 0xE0) {
            value = unsigned(b & 0x0F);
            follow = 2;
        } else if ((b & 0xF8) == 0xF0) {
            value = unsigned(b & 0x07);
            follow = 3;
        } else if ((b & 0xFC) == 0xF8) {
            value = unsigned(b & 0x03);
            // Five-byte forms are still decoded, so that the whole sequence is consumed; their
            // values lie above 0x10FFFF and end as the replacement character.
            follow = 4;
        } else {
            return false;
        }
        for (int i = 0; i < follow; ++i) {
            int n = read_raw_byte();
            if (n < 0 || (n & 0xC0) != 0x80) return false;
            if (i == 0 && value == 0) {
                static const int overlong_mask[5] = {0, 0, 0x20, 0x30, 0x38};
                // With no value bits in the lead byte, the first continuation byte must hold a bit
                // that the next shorter form has no room for. E0 9F BF would be 0x7FF, which fits
                // two bytes, and is refused; E0 A0 80 is 0x800 and passes.
                if (follow >= 2 && (n & overlong_mask[follow]) == 0) return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            value = (value << 6) | unsigned(n & 0x3F);
        }
        if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF) return false;
        bool first = m_first_char;
        // Cleared before the test below, so a second mark directly after the first is kept as
        // text.
        m_first_char = false;
        if (value == 0xFEFF && first) continue;  // the byte-order mark
        malformed = false;
        c = clamp_code_point(value);
        return true;
    }
}

bool XMLParser::read_utf16_unit(unsigned& unit) {
    unsigned char two[2];
    if (m_file.read(two, 1, 2) != 2) return false;
    // The unit is put together from single bytes, so the result does not depend on the byte order
    // of the machine.
    unit = m_big_endian ? (unsigned(two[0]) << 8 | two[1]) : (unsigned(two[1]) << 8 | two[0]);
    return true;
}

bool XMLParser::read_utf16_char(wchar_t& c, bool& /*malformed*/) {
    unsigned unit;
    if (!read_utf16_unit(unit)) return false;
    if (m_first_char) {
        m_first_char = false;
        if (unit == 0xFEFF || unit == 0xFFFE) {
            // Read as little-endian, the bytes FF FE give 0xFEFF and FE FF give 0xFFFE; the second
            // case shows that the file is big-endian. Either way the mark is dropped and the next
            // unit is read in the order now known.
            if (unit == 0xFFFE) m_big_endian = true;
            if (!read_utf16_unit(unit)) return false;
        }
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        unsigned low;
        if (!read_utf16_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
        // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        c = wchar_t(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a lone low surrogate
    c = wchar_t(unit);
    return true;
}

bool XMLParser::next_char(wchar_t& c, bool& malformed) {
    malformed = false;
    if (!m_push_back.empty()) {
        // Taken from the back, so whoever queues several characters must insert them in reverse.
        // Queued characters are already decoded and bypass the readers.
        c = m_push_back.back();
        m_push_back.pop_back();
        return true;
    }
    if (!m_file.is_open()) return false;
    switch (m_reader) {
        case Reader::Utf8: return read_utf8_char(c, malformed);
        case Reader::Utf16: return read_utf16_char(c, malformed);
        default: return read_byte_char(c, malformed);
    }
}

void XMLParser::add_attribute(XmlElementRecord& record, const std::wstring& name, const std::wstring& value) {
    // A repeated attribute name keeps the last value.
    record.attributes[name] = value;
}

bool XMLParser::read_next_element(XmlElementRecord& record) {
    for (;;) {  // once more after every comment, which is never returned
        record.type = XmlElementType::None;
        record.section = m_section;
        record.value.clear();
        record.instruction.clear();
        record.attributes.clear();

        std::wstring attr_name, attr_value, last_name;
        bool in_quotes = false, closing_quote_seen = false, space_seen = false;
        bool in_attributes = false, after_equals = false;

        // Names and values are gathered raw and decoded here, once they are complete.
        auto finish_attribute = [&]() {
            add_attribute(record, xml_decode_entities(attr_name), xml_decode_entities(attr_value));
            attr_name.clear();
            attr_value.clear();
        };

        bool complete = false;
        while (!complete) {
            wchar_t c;
            bool malformed;
            if (!next_char(c, malformed)) {
                if (malformed) fail(L"Illegal Character");
                // While the type is None nothing but white space has been read since the last
                // element, so the end of the file is no error in itself; inside an element it is.
                if (record.type != XmlElementType::None) fail(L"Unexpected End of File");
                return false;
            }
            // Counted before the states part ways, so line ends within comments, instructions and
            // quotes count too.
            if (c == L'\n') ++line_number;

            // The record's type doubles as the state of the machine: None until something other
            // than white space arrives, then whatever the characters so far have shown the element
            // to be.
            XmlElementType& type = record.type;
            if (type == XmlElementType::Comment) {
                record.instruction.push_back(c);
                if (c == L'>' && ends_with(record.instruction, L"-->")) {
                    record.instruction.resize(record.instruction.size() - 3);
                    complete = true;
                }
                continue;
            }
            if (type == XmlElementType::Instruction) {
                std::wstring* target = &record.instruction;
                // The first white space goes into the instruction string, which is then no longer
                // empty and so draws all later characters to itself. The target name ends up in
                // value, and the instruction text begins with that white space.
                if (record.instruction.empty() && !is_xml_space(c)) target = &record.value;
                target->push_back(c);
                if (c == L'>' && ends_with(*target, L"?>")) {
                    target->resize(target->size() - 2);
                    complete = true;
                }
                continue;
            }

            bool in_tag = type == XmlElementType::Start || type == XmlElementType::End;
            if (c == L'"') {
                in_quotes = !in_quotes;
                // Marks a value as given even when it is empty: in a="" b="1" this flag is what
                // lets b start a new attribute.
                if (!in_quotes) closing_quote_seen = true;
                // In a tag the quotes only delimit and are dropped; in text they fall through and
                // are stored.
                if (in_tag) continue;
            } else if (!in_quotes) {
                if (c == L'<') {
                    if (type == XmlElementType::Text) {
                        // The bracket belongs to the next element. Putting it back ends this text
                        // and lets the next call start on it.
                        m_push_back.push_back(c);
                        complete = true;
                        continue;
                    }
                    if (type == XmlElementType::None) {
                        type = XmlElementType::Start;
                        continue;
                    }
                    return fail(L"Unexpected '<'");
                }
                if (c == L'>') {
                    if (type == XmlElementType::Start) {
                        bool self_closing = false;
                        // A slash set off by a space has been gathered as an attribute name of its
                        // own and must not be stored as one.
                        if (attr_name == L"/") {
                            self_closing = true;
                        } else if (!attr_name.empty()) {
                            // The last attribute has no following name to finish it, so the
                            // closing bracket does. The name is decoded to match its key in the
                            // map.
                            last_name = xml_decode_entities(attr_name);
                            finish_attribute();
                        }
                        if (!self_closing) {
                            if (last_name.empty()) {
                                // Without attributes a closing slash was gathered into the tag
                                // name: "a/" becomes "a".
                                if (!record.value.empty() && record.value.back() == L'/') {
                                    record.value.pop_back();
                                    self_closing = true;
                                }
                            } else {
                                std::wstring& v = record.attributes[last_name];
                                if (!v.empty() && v.back() == L'/') {
                                    v.pop_back();
                                    v = xml_decode_entities(v);
                                    self_closing = true;
                                }
                            }
                        }
                        if (self_closing) {
                            // The next call reads the matching end tag.
                            std::wstring end = L"</" + record.value + L">";
                            // Inserted in reverse because next_char takes from the back. The
                            // caller thus gets a start and an end record for a self-closing tag,
                            // just as for a pair.
                            m_push_back.insert(m_push_back.end(), end.rbegin(), end.rend());
                            attr_name.clear();
                        }
                        if (!m_section.empty()) m_section.push_back(L'/');
                        // The raw name goes into the path, since the end tag is compared raw;
                        // decoding at the end of this method touches only the record.
                        m_section += record.value;
                        complete = true;
                        continue;
                    }
                    if (type == XmlElementType::End) {
                        std::size_t slash = m_section.rfind(L'/');
                        if (slash == std::wstring::npos && m_section.empty()) return fail(L"Unexpected End");
                        std::size_t from = slash == std::wstring::npos ? 0 : slash + 1;
                        std::wstring last = m_section.substr(from);
                        if (last != record.value)
                            return fail(L"End '" + record.value + L"' Doesn't Match Start '" + last + L"'");
                        // The separator goes with the name: "a/b" becomes "a", and a lone "a"
                        // becomes empty.
                        m_section.erase(slash == std::wstring::npos ? 0 : slash);
                        complete = true;
                        continue;
                    }
                    return fail(L"Unexpected '>'");
                }
                if (type == XmlElementType::Start && record.value.empty() && (c == L'/' || c == L'?')) {
                    // The first character after the opening bracket decides the kind. Once the
                    // name has begun, a slash or question mark is an ordinary character.
                    type = c == L'/' ? XmlElementType::End : XmlElementType::Instruction;
                    continue;
                }
                if (is_xml_space(c)) {
                    // White space is only noted here and written when another character follows.
                    // Runs therefore shrink to one space, and space at either end of a text
                    // disappears.
                    if (!record.value.empty()) space_seen = true;
                    if (type == XmlElementType::Start && record.value == L"!--") type = XmlElementType::Comment;
                    continue;
                }
                if (c < 0x20) return fail(L"Illegal Character");
            }

            // Storing the character.
            if (type == XmlElementType::None) type = XmlElementType::Text;
            if (type == XmlElementType::Text || type == XmlElementType::End) {
                if (space_seen) {
                    record.value.push_back(L' ');
                    space_seen = false;
                }
                record.value.push_back(c);
                continue;
            }
            // Start tag: its name, then attributes.
            if (space_seen) {
                if (!in_attributes) {
                    in_attributes = true;
                } else if ((!after_equals && c != L'=') ||
                           (after_equals && (!attr_value.empty() || closing_quote_seen))) {
                    // After a space, a new character starts the next attribute if the current one
                    // has its value, or has no "=" and this is not one. Hence a = "1" is read as
                    // one attribute, while in "b c" the first is stored with an empty value.
                    finish_attribute();
                    last_name.clear();
                    after_equals = false;
                }
                space_seen = false;
            }
            if (!in_attributes) {
                record.value.push_back(c);
            } else if (c == L'=' && !in_quotes) {
                // An "=" inside quotes is part of the text: a value such as a
                // player's name "a=b" must read back as it was written.
                after_equals = true;
                closing_quote_seen = false;
            } else if (after_equals) {
                attr_value.push_back(c);
            } else {
                attr_name.push_back(c);
            }
        }

        // Decoded only after the structure is settled, so an encoded bracket in a text cannot open
        // a tag.
        record.value = xml_decode_entities(record.value);
        if (record.type != XmlElementType::Comment) return true;
    }
}

std::wstring xml_decode_entities(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        wchar_t c = text[i];
        std::size_t semi;
        // An ampersand with no semicolon anywhere after it is copied as it stands.
        if (c != L'&' || (semi = text.find(L';', i + 1)) == std::wstring::npos) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::wstring name = text.substr(i + 1, semi - i - 1);
        if (name == L"lt") out.push_back(L'<');
        else if (name == L"amp") out.push_back(L'&');
        else if (name == L"gt") out.push_back(L'>');
        else if (name == L"quot") out.push_back(L'"');
        else if (name == L"apos") out.push_back(L'\'');
        else if (name == L"nbsp") out.push_back(L' ');
        else if (name == L"cr") out.push_back(L'\n');
        else out.push_back(L'&');
        // Continues behind the semicolon, so decoded characters are not examined again: an encoded
        // ampersand followed by "lt;" stays an ampersand and those three characters.
        i = semi + 1;
    }
    return out;
}

}  // namespace Kiln
