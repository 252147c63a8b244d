// Turning the characters of the framework's XML parser back into the
// program's texts.
//
// The parser reads a file without byte-order mark one byte per character
// (byte b becomes the character b) and decodes UTF-8 or UTF-16 files with a
// mark. Such a byte-wise file is, for this program, Windows-1251. So:
//   - narrow text: characters from a byte-wise file are turned back into
//     bytes by the exact inverse of that widening, which gives every byte of
//     the file back unchanged (Cyrillic settings survive a load and a save);
//     characters from a decoded file go through Windows-1251, "?" standing
//     for the few the code page lacks;
//   - wide text: characters from a byte-wise file are the Windows-1251
//     bytes decoded to Unicode, so wide text always holds real code points
//     and narrowing it through Windows-1251 gives the file's bytes again.
#pragma once

#include <string>
#include <string_view>

namespace Kiln {
class XMLParser;
}

namespace tovik::kiln {

class XmlTextCodec {
public:
    XmlTextCodec() = default;
    explicit XmlTextCodec(bool byte_wise) : m_byte_wise(byte_wise) {}

    bool byte_wise() const { return m_byte_wise; }
    std::string narrow(std::wstring_view parsed) const;
    std::wstring wide(std::wstring_view parsed) const;

private:
    bool m_byte_wise = true;
};

// Opens `file_name` with the parser and fills `codec` for what the parser
// will deliver. False when the parser cannot open the file.
bool open_xml_file(Kiln::XMLParser& parser, const std::string& file_name, XmlTextCodec& codec);

}  // namespace tovik::kiln
